/*
 * Drives the relay end to end: it connects, calls the hub, receives pushed calls, loses its
 * connection and reconnects. The hub is either TestHub, a scripted WebSocket server inside the
 * test process, or the Node hub from the support code, steered by control commands. RelayFixture
 * owns the relay and records its events, commands and log lines, while its await pumps the
 * executor until a task ends; nothing progresses unless a test pumps. Answers must be scripted
 * before the call they are meant for, and pushes need a finished start. Most checks compare the
 * whole event list, in which a successful start always contributes disconnected, then connected.
 */
#include "ZorlanCompanionHub/SignalRWorkspaceRelay.hpp"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Support/NodeTestHub.hpp"
#include "Support/QtPump.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {
namespace {

// RelayLogCapture searches every log line for this text, so it must stay distinctive enough not to
// turn up in a log line by chance.
constexpr const char* relayTestToken = "tok-3f9a-secret";

// A workspace hub on 127.0.0.1 at a port the system chooses: accepts the handshake, answers calls as scripted
// (a result, an error, or nothing), pushes invocations, and records what arrived.
class TestHub {
public:
    // How one method is answered: silent wins over error, and error over result. With none of them
    // set the completion carries neither field, which is how a call without a return value ends.
    struct Answer {
        std::optional<Json> result;
        std::optional<std::string> error;
        bool silent = false;
    };

    // Port 0 lets the system pick a free port. Each accepted connection adds one entry to
    // sockets_, authorizations and paths alike, so an index means the same connection in all
    // three.
    TestHub() : server_(QStringLiteral("test hub"), QWebSocketServer::NonSecureMode) {
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] {
            QWebSocket* socket = server_.nextPendingConnection();
            sockets_.push_back(socket);
            authorizations.push_back(socket->request().rawHeader("Authorization").toStdString());
            paths.push_back(socket->requestUrl().path().toStdString());
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [this, socket](const QString& text) { received(socket, text.toStdString()); });
        });
    }
    // Runs before any member is destroyed, so the sockets go while the server and the recording
    // vectors that their handlers use still exist.
    ~TestHub() {
        for (QWebSocket* socket : sockets_) {
            socket->abort();
            delete socket;  // the server hands its sockets to the caller
        }
    }

    // An http address, as the relay takes it; the relay itself appends the hub's path. The
    // optional path tests that a prefix such as /base survives.
    std::string baseURL(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    // The newest connection, so after a reconnection pushes go to the new socket. It is null until
    // a client has connected, and push and pushBinary may only be called after that.
    QWebSocket* current() const { return sockets_.empty() ? nullptr : sockets_.back(); }
    void push(const std::string& record) const { current()->sendTextMessage(QString::fromStdString(record)); }
    void pushBinary() const { current()->sendBinaryMessage(QByteArray("\x01\x02", 2)); }
    // Counts every connection ever accepted, since closed sockets stay in the list: 2 means one
    // reconnection.
    int connections() const { return static_cast<int>(sockets_.size()); }

    // Keyed by the method name in "target". A method without an entry gets an empty completion,
    // not silence.
    std::map<std::string, Answer> answers;
    std::vector<std::string> authorizations;
    std::vector<std::string> paths;
    std::vector<std::string> records;  // everything that arrived after the handshakes
    // The client's answers to pushed calls; they also appear in records.
    std::vector<std::string> completions;

private:
    // One message may hold several records, so it is cut at each separator: "A", 0x1e, "B", 0x1e
    // gives A, then B. Nothing is carried over to the next message, so a client must end each
    // message with a separator.
    void received(QWebSocket* socket, const std::string& text) {
        std::string rest = text;
        for (auto end = rest.find('\x1e'); end != std::string::npos; end = rest.find('\x1e')) {
            const std::string record = rest.substr(0, end);
            rest.erase(0, end + 1);
            auto json = parseJson(record);
            if (!json) continue;
            // The handshake is recognized by its "protocol" key and answered with an empty object.
            // It is left out of records, so records[0] is the first thing sent after it.
            if (json->contains("protocol")) {
                socket->sendTextMessage(QStringLiteral("{}\x1e"));
                continue;
            }
            // Recorded before the type is looked at, so pings and completions land here as well as
            // calls.
            records.push_back(record);
            // A record without a type counts as 0 and is recorded but not answered.
            const int type = json->value("type", 0);
            if (type == 3) completions.push_back(record);
            if (type != 1) continue;
            const std::string id = json->value("invocationId", "");
            const auto answer = answers.find(json->value("target", ""));
            // Sending nothing leaves the client's call pending.
            if (answer != answers.end() && answer->second.silent) continue;
            Json completion{{"type", 3}, {"invocationId", id}};
            if (answer != answers.end() && answer->second.error) completion["error"] = *answer->second.error;
            else if (answer != answers.end() && answer->second.result) completion["result"] = *answer->second.result;
            socket->sendTextMessage(QString::fromStdString(encodeJson(completion) + "\x1e"));
        }
    }

    QWebSocketServer server_;
    std::vector<QWebSocket*> sockets_;
};

