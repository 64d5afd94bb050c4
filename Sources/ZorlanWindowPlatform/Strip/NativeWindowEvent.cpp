/*
 * Turns event kinds into fixed names and back; the parser keeps no table of its own but compares
 * its input with the names the printer returns, so the two directions cannot drift apart.
 */
#include "ZorlanWindowPlatform/Strip/NativeWindowEvent.hpp"

namespace zorlan {

std::string_view toString(NativeWindowEventKind kind) {
    switch (kind) {
        case NativeWindowEventKind::membership:
            return "membership";
        case NativeWindowEventKind::destroyed:
            return "destroyed";
        case NativeWindowEventKind::geometry:
            return "geometry";
        case NativeWindowEventKind::eligibility:
            return "eligibility";
        case NativeWindowEventKind::focus:
            return "focus";
        case NativeWindowEventKind::topology:
            return "topology";
        case NativeWindowEventKind::suspend:
            return "suspend";
    }
    // Reached only by a value outside the declared kinds, such as an integer cast to the enum.
    return "membership";
}

std::optional<NativeWindowEventKind> nativeWindowEventKindFromString(std::string_view text) {
    // A kind left out of this array would still print but could not be parsed.
    for (const NativeWindowEventKind kind : allNativeWindowEventKinds)
        if (toString(kind) == text) return kind;
    return std::nullopt;
}

}  // namespace zorlan
