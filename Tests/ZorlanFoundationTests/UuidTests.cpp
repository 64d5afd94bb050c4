/*
 * Checks the path of a Uuid from text to bytes and back, and its use as a key in ordered and
 * hashed sets. Parsing takes one dashed shape in either letter case, while printing gives upper
 * case, so a printed id parses back to an equal value.
 */
#include "ZorlanFoundation/Uuid.hpp"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace zorlan {
namespace {

TEST(UuidTest, ParsesEitherCaseAndPrintsUpperCase) {
    const auto upper = Uuid::parse("0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3");
    const auto lower = Uuid::parse("0f8e3b2a-9c1d-4e5f-a6b7-c8d9e0f1a2b3");
    const auto mixed = Uuid::parse("0f8E3b2A-9c1D-4e5F-a6B7-c8D9e0F1a2B3");
    ASSERT_TRUE(upper && lower && mixed);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(*upper, *mixed);
    EXPECT_EQ(lower->uuidString(), "0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3");
    EXPECT_EQ(upper->bytes()[0], 0x0F);
    EXPECT_EQ(upper->bytes()[15], 0xB3);
}

TEST(UuidTest, RefusesAnythingButTheCanonicalForm) {
    // Several of these texts are still 36 characters long (the leading space, the moved dash, the
    // sign), so a length check alone would let them through.
    const struct { const char* name; const char* text; } cases[] = {
        {"empty",              ""},
        {"braces",             "{0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3}"},
        {"no dashes",          "0F8E3B2A9C1D4E5FA6B7C8D9E0F1A2B3"},
        {"35 characters",      "0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B"},
        {"37 characters",      "0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3A"},
        {"non-hex digit",      "0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2G3"},
        {"embedded space",     "0F8E3B2A-9C1D-4E5F-A6B7 C8D9E0F1A2B3"},
        {"leading space",      " 0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B"},
        {"dash moved",         "0F8E3B2-A9C1D-4E5F-A6B7-C8D9E0F1A2B3"},
        {"sign in a group",    "+F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Uuid::parse(c.text).has_value());
    }
    // The literal is split because "\03" would be read as one octal escape. The NUL sits at index
    // 34, and the explicit length of 36 keeps it inside the view instead of ending the text there.
    const char withNul[] = "0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2\0" "3";
    EXPECT_FALSE(Uuid::parse(std::string_view(withNul, 36)).has_value());
}

TEST(UuidTest, RandomIdsAreVersion4AndDistinct) {
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const auto uuid = Uuid::random();
        // The version is the high half of byte 6, and the top two bits of byte 8 must be binary
        // 10. In the text, the version digit opens the third group, at index 14 (8 + 1 + 4 + 1).
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80);
        EXPECT_EQ(uuid.uuidString()[14], '4');
        EXPECT_EQ(Uuid::parse(uuid.uuidString()), uuid);
        EXPECT_TRUE(seen.insert(uuid).second);
    }
}

TEST(UuidTest, NilOrderAndHash) {
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_EQ(Uuid().uuidString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(Uuid::random().isNil());

    // Order follows the bytes, which is also the order of the upper-case text.
    const auto a = *Uuid::parse("00000000-0000-0000-0000-0000000000FF");
    // Byte 14 decides this pair: it is 00 in a and 01 here, so the FF in a's last byte does not
    // count.
    const auto b = *Uuid::parse("00000000-0000-0000-0000-000000000100");
    const auto c = *Uuid::parse("10000000-0000-0000-0000-000000000000");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ((std::set<Uuid>{c, a, b}), (std::set<Uuid>{a, b, c}));
    EXPECT_EQ(std::hash<Uuid>{}(a), std::hash<Uuid>{}(*Uuid::parse("00000000-0000-0000-0000-0000000000ff")));
    EXPECT_NE(std::hash<Uuid>{}(a), std::hash<Uuid>{}(b));
}

}  // namespace
}  // namespace zorlan
