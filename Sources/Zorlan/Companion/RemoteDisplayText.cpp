/*
 * Turns a title or path into a short label for the companion, keeping directory names out of it.
 */
#include "Zorlan/Companion/RemoteDisplayText.hpp"

#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan::RemoteDisplayText {

std::string title(std::string_view text, std::string_view fallback) {
    const std::string trimmedText = trimmed(text);
    if (trimmedText.starts_with("/") || trimmedText.starts_with("file://") || trimmedText.starts_with("~/"))
        return prefixCharacters(lastPathComponent(trimmedText), maximumCharacters);
    std::string kept = trimmedText;
    // The cut comes before the slash test: "Plan - /tmp/Plan.txt" becomes "Plan" and passes, while
    // "AC/DC" holds neither separator and gives the fallback.
    for (const std::string_view cut : {std::string_view(" \u2014 /"), std::string_view(" - /")})
        if (const auto found = kept.find(cut); found != std::string::npos) kept.erase(found);
    if (kept.find('/') != std::string::npos || kept.find('\\') != std::string::npos) return std::string(fallback);
    if (kept.empty()) kept = fallback;
    return prefixCharacters(kept, maximumCharacters);
}

}  // namespace zorlan::RemoteDisplayText