// Every log line of a test, to check that the token never shows.
struct RelayLogCapture {
    // The sink captures this, so the object must stay in place for as long as the sink is
    // installed.
    RelayLogCapture() {
        previous = Logger::setSink([this](const LogRecord& record) { lines.push_back(record.message); });
    }
    // The check runs at the end of each test that uses the fixture, whatever else the test is
    // about. The earlier sink is put back afterwards, so later tests do not log into a destroyed
    // object.
    ~RelayLogCapture() {
        for (const auto& line : lines) EXPECT_EQ(line.find(relayTestToken), std::string::npos) << line;
        Logger::setSink(previous);
    }
    LogSink previous;
    std::vector<std::string> lines;
};

// The lambda captures nothing, so the coroutine it starts does not depend on the lambda object
// staying alive.
RemoteTokenSupplier relayTestTokenSupplier() {
    return []() -> Task<AccountResult<std::string>> { co_return std::string(relayTestToken); };
}

// The order of the members matters: they are destroyed in reverse, so the relay's reference goes
// first and logs last, and lines written while the relay shuts down are still captured and
// checked.
struct RelayFixture {
    RelayLogCapture logs;
    ManualExecutor executor;
    std::vector<RemoteRelayEvent::Kind> events;
    std::vector<RemoteCommand> commands;
    std::shared_ptr<SignalRWorkspaceRelay> relay;

    // The handler is installed before any start, because start is expected to report disconnected
    // before anything else.
    explicit RelayFixture(const std::string& baseURL, SignalRWorkspaceRelay::Seams seams = {}) {
        relay = SignalRWorkspaceRelay::make(baseURL, relayTestTokenSupplier(), std::move(seams));
        relay->event = [this](const RemoteRelayEvent& event) {
            events.push_back(event.kind);
            if (event.command) commands.push_back(*event.command);
        };
    }

    // Starts the task and pumps until it finishes, so a test can be written as if the call
    // blocked. EXPECT is used because gtest's ASSERT macros need a function returning void.
    template <typename T>
    T await(Task<T> task, double seconds = 20) {
        auto running = spawn(std::move(task));
        const bool finished = testing::pumpUntil(executor, [&] { return running.isFinished(); }, seconds);
        EXPECT_TRUE(finished);
        return *running.result();
    }
    void await(Task<void> task, double seconds = 20) {
        auto running = spawn(std::move(task));
        EXPECT_TRUE(testing::pumpUntil(executor, [&] { return running.isFinished(); }, seconds));
    }
    // Makes a call that must succeed and returns its value, empty if the relay passes none on. A
    // failed call gives "(failed)", so it cannot be mistaken for a success without a value.
    std::optional<std::string> answer(std::string method, std::optional<std::string> json) {
        const auto outcome = await(relay->invoke(std::move(method), std::move(json)));
        EXPECT_TRUE(outcome) << (outcome ? "" : toString(outcome.error()));
        return outcome ? *outcome : std::optional<std::string>("(failed)");
    }
};

