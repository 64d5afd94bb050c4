/*
 * Brings query and text into the same folded form, then tests for plain substrings. The
 * constructor folds the query once and splits it into words, while matching folds the candidate
 * text on each call and stops at the first word it lacks.
 */
#include "ZorlanCore/DocumentSearch.hpp"

#include <cstdlib>

#include <utf8proc.h>

#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

std::string DocumentSearch::fold(std::string_view text) {
    // NFC first replaces invalid bytes, so the mapping below always gets valid UTF-8.
    const std::string valid = nfc(text);
    utf8proc_uint8_t* mapped = nullptr;
    const auto length = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t*>(valid.data()), static_cast<utf8proc_ssize_t>(valid.size()), &mapped,
        static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK));
    // A negative length is an error code and must not reach the size conversion below.
    if (length < 0 || mapped == nullptr) {
        std::free(mapped);
        return caseFolded(valid);
    }
    // utf8proc allocates the buffer and leaves it to the caller, so it is copied, then freed.
    std::string folded(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
    std::free(mapped);
    return folded;
}

DocumentSearch::DocumentSearch(std::string_view query) : terms_(splitOnWhitespace(fold(query))) {}

bool DocumentSearch::matches(std::string_view text) const {
    if (terms_.empty()) return true;
    const std::string folded = fold(text);
    for (const std::string& term : terms_) {
        if (folded.find(term) == std::string::npos) return false;
    }
    return true;
}

}  // namespace zorlan
