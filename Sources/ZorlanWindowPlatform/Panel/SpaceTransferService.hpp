#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MacPlatform/Screens.hpp"

// The panel side's view of desktops (Spaces), over the desktop shim and the screens. Nothing is cached: every call
// asks again. Reads give the empty list, the empty set or none when desktops cannot be read.
namespace zorlan::SpaceTransferService {

// One user desktop of one screen.
struct DesktopLocation {
    std::uint64_t spaceID = 0;
    mac::ScreenRef screen;  // compared by identity, as screen objects are
    bool isActive = false;  // the display's current desktop

    friend bool operator==(const DesktopLocation&, const DesktopLocation&) = default;
};

// Display by display in the managed-display list's order, and within a display in desktop order.
std::vector<DesktopLocation> desktopLocations();
// The window's desktops in the shim's order (duplicates kept); empty when the shim cannot tell.
std::vector<std::uint64_t> spaces(std::uint32_t windowID);
// Whether the window is known to be on full-screen spaces and nothing else (false when the shim cannot tell or
// the window number is 0).
bool onlyOnFullScreenSpaces(std::uint32_t windowID);
// The one user desktop the window is on; none on several, none, or only a full-screen space.
std::optional<std::uint64_t> desktop(std::uint32_t windowID);
// Every user desktop of every display.
std::set<std::uint64_t> userSpaces();
// The screen's display UUID in the managed-display list's text form; none without a screen number or UUID.
std::optional<std::string> displayUUID(const mac::Screen& screen);

}  // namespace zorlan::SpaceTransferService
