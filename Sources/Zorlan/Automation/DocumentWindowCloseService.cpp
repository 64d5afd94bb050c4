/*
 * Finds a window's close button, checks its role and enabled state, and presses it once, turning
 * the accessibility error into one of three results.
 */
#include "Zorlan/Automation/DocumentWindowCloseService.hpp"

#include <string>

#include "MacPlatform/System.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"

namespace zorlan {

DocumentWindowCloseService::Result DocumentWindowCloseService::request(const mac::AXUIElement& window) {
    const auto button = AXRead::value<mac::AXUIElement>(window, "AXCloseButton");
    if (!button) return Result::notPressed;
    const auto role = AXRead::value<std::string>(*button, "AXRole");
    if (role != "AXButton") return Result::notPressed;
    const auto enabled = AXRead::value<bool>(*button, "AXEnabled");
    // A state that could not be read differs from true as well, so it is refused like a disabled
    // button.
    if (enabled != true) return Result::notPressed;

    mac::Accessibility& accessibility = mac::System::current().accessibility();
    // Must come before the press, which is the message it limits.
    accessibility.setMessagingTimeout(*button, pressTimeout);
    switch (accessibility.performAction(*button, "AXPress")) {
        case mac::AXError::success:
            return Result::closing;
        case mac::AXError::cannotComplete:
            return Result::unanswered;
        default:
            return Result::notPressed;
    }
}

}  // namespace zorlan
