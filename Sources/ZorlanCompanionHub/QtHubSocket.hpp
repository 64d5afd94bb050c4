#pragma once

#include <memory>
#include <string>

#include "ZorlanCompanionHub/HubConnection.hpp"

class QWebSocket;

namespace zorlan::hub {

// The hub's WebSocket over Qt WebSockets. The token goes as an "Authorization: Bearer" header of the upgrade
// request. Handlers run from Qt's event loop (queued, so never inside a call of this object) and stop at `close()`.
// Main thread only.
class QtHubSocket final : public Socket {
public:
    // A message, or a single frame, larger than this closes the socket before it is read into memory.
    static constexpr unsigned long long maximumMessageBytes = 4ull << 20;

    QtHubSocket();
    ~QtHubSocket() override;

    void open(const std::string& url, const std::string& bearerToken, Handlers handlers) override;
    void send(const std::string& text) override;
    void close() override;

    static SocketFactory factory();

private:
    QWebSocket* socket_ = nullptr;  // deleted later: it may be the sender of the signal being handled
    std::shared_ptr<bool> live_ = std::make_shared<bool>(false);
};

}  // namespace zorlan::hub
