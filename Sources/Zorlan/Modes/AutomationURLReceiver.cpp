#include "Zorlan/Modes/AutomationURLReceiver.hpp"

#include <algorithm>

#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

// A URL's text holds no spaces or control characters and names its scheme; the grammar is checked later.
bool looksLikeURLText(std::string_view text) {
    if (text.empty() || text.find(':') == std::string_view::npos) return false;
    return std::ranges::none_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

}  // namespace

void AutomationURLReceiver::receive(const std::optional<std::string>& directObject) const {
    if (!directObject) return;
    // Counted before anything else reads the text, so an overlong one costs nothing more.
    if (directObject->size() > maximumCharacters && characterCount(*directObject) > maximumCharacters) return;
    if (!looksLikeURLText(*directObject)) return;
    if (handle) handle(*directObject);
}

}  // namespace zorlan