using Kind = RemoteRelayEvent::Kind;

// The fields are fixed, so encoding gives a text that tests can compare with the received command
// after encoding that again.
std::string relayTestCommand() {
    RemoteCommand command;
    command.commandID = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    command.deviceID = "device";
    command.panelID = "panel";
    command.itemIDs = {"item"};
    command.expiresAt = 1'900'000'000;
    return RemoteJSON::encode(command);
}

TEST(SignalRWorkspaceRelayTest, ConnectsWithTheTokenAsABearerHeaderAndCallsTheHub) {
    TestHub hub;
    RelayFixture fixture(hub.baseURL("/base"));
    hub.answers["UploadIcon"] = {Json("alias-7"), {}, false};
    // The hub returns a value here, yet the relay is expected to drop it: of the calls below, only
    // UploadIcon hands its result to the caller.
    hub.answers["PublishDelta"] = {Json("ignored"), {}, false};
    ASSERT_TRUE(fixture.await(fixture.relay->start()));
    EXPECT_EQ(fixture.events, (std::vector<Kind>{Kind::disconnected, Kind::connected}));
    ASSERT_EQ(hub.authorizations.size(), 1u);
    EXPECT_EQ(hub.authorizations[0], std::string("Bearer ") + relayTestToken);
    // The hub's path is appended to the base path and does not replace it.
    EXPECT_EQ(hub.paths[0], "/base/hubs/workspace");

    EXPECT_EQ(fixture.answer("UploadIcon", "cG5n"), std::optional<std::string>("alias-7"));
    EXPECT_EQ(fixture.answer("PublishDelta", "{}"), std::optional<std::string>());
    EXPECT_EQ(fixture.answer("Heartbeat", std::nullopt), std::optional<std::string>());
    // At least three, since records holds everything that arrives, not only calls.
    ASSERT_GE(hub.records.size(), 3u);
    // Ids count up from 0 on the connection, and the payload travels as one string argument; a
    // call without a payload, as in records[2], sends an empty array.
    EXPECT_EQ(hub.records[0], R"({"type":1,"invocationId":"0","target":"UploadIcon","arguments":["cG5n"]})");
    EXPECT_EQ(hub.records[2], R"({"type":1,"invocationId":"2","target":"Heartbeat","arguments":[]})");

    // The hub's error text decides the kind. The first case has words after the code, so the code
    // has to be found without matching the whole text; an unknown text falls back to failed.
    const struct {
        const char* error;
        RemoteRelayError::Kind kind;
    } errors[] = {
        {"workspace_unavailable: not yet", RemoteRelayError::Kind::serverUnavailable},
        {"session_invalid", RemoteRelayError::Kind::accessUnavailable},
        {"something else", RemoteRelayError::Kind::failed},
    };
    // All three errors come over the same connection: a refused call must not end it.
    for (const auto& testCase : errors) {
        hub.answers["ReportCommandResult"] = {{}, testCase.error, false};
        const auto outcome = fixture.await(fixture.relay->invoke("ReportCommandResult", "{}"));
        ASSERT_FALSE(outcome) << testCase.error;
        EXPECT_EQ(outcome.error().kind, testCase.kind) << testCase.error;
    }
    fixture.await(fixture.relay->stop());
    EXPECT_EQ(fixture.events.back(), Kind::disconnected);
    // After a stop the call fails at once as offline instead of waiting for a connection.
    const auto offline = fixture.await(fixture.relay->invoke("Heartbeat", std::nullopt));
    ASSERT_FALSE(offline);
    EXPECT_EQ(offline.error().kind, RemoteRelayError::Kind::offline);
}

