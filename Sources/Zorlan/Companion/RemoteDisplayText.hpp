#pragma once

#include <string>
#include <string_view>

namespace zorlan::RemoteDisplayText {

inline constexpr std::size_t maximumCharacters = 256;

// A short text for the companion that never shows a file path: a path gives its last component, a title followed
// by " — /…" or " - /…" gives the title alone, any other slash or backslash gives the fallback (unchanged, uncut),
// and an empty text the fallback; at most 256 user-perceived characters.
std::string title(std::string_view text, std::string_view fallback);

}  // namespace zorlan::RemoteDisplayText
