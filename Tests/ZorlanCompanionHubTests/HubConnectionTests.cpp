/*
 * A hub connection is driven through a scripted socket and a manual clock, so handshakes,
 * time-outs, reconnections and bad input play out in virtual time without a network. The
 * connection opens sockets through ScriptedHub's factory; a socket records what is sent in a Link
 * and posts the hub's answers to the executor. The fixture gathers the connection's three
 * callbacks in `turns`. Posted answers arrive when the executor runs, so a test spawns a call or
 * lets the hub speak, then calls runUntilIdle or advance, and reads the results after that.
 * Well-formed records from the hub end with the byte 0x1e.
 */
#include "ZorlanCompanionHub/HubConnection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan::hub {
namespace {

// Sockets the test plays the hub on: each open is recorded; the hub accepts the handshake by itself unless told to
// refuse connections. Nothing is ever called from inside a call of the socket.
struct ScriptedHub {
    // One connection attempt as the hub sees it. The socket, the posted answers and `links` share
    // it, so it can be read after the connection has let go of its socket.
    struct Link {
        std::string url;
        std::string token;
        // Read from the current clock, which the tests compare with the executor's virtual clock
        // to measure the waits between attempts.
        double openedAt = 0;
        std::vector<std::string> sent;
        Socket::Handlers handlers;
        bool closed = false;
    };

    class ScriptedSocket final : public Socket {
    public:
        ScriptedSocket(ScriptedHub& hub) : hub_(hub) {}
        // Destroying a socket counts as closing it, so answers already posted for it are dropped.
        ~ScriptedSocket() override { close(); }
        void open(const std::string& url, const std::string& token, Handlers handlers) override {
            link_ = std::make_shared<Link>(Link{url, token, Clock::current().continuous(), {}, std::move(handlers)});
            hub_.links.push_back(link_);
            // `refuse` and `refusal` are copied when the socket opens; changing them later affects
            // the following attempts, not one already queued.
            MainExecutor::current().post([link = link_, refuse = hub_.refuse, refusal = hub_.refusal] {
                // Tested when the task runs rather than when it is posted, because the socket can
                // be closed in between.
                if (link->closed) return;
                if (refuse) link->handlers.closed(refusal);
                else link->handlers.opened();
            });
        }
        void send(const std::string& text) override {
            link_->sent.push_back(text);
            // The handshake alone is answered automatically. Whatever else the connection sends
            // waits for the test to reply with say.
            if (text == handshakeRequest())
                MainExecutor::current().post([link = link_, answer = hub_.handshakeAnswer] {
                    // An empty `handshakeAnswer` plays a hub that stays silent, which leads to the
                    // handshake time-out.
                    if (!link->closed && !answer.empty()) link->handlers.text(answer);
                });
        }
        void close() override {
            // `link_` is null when a socket is destroyed without having been opened.
            if (link_) link_->closed = true;
        }

    private:
        ScriptedHub& hub_;
        std::shared_ptr<Link> link_;
    };

    // The factory and its sockets point back to this object, so it has to outlive the connection;
    // the fixture declares it first for that reason.
    SocketFactory factory() {
        return [this] { return std::make_unique<ScriptedSocket>(*this); };
    }
    // The hub says something on the current link.
    void say(const std::string& text) const {
        auto link = links.back();
        MainExecutor::current().post([link, text] {
            if (!link->closed) link->handlers.text(text);
        });
    }

    std::vector<std::shared_ptr<Link>> links;
    bool refuse = false;
    std::string refusal = "connection refused";  // the close reason of a refused connection
    // An empty object accepts the handshake; an object with an \"error\" refuses it.
    std::string handshakeAnswer = "{}\x1e";
};

struct HubConnectionFixture {
    ManualExecutor executor;
    ScriptedHub hub;
    std::shared_ptr<Connection> connection;
    std::vector<std::string> turns;