TEST(SignalRWorkspaceRelayTest, TurnsTheHubsCallsIntoEvents) {
    TestHub hub;
    RelayFixture fixture(hub.baseURL());
    ASSERT_TRUE(fixture.await(fixture.relay->start()));
    const std::string command = relayTestCommand();
    // The inner braces make the command a one-element argument array.
    hub.push(encodeJson(Json{{"type", 1}, {"target", "WorkspaceCommand"}, {"arguments", {command}}}) + "\x1e");
    hub.push(encodeJson(Json{{"type", 1}, {"target", "WorkspaceCommand"}, {"arguments", {"not a command"}}}) +
             "\x1e");
    // The separator is a literal of its own because a raw string would not turn \x1e into a byte.
    hub.push(R"({"type":1,"invocationId":"0","target":"SessionRevoked","arguments":["x"]})"
             "\x1e");
    // The revocation is pushed last and is the only call with an id, so its completion shows that
    // the two commands before it have been handled.
    ASSERT_TRUE(testing::pumpUntil(fixture.executor, [&] { return !hub.completions.empty(); }));
    // Leaves time for a surplus event to show up before the exact comparison.
    testing::pumpFor(fixture.executor, 0.1);
    EXPECT_EQ(fixture.events,
              (std::vector<Kind>{Kind::disconnected, Kind::connected, Kind::command, Kind::sessionRevoked}));
    // The unreadable command produced neither an event nor a lost connection.
    ASSERT_EQ(fixture.commands.size(), 1u);
    EXPECT_EQ(RemoteJSON::encode(fixture.commands[0]), command);
    // The id is the hub's own and is echoed unchanged; the answer is an empty string, not a
    // missing result.
    EXPECT_EQ(hub.completions, std::vector<std::string>{R"({"type":3,"invocationId":"0","result":""})"});
}

TEST(SignalRWorkspaceRelayTest, UnreadableCommandsAreDroppedSilentlyAndCountedOnce) {
    TestHub hub;
    RelayFixture fixture(hub.baseURL());
    ASSERT_TRUE(fixture.await(fixture.relay->start()));
    // Filters the log anew on each call, so it can be compared before and after the stop.
    const auto dropLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : fixture.logs.lines)
            if (line.starts_with("companion commands dropped")) lines.push_back(line);
        return lines;
    };
    // 20,000 commands that cannot be read, a thousand to a message, then one that can.
    std::string message;
    // Alternates two faults: odd n sends a string that is no command, even n an object where a
    // string is expected.
    for (int n = 0; n < 1000; ++n) {
        const Json argument = n % 2 ? Json("not a command") : Json::object();
        message += encodeJson(Json{{"type", 1}, {"target", "WorkspaceCommand"}, {"arguments", {argument}}}) + "\x1e";
    }
    for (int n = 0; n < 20; ++n) hub.push(message);
    hub.push(encodeJson(Json{{"type", 1}, {"target", "WorkspaceCommand"}, {"arguments", {relayTestCommand()}}}) +
             "\x1e");
    // The readable command comes last, so once it arrives the 20 * 1000 = 20,000 before it have
    // been processed.
    ASSERT_TRUE(testing::pumpUntil(fixture.executor, [&] { return !fixture.commands.empty(); }));
    EXPECT_EQ(fixture.events, (std::vector<Kind>{Kind::disconnected, Kind::connected, Kind::command}));
    // The first drop is logged at once; later ones are only counted, so a flood cannot fill the
    // log.
    EXPECT_EQ(dropLines(), std::vector<std::string>{"companion commands dropped as too long or not readable: 1"});
    // None of these calls carried an id, so none may be answered.
    EXPECT_TRUE(hub.completions.empty());
    fixture.await(fixture.relay->stop());
    // Stopping reports what was counted since the first line: 20,000 - 1 = 19,999.
    EXPECT_EQ(dropLines(), (std::vector<std::string>{"companion commands dropped as too long or not readable: 1",
                                                     "companion commands dropped as too long or not readable: 19999"}));
}

