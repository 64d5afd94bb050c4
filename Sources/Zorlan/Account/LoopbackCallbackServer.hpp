#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ZorlanFoundation/Task.hpp"

class QTcpServer;
class QTcpSocket;

namespace zorlan {

// Receives the browser's redirect at the end of a browser sign-in: a one-shot HTTP/1.1 receiver on 127.0.0.1 at a
// port the system chooses. It accepts exactly one "GET /oauth/callback?…" request, hands its address to the caller
// and holds that browser connection until the caller says where to send the browser next; every other request gets
// 404. It knows nothing of OAuth. Main thread only; create it with `create()` (its callbacks hold it weakly).
//
// Any local program can connect, so a few open connections are all it keeps: a connection that sends nothing for
// `idleTimeout` seconds is closed, and a new one beyond `maxConnections` closes the one quiet longest to make room.
// Idle connections, however many, can neither use up the process's descriptors nor lock the browser out. The
// accepted callback's connection is exempt from both: it waits for its answer.
class LoopbackCallbackServer : public std::enable_shared_from_this<LoopbackCallbackServer> {
public:
    enum class Failure { unavailable, timedOut, cancelled };

    static constexpr std::size_t maxConnections = 8;
    static constexpr double idleTimeout = 5;  // seconds on the main executor's clock

    struct Callback {
        std::string url;  // "http://127.0.0.1:<port>" + the request target exactly as sent
        // Answers the callback's connection with a 302 to `location`, then closes it.
        std::function<void(const std::string& location)> finish;
    };
    using Result = std::expected<Callback, Failure>;

    static constexpr std::string_view notFound =
        "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nCache-Control: no-store\r\n\r\n";
    static std::string redirect(std::string_view location);

    static std::shared_ptr<LoopbackCallbackServer> create();
    ~LoopbackCallbackServer();
    LoopbackCallbackServer(const LoopbackCallbackServer&) = delete;
    LoopbackCallbackServer& operator=(const LoopbackCallbackServer&) = delete;

    // Opens the listener; the bound port, or `unavailable`.
    std::expected<std::uint16_t, Failure> start();
    // The first callback, or the first failure (`timedOut` after `timeout` seconds on the executor's clock,
    // `cancelled`). A result that arrived before the call is returned at once. One caller waits at a time.
    Task<Result> waitForCallback(double timeout);
    // Stops listening and the timer; open connections stay, a waiting caller keeps waiting.
    void stop();
    // Ends a wait (or the next one) with `cancelled`.
    void cancel();

    std::uint16_t port() const { return port_; }
    bool isListening() const;

    // Whether a request's bytes make a callback for a listener at `port`, and its address if so. The request line
    // alone decides, except that a Host header naming another host than 127.0.0.1 or localhost at this port is
    // refused: a page that rebinds its own name to 127.0.0.1 cannot deliver a callback. Exposed for the fuzz target.
    static std::optional<std::string> callbackURL(std::string_view request, std::uint16_t port);

    struct Connection;

private:
    LoopbackCallbackServer();
    void accept();
    void receive(const std::shared_ptr<Connection>& connection);
    void handle(const std::shared_ptr<Connection>& connection, bool ended);
    // Closes the connection quiet longest when `maxConnections` are open, so a new one fits.
    void makeRoom();
    // Notes that the connection was heard from and starts its idle time afresh.
    void heard(const std::shared_ptr<Connection>& connection);
    void close(std::shared_ptr<Connection> connection);
    void complete(Result result);

    std::unique_ptr<QTcpServer> listener_;
    std::optional<std::function<void(Result)>> waiter_;
    std::optional<Result> pending_;
    ScopedTask timeout_;
    std::uint16_t port_ = 0;
    std::map<const QTcpSocket*, std::shared_ptr<Connection>> connections_;
    std::uint64_t activity_ = 0;  // counts what the connections were heard to do; orders them by quiet time
};

}  // namespace zorlan
