#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace zorlan {

// Why a window may not be touched, or why a write did not land. The raw value (the case name) is what diagnostic
// lines print. Hashing is std::hash of the enumeration.
enum class WindowBlockReason {
    expired,            // the lease's deadline has passed
    staleLease,         // the lease is not current, or the window lies outside what the running strip may change
    invalidTime,        // the time given to the mode authority was unusable
    cancelled,          // the task that asked for the work was cancelled
    locked,             // the login session is locked or not on the console
    permissionMissing,  // the Accessibility permission is not granted
    missingWindow,      // the window is no longer registered or no longer exists
    identityChanged,    // the window found differs from the identity asked for
    unavailable,        // the attributes could not be read, or the geometry is not current
    notStandard,        // not a standard window (role or subrole)
    minimized,          // the window is minimised
    hidden,             // the owning application is hidden
    fullscreen,         // full screen, or on a full-screen desktop
    modal,              // modal, or showing a sheet
    displayChanged,     // the displays no longer match the placement context
    spaceChanged,       // the context's display no longer shows the context's desktop
    unsafePlacement,    // the wanted frame fails the placement policy
    notMovable,         // the position cannot be set
    notResizable,       // the size cannot be set
    nativeRejected,     // Accessibility refused the write
    nativeUnknown,      // Accessibility could not complete the call; the outcome is unknown
    notConfirmed,       // the window did not reach the wanted state in the time allowed
};

// In declaration order.
inline constexpr std::array<WindowBlockReason, 22> allWindowBlockReasons{
    WindowBlockReason::expired,       WindowBlockReason::staleLease,      WindowBlockReason::invalidTime,
    WindowBlockReason::cancelled,     WindowBlockReason::locked,          WindowBlockReason::permissionMissing,
    WindowBlockReason::missingWindow, WindowBlockReason::identityChanged, WindowBlockReason::unavailable,
    WindowBlockReason::notStandard,   WindowBlockReason::minimized,       WindowBlockReason::hidden,
    WindowBlockReason::fullscreen,    WindowBlockReason::modal,           WindowBlockReason::displayChanged,
    WindowBlockReason::spaceChanged,  WindowBlockReason::unsafePlacement, WindowBlockReason::notMovable,
    WindowBlockReason::notResizable,  WindowBlockReason::nativeRejected,  WindowBlockReason::nativeUnknown,
    WindowBlockReason::notConfirmed,
};

std::string_view toString(WindowBlockReason reason);
// Exactly a case name (case matters); anything else is no reason.
std::optional<WindowBlockReason> windowBlockReasonFromString(std::string_view text);

}  // namespace zorlan
