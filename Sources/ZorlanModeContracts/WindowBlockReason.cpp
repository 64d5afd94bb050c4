/*
 * Maps block reasons to their text and back. The switch is the single source of the names: reading
 * a name searches the list of all reasons and compares each one's text, so the two directions
 * cannot drift apart. A new reason needs a case here and an entry in that list, or it prints
 * wrongly or cannot be read back.
 */
#include "ZorlanModeContracts/WindowBlockReason.hpp"

namespace zorlan {

// The views point at string literals, so they stay valid for the life of the program and need no
// owner. The switch has no default, which lets compilers warn about an enumerator without a case.
std::string_view toString(WindowBlockReason reason) {
    switch (reason) {
        case WindowBlockReason::expired:
            return "expired";
        case WindowBlockReason::staleLease:
            return "staleLease";
        case WindowBlockReason::invalidTime:
            return "invalidTime";
        case WindowBlockReason::cancelled:
            return "cancelled";
        case WindowBlockReason::locked:
            return "locked";
        case WindowBlockReason::permissionMissing:
            return "permissionMissing";
        case WindowBlockReason::missingWindow:
            return "missingWindow";
        case WindowBlockReason::identityChanged:
            return "identityChanged";
        case WindowBlockReason::unavailable:
            return "unavailable";
        case WindowBlockReason::notStandard:
            return "notStandard";
        case WindowBlockReason::minimized:
            return "minimized";
        case WindowBlockReason::hidden:
            return "hidden";
        case WindowBlockReason::fullscreen:
            return "fullscreen";
        case WindowBlockReason::modal:
            return "modal";
        case WindowBlockReason::displayChanged:
            return "displayChanged";
        case WindowBlockReason::spaceChanged:
            return "spaceChanged";
        case WindowBlockReason::unsafePlacement:
            return "unsafePlacement";
        case WindowBlockReason::notMovable:
            return "notMovable";
        case WindowBlockReason::notResizable:
            return "notResizable";
        case WindowBlockReason::nativeRejected:
            return "nativeRejected";
        case WindowBlockReason::nativeUnknown:
            return "nativeUnknown";
        case WindowBlockReason::notConfirmed:
            return "notConfirmed";
    }
    // Reached only by a value that matches no case, such as an integer cast to the enumeration. It
    // then reads the same as a real `unavailable`.
    return "unavailable";
}

std::optional<WindowBlockReason> windowBlockReasonFromString(std::string_view text) {
    // A linear search over 22 short names. "hidden" finds its reason, while "Hidden" or an empty
    // text runs through the list and gives none.
    for (const auto reason : allWindowBlockReasons)
        if (toString(reason) == text) return reason;
    return std::nullopt;
}

}  // namespace zorlan
