/*
 * Drives the loopback HTTP server over real sockets and checks which request it takes as the
 * sign-in callback, how a wait for it ends and when connections are closed. A client sends raw
 * bytes, pumping the event loop lets the server read them, and the spawned wait then yields the
 * callback's URL with a `finish` function that sends the redirect. Client and server share one
 * thread, so a test must pump before it can expect an answer. Timeouts are stepped with
 * `executor.advance`, usually after a short pump so that the server has seen the bytes first.
 */
#include "Zorlan/Account/LoopbackCallbackServer.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "Support/QtPump.hpp"

namespace zorlan {
namespace {

using testing::pumpFor;
using testing::pumpUntil;
using Server = LoopbackCallbackServer;

// The whole response, headers included, as a string whose size tells `receive` how much to wait
// for.
const std::string notFound(Server::notFound);

// A plain blocking-free socket client, so the server under test runs on this thread's event loop undisturbed.
class Client {
public:
    // The system completes a loopback connection from the listen queue, so `connect` returns
    // before the server has accepted it. A refusal is kept in `connected_` and fails no test by
    // itself.
    explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(fd_); }
    // The destructor closes the descriptor, so a copy would close it twice.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL keeps a write to a connection the server has closed from ending the test
    // process with SIGPIPE. The result is dropped on purpose.
    void send(const std::string& bytes) const { (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Ends the client's data but leaves reading open, so the server's answer can still arrive.
    void shutdownWrite() const { ::shutdown(fd_, SHUT_WR); }
    // Reads what has arrived; notes when the server closed the connection.
    void poll() {
        char buffer[4096];
        while (true) {
            // Zero means that the server closed its side. A negative result, such as nothing
            // having arrived yet, just ends the reading and leaves `closed` as it was.
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
            if (got == 0) closed = true;
            if (got <= 0) return;
        }
    }

    std::string received;
    bool closed = false;

private:
    int fd_;
    bool connected_ = false;
};

// The blank line that ends the request is added here, so each header passed in must bring its own
// line end.
std::string get(const std::string& target, const std::string& headers = "") {
    return "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n";
}

class LoopbackCallbackServerTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a listening
    // server and a real port.
    void SetUp() override {
        const auto started = server->start();
        ASSERT_TRUE(started);
        port = *started;
        ASSERT_NE(port, 0);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    // Waits until the client has `bytes` (or the server closed), reading as it goes.
    bool receive(Client& client, std::size_t bytes, bool untilClosed = false) {
        // With `untilClosed` both conditions must hold: enough bytes and a closed connection. Zero
        // bytes with `untilClosed` therefore waits for the close alone.
        return pumpUntil(executor, [&] {
            client.poll();
            return client.received.size() >= bytes && (!untilClosed || client.closed);
        });
    }

    ManualExecutor executor;
    std::shared_ptr<Server> server = Server::create();
    std::uint16_t port = 0;
};

TEST_F(LoopbackCallbackServerTest, HoldsTheCallbackUntilFinishThenSendsTheRedirectAndCloses) {
    auto waiting = spawn(server->waitForCallback(900));
    Client client(port);
    client.send(get("/oauth/callback?code=abc&state=xyz", "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"));
    ASSERT_TRUE(pumpUntil(executor, [&] { return waiting.isFinished(); }));
    const auto result = *waiting.result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->url, base() + "/oauth/callback?code=abc&state=xyz");
    EXPECT_FALSE(server->isListening());

    // Gives a premature answer or close time to reach the client, so that the empty checks below
    // mean something.
    pumpFor(executor, 0.1);
    executor.advance(60);  // the code exchange may take its time: the held connection is no idle one
    pumpFor(executor, 0.1);
    client.poll();
    EXPECT_EQ(client.received, "");
    EXPECT_FALSE(client.closed);

    result->finish("https://account.example/ru/app-connected?result=success");
    ASSERT_TRUE(receive(client, 1, true));
    EXPECT_EQ(client.received,
              "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
              "Connection: close\r\nLocation: https://account.example/ru/app-connected?result=success\r\n\r\n");
}

TEST_F(LoopbackCallbackServerTest, AnswersEveryOtherRequestWithTheNotFoundBytes) {
    const std::string portText = std::to_string(port);
    // Requests without a Host header are accepted in other tests, so the rows that lack one are
    // refused for the reason they name.
    const struct { const char* name; std::string request; } cases[] = {
        {"no question mark",   get("/oauth/callback")},
        {"POST",               "POST /oauth/callback?code=a HTTP/1.1\r\n\r\n"},
        {"lower-case get",     "get /oauth/callback?code=a HTTP/1.1\r\n\r\n"},
        {"two pieces",         "GET /oauth/callback?code=a\r\n\r\n"},
        {"another host",       get("/oauth/callback?code=a", "Host: evil.test\r\n")},
        {"host at other port", get("/oauth/callback?code=a", "Host: 127.0.0.1:1\r\n")},
        {"not a URL",          get("/oauth/callback?code=a\"b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(port);
        client.send(c.request);
        // Waits for the size alone, since a refused request need not close the connection; the
        // comparison after it is against the exact bytes.
        ASSERT_TRUE(receive(client, notFound.size()));
        EXPECT_EQ(client.received, notFound);
    }
    EXPECT_TRUE(server->isListening());
}

TEST_F(LoopbackCallbackServerTest, AcceptsDoubledSpacesLeadingBlankLinesAndLocalhostAsHost) {
    Client client(port);
    client.send("\r\n\r\nGET  /oauth/callback?code=a   HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                "\r\n\r\n");
    auto waiting = spawn(server->waitForCallback(900));
    ASSERT_TRUE(pumpUntil(executor, [&] { return waiting.isFinished(); }));
    ASSERT_TRUE(*waiting.result());
    EXPECT_EQ((*waiting.result())->url, base() + "/oauth/callback?code=a");
}

TEST_F(LoopbackCallbackServerTest, AnswersAnIconThenTakesTheCallbackOnTheSameConnection) {
    Client client(port);
    client.send(get("/favicon.ico"));
    ASSERT_TRUE(receive(client, notFound.size()));
    EXPECT_EQ(client.received, notFound);
    EXPECT_FALSE(client.closed);
    // The answered request must be gone from the server's buffer by now, or this one would be read
    // as part of it.
    client.send(get("/oauth/callback?code=a&state=s"));
    auto waiting = spawn(server->waitForCallback(900));
    ASSERT_TRUE(pumpUntil(executor, [&] { return waiting.isFinished(); }));
    EXPECT_TRUE(*waiting.result());
}

TEST_F(LoopbackCallbackServerTest, ASecondCallbackGetsNotFoundAndIsClosed) {
    Client first(port);
    // Connected before the first callback is sent, because the server stops listening once it has
    // taken one.
    Client second(port);
    pumpFor(executor, 0.05);  // both accepted
    first.send(get("/oauth/callback?code=1"));
    auto waiting = spawn(server->waitForCallback(900));
    ASSERT_TRUE(pumpUntil(executor, [&] { return waiting.isFinished(); }));
    second.send(get("/oauth/callback?code=2"));
    ASSERT_TRUE(receive(second, notFound.size(), true));
    EXPECT_EQ(second.received, notFound);
    EXPECT_EQ((*waiting.result())->url, base() + "/oauth/callback?code=1");
}

TEST_F(LoopbackCallbackServerTest, ReturnsAnEarlyCallbackAtOnce) {
    Client client(port);
    client.send(get("/oauth/callback?code=early"));
    // No longer listening is the sign that the callback was taken, here before anyone waits for
    // it.
    pumpUntil(executor, [&] { return !server->isListening(); });
    auto waiting = spawn(server->waitForCallback(900));
    // Runs the executor without pumping sockets, so the result must already be stored. The timer
    // check below shows that such a wait leaves no timeout behind.
    executor.runUntilIdle();
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_EQ((*waiting.result())->url, base() + "/oauth/callback?code=early");
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

TEST_F(LoopbackCallbackServerTest, TimesOutAndThenRefusesALateCallback) {
    auto waiting = spawn(server->waitForCallback(0.5));
    // Lets the wait start its timer before time moves; 0.499 and then 0.001 seconds add up to
    // exactly the 0.5 asked for.
    executor.runUntilIdle();
    executor.advance(0.499);
    EXPECT_FALSE(waiting.isFinished());
    executor.advance(0.001);
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_EQ(*waiting.result(), std::unexpected(Server::Failure::timedOut));
    Client late(port);
    // Either outcome will do: a refused connection ends the expression at once, and an accepted
    // one must not get a single byte back.
    EXPECT_FALSE(late.connected() && (late.send(get("/oauth/callback?code=a")), receive(late, 1)));
}

TEST_F(LoopbackCallbackServerTest, CancelEndsTheWaitOrTheNextOne) {
    auto waiting = spawn(server->waitForCallback(900));
    executor.runUntilIdle();
    server->cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_EQ(*waiting.result(), std::unexpected(Server::Failure::cancelled));

    auto other = Server::create();
    ASSERT_TRUE(other->start());
    // Nobody is waiting yet, so the server has to remember the cancel and end the next wait with
    // it.
    other->cancel();
    auto next = spawn(other->waitForCallback(900));
    executor.runUntilIdle();
    EXPECT_EQ(*next.result(), std::unexpected(Server::Failure::cancelled));
}

// Idle connections, however many a local program holds, cannot lock the browser out: beyond the cap the one quiet
// longest is closed to make room.
TEST_F(LoopbackCallbackServerTest, IdleConnectionsBeyondTheCapMakeRoomForTheCallback) {
    const std::size_t idle = 3 * Server::maxConnections;
    // Held by pointer because a Client can be neither copied nor moved, which a growing vector
    // would need.
    std::vector<std::unique_ptr<Client>> clients;
    for (std::size_t i = 0; i < idle; ++i) {
        clients.push_back(std::make_unique<Client>(port));
        pumpFor(executor, 0.01);  // accepted in the order they came
    }
    Client browser(port);
    browser.send(get("/oauth/callback?code=a&state=s"));
    auto waiting = spawn(server->waitForCallback(900));
    ASSERT_TRUE(pumpUntil(executor, [&] { return waiting.isFinished(); }));
    const auto result = *waiting.result();
    ASSERT_TRUE(result);

    pumpFor(executor, 0.1);
    // Were the cap 4, there would be 12 idle clients: 0 to 8 closed, 9 to 11 still open beside the
    // browser. Taking the callback does not drop the idle ones that are left.
    for (std::size_t i = 0; i < idle; ++i) {
        SCOPED_TRACE(i);
        clients[i]->poll();
        // The newest keep their places, less one for the browser.
        EXPECT_EQ(clients[i]->closed, i < idle - (Server::maxConnections - 1));
    }
    result->finish("https://account.example/ru/app-connected?result=success");
    ASSERT_TRUE(receive(browser, 1, true));
    EXPECT_TRUE(browser.received.starts_with("HTTP/1.1 302 Found\r\n"));
}

TEST_F(LoopbackCallbackServerTest, ClosesAConnectionThatSendsNothingForTheIdleTime) {
    const struct { const char* name; std::string bytes; } cases[] = {
        {"nothing sent",           ""},
        {"part of a request line", "GET /oauth/call"},
        {"quiet after a 404",      get("/favicon.ico")},
    };
    // Pumps before it looks, so a close has time to arrive. The same pump lets the server read
    // bytes that were just sent.
    const auto stillOpen = [&](Client& client) {
        pumpFor(executor, 0.05);
        client.poll();
        return !client.closed;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(port);
        client.send(c.bytes);
        // The server must have accepted the client and read its bytes before time moves, or the
        // idle time would start later than the test assumes.
        pumpFor(executor, 0.05);
        executor.advance(Server::idleTimeout - 0.001);
        EXPECT_TRUE(stillOpen(client));
        executor.advance(0.001);
        EXPECT_TRUE(receive(client, 0, true));
    }

    // Every byte that arrives starts the idle time afresh.
    Client slow(port);
    slow.send("GET ");
    pumpFor(executor, 0.05);
    executor.advance(Server::idleTimeout - 1);
    slow.send("/favicon.ico");
    EXPECT_TRUE(stillOpen(slow));
    // The second piece came 1 second before the limit, so without a fresh start the connection
    // would be closed by now. It ends a full idle time after that piece, not after the first.
    executor.advance(Server::idleTimeout - 0.001);
    EXPECT_TRUE(stillOpen(slow));
    executor.advance(0.001);
    EXPECT_TRUE(receive(slow, 0, true));
    EXPECT_TRUE(server->isListening());
}

TEST_F(LoopbackCallbackServerTest, CutShortRequestsGetOneNotFoundAndAreClosed) {
    // The binary text gives its length, 7, because it starts with a zero byte that would otherwise
    // end it. None of the cases contains the blank line that ends a header block.
    const struct { const char* name; std::string bytes; } cases[] = {
        {"half-closed, partial line", "GET /favicon.ico HTTP/1.1\r\n"},
        {"half-closed, nothing",      ""},
        {"binary bytes",              std::string("\x00\xff\xfe\r\n\x85\x01", 7)},
        {"20,000 header bytes",       "GET /favicon.ico HTTP/1.1\r\nX: " + std::string(20000, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(port);
        client.send(c.bytes);
        client.shutdownWrite();
        ASSERT_TRUE(receive(client, notFound.size(), true));
        EXPECT_EQ(client.received, notFound);
    }
    EXPECT_TRUE(server->isListening());
}

// The request line is whole but the blank line never comes; the end of data stands in for it.
TEST_F(LoopbackCallbackServerTest, ACallbackLineCutShortByTheEndOfDataStillCounts) {
    Client client(port);
    client.send("GET /oauth/callback?code=a HTTP/1.1\r\n");
    client.shutdownWrite();
    auto waiting = spawn(server->waitForCallback(900));
    ASSERT_TRUE(pumpUntil(executor, [&] { return waiting.isFinished(); }));
    EXPECT_EQ((*waiting.result())->url, base() + "/oauth/callback?code=a");
}

TEST_F(LoopbackCallbackServerTest, AnOverlongHeaderBlockIsJudgedByItsRequestLine) {
    Client client(port);
    // There is neither a blank line nor an end of data here, so the size of the header block alone
    // makes the server decide.
    client.send("GET /oauth/callback?code=long HTTP/1.1\r\nX: " + std::string(20000, 'a'));
    auto waiting = spawn(server->waitForCallback(900));
    ASSERT_TRUE(pumpUntil(executor, [&] { return waiting.isFinished(); }));
    EXPECT_EQ((*waiting.result())->url, base() + "/oauth/callback?code=long");
}

TEST(LoopbackCallbackURLTest, ReadsOnlyTheRequestLineAndTheHost) {
    // The port passed below is 80, so `localhost:80` matches while `localhost` alone is refused,
    // although 80 is the HTTP default. Header names are matched in any case, the blank line ends
    // the search for Host, and the Unicode line and paragraph separators count as line ends.
    const struct { const char* name; std::string request; bool callback; } cases[] = {
        {"plain",               "GET /oauth/callback?a HTTP/1.1\r\n\r\n",                       true},
        {"LF only",             "GET /oauth/callback?a HTTP/1.1\nHost: localhost:80\n\n",       true},
        {"line separator",      "\u2028GET /oauth/callback?a HTTP/1.1\u2029",                    true},
        {"host in the body",    "GET /oauth/callback?a HTTP/1.1\r\n\r\nHost: evil.test\r\n",    true},
        {"host without port",   "GET /oauth/callback?a HTTP/1.1\r\nHost: localhost\r\n\r\n",    false},
        {"HOST upper case",     "GET /oauth/callback?a HTTP/1.1\r\nHOST:  evil.test \r\n\r\n",  false},
        {"empty",               "",                                                            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Server::callbackURL(c.request, 80).has_value(), c.callback);
    }
}

}  // namespace
}  // namespace zorlan
