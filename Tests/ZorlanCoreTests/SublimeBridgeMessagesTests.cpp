/*
 * Feeds hand-written JSON to the readers of the two messages the Sublime bridge sends: the
 * snapshot of open windows and the response to a request. The snapshot tests cover required keys,
 * the size limit and the age at which a snapshot stops being usable. The view reference is also
 * written back to JSON and read again. For responses the tests separate text that cannot be read,
 * which gives no value, from a readable message that does not answer the request, which gives the
 * kind unanswered.
 */
#include <gtest/gtest.h>

#include <string>

#include "ZorlanCore/SublimeResponse.hpp"
#include "ZorlanCore/SublimeSnapshot.hpp"

namespace zorlan {
namespace {

const char* const view = R"({"session":"S","windowID":1,"viewID":2,"bufferID":3,"path":"/a.txt","title":"a.txt",)"
                         R"("revision":7,"active":true,"dirty":false,"readOnly":false})";

// The extra text goes in after the windows array and before the closing brace, so it must start
// with a comma to keep the object valid.
std::string snapshotText(const std::string& viewText = view, const std::string& extra = "") {
    return R"({"version":1,"session":"S","pid":42,"timestamp":1800000000.5,"activeWindowID":1,)"
           R"("windows":[{"id":1,"activePath":"/a.txt","activeName":"a.txt","views":[)" +
           viewText + "]}]" + extra + "}";
}

TEST(SublimeSnapshotTest, DecodesTheFileAndIgnoresUnknownKeys) {
    const auto snapshot = decodeSublimeSnapshot(snapshotText(view, R"(,"later":{"x":1})"));
    // The value is used without a check below, so the test has to stop here on failure and print
    // the decoder's reason.
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().description();
    EXPECT_EQ(snapshot->pid, 42);
    EXPECT_EQ(snapshot->activeWindowID, 1);
    ASSERT_EQ(snapshot->windows.size(), 1u);
    const auto& tab = snapshot->windows[0].views.at(0);
    EXPECT_EQ(tab.path, "/a.txt");
    EXPECT_EQ(tab.revision, 7);
    EXPECT_TRUE(tab.active);
}

TEST(SublimeSnapshotTest, RefusesMissingOrMistypedRequiredKeys) {
    // The first two rows do decode: the keys for the active tab may be missing and the active
    // window may be null. The other rows lack a required key, give one the wrong type or are not a
    // complete object. The pid 4294967296 is 2 to the power of 32 and would become 0 if it were
    // cut to 32 bits instead of being refused.
    const struct {
        const char* name;
        std::string text;
        bool decodes;
    } cases[] = {
        {"window without active tab keys",
         R"({"version":1,"session":"S","pid":42,"timestamp":1,"windows":[{"id":1,"views":[]}]})", true},
        {"active window null",
         R"({"version":1,"session":"S","pid":42,"timestamp":1,"activeWindowID":null,"windows":[]})", true},
        {"view without title",
         snapshotText(R"({"session":"S","windowID":1,"viewID":2,"bufferID":3,"revision":1,)"
                      R"("active":true,"dirty":false,"readOnly":false})"),
         false},
        {"dirty as a number",
         snapshotText(R"({"session":"S","windowID":1,"viewID":2,"bufferID":3,"title":"t",)"
                      R"("revision":1,"active":true,"dirty":1,"readOnly":false})"),
         false},
        {"pid beyond 32 bits", R"({"version":1,"session":"S","pid":4294967296,"timestamp":1,"windows":[]})", false},
        {"no windows", R"({"version":1,"session":"S","pid":42,"timestamp":1})", false},
        {"timestamp as text", R"({"version":1,"session":"S","pid":42,"timestamp":"1","windows":[]})", false},
        {"not an object", "[]", false},
        {"half written", snapshotText().substr(0, 60), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeSublimeSnapshot(c.text).has_value(), c.decodes);
    }
}

TEST(SublimeSnapshotTest, RefusesFilesOfTwoMillionBytesUnread) {
    const std::string base = snapshotText();
    // JSON allows white space after the value, so the padded text stays valid and its length alone
    // decides. The size must not be below that of the base text, or the unsigned subtraction would
    // wrap round.
    const auto padded = [&](std::size_t size) { return base + std::string(size - base.size(), ' '); };
    // The limit is exclusive: 1,999,999 bytes are decoded and 2,000,000 are refused.
    EXPECT_TRUE(decodeSublimeSnapshot(padded(1'999'999)).has_value());
    EXPECT_FALSE(decodeSublimeSnapshot(padded(2'000'000)).has_value());
}

TEST(SublimeSnapshotTest, IsUsableOnlyForItsProcessTheSupportedVersionAndWithinThreeSeconds) {
    SublimeSnapshot snapshot;
    snapshot.version = 1;
    snapshot.pid = 42;
    snapshot.timestamp = 1000;
    // The distance between the timestamp 1000 and now must be below three seconds in either
    // direction: 997.1 and 1002.9 are 2.9 away and pass, while 997 and 1003 are exactly 3 away and
    // fail.
    const struct {
        const char* name;
        std::int64_t version;
        std::int32_t pid;
        double now;
        bool usable;
    } cases[] = {
        {"fresh", 1, 42, 1000, true},
        {"2.9 s ahead of the reader", 1, 42, 997.1, true},
        {"2.9 s old", 1, 42, 1002.9, true},
        {"3.0 s old", 1, 42, 1003, false},
        {"3.0 s ahead", 1, 42, 997, false},
        {"version 2", 2, 42, 1000, false},
        {"another process", 1, 43, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The version belongs to the snapshot, whereas the process and the time are what the
        // reader compares it with, so just the version is set for each row.
        snapshot.version = c.version;
        EXPECT_EQ(snapshot.isUsable(c.pid, c.now), c.usable);
    }
}

TEST(SublimeViewReferenceTest, WritesBackWhatItReadAndLeavesOutAMissingPath) {
    auto decoded = sublimeViewReferenceFromJson(*parseJson(view));
    ASSERT_TRUE(decoded.has_value());
    // Comparing the two results covers every field that takes part in equality, without naming
    // them here.
    EXPECT_EQ(sublimeViewReferenceFromJson(toJson(*decoded)), decoded);
    decoded->path.reset();
    const Json fileless = toJson(*decoded);
    // A missing path is left out of the object, not written as null.
    EXPECT_FALSE(fileless.contains("path"));
    EXPECT_EQ(sublimeViewReferenceFromJson(fileless), decoded);
}

TEST(SublimeResponseTest, ReadsTheAnswerToOneRequest) {
    using Kind = SublimeResponse::Kind;
    // Only a true boolean counts as success, so the number 1 fails. A ticket is kept only on
    // success and only if it is a string: 5 leaves the answer a success without a ticket, and a
    // failed answer drops its ticket T. The request id is compared first, so ok under the id Q is
    // unanswered, not succeeded.
    const struct {
        const char* name;
        const char* text;
        Kind kind;
        std::optional<std::string> ticket;
    } cases[] = {
        {"ok with ticket", R"({"requestID":"R","ok":true,"ticket":"T"})", Kind::succeeded, "T"},
        {"ok, ticket not a string", R"({"requestID":"R","ok":true,"ticket":5})", Kind::succeeded, std::nullopt},
        {"ok false", R"({"requestID":"R","ok":false,"ticket":"T"})", Kind::failed, std::nullopt},
        {"ok missing", R"({"requestID":"R"})", Kind::failed, std::nullopt},
        {"ok as a number", R"({"requestID":"R","ok":1})", Kind::failed, std::nullopt},
        {"another request", R"({"requestID":"Q","ok":true})", Kind::unanswered, std::nullopt},
        {"no request id", R"({"ok":true})", Kind::unanswered, std::nullopt},
        {"not an object", R"(["R"])", Kind::unanswered, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = readSublimeResponse(c.text, "R");
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->kind, c.kind);
        EXPECT_EQ(response->ticket, c.ticket);
    }
    // The text breaks off inside a key, as a file still being written might, and gives no value at
    // all. That differs from unanswered, where the text was read in full.
    EXPECT_FALSE(readSublimeResponse(R"({"requestID":"R","o)", "R").has_value());
    EXPECT_FALSE(readSublimeResponse(std::string(SublimeResponse::maxBytes + 1, ' '), "R").has_value());
}

}  // namespace
}  // namespace zorlan