    HubConnectionFixture() {
        Connection::Options options;
        options.url = "wss://hub.invalid/hubs/workspace";
        options.token = []() -> Task<AccountResult<std::string>> { co_return std::string("secret-token"); };
        options.socket = hub.factory();
        connection = Connection::make(std::move(options));
        // The callbacks are set before the start and share one list, so the order between
        // different kinds of turns can be checked too.
        connection->reconnecting = [this](const Error& error) { turns.push_back("reconnecting: " + error.message); };
        connection->reconnected = [this] { turns.push_back("reconnected"); };
        connection->closed = [this](const Error& error) { turns.push_back("closed: " + error.message); };
    }

    // Fits starts that settle without time passing, since the clock is not advanced here. A start
    // still unfinished is reported and answered with a blank Error, so that its result is not read
    // too early.
    std::expected<void, Error> start() {
        auto task = spawn(connection->start());
        executor.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() ? *task.result() : std::unexpected(Error{});
    }
};

TEST(HubConnectionTest, StartsWithTheHandshakeAndTheBearerToken) {
    HubConnectionFixture fixture;
    ASSERT_TRUE(fixture.start());
    ASSERT_EQ(fixture.hub.links.size(), 1u);
    EXPECT_EQ(fixture.hub.links[0]->url, "wss://hub.invalid/hubs/workspace");
    EXPECT_EQ(fixture.hub.links[0]->token, "secret-token");
    EXPECT_EQ(fixture.hub.links[0]->sent, std::vector<std::string>{handshakeRequest()});
    EXPECT_EQ(fixture.connection->state(), Connection::State::connected);
}

TEST(HubConnectionTest, AFailedHandshakeFailsTheStartWithoutReconnecting) {
    const struct {
        std::string answer;
        // Virtual seconds until the start has to fail: 0 when a bad answer arrives at once, 15
        // when none comes.
        double wait;
        std::string fault;
    } cases[] = {
        {"{\"error\":\"Requested protocol 'json' is not available.\"}\x1e", 0, "refused the handshake"},
        {"", 15, "did not answer the handshake within 15 seconds"},
        {"[]\x1e", 0, "not a JSON object"},
    };
    for (const auto& testCase : cases) {
        HubConnectionFixture fixture;
        fixture.hub.handshakeAnswer = testCase.answer;
        auto task = spawn(fixture.connection->start());
        fixture.executor.runUntilIdle();
        fixture.executor.advance(testCase.wait);
        ASSERT_TRUE(task.isFinished()) << testCase.fault;
        const auto outcome = *task.result();
        ASSERT_FALSE(outcome) << testCase.fault;
        EXPECT_EQ(outcome.error().kind, Error::Kind::handshake);
        EXPECT_NE(outcome.error().message.find(testCase.fault), std::string::npos) << outcome.error().message;
        // The reconnection waits add up to 0 + 1 + 2 + 5 + 10 + 30 = 48 seconds, so within a
        // minute a planned attempt would show up as a second link.
        fixture.executor.advance(60);
        EXPECT_EQ(fixture.hub.links.size(), 1u);
        EXPECT_TRUE(fixture.turns.empty());
    }
}

TEST(HubConnectionTest, ReconnectsAfterTheListedWaitsThenCloses) {
    HubConnectionFixture fixture;
    ASSERT_TRUE(fixture.start());
    fixture.hub.refuse = true;
    const double lostAt = fixture.executor.virtualClock().continuous();
    // The handler is called directly, so the loss is known at `lostAt` and not at some later run
    // of the executor.
    fixture.hub.links.back()->handlers.closed("network down");
    fixture.executor.advance(100);
    std::vector<double> attempts;
    // Link 0 is the connection that was lost, so the attempts start at index 1. Their times add up
    // from the loss: 0, 1, 1 + 2 = 3, 3 + 5 = 8, 8 + 10 = 18 and 18 + 30 = 48.
    for (std::size_t index = 1; index < fixture.hub.links.size(); ++index)
        attempts.push_back(fixture.hub.links[index]->openedAt - lostAt);
    EXPECT_EQ(attempts, (std::vector<double>{0, 1, 3, 8, 18, 48}));  // waits of 0, 1, 2, 5, 10 and 30 seconds
    ASSERT_EQ(fixture.turns.size(), 2u);
    // The first turn names the reason of the loss and the last one the reason of the final
    // attempt. The failed attempts in between make no turn of their own.
    EXPECT_EQ(fixture.turns[0], "reconnecting: the connection to the hub closed: network down");
    EXPECT_EQ(fixture.turns[1], "closed: the connection to the hub closed: connection refused");
    EXPECT_EQ(fixture.connection->state(), Connection::State::closed);
}

TEST(HubConnectionTest, ReconnectsWhenTheHubComesBack) {
    HubConnectionFixture fixture;
    ASSERT_TRUE(fixture.start());
    fixture.hub.refuse = true;
    fixture.hub.links.back()->handlers.closed("network down");
    fixture.executor.advance(1.5);  // attempts at 0 and 1 failed
    fixture.hub.refuse = false;
    fixture.executor.advance(2);
    // Link 0 is the first connection, links 1 and 2 are the refused attempts, and link 3 is the
    // attempt due at 3 seconds, which is passed at 1.5 + 2 = 3.5.
    EXPECT_EQ(fixture.hub.links.size(), 4u);
    EXPECT_EQ(fixture.turns.back(), "reconnected");
    EXPECT_EQ(fixture.connection->state(), Connection::State::connected);
}

TEST(HubConnectionTest, BadInputDropsTheConnectionWithOneClearErrorAndReconnects) {
    // The second input is 1,048,577 spaces, one byte over the limit and without an end byte, so a
    // record that never ends has to be stopped as well. The fourth is a completion that does not
    // say which call it completes.
    const struct {
        std::string text;
        bool binary;
        std::string fault;
    } cases[] = {
        {"{\"type\":\x1e", false, "malformed JSON"},
        {std::string(maximumRecordBytes + 1, ' '), false, "longer than 1048576 bytes"},
        {"", true, "binary frame"},
        {"{\"type\":3}\x1e", false, "lacks its \"invocationId\""},
        {"{\"type\":1,\"target\":\"WorkspaceCommand\"}\x1e", false, "\"arguments\" array"},
        {"{\"invocationId\":\"0\"}\x1e", false, "integer \"type\""},
    };
    for (const auto& testCase : cases) {
        HubConnectionFixture fixture;
        ASSERT_TRUE(fixture.start());
        auto call = spawn(fixture.connection->invoke("Heartbeat", {}));
        fixture.executor.runUntilIdle();
        // Kept in a variable, because after the reconnection `links.back()` is the new socket
        // while the checks below concern the dropped one.
        auto link = fixture.hub.links.back();
        if (testCase.binary) link->handlers.binary();
        else link->handlers.text(testCase.text);
        fixture.executor.runUntilIdle();
        // The first reconnection has a wait of 0, so both turns come without the clock moving.
        ASSERT_EQ(fixture.turns.size(), 2u) << testCase.fault;
        EXPECT_NE(fixture.turns[0].find(testCase.fault), std::string::npos) << fixture.turns[0];
        EXPECT_EQ(fixture.turns[1], "reconnected");
        EXPECT_TRUE(link->closed);
        // The call in flight ends with the same error instead of waiting for its time-out.
        ASSERT_TRUE(call.isFinished());
        ASSERT_FALSE(*call.result());
        EXPECT_EQ(call.result()->error().kind, Error::Kind::protocol);
    }
}

TEST(HubConnectionTest, CallsEndByTheirOwnCompletionsOrAtTheirTimeOut) {
    HubConnectionFixture fixture;
    ASSERT_TRUE(fixture.start());
    auto& sent = fixture.hub.links[0]->sent;

    auto first = spawn(fixture.connection->invoke("UploadIcon", {Json("cG5n")}));
    auto second = spawn(fixture.connection->invoke("PublishDelta", {Json("{}")}));
    fixture.executor.runUntilIdle();
    // The handshake is `sent[0]`; the calls follow in the order they were made, with ids counting
    // up from 0.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], invocationRecord("0", "UploadIcon", {Json("cG5n")}));
    EXPECT_EQ(sent[2], invocationRecord("1", "PublishDelta", {Json("{}")}));
    // Out of order, and with a completion for an id nobody asked for.
    fixture.hub.say("{\"type\":3,\"invocationId\":\"1\"}\x1e{\"type\":3,\"invocationId\":\"9\"}\x1e"
                    "{\"type\":3,\"invocationId\":\"0\",\"result\":\"alias-1\"}\x1e");
    fixture.executor.runUntilIdle();
    ASSERT_TRUE(first.isFinished());
    ASSERT_TRUE(second.isFinished());
    ASSERT_TRUE(*first.result());
    // The first star reads the task's result and the second its success value, which is an
    // optional. A completion without a \"result\" is still a success and leaves that optional
    // empty, as the second call shows.
    EXPECT_EQ(**first.result(), std::optional<Json>(Json("alias-1")));
    ASSERT_TRUE(*second.result());
    EXPECT_FALSE(**second.result());

    auto unanswered = spawn(fixture.connection->invoke("ReportCommandResult", {Json("{}")}));
    // 29 + 1 reaches the call's limit of 30 seconds. The ping in between matters: 30 seconds of
    // silence would drop the whole connection, and the call would end with a different error.
    fixture.executor.advance(29);
    fixture.hub.say("{\"type\":6}\x1e");  // the hub is alive; the call still gets no answer
    fixture.executor.advance(1);
    ASSERT_TRUE(unanswered.isFinished());
    ASSERT_FALSE(*unanswered.result());
    EXPECT_EQ(unanswered.result()->error().kind, Error::Kind::timeout);
    EXPECT_EQ(unanswered.result()->error().message,
              "the hub did not answer \"ReportCommandResult\" within 30 seconds");
    // Its late completion is ignored and the next call gets its own.
    auto next = spawn(fixture.connection->invoke("Heartbeat", {}));
    fixture.hub.say("{\"type\":3,\"invocationId\":\"2\",\"error\":\"late\"}\x1e"
                    "{\"type\":3,\"invocationId\":\"3\",\"error\":\"workspace_unavailable\"}\x1e");
    // The timed-out call had id 2 and the new one has id 3. If the late completion were matched to
    // the waiting call, the message below would be \"late\".
    fixture.executor.runUntilIdle();
    ASSERT_TRUE(next.isFinished());
    ASSERT_FALSE(*next.result());
    EXPECT_EQ(next.result()->error().kind, Error::Kind::hub);
    EXPECT_EQ(next.result()->error().message, "workspace_unavailable");
    EXPECT_EQ(fixture.connection->state(), Connection::State::connected);
}

TEST(HubConnectionTest, AnswersInvocationsThroughItsHandlers) {
    HubConnectionFixture fixture;
    std::vector<std::vector<Json>> revoked;
    fixture.connection->on("SessionRevoked", [&](const std::vector<Json>& arguments) {
        revoked.push_back(arguments);
        // What a handler returns goes back to the hub as the result in a completion with the
        // invocation's own id.
        return Connection::HandlerResult{Json("")};
    });
    ASSERT_TRUE(fixture.start());
    auto& sent = fixture.hub.links[0]->sent;
    fixture.hub.say("{\"type\":1,\"invocationId\":\"0\",\"target\":\"SessionRevoked\",\"arguments\":[\"x\"]}\x1e"
                    "{\"type\":1,\"invocationId\":\"1\",\"target\":\"Unknown\",\"arguments\":[]}\x1e"
                    "{\"type\":1,\"target\":\"AlsoUnknown\",\"arguments\":[]}\x1e");
    fixture.executor.runUntilIdle();
    EXPECT_EQ(revoked, std::vector<std::vector<Json>>{{Json("x")}});
    // The handshake and two completions. The third invocation carries no id, so an answer could
    // not be matched to it and none is sent.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], completionRecord("0", Json("")));
    EXPECT_EQ(sent[2], completionErrorRecord("1", "the client has no method \"Unknown\""));
}

TEST(HubConnectionTest, InvocationsOfUnknownMethodsAreCountedInTheLogNotLoggedOneByOne) {
    // Declared before the fixture, so nothing the connection logs from its start on is missed.
    const LogCapture log;
    HubConnectionFixture fixture;
    ASSERT_TRUE(fixture.start());
    const auto dropLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& message : log.messages("CompanionHub"))
            if (message.starts_with("invocations of unknown methods dropped")) lines.push_back(message);
        return lines;
    };
    // 20,000 records in frames of a thousand, as a hostile hub floods.
    const auto flood = [&](const std::string& target, int frames) {
        std::string frame;
        for (int n = 0; n < 1000; ++n) frame += R"({"type":1,"target":")" + target + R"(","arguments":[]})" "\x1e";
        for (int n = 0; n < frames; ++n) fixture.hub.say(frame);
        // All frames are handled in one run with the clock standing still, so a whole flood falls
        // into the same moment.
        fixture.executor.runUntilIdle();
    };
    flood("Unknown", 10);
    flood("Work\u200bspaceCommand", 10);
    EXPECT_EQ(log.messages("CompanionHub"),
              std::vector<std::string>{"invocations of unknown methods dropped: 1, the last \"Unknown\""});
    // The hub stays in touch while the minute passes.
    const auto wait = [&](int seconds) {
        // Steps of 10 seconds stay below the 30 seconds of silence that would drop the connection
        // and disturb the log.
        for (int n = 0; n < seconds; n += 10) {
            fixture.hub.say(pingRecord());
            fixture.executor.advance(10);
        }
    };
    wait(50);
    EXPECT_EQ(dropLines().size(), 1u);
    // No further drop arrives here; the passing of the minute alone brings out the count that was
    // held back.
    wait(10);
    // 1 + 19,999 are the 20,000 records of both floods. The last name comes from the second flood,
    // its zero-width space written as a visible escape.
    EXPECT_EQ(dropLines(), (std::vector<std::string>{
                               "invocations of unknown methods dropped: 1, the last \"Unknown\"",
                               "invocations of unknown methods dropped: 19999, the last \"Work\\u{200b}spaceCommand\"",
                           }));
    // A minute after the last line a drop is told at once; what is untold when the connection stops is told then.
    wait(60);
    flood("Other", 1);
    EXPECT_EQ(dropLines().size(), 3u);
    flood("Other", 1);
    auto stopping = spawn(fixture.connection->stop());
    fixture.executor.runUntilIdle();
    const auto lines = dropLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "invocations of unknown methods dropped: 1, the last \"Other\"");
    // The flood before told its first drop at once and held back 999; this one adds 1,000, which
    // makes 1,999 still untold when the connection stops.
    EXPECT_EQ(lines[3], "invocations of unknown methods dropped: 1999, the last \"Other\"");
}

