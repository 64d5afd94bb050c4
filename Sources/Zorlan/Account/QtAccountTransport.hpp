#pragma once

#include <memory>

#include "ZorlanCore/AccountSession.hpp"

class QNetworkAccessManager;

namespace zorlan {

// The account session's HTTP client over Qt Network: no cookies kept, no cache, no redirect followed out of the
// service's origin, and no request waits longer than 30 seconds for data. A reply that is not HTTP (no status) is a
// transport failure, which the session reads as "temporarily unavailable". Main thread only.
class QtAccountTransport final : public AccountTransport {
public:
    static constexpr double transferTimeout = 30;

    QtAccountTransport();
    ~QtAccountTransport() override;
    QtAccountTransport(const QtAccountTransport&) = delete;
    QtAccountTransport& operator=(const QtAccountTransport&) = delete;

    Task<std::expected<AccountHttpReply, AccountTransportFailure>> send(AccountHttpRequest request) override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace zorlan
