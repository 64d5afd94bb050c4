/*
 * Checks that a bookmark token survives being written as bytes and read back, and that reading
 * gives nothing for bytes the writer would not produce. Apart from the empty input, each refusal
 * case damages one place in the same good encoding, so the cases depend on fixed byte positions in
 * the format.
 */
#include "ZorlanFoundation/BookmarkToken.hpp"

#include <gtest/gtest.h>

namespace zorlan {
namespace {

TEST(BookmarkTokenTest, DecodesWhatItEncodes) {
    BookmarkToken full;
    full.path = "/home/me/Отчёт.docx";
    full.device = 0x0803;
    full.inode = 1234567890123;
    full.birthTime = BookmarkToken::Timestamp{1'700'000'000, 999'999'999};
    full.volumeUUID = "0a81f3b1-6c2e-4f7a-9d10-5b3c2a1e8f77";
    BookmarkToken bare;
    // Sets nothing but the path, so the encoding is also tried without the fields that full fills
    // in.
    bare.path = "/";
    for (const auto& token : {full, bare}) {
        const auto encoded = token.encode();
        EXPECT_EQ(BookmarkToken::decode(encoded), token);
    }
}

TEST(BookmarkTokenTest, RefusesBytesItWouldNotWrite) {
    BookmarkToken token;
    token.path = "/a";
    token.birthTime = BookmarkToken::Timestamp{1, 2};
    token.volumeUUID = "U";
    const auto good = token.encode();
    // Edits a copy, so good stays intact for the later cases. The edits rely on flags at byte 4,
    // nanoseconds at 32 to 35, the path length from 36 and the path from 40.
    const auto changed = [&](auto edit) {
        auto bytes = good;
        edit(bytes);
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"other magic", changed([](auto& b) { b[0] = 'X'; })},
        {"unknown flag", changed([](auto& b) { b[4] |= 0x80; })},
        {"nanoseconds out of range", changed([](auto& b) { b[32] = 0xFF, b[33] = 0xFF, b[34] = 0xFF, b[35] = 0xFF; })},
        {"trailing byte", changed([](auto& b) { b.push_back(0); })},
        {"cut short", changed([](auto& b) { b.pop_back(); })},
        {"path length beyond the data", changed([](auto& b) { b[36] = 0xFF; })},
        {"relative path", changed([](auto& b) { b[40] = 'a'; })},
        {"NUL in the path", changed([](auto& b) { b[41] = 0; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BookmarkToken::decode(c.bytes), std::nullopt);
    }
    EXPECT_EQ(BookmarkToken::decode(good), token);
}

}  // namespace
}  // namespace zorlan