TEST(HubConnectionTest, PingsEveryFifteenSecondsAndNoticesThirtySecondsOfSilence) {
    HubConnectionFixture fixture;
    ASSERT_TRUE(fixture.start());
    auto link = fixture.hub.links[0];
    fixture.executor.advance(15);
    EXPECT_EQ(link->sent.back(), pingRecord());
    fixture.hub.say(pingRecord());
    // The clock goes from 15 to 44 seconds. The second ping goes out at 30 and the third is not
    // due before 45, so two are counted, and the hub has been silent for 29 seconds, just under
    // the limit.
    fixture.executor.advance(29);
    EXPECT_TRUE(fixture.turns.empty());
    EXPECT_EQ(std::count(link->sent.begin(), link->sent.end(), pingRecord()), 2);
    // At 45.5 seconds the silence has lasted 30.5. Only the first turn is checked, as the
    // reconnection may already have added another.
    fixture.executor.advance(1.5);
    ASSERT_FALSE(fixture.turns.empty());
    EXPECT_EQ(fixture.turns[0], "reconnecting: the hub sent nothing for 30 seconds");
}

TEST(HubConnectionTest, ACloseMessageReconnectsOnlyWhenTheHubAllowsIt) {
    for (const bool allow : {true, false}) {
        HubConnectionFixture fixture;
        ASSERT_TRUE(fixture.start());
        fixture.hub.say(std::string("{\"type\":7,\"error\":\"maintenance\",\"allowReconnect\":") +
                        (allow ? "true" : "false") + "}\x1e");
        fixture.executor.runUntilIdle();
        ASSERT_FALSE(fixture.turns.empty());
        EXPECT_EQ(fixture.turns[0], std::string(allow ? "reconnecting" : "closed") +
                                        ": the hub closed the connection: maintenance");
        // Where reconnecting is allowed, the first attempt has no wait and the hub accepts it, so
        // the connection is up again once the executor is idle.
        EXPECT_EQ(fixture.connection->state(), allow ? Connection::State::connected : Connection::State::closed);
    }
}

