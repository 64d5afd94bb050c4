/*
 * Checks the base64url text, SHA-256 digests and random bytes of the crypto helpers. Text and
 * digests are compared with fixed answers, while random output is checked for its length and for
 * not repeating.
 */
#include "ZorlanFoundation/Crypto.hpp"

#include <gtest/gtest.h>

#include <set>

namespace zorlan {
namespace {

// Writes the high half of each byte first: 0xe3 gives 'e', then '3'.
std::string hex(const Sha256Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const auto byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The bytes fb ff bf split into the six-bit values 62, 63, 62, 63, hence "-_-_". The zero bytes
// are built by count because a literal would end at its first NUL.
TEST(CryptoTest, Base64UrlUsesTheUrlAlphabetWithoutPadding) {
    const struct { const char* name; std::string bytes; const char* text; } cases[] = {
        {"empty",          "",                  ""},
        {"one byte",       "f",                 "Zg"},
        {"two bytes",      "fo",                "Zm8"},
        {"three bytes",    "foo",               "Zm9v"},
        {"plus and slash", "\xfb\xff\xbf",      "-_-_"},
        {"zero bytes",     std::string(4, '\0'), "AAAAAA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base64Url(c.bytes), c.text);
    }
}

TEST(CryptoTest, Sha256MatchesKnownDigests) {
    EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CryptoTest, RandomBytesHaveTheAskedLengthAndDiffer) {
    EXPECT_TRUE(secureRandomBytes(0).empty());
    std::set<std::vector<std::uint8_t>> seen;
    for (int i = 0; i < 50; ++i) {
        const auto bytes = secureRandomBytes(16);
        ASSERT_EQ(bytes.size(), 16u);
        seen.insert(bytes);
    }
    // With 128 bits a draw, a chance repeat among 50 is practically impossible.
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace zorlan
