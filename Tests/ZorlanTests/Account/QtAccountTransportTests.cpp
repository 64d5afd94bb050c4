/*
 * Runs the account transport against small TCP servers on the loopback address and checks both the
 * bytes it sends and the outcome it hands back. The helper send() spawns the transport's task and
 * pumps until it finishes; the servers have no thread of their own, so their callbacks run during
 * that same pumping. The tests cover an ordinary exchange, redirects inside and outside the
 * service's origin, and a port where nobody listens. Executor, transport and servers are built
 * anew for each exchange, so no connection or recorded request carries over.
 */
#include "Zorlan/Account/QtAccountTransport.hpp"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Support/QtPump.hpp"

namespace zorlan {
namespace {

using Outcome = std::expected<AccountHttpReply, AccountTransportFailure>;

// A small HTTP server: records every connection's request and answers them in turn with fixed bytes (the last
// answer again once the list is used up), one request per connection.
class FixedServer {
public:
    // Port 0 lets the system choose a free port, which port() then reports. The script may be left
    // empty when the answers depend on that port, but `answers` must hold at least one entry
    // before the first complete request arrives, because the lookup below counts back from its
    // size.
    explicit FixedServer(std::vector<std::string> script = {}) : answers(std::move(script)) {
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            // The entry is made on connection, before any byte arrives, so a connection that stays
            // silent leaves an empty string behind.
            requests.emplace_back();
            // The callback keeps the index and not a reference, because a later connection grows
            // `requests` and may move its strings.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index = requests.size() - 1] {
                std::string& request = requests[index];
                // One request may arrive in several pieces, so the text is gathered across calls
                // until the checks below find it whole.
                request += socket->readAll().toStdString();
                if (request.find("\r\n\r\n") == std::string::npos) return;
                // Content-Length is not parsed: a POST counts as complete when its text ends in a
                // closing brace, so test bodies must be JSON objects such as "{}". Other methods
                // are complete at the blank line.
                if (request.starts_with("POST") && !request.ends_with("}")) return;
                // With two answers, connections 0, 1 and 2 get answers 0, 1 and 1.
                const std::string& answer = answers[std::min(index, answers.size() - 1)];
                socket->write(answer.data(), static_cast<qint64>(answer.size()));
                // Qt sends the bytes still waiting to be written before it closes the socket, so
                // the answer is not cut short.
                socket->disconnectFromHost();
            });
        });
    }
    explicit FixedServer(std::string answer) : FixedServer(std::vector<std::string>{std::move(answer)}) {}
    std::uint16_t port() const { return server_.serverPort(); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

    // Open to the tests, so that answers can be filled in once the port is known.
    std::vector<std::string> answers;
    std::vector<std::string> requests;

private:
    // Declared last and therefore destroyed first: the sockets it owns go away while the vectors
    // their callbacks use still exist.
    QTcpServer server_;
};

// Status 307 obliges the client to repeat the same method and body, so a followed redirect must
// show up as a second POST.
std::string temporaryRedirect(const std::string& location) {
    return "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// The requests that carried bytes (a client may open a connection it never uses).
std::vector<std::string> sent(const FixedServer& server) {
    std::vector<std::string> result;
    std::copy_if(server.requests.begin(), server.requests.end(), std::back_inserter(result),
                 [](const std::string& request) { return !request.empty(); });
    return result;
}

// Sends one request and waits for its outcome. A task that does not finish in time is recorded as
// a test failure and yields an empty transport failure, since result() may be read only from a
// finished task.
Outcome send(ManualExecutor& executor, QtAccountTransport& transport, AccountHttpRequest request) {
    auto task = spawn(transport.send(std::move(request)));
    const bool finished = testing::pumpUntil(executor, [&] { return task.isFinished(); });
    EXPECT_TRUE(finished) << "no reply in time";
    if (!finished) return std::unexpected(AccountTransportFailure{});
    return *task.result();
}

TEST(QtAccountTransportTest, SendsMethodHeadersAndBodyAndReturnsStatusAndBody) {
    ManualExecutor executor;
    QtAccountTransport transport;
    // A 401 is still a complete HTTP reply, so it must come back as a status and a body and not as
    // a transport failure.
    FixedServer server("HTTP/1.1 401 Unauthorized\r\nContent-Length: 2\r\nSet-Cookie: a=b\r\n\r\n{}");
    const auto outcome = send(executor, transport,
                              {"POST", server.url("/api/v1/app/bootstrap"),
                               {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}}, "{}", 60});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, 401);
    EXPECT_EQ(outcome->body, "{}");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(server.requests[0].starts_with("POST /api/v1/app/bootstrap HTTP/1.1\r\n"));
    EXPECT_NE(server.requests[0].find("Authorization: Bearer t\r\n"), std::string::npos);
    EXPECT_TRUE(server.requests[0].ends_with("\r\n\r\n{}"));
}

// The code, the verifier and the bearer token must never travel to an address the service merely names.
TEST(QtAccountTransportTest, FollowsARedirectOnlyWithinTheServicesOrigin) {
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    // SERVICE and OTHER stand for the two servers' ports.
    const struct { const char* name; std::string location; bool followed; } cases[] = {
        {"same origin",       "http://127.0.0.1:SERVICE/moved", true},
        {"another port",      "http://127.0.0.1:OTHER/steal",   false},
        {"https",             "https://127.0.0.1:OTHER/steal",  false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualExecutor executor;
        QtAccountTransport transport;
        FixedServer other(ok);
        // Starts without answers because its redirect may have to name its own port.
        FixedServer service;
        std::string location = c.location;
        for (const auto& [name, port] : {std::pair{"SERVICE", service.port()}, std::pair{"OTHER", other.port()}})
            if (const auto at = location.find(name); at != std::string::npos)
                location.replace(at, std::string_view(name).size(), std::to_string(port));
        // The second answer is reached only when the client comes back after the redirect.
        service.answers = {temporaryRedirect(location), ok};

        const auto outcome = send(executor, transport,
                                  {"POST", service.url("/api/v1/app/bootstrap"),
                                   {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}}, "{}", 60});
        testing::pumpFor(executor, 0.1);  // a connection to the other server would have arrived by now
        ASSERT_TRUE(outcome);
        // The raw list is checked here and not sent(), so even a connection that carried no bytes
        // to the other server fails the test.
        EXPECT_TRUE(other.requests.empty());
        const auto requests = sent(service);
        if (c.followed) {
            EXPECT_EQ(outcome->status, 200);
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_TRUE(requests[1].starts_with("POST /moved HTTP/1.1\r\n"));
        } else {
            // The redirect itself is the reply, as the service sent it.
            EXPECT_EQ(outcome->status, 307);
            EXPECT_EQ(requests.size(), 1u);
        }
    }
}

TEST(QtAccountTransportTest, NoHttpReplyIsATransportFailure) {
    ManualExecutor executor;
    QtAccountTransport transport;
    std::uint16_t closedPort = 0;
    {
        // The probe takes a free port and gives it up at the end of the block, so the request
        // below goes to a port with no listener and gets no HTTP reply.
        QTcpServer probe;
        probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
        closedPort = probe.serverPort();
    }
    const auto outcome = send(executor, transport,
                              {"GET", "http://127.0.0.1:" + std::to_string(closedPort) + "/api/v1/account", {}, {}, 60});
    ASSERT_FALSE(outcome);
    // No reply was read, so the failure carries no account error.
    EXPECT_EQ(outcome.error().accountError, std::nullopt);
}

}  // namespace
}  // namespace zorlan