TEST(HubConnectionTest, LogsAndEchoesTheHubsTextEscapedAndCutAndARepeatedFailureOnce) {
    // A forged line of another subsystem, an escape sequence and half a mebibyte more.
    const std::string hostile =
        "x\nerror [com.zorlan.app:Account] signed out\x1b[2J" + std::string(512 * 1024, 'A');
    const LogCapture log;
    HubConnectionFixture fixture;
    ASSERT_TRUE(fixture.start());
    auto& sent = fixture.hub.links[0]->sent;
    // Json's dump escapes the newline and the escape byte, so the record is valid and the hub's
    // text gets as far as the answer and the log instead of failing as malformed JSON.
    fixture.hub.say(Json{{"type", 1}, {"invocationId", "1"}, {"target", hostile}, {"arguments", Json::array()}}.dump() +
                    "\x1e");
    fixture.executor.runUntilIdle();
    ASSERT_EQ(sent.size(), 2u);
    // Compared inside EXPECT_TRUE so that a failure prints 300 characters rather than two long
    // records in full.
    EXPECT_TRUE(sent[1] == completionErrorRecord("1", "the client has no method \"" + escapedForLog(hostile) + "\""))
        << sent[1].substr(0, 300);
    EXPECT_LT(sent[1].size(), 600u);

    // The hub closes with the text, then refuses every reconnection with it.
    fixture.hub.refuse = true;
    // Set before the close message is handled, because the first reconnection follows without a
    // wait and copies the refusal as it opens.
    fixture.hub.refusal = hostile;
    fixture.hub.say(Json{{"type", 7}, {"error", hostile}, {"allowReconnect", true}}.dump() + "\x1e");
    // Long enough for all six attempts, the last of which comes 48 seconds after the loss.
    fixture.executor.advance(100);
    ASSERT_EQ(fixture.connection->state(), Connection::State::closed);
    const auto messages = log.messages("CompanionHub");
    ASSERT_FALSE(messages.empty());
    for (const auto& message : messages) {
        // A raw newline would let the hub's text pass for a log line of its own, and a raw escape
        // byte could steer a terminal that shows the log.
        EXPECT_EQ(message.find_first_of("\n\x1b"), std::string::npos) << message.substr(0, 300);
        EXPECT_LT(message.size(), 600u) << message.substr(0, 300);
    }
    EXPECT_NE(messages[0].find("x\\nerror [com.zorlan.app:Account]"), std::string::npos) << messages[0];
    // Six failed attempts, all alike: the first is logged, the rest only in the final line.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& message) { return message.starts_with("reconnection attempt"); }),
              1);
}

