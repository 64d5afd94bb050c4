/*
 * Checks the hub's wire format as plain strings, with no socket or event loop. Incoming text goes
 * through a RecordSplitter, which cuts it at the 0x1e separator and keeps an unfinished tail for
 * the next frame; each whole record then goes to a decoder that returns either a message or an
 * error text. Outgoing records are compared byte for byte, separator included, so even a change in
 * the order of JSON keys fails here.
 */
#include "ZorlanCompanionHub/HubProtocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorlan::hub {
namespace {

using Records = std::vector<std::string>;

// The splitter carries state between calls: the 8 bytes of {"type": left by the first frame wait
// until "6}" and a separator arrive.
TEST(HubRecordSplitterTest, SplitsRecordsWithinAndAcrossFrames) {
    RecordSplitter splitter;
    EXPECT_EQ(splitter.feed("{\"type\":6}\x1e{\"type\":"), Records{"{\"type\":6}"});
    EXPECT_EQ(splitter.pendingBytes(), 8u);
    EXPECT_EQ(splitter.feed("6}"), Records{});
    // The first separator ends the record begun two frames earlier, the second directly follows it
    // and so yields an empty record, and the third ends {}.
    EXPECT_EQ(splitter.feed("\x1e\x1e{}\x1e"), (Records{"{\"type\":6}", "", "{}"}));
    EXPECT_EQ(splitter.pendingBytes(), 0u);
}

TEST(HubRecordSplitterTest, ARecordOverOneMebibyteFailsForGood) {
    // The limit counts the record without its separator: 1048576 bytes plus 0x1e still pass.
    RecordSplitter exact;
    const std::string limit(maximumRecordBytes, 'a');
    EXPECT_EQ(exact.feed(limit + "\x1e"), Records{limit});

    RecordSplitter split;
    // A frame that completes no record is still a success, with an empty list as its value.
    ASSERT_TRUE(split.feed(std::string(maximumRecordBytes - 1, 'a')));
    const auto over = split.feed("bb");  // the record grows past the limit across frames
    // 1048575 + 2 = 1048577 bytes, one too many. The error comes although no separator has
    // arrived, so an endless record cannot grow the buffer without bound.
    ASSERT_FALSE(over);
    EXPECT_NE(over.error().find("longer than 1048576 bytes"), std::string::npos);
    EXPECT_TRUE(split.failed());
    // Failure is permanent: even a short, well-formed record is refused afterwards.
    EXPECT_FALSE(split.feed("{}\x1e"));
}

TEST(HubMessageTest, DecodesTheMessagesTheClientReads) {
    const auto invocation =
        decodeMessage(R"({"type":1,"invocationId":"7","target":"SessionRevoked","arguments":["x"]})");
    ASSERT_TRUE(invocation);
    EXPECT_EQ(invocation->kind, Message::Kind::invocation);
    EXPECT_EQ(invocation->invocationID, "7");
    EXPECT_EQ(invocation->target, "SessionRevoked");
    EXPECT_EQ(invocation->arguments, std::vector<Json>{Json("x")});

    const auto fireAndForget = decodeMessage(R"({"type":1,"target":"WorkspaceCommand","arguments":[]})");
    ASSERT_TRUE(fireAndForget);
    // An absent id stays empty instead of becoming "", which is how a call that wants no answer is
    // told from one that does.
    EXPECT_FALSE(fireAndForget->invocationID);

    const auto completion = decodeMessage(R"({"type":3,"invocationId":"0","result":"alias"})");
    ASSERT_TRUE(completion);
    EXPECT_EQ(completion->kind, Message::Kind::completion);
    EXPECT_EQ(completion->result, Json("alias"));
    EXPECT_FALSE(completion->error);

    const auto failed = decodeMessage(R"({"type":3,"invocationId":"1","error":"session_invalid"})");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error, "session_invalid");

    const auto close = decodeMessage(R"({"type":7,"error":"bye","allowReconnect":true})");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->kind, Message::Kind::close);
    EXPECT_TRUE(close->allowReconnect);

    // Message types the client has no use for, even unknown numbers, decode as "other" and not as
    // errors, so they do not cost the connection.
    for (const char* other : {R"({"type":2,"invocationId":"1","item":1})", R"({"type":8})", R"({"type":99})"}) {
        const auto ignored = decodeMessage(other);
        ASSERT_TRUE(ignored) << other;
        EXPECT_EQ(ignored->kind, Message::Kind::other) << other;
    }
    EXPECT_EQ(decodeMessage(R"({"type":6})")->kind, Message::Kind::ping);
}

TEST(HubMessageTest, RefusesRecordsItCannotRead) {
    // Each fault is only a fragment of the expected error, so the wording around it may change.
    const struct {
        const char* record;
        const char* fault;
    } cases[] = {
        {"{\"type\":", "malformed JSON"},
        {"[1]", "not a JSON object"},
        {"{}", "integer \"type\""},
        {R"({"type":"1"})", "integer \"type\""},
        {R"({"type":1.5})", "integer \"type\""},
        {R"({"type":1,"arguments":[]})", "\"target\""},
        {R"({"type":1,"target":"A"})", "\"arguments\""},
        {R"({"type":1,"target":"A","arguments":{}})", "\"arguments\""},
        {R"({"type":1,"invocationId":3,"target":"A","arguments":[]})", "\"invocationId\" is not a string"},
        {R"({"type":3})", "lacks its \"invocationId\""},
        {R"({"type":3,"invocationId":"0","error":5})", "\"error\" is not a string"},
        {R"({"type":7,"allowReconnect":"yes"})", "not a Boolean"},
    };
    for (const auto& testCase : cases) {
        const auto decoded = decodeMessage(testCase.record);
        ASSERT_FALSE(decoded) << testCase.record;
        EXPECT_NE(decoded.error().find(testCase.fault), std::string::npos) << testCase.record << ": " << decoded.error();
    }
}

TEST(HubMessageTest, WritesTheRecordsTheHubExpects) {
    EXPECT_EQ(handshakeRequest(), "{\"protocol\":\"json\",\"version\":1}\x1e");
    EXPECT_EQ(pingRecord(), "{\"type\":6}\x1e");
    // The argument is a JSON string that itself holds JSON text, hence the escaped inner quotes;
    // it is not sent as a nested object.
    EXPECT_EQ(invocationRecord("0", "PublishDelta", {Json("{\"a\":1}")}),
              "{\"type\":1,\"invocationId\":\"0\",\"target\":\"PublishDelta\",\"arguments\":[\"{\\\"a\\\":1}\"]}\x1e");
    EXPECT_EQ(invocationRecord("1", "Heartbeat", {}),
              "{\"type\":1,\"invocationId\":\"1\",\"target\":\"Heartbeat\",\"arguments\":[]}\x1e");
    // An empty string is still a result and has to be written out, not left away.
    EXPECT_EQ(completionRecord("4", Json("")), "{\"type\":3,\"invocationId\":\"4\",\"result\":\"\"}\x1e");
    EXPECT_EQ(completionErrorRecord("5", "no"), "{\"type\":3,\"invocationId\":\"5\",\"error\":\"no\"}\x1e");

    // An empty object means the handshake was accepted; an "error" member or unreadable text means
    // it was not.
    EXPECT_TRUE(decodeHandshakeResponse("{}"));
    const auto refused = decodeHandshakeResponse(R"({"error":"Requested protocol 'json' is not available."})");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("refused the handshake"), std::string::npos);
    EXPECT_FALSE(decodeHandshakeResponse("nonsense"));
}

}  // namespace
}  // namespace zorlan::hub