TEST(SignalRWorkspaceRelayTest, BadInputDropsTheConnectionAndTheClientReconnects) {
    // Each entry breaks the connection in another way. The oversized record is 1048577 spaces with
    // no separator, so the limit has to act before the record is complete.
    const struct {
        std::string name;
        std::function<void(const TestHub&)> send;
    } cases[] = {
        {"malformed JSON", [](const TestHub& hub) { hub.push("{oops\x1e"); }},
         {"binary frame", [](const TestHub& hub) { hub.pushBinary(); }},
         {"record over 1 MiB", [](const TestHub& hub) { hub.push(std::string((1 << 20) + 1, ' ')); }},
         {"message lacking fields", [](const TestHub& hub) { hub.push("{\"type\":3}\x1e"); }},
         {"close allowing a reconnection", [](const TestHub& hub) { hub.push("{\"type\":7,\"allowReconnect\":true}\x1e"); }},
         {"dropped socket", [](const TestHub& hub) { hub.current()->abort(); }},
    };
    for (const auto& testCase : cases) {
        TestHub hub;
        RelayFixture fixture(hub.baseURL());
        ASSERT_TRUE(fixture.await(fixture.relay->start())) << testCase.name;
        testCase.send(hub);
        // Two events come from the start and two from the loss and the reconnection.
        ASSERT_TRUE(testing::pumpUntil(fixture.executor, [&] { return fixture.events.size() >= 4; }))
            << testCase.name;
        EXPECT_EQ(fixture.events,
                  (std::vector<Kind>{Kind::disconnected, Kind::connected, Kind::disconnected, Kind::connected}))
            << testCase.name;
        // Exactly two connections: the first reconnection attempt succeeds and no further one
        // follows.
        EXPECT_EQ(hub.connections(), 2) << testCase.name;
        // One fault may surface in several places, such as the decoder and then the closing
        // socket, but must be logged as one loss.
        const auto lost = std::count_if(fixture.logs.lines.begin(), fixture.logs.lines.end(), [](const auto& line) {
            return line.starts_with("the hub connection was lost");
        });
        EXPECT_EQ(lost, 1) << testCase.name;
    }
}

TEST(SignalRWorkspaceRelayTest, RefusesBaseAddressesThatWouldExposeTheToken) {
    // In turn: plain http to a host that is not loopback, a scheme that is not http or https, user
    // information in the address, and a query.
    for (const char* base : {"http://example.com", "ftp://127.0.0.1", "https://user@example.com",
                             "https://example.com/?a=1"}) {
        int opened = 0;
        SignalRWorkspaceRelay::Seams seams;
        // Only counts. The null socket is never used, because the relay has to refuse the address
        // before it asks for a socket.
        seams.socket = [&opened]() -> std::unique_ptr<hub::Socket> {
            ++opened;
            return nullptr;
        };
        RelayFixture fixture(base, std::move(seams));
        const auto outcome = fixture.await(fixture.relay->start());
        ASSERT_FALSE(outcome) << base;
        EXPECT_EQ(outcome.error().kind, RemoteRelayError::Kind::offline) << base;
        EXPECT_EQ(opened, 0) << base;
        // A single disconnected, whereas a start that tries to connect and fails reports it twice.
        EXPECT_EQ(fixture.events, std::vector<Kind>{Kind::disconnected}) << base;
    }
}

// A port nothing listens on: a start there fails at once.
std::string closedRelayTestPort() {
    QTcpServer server;
    server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    // Read before close, since a server that is not listening reports port 0.
    const auto port = server.serverPort();
    server.close();
    return "http://127.0.0.1:" + std::to_string(port);
}