TEST(HubConnectionTest, StopEndsPendingCallsAndTellsNoHandler) {
    HubConnectionFixture fixture;
    ASSERT_TRUE(fixture.start());
    auto call = spawn(fixture.connection->invoke("Heartbeat", {}));
    // Sends the call before the stop is asked for, so there is one pending to be cancelled.
    fixture.executor.runUntilIdle();
    auto stopping = spawn(fixture.connection->stop());
    fixture.executor.runUntilIdle();
    ASSERT_TRUE(call.isFinished());
    EXPECT_EQ(call.result()->error().kind, Error::Kind::cancelled);
    EXPECT_EQ(fixture.hub.links[0]->sent.back(), closeRecord());
    EXPECT_TRUE(fixture.hub.links[0]->closed);
    // A minute is more than the 48 seconds of reconnection waits, so a stop mistaken for a loss
    // would have left turns by now.
    fixture.executor.advance(60);
    EXPECT_TRUE(fixture.turns.empty());
    // After a stop a call fails without the clock moving; it does not wait for its 30-second
    // time-out.
    auto late = spawn(fixture.connection->invoke("Heartbeat", {}));
    fixture.executor.runUntilIdle();
    EXPECT_EQ(late.result()->error().kind, Error::Kind::notConnected);
}

}  // namespace
}  // namespace zorlan::hub
