/*
 * Checks a window token, a thin wrapper around a UUID that takes its equality and hash from it. In
 * JSON it is an object with a single key, and a bare string is refused. Reading returns no value
 * for unsuitable input, so callers must test the result before using it.
 */
#include "ZorlanModeContracts/WindowToken.hpp"

#include <unordered_set>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

// The parse result is dereferenced unchecked at start-up, so this literal must remain a
// well-formed UUID.
const Uuid sampleUuid = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");

TEST(WindowTokenTest, TokensAreTheSameWindowExactlyWhenTheirUuidsAre) {
    const WindowToken a{sampleUuid};
    const WindowToken b{sampleUuid};
    const WindowToken other{Uuid::random()};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    std::unordered_set<WindowToken> set{a, b, other};
    // a and b share a UUID and count once; the random one is the second element.
    EXPECT_EQ(set.size(), 2u);
}

TEST(WindowTokenTest, SerialisesAsAnObjectWithTheKeyRawValue) {
    const WindowToken token{sampleUuid};
    const Json json = toJson(token);
    // Letters are written in upper case, whichever case was read.
    EXPECT_EQ(encodeJson(json), R"({"rawValue":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})");
    EXPECT_EQ(windowTokenFromJson(json), token);
}

TEST(WindowTokenTest, ReadsOnlyTheObjectForm) {
    const struct {
        const char* name;
        const char* text;
        bool reads;
    } cases[] = {
        {"object", R"({"rawValue":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})", true},
        {"lower-case UUID", R"({"rawValue":"6f9619ff-8b86-d011-b42d-00c04fc964ff"})", true},
        {"bare UUID string", R"("6F9619FF-8B86-D011-B42D-00C04FC964FF")", false},
        {"missing key", R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})", false},
        {"not a UUID", R"({"rawValue":"6F9619FF"})", false},
        {"UUID in braces", R"({"rawValue":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"})", false},
        {"number", R"({"rawValue":42})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = parseJson(c.text);
        ASSERT_TRUE(json.has_value());
        const auto token = windowTokenFromJson(*json);
        EXPECT_EQ(token.has_value(), c.reads);
        if (token) {
            // Also covers the lower-case row: both spellings must give the same value, not merely
            // be accepted.
            EXPECT_EQ(token->rawValue, sampleUuid);
        }
    }
}

}  // namespace
}  // namespace zorlan
