#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>

#include "ZorlanCore/WindowMatcher.hpp"
#include "ZorlanFoundation/Geometry.hpp"

namespace zorlan {

// Which Finder window a panel should show a folder in: one already visible (by its id in the Finder-window list),
// a new one, or none because the visible ones cannot be told apart.
struct FinderWindowSelection {
    enum class Kind { reuse, create, ambiguous };
    Kind kind = Kind::create;
    std::uint32_t id = 0;  // only for reuse

    static FinderWindowSelection reuse(std::uint32_t id) { return {Kind::reuse, id}; }
    static FinderWindowSelection create() { return {Kind::create, 0}; }
    static FinderWindowSelection ambiguous() { return {Kind::ambiguous, 0}; }

    friend bool operator==(const FinderWindowSelection& a, const FinderWindowSelection& b) {
        return a.kind == b.kind && (a.kind != Kind::reuse || a.id == b.id);
    }
};

std::ostream& operator<<(std::ostream& stream, const FinderWindowSelection& selection);

namespace FinderWindowSelector {

// Left edge, top edge, width and height may each differ by this much (inclusive).
inline constexpr double frameTolerance = 32;

// `visibleWindows` front to back as the window server lists them; `finderWindows` as read through Accessibility,
// whose ids the answer carries; all frames and `screenFrame` in window-server coordinates. The first visible window
// on the screen that ties to exactly one Finder window decides; a title only breaks a tie between frame matches.
FinderWindowSelection select(std::span<const WindowCandidate> visibleWindows,
                             std::span<const WindowCandidate> finderWindows, const Rect& screenFrame);

}  // namespace FinderWindowSelector

}  // namespace zorlan
