#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowBlockReason.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"

namespace zorlan {

// One display as the window platform sees it, in global top-left screen points.
struct NativeDisplay {
    std::uint32_t id = 0;                        // the screen's number
    StripRect frame;                             // the whole display
    StripRect usable;                            // without the menu bar and the Dock
    std::optional<std::uint64_t> activeSpaceID;  // the desktop shown now when it is a user desktop

    friend bool operator==(const NativeDisplay&, const NativeDisplay&) = default;
};

// Which window of which process. The process start time is part of it so that a process id reused by a new
// process is never taken for the old one.
struct NativeWindowIdentity {
    WindowToken token;
    std::int32_t processID = 0;
    std::uint32_t windowID = 0;   // the window server's window number
    double processStartedAt = 0;  // seconds since 1970

    // A positive process id, a non-zero window number and a finite positive start time.
    bool isValid() const;

    friend bool operator==(const NativeWindowIdentity&, const NativeWindowIdentity&) = default;
};

// One reading of one window.
struct NativeWindowSnapshot {
    NativeWindowIdentity identity;
    StripRect frame;
    // The user desktop the window is on; absent when on none, on several, on a desktop that is not a user
    // desktop, or when desktops cannot be read.
    std::optional<std::uint64_t> spaceID;
    bool positionWritable = false;
    bool sizeWritable = false;
    std::optional<WindowBlockReason> blockReason;  // absent when nothing stands in the way
    // False when the geometry could not be read this time; `frame` must then not be trusted for a write.
    bool geometryIsCurrent = false;

    friend bool operator==(const NativeWindowSnapshot&, const NativeWindowSnapshot&) = default;
};

// Where one strip lives: a display, a desktop on it, the area windows are laid out in, and all displays as they
// were when the context was made (in the backend's order, by display id).
struct NativePlacementContext {
    std::uint32_t displayID = 0;
    std::uint64_t spaceID = 0;
    StripRect viewport;
    std::vector<NativeDisplay> displays;

    // Same number of displays with, pairwise in order, equal ids, frames and usable areas; the desktops they show
    // are not compared.
    bool matchesPhysicalTopology(std::span<const NativeDisplay> current) const;
    // The topology matches and the context's display (the first with its id) shows the context's desktop.
    bool isActive(std::span<const NativeDisplay> current) const;

    friend bool operator==(const NativePlacementContext&, const NativePlacementContext&) = default;
};

}  // namespace zorlan

template <>
struct std::hash<zorlan::NativeWindowIdentity> {
    std::size_t operator()(const zorlan::NativeWindowIdentity& identity) const noexcept;
};
