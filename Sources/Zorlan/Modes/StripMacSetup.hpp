#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// Checks that the Mac is set up the way the strip assumes: no other program moving windows, Stage Manager off and
// one set of desktops per display. It only reads; it changes nothing on the Mac.
namespace StripMacSetup {

struct Issue {
    std::string id;
    std::string text;

    friend bool operator==(const Issue&, const Issue&) = default;
};

// Bundle identifier and the name shown for it; the table is searched in order, ignoring case.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 13> conflictingApps{{
    {"com.knollsoft.Rectangle", "Rectangle"},
    {"com.knollsoft.Hookshot", "Rectangle Pro"},
    {"com.crowdcafe.windowmagnet", "Magnet"},
    {"com.amethyst.Amethyst", "Amethyst"},
    {"bobko.aerospace", "AeroSpace"},
    {"com.hegenberg.BetterSnapTool", "BetterSnapTool"},
    {"com.manytricks.Moom", "Moom"},
    {"com.binarynights.Divvy", "Divvy"},
    {"com.mizage.Divvy", "Divvy"},
    {"com.divisiblebyzero.Spectacle", "Spectacle"},
    {"com.MrKai77.Loop", "Loop"},
    {"co.highlyopinionated.swish", "Swish"},
    {"com.chainyourmac.app", "ChainYourMac"},
}};

// Application names of window managers that may run without a bundle identifier we know.
inline constexpr std::array<std::string_view, 3> conflictingProcesses{"yabai", "ChainYourMac", "AeroSpace"};

// The current warnings: other window managers (sorted by name, each once), then "stage-manager", then
// "spans-displays"; empty when all is in order. Never fails: a check that cannot be made gives no warning. It waits
// for a short-lived pgrep, so callers run it when the settings are shown or the user asks, never per frame.
Task<std::vector<Issue>> issues();

}  // namespace StripMacSetup

}  // namespace zorlan
