#pragma once

#include <cstdint>
#include <optional>

#include "MacPlatform/AccessibilityTypes.hpp"
#include "MacPlatform/PlatformValue.hpp"

// The desktop (Spaces) shim: six functions over the window server's private desktop functions and the private
// Accessibility window-number function. The private functions are looked up at run time, once, through the
// platform's loader; whatever is missing turns into the fixed "unavailable" answer of each function, so the rest
// of the program keeps working, without desktops, where the system lacks or changes them. None of the functions
// throws, and all may be called from any thread.
namespace zorlan {

// Whether desktops can be read and window moves requested: the four reading entry points are there, and either
// the bridged move class passes its checks or the legacy move is there on a system older than 14.5.
bool VRNSpacesAvailable() noexcept;

// The Space ids (numbers) of the desktops the window is on, as the window server lists them; none for window id
// 0, a missing entry point or no answer.
std::optional<mac::Array> VRNWindowSpaces(std::uint32_t windowID) noexcept;

// The managed-display list: one dictionary per display with "Display Identifier", "Current Space" and "Spaces";
// none when it cannot be read.
std::optional<mac::Array> VRNManagedDisplays() noexcept;

// The Space type (0 a user desktop, 4 full screen, other values other kinds); -1 for Space id 0 or when it cannot
// be read.
std::int64_t VRNSpaceType(std::uint64_t spaceID) noexcept;

// Asks the window server to move a window onto a user desktop. True means the request was issued, or the window
// already is there; it does not mean the window has arrived. Windows on several desktops, on none, or in a
// full-screen space, and full-screen targets, are refused.
bool VRNRequestWindowMove(std::uint32_t windowID, std::uint64_t spaceID) noexcept;

// The window-server number of a window element; 0 when it cannot be read.
std::uint32_t VRNAXWindowID(const mac::AXUIElement& element) noexcept;

}  // namespace zorlan