TEST(SignalRWorkspaceRelayTest, AFailedStartIsDiagnosedByTheNegotiationProbe) {
    // An empty status stands for a probe that got no answer. A redirect or a 500 tells nothing
    // about access or availability, so both end as failed.
    const struct {
        std::optional<int> status;
        RemoteRelayError::Kind kind;
    } cases[] = {
        {404, RemoteRelayError::Kind::serverUnavailable}, {405, RemoteRelayError::Kind::serverUnavailable},
        {501, RemoteRelayError::Kind::serverUnavailable}, {503, RemoteRelayError::Kind::serverUnavailable},
        {401, RemoteRelayError::Kind::accessUnavailable}, {403, RemoteRelayError::Kind::accessUnavailable},
        {302, RemoteRelayError::Kind::failed},            {500, RemoteRelayError::Kind::failed},
        {std::nullopt, RemoteRelayError::Kind::failed},
    };
    const std::string base = closedRelayTestPort();
    for (const auto& testCase : cases) {
        std::vector<std::string> probed;
        SignalRWorkspaceRelay::Seams seams;
        // The status is captured by value, but probed by reference and so declared before the
        // fixture. A coroutine lambda reads its captures from the lambda object, so the stored
        // function must stay alive until the probe has finished.
        seams.probe = [&probed, status = testCase.status](std::string url,
                                                          std::string token) -> Task<std::optional<int>> {
            probed.push_back(url + " " + token);
            co_return status;
        };
        RelayFixture fixture(base + "/p", std::move(seams));
        const auto outcome = fixture.await(fixture.relay->start());
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().kind, testCase.kind) << testCase.status.value_or(0);
        // One probe per failed start, sent to the hub's address with /negotiate appended. It gets
        // the bare token, without the word Bearer.
        EXPECT_EQ(probed, std::vector<std::string>{base + "/p/hubs/workspace/negotiate " + relayTestToken});
        // The first event comes as the start begins, the second when it fails.
        EXPECT_EQ(fixture.events, (std::vector<Kind>{Kind::disconnected, Kind::disconnected}));
        EXPECT_FALSE(fixture.relay->hasConnection());
    }
}

TEST(SignalRWorkspaceRelayTest, ASignedOutAccountIsAccessUnavailableWithoutAProbe) {
    // No fixture here, because RelayFixture always supplies a valid token.
    ManualExecutor executor;
    int probes = 0;
    SignalRWorkspaceRelay::Seams seams;
    // 404 would be diagnosed as serverUnavailable, so the accessUnavailable expected below cannot
    // stem from the probe.
    seams.probe = [&probes](std::string, std::string) -> Task<std::optional<int>> {
        ++probes;
        co_return 404;
    };
    auto relay = SignalRWorkspaceRelay::make(
        "https://example.invalid",
        []() -> Task<AccountResult<std::string>> { co_return std::unexpected(AccountError::signedOut()); },
        std::move(seams));
    auto start = spawn(relay->start());
    ASSERT_TRUE(testing::pumpUntil(executor, [&] { return start.isFinished(); }));
    ASSERT_FALSE(*start.result());
    EXPECT_EQ(start.result()->error().kind, RemoteRelayError::Kind::accessUnavailable);
    EXPECT_EQ(probes, 0);
}

TEST(SignalRWorkspaceRelayTest, ALaterStopWinsOverAStartStillRunning) {
    TestHub hub;
    RelayFixture fixture(hub.baseURL());
    // Both tasks are spawned with no pumping in between, so the start is still waiting for the hub
    // when the stop arrives.
    auto start = spawn(fixture.relay->start());
    auto stop = spawn(fixture.relay->stop());
    ASSERT_TRUE(testing::pumpUntil(fixture.executor, [&] { return start.isFinished(); }));
    ASSERT_FALSE(*start.result());
    // It is not enough that the start fails: connected must not have been reported even for a
    // moment.
    EXPECT_EQ(std::count(fixture.events.begin(), fixture.events.end(), Kind::connected), 0);
    EXPECT_FALSE(fixture.relay->hasConnection());
}

