#pragma once

#include <filesystem>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StandInDesktop/StandInDesktop.hpp"

namespace zorlan {

// What the stand-in desktop shows, for a script that drives it from outside (the scripted check under Xvfb): the
// zoom, each display's desktops and the one shown with its middle on the screen and whether that middle is in the
// view (the view may show one display, the others a scroll away), and each window's frame, desktops and, while it is
// drawn within the view, the middle of its title bar on the screen (global coordinates); the program's own windows
// ("own") also say whether they are ordered in ("shown") and where their named controls in the view are:
//     {"zoom": 0.44, "displays": [{"id": 1, "spaces": [101, 102], "currentSpace": 101, "centre": [x, y],
//                                  "inView": true}],
//      "windows": [{"number": 1001, "title": "…", "frame": [x, y, w, h], "spaces": [101], "minimized": false,
//                   "own": false, "titleBar": [x, y] or null}],
//      "menus": [{"items": [{"title": "…", "enabled": true, "submenu": false, "at": [x, y]}]}]}
// with the pop-up menus open at that moment and the middle of each of their items on the screen.
std::string standInState(standin::StandInDesktop& desktop, mac::SimulatedMac& simulated);

// Writes a picture of the stand-in, state.png, then state.json into `folder`, each replacing the last at once;
// answers whether both were written.
bool writeStandInState(standin::StandInDesktop& desktop, mac::SimulatedMac& simulated,
                       const std::filesystem::path& folder);

}  // namespace zorlan
