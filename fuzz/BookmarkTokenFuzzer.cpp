// Bookmark tokens come back from the saved-sets file: any bytes must decode or be refused without a crash, and a
// token that decodes must encode to exactly the bytes it came from (one encoding per token).
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <span>

#include "ZorlanFoundation/BookmarkToken.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto token = zorlan::BookmarkToken::decode(std::span<const std::uint8_t>(data, size));
    if (!token) return 0;
    const auto encoded = token->encode();
    if (encoded.size() != size || !std::equal(encoded.begin(), encoded.end(), data)) std::abort();
    return 0;
}
