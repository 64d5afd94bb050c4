/*
 * Turns a focus step into the spelling of its enumerator; a value outside the four named steps
 * reads as "frontmost".
 */
#include "ZorlanWindowPlatform/Strip/NativeWindowWrites.hpp"

namespace zorlan {

std::string_view toString(NativeFocusStep step) {
    switch (step) {
        case NativeFocusStep::frontmost:
            return "frontmost";
        case NativeFocusStep::focusedWindow:
            return "focusedWindow";
        case NativeFocusStep::main:
            return "main";
        case NativeFocusStep::raise:
            return "raise";
    }
    return "frontmost";
}

}  // namespace zorlan
