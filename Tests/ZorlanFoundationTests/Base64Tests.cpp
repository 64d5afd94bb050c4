/*
 * Checks that bytes and strict base64 text convert into each other exactly, padding included, and
 * that decoding gives no value for text that breaks the strict form.
 */
#include "ZorlanFoundation/Base64.hpp"

#include <gtest/gtest.h>

namespace zorlan {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64Test, EncodesPaddedAndDecodesBack) {
    const struct { const char* bytes; const char* text; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFB\xFF", "+/8="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64Encode(bytesOf(c.bytes)), c.text);
        EXPECT_EQ(base64Decode(c.text), bytesOf(c.bytes));
    }
}

// Missing or short padding is refused, not filled in, and the URL alphabet's - and _ do not pass
// for + and /.
TEST(Base64Test, RefusesTextThatIsNotStrictBase64) {
    for (const char* text : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v\\n", "Zm 9v", "Zm-_", "=Zg="}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(base64Decode(text).has_value());
    }
}

}  // namespace
}  // namespace zorlan
