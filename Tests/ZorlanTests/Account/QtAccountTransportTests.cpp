#include "Zorlan/Account/QtAccountTransport.hpp"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "Support/QtPump.hpp"

namespace zorlan {
namespace {

using Outcome = std::expected<AccountHttpReply, AccountTransportFailure>;

// A one-answer HTTP server: records the request it got and answers with fixed bytes.
class FixedServer {
public:
    explicit FixedServer(std::string answer) : answer_(std::move(answer)) {
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                request += socket->readAll().toStdString();
                if (request.find("\r\n\r\n") == std::string::npos) return;
                if (request.starts_with("POST") && !request.ends_with("}")) return;
                socket->write(answer_.data(), static_cast<qint64>(answer_.size()));
                socket->disconnectFromHost();
            });
        });
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path; }
    std::string request;

private:
    QTcpServer server_;
    std::string answer_;
};

Outcome send(ManualExecutor& executor, QtAccountTransport& transport, AccountHttpRequest request) {
    auto task = spawn(transport.send(std::move(request)));
    EXPECT_TRUE(testing::pumpUntil(executor, [&] { return task.isFinished(); }));
    return *task.result();
}

TEST(QtAccountTransportTest, SendsMethodHeadersAndBodyAndReturnsStatusAndBody) {
    ManualExecutor executor;
    QtAccountTransport transport;
    FixedServer server("HTTP/1.1 401 Unauthorized\r\nContent-Length: 2\r\nSet-Cookie: a=b\r\n\r\n{}");
    const auto outcome = send(executor, transport,
                              {"POST", server.url("/api/v1/app/bootstrap"),
                               {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}}, "{}", 60});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, 401);
    EXPECT_EQ(outcome->body, "{}");
    EXPECT_TRUE(server.request.starts_with("POST /api/v1/app/bootstrap HTTP/1.1\r\n"));
    EXPECT_NE(server.request.find("Authorization: Bearer t\r\n"), std::string::npos);
    EXPECT_TRUE(server.request.ends_with("\r\n\r\n{}"));
}

TEST(QtAccountTransportTest, NoHttpReplyIsATransportFailure) {
    ManualExecutor executor;
    QtAccountTransport transport;
    std::uint16_t closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
        closedPort = probe.serverPort();
    }
    const auto outcome = send(executor, transport,
                              {"GET", "http://127.0.0.1:" + std::to_string(closedPort) + "/api/v1/account", {}, {}, 60});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().accountError, std::nullopt);
}

}  // namespace
}  // namespace zorlan
