#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {

// One window as a person sees it on the simulated Mac.
struct SimWorldWindow {
    std::uint32_t number = 0;
    std::int32_t ownerPID = 0;
    std::vector<std::uint64_t> spaces;
    std::string title;
    Rect frame;  // window-server coordinates: top left of the first screen, y downwards
    std::int32_t layer = 0;
    bool minimized = false;
    bool fullScreen = false;
    bool hasSheet = false;
    // One of the program's own windows, with what only those have.
    bool own = false;
    bool ownVisible = false;  // ordered in
    double ownAlpha = 1;
    bool ownClickThrough = false;  // clicks pass through it to the windows below
    bool ownKey = false;           // the program's key window: it takes the keys typed while the program is active

    friend bool operator==(const SimWorldWindow&, const SimWorldWindow&) = default;
};

// A running application, as its Dock tile and its windows show it.
struct SimWorldApplication {
    std::int32_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
    bool hidden = false;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    // The icon of its bundle as Launch Services knows it (the installed bundle's own, else the one the application
    // tells); none: no icon of its own.
    std::optional<Image> icon{};

    friend bool operator==(const SimWorldApplication&, const SimWorldApplication&) = default;
};

// What the simulated Mac shows at one moment, copied under its lock (moves and writes due by now have landed), for
// drawing it without holding the lock or reaching into the world.
struct SimWorldSnapshot {
    std::uint64_t generation = 0;      // SimulatedMac::changeGeneration() when it was taken
    std::vector<SimDisplay> displays;  // in screen order; the first is the primary screen
    std::map<std::uint64_t, SimSpace> spaces;
    std::vector<SimWorldWindow> windows;            // front to back, as the window list runs
    std::vector<SimWorldApplication> applications;  // running ones, in launch order
    std::int32_t frontmostPID = 0;                  // 0: none
    std::int32_t ownPID = 0;
    std::string ownBundleIdentifier;
    bool displaysShareSpaces = false;

    // The window-server frame of a display: AppKit frames are y-up from the primary screen's bottom.
    Rect displayFrameInWindowServer(const SimDisplay& display) const {
        const double top = displays.empty() ? 0 : displays.front().frame.maxY();
        return Rect{display.frame.x, top - display.frame.maxY(), display.frame.width, display.frame.height};
    }
};

}  // namespace mac
