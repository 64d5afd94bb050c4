#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <set>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StandInDesktop/StandInDesktop.hpp"
#include "ZorlanFoundation/Signal.hpp"

namespace zorlan {

// Every time one of the program's own windows was ordered in, for a script that asks for the state more slowly than
// a window stays: a panel shown for a moment (the strip's minimap under valgrind) is still in the record once it has
// gone. Looks at the world once per main-executor turn in which it changed; keeps the latest `kept` showings.
class OwnWindowShowings {
public:
    struct Showing {
        std::uint64_t order = 0;  // 1 for the first showing since the record began
        std::uint32_t number = 0;
        std::string title;
        mac::Rect frame;  // where it stood when it came, in window-server coordinates
    };
    static constexpr std::size_t kept = 64;

    explicit OwnWindowShowings(mac::SimulatedMac& simulated);
    const std::deque<Showing>& showings() const { return showings_; }

private:
    void look();

    mac::SimulatedMac& simulated_;
    std::set<std::uint32_t> shown_;
    std::deque<Showing> showings_;
    std::uint64_t count_ = 0;
    Subscription changes_;
};

// What the stand-in desktop shows, for a script that drives it from outside (the scripted check under Xvfb): the
// zoom, each display's desktops and the one shown with its middle on the screen and whether that middle is in the
// view (the view may show one display, the others a scroll away), and each window's frame, desktops and, while it is
// drawn within the view, the middle of its title bar on the screen (global coordinates); the program's own windows
// ("own") also say whether they are ordered in ("shown"), which is key, and where in the view the named controls they
// draw are: each at the middle of its part shown, a pop-up's under the window it opened from, a sheet's under the
// sheet, none that is scrolled out of view or hidden:
//     {"zoom": 0.44, "displays": [{"id": 1, "spaces": [101, 102], "currentSpace": 101, "centre": [x, y],
//                                  "inView": true}],
//      "windows": [{"number": 1001, "title": "…", "frame": [x, y, w, h], "spaces": [101], "minimized": false,
//                   "own": false, "titleBar": [x, y] or null},
//                  {"number": 7, …, "own": true, "shown": true, "key": true, "controls": {"window-close": [x, y]},
//                   "titleBar": [x, y]}],
//      "menus": [{"items": [{"title": "…", "enabled": true, "submenu": false, "at": [x, y]}]}],
//      "ownWindowsShown": [{"order": 1, "number": 7, "title": "", "frame": [x, y, w, h]}]}
// with the pop-up menus open at that moment and the middle of each of their items on the screen, and, given a
// record of them, the latest showings of the program's own windows (an empty list without one).
std::string standInState(standin::StandInDesktop& desktop, mac::SimulatedMac& simulated,
                         const OwnWindowShowings* showings = nullptr);

// Writes a picture of the stand-in, state.png, then state.json into `folder`, each replacing the last at once;
// answers whether both were written.
bool writeStandInState(standin::StandInDesktop& desktop, mac::SimulatedMac& simulated,
                       const std::filesystem::path& folder, const OwnWindowShowings* showings = nullptr);

}  // namespace zorlan