// The probe over Qt Network: a POST with the bearer header and no body, and a redirect is the answer itself.
TEST(SignalRWorkspaceRelayTest, TheQtProbeSendsThePostAndFollowsNoRedirect) {
    ManualExecutor executor;
    QTcpServer server;
    server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    std::string request;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // The request may arrive in pieces, so it is collected until the blank line that ends the
        // headers, and only then answered.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] {
            request += socket->readAll().toStdString();
            if (request.find("\r\n\r\n") == std::string::npos) return;
            // Following the Location would lead to another port and replace the status, so a
            // result of 302 shows that the redirect was not followed.
            socket->write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/elsewhere\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/hubs/workspace/negotiate";
    auto probe = spawn(SignalRWorkspaceRelay::qtProbe()(url, "probe-token"));
    ASSERT_TRUE(testing::pumpUntil(executor, [&] { return probe.isFinished(); }));
    EXPECT_EQ(*probe.result(), std::optional<int>(302));
    EXPECT_TRUE(request.starts_with("POST /hubs/workspace/negotiate HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("Authorization: Bearer probe-token\r\n"), std::string::npos) << request;
}

TEST(SignalRWorkspaceRelayNodeHubTest, HandshakesCallsAndPushesAsTheHubSpeaksThem) {
    ZORLAN_START_NODE_HUB(hub, relayTestToken);
    RelayFixture fixture(hub.baseURL());
    ASSERT_TRUE(fixture.await(fixture.relay->start()));
    EXPECT_EQ(fixture.events, (std::vector<Kind>{Kind::disconnected, Kind::connected}));
    // Makes sure that the loop below has a connection event to check.
    ASSERT_EQ(hub.count("connection"), 1);
    for (const Json& event : hub.events) {
        if (event.value("event", "") == "connection") {
            // The defaults are the opposite of what is expected, so a field missing from the hub's
            // report fails the check too.
            EXPECT_TRUE(event.value("bearer", false));
            EXPECT_FALSE(event.value("tokenInAddress", true));
            EXPECT_EQ(event.value("path", ""), "/hubs/workspace");
        }
        if (event.value("event", "") == "handshake") {
            EXPECT_EQ(event.value("protocol", ""), "json");
            EXPECT_EQ(event.value("version", 0), 1);
        }
    }

    hub.control({{"answer", {{"method", "UploadIcon"}, {"result", "alias-3"}}}});
    hub.control({{"answer", {{"method", "PublishDelta"}, {"error", "workspace_unavailable"}}}});
    // The delayed answer makes the call wait for a completion that does not follow immediately.
    hub.control({{"answer", {{"method", "Heartbeat"}, {"delay", 200}}}});
    EXPECT_EQ(fixture.answer("UploadIcon", "cG5n"), std::optional<std::string>("alias-3"));
    const auto refused = fixture.await(fixture.relay->invoke("PublishDelta", "{}"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, RemoteRelayError::Kind::serverUnavailable);
    EXPECT_EQ(fixture.answer("Heartbeat", std::nullopt), std::optional<std::string>());
    std::vector<std::string> ids;
    // Only calls carry the ids of interest; other records, such as pings, are skipped.
    for (const Json& record : hub.records())
        if (record.value("type", 0) == 1) ids.push_back(record.value("invocationId", ""));
    // The refused call used up its id like the others.
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2"}));

    const std::string command = relayTestCommand();
    hub.control({{"push", {{"target", "WorkspaceCommand"}, {"arguments", {command}}}}});
    hub.control({{"push", {{"target", "SessionRevoked"}, {"arguments", Json::array()}, {"invocationId", "r1"}}}});
    ASSERT_TRUE(testing::pumpUntil(fixture.executor, [&] { return fixture.events.size() >= 4; }));
    EXPECT_EQ(fixture.events,
              (std::vector<Kind>{Kind::disconnected, Kind::connected, Kind::command, Kind::sessionRevoked}));
    ASSERT_EQ(fixture.commands.size(), 1u);
    EXPECT_EQ(RemoteJSON::encode(fixture.commands[0]), command);
    // The revocation asked for a result: answered as the official client answers it.
    ASSERT_TRUE(testing::pumpUntil(fixture.executor, [&] {
        // The hub's report of the completion can reach the test later than the event, so it is
        // awaited separately.
        for (const Json& record : hub.records())
            if (record.value("type", 0) == 3) return true;
        return false;
    }));
    for (const Json& record : hub.records()) {
        if (record.value("type", 0) != 3) continue;
        EXPECT_EQ(record.value("invocationId", ""), "r1");
        // The default "-" tells a missing result from the empty string that is expected.
        EXPECT_EQ(record.value("result", "-"), "");
    }
}

TEST(SignalRWorkspaceRelayNodeHubTest, EachFaultOfTheHubIsOneClearErrorAndAReconnection) {
    // The same faults as in the TestHub version above, here produced by the Node hub through
    // control commands.
    const struct {
        const char* name;
        Json command;
    } cases[] = {
        {"malformed JSON", {{"raw", "{oops\x1e"}}},
        {"binary frame", {{"binary", true}}},
        {"record over 1 MiB", {{"oversized", true}}},
        {"message lacking fields", {{"raw", "{\"type\":3}\x1e"}}},
        {"close allowing a reconnection", {{"close", {{"error", "restarting"}, {"allowReconnect", true}}}}},
        {"dropped socket", {{"drop", true}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new hub for each case keeps the connection count at exactly one start and one
        // reconnection.
        ZORLAN_START_NODE_HUB(hub, relayTestToken);
        RelayFixture fixture(hub.baseURL());
        ASSERT_TRUE(fixture.await(fixture.relay->start()));
        hub.control(testCase.command);
        ASSERT_TRUE(testing::pumpUntil(fixture.executor, [&] { return fixture.events.size() >= 4; }));
        EXPECT_EQ(fixture.events,
                  (std::vector<Kind>{Kind::disconnected, Kind::connected, Kind::disconnected, Kind::connected}));
        EXPECT_EQ(hub.count("connection"), 2);
        const auto lost = std::count_if(fixture.logs.lines.begin(), fixture.logs.lines.end(), [](const auto& line) {
            return line.starts_with("the hub connection was lost");
        });
        EXPECT_EQ(lost, 1);
    }
}

TEST(SignalRWorkspaceRelayNodeHubTest, ACloseThatAllowsNoReconnectionEndsTheConnection) {
    ZORLAN_START_NODE_HUB(hub, relayTestToken);
    RelayFixture fixture(hub.baseURL());
    ASSERT_TRUE(fixture.await(fixture.relay->start()));
    // allowReconnect is left out, and its absence has to count as a refusal.
    hub.control({{"close", {{"error", "server shutting down"}}}});
    ASSERT_TRUE(testing::pumpUntil(fixture.executor, [&] { return fixture.events.size() >= 3; }));
    // A reconnection would start at once; give it time to show if it were going to.
    testing::pumpFor(fixture.executor, 1.5);
    EXPECT_EQ(fixture.events, (std::vector<Kind>{Kind::disconnected, Kind::connected, Kind::disconnected}));
    // The event list alone would not show an attempt that reached the hub but failed later; the
    // hub's own count does.
    EXPECT_EQ(hub.count("connection"), 1);
}

TEST(SignalRWorkspaceRelayNodeHubTest, ARefusedHandshakeIsDiagnosedByTheHubsOwnProbe) {
    // With 200 the probe finds neither a missing hub nor refused access, so the start is reported
    // simply as failed.
    const struct {
        int status;
        RemoteRelayError::Kind kind;
    } cases[] = {
        {404, RemoteRelayError::Kind::serverUnavailable},
        {401, RemoteRelayError::Kind::accessUnavailable},
        {200, RemoteRelayError::Kind::failed},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.status);
        ZORLAN_START_NODE_HUB(hub, relayTestToken);
        // Set before the start, because the handshake and the probe both happen during it.
        hub.control({{"refuseHandshake", "not now"}, {"probeStatus", testCase.status}});
        RelayFixture fixture(hub.baseURL());
        const auto outcome = fixture.await(fixture.relay->start());
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().kind, testCase.kind);
        // The hub writes its record of the probe on its own pipe, which may arrive after the relay's answer.
        ASSERT_TRUE(testing::pumpUntil(fixture.executor, [&] { return hub.count("probe") >= 1; }));
        // The wait above accepts one or more; this requires that there was no second probe.
        ASSERT_EQ(hub.count("probe"), 1);
        for (const Json& event : hub.events) {
            if (event.value("event", "") != "probe") continue;
            EXPECT_EQ(event.value("method", ""), "POST");
            EXPECT_TRUE(event.value("bearer", false));
        }
    }
}

}  // namespace
}  // namespace zorlan
