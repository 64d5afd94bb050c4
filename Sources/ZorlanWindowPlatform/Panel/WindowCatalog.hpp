#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Geometry.hpp"

namespace zorlan {

// One entry of the window server's window list.
struct CatalogWindow {
    std::uint32_t id = 0;    // kCGWindowNumber
    std::int32_t pid = 0;    // kCGWindowOwnerPID
    std::string title;       // kCGWindowName; empty when the entry has none
    mac::Rect frame;         // kCGWindowBounds: top-left origin of the main display, y downwards
    std::int64_t layer = 0;  // kCGWindowLayer; 0 when the entry has none

    friend bool operator==(const CatalogWindow&, const CatalogWindow&) = default;
};

struct CatalogLookup {
    CatalogWindow window;
    bool onScreen = false;

    friend bool operator==(const CatalogLookup&, const CatalogLookup&) = default;
};

// The window server's window list. Stateless; any thread. Entries without a number, owner or bounds are left out.
namespace WindowCatalog {

// Front to back, never the desktop's own elements; with `onScreenOnly` false also windows of other desktops and
// minimised ones.
std::vector<CatalogWindow> windows(bool onScreenOnly);
// The one window with that number, and whether it is on screen; none when the window server does not know it.
std::optional<CatalogLookup> window(std::uint32_t id);

}  // namespace WindowCatalog

}  // namespace zorlan
