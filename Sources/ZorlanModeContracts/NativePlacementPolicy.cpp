/*
 * Decides whether a strip window's frame may be written, as a chain of checks that stops at the
 * first failure. Cheap checks on the numbers and ids come first, then the strip's own display, its
 * current desktop and the viewport, then the frame against the viewport, and last the frame
 * against the other displays. Nothing is adjusted or remembered: the answer depends on the
 * arguments alone.
 */
#include "ZorlanModeContracts/NativePlacementPolicy.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zorlan::NativePlacementPolicy {

namespace {

constexpr double tolerance = 0.5;
constexpr double coordinateLimit = 1'000'000;
// A window narrower than this must be in view whole (less the tolerance); a wider one needs this much in view.
constexpr double visibleWidth = 32;
// In square points. Displays that merely share an edge overlap by zero, so this absorbs only
// floating-point residue, far less than the half-point tolerance used elsewhere.
constexpr double negligibleArea = 1e-6;

// Each edge of the inner rectangle may stick out by up to the tolerance: with an outer left edge
// at 0, an inner one at -0.5 still counts as inside and one at -0.6 does not.
bool contains(const StripRect& outer, const StripRect& inner) {
    return outer.isValid() && inner.isValid() && inner.x >= outer.x - tolerance && inner.y >= outer.y - tolerance &&
           outer.maxX() + tolerance >= inner.maxX() && outer.maxY() + tolerance >= inner.maxY();
}

bool withinLimit(double value) {
    return std::abs(value) <= coordinateLimit;
}

// Rectangles that are apart on either axis give a zero or negative extent there. Returning 0 early
// matters because two negative extents would multiply to a positive area.
double intersectionArea(const StripRect& a, const StripRect& b) {
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.x, b.x);
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y);
    if (!(width > 0) || !(height > 0)) return 0;
    return width * height;
}

// Zero serves as "no display". Sorting a copy brings equal ids next to each other, so one pass
// finds a duplicate and the context's own order stays untouched.
bool displayIDsAreUsable(const std::vector<NativeDisplay>& displays) {
    std::vector<std::uint32_t> ids;
    ids.reserve(displays.size());
    for (const auto& display : displays) {
        if (display.id == 0) return false;
        ids.push_back(display.id);
    }
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

}  // namespace

bool allows(const StripRect& frame, const NativePlacementContext& context) {
    const StripRect& viewport = context.viewport;
    if (!frame.isValid() || !viewport.isValid()) return false;
    if (context.spaceID == 0) return false;
    // The far edges are tested as well, since each part can pass while the sum does not: x 999,990
    // with width 100 ends at 1,000,090 and is refused.
    if (!withinLimit(frame.x) || !withinLimit(frame.y) || !withinLimit(frame.width) || !withinLimit(frame.height) ||
        !withinLimit(frame.maxX()) || !withinLimit(frame.maxY()))
        return false;
    if (context.displayID == 0) return false;
    if (!displayIDsAreUsable(context.displays)) return false;

    const auto home = std::find_if(context.displays.begin(), context.displays.end(),
                                   [&](const NativeDisplay& display) { return display.id == context.displayID; });
    if (home == context.displays.end()) return false;
    // A display without a known user desktop is refused just like one showing another desktop.
    if (!home->activeSpaceID || *home->activeSpaceID != context.spaceID) return false;
    if (!contains(home->usable, viewport)) return false;

    if (!(frame.y >= viewport.y - tolerance) || !(frame.maxY() <= viewport.maxY() + tolerance)) return false;

    const double visible = std::max(0.0, std::min(frame.maxX(), viewport.maxX()) - std::max(frame.x, viewport.x));
    // A window 20 points wide needs 19.5 in view, one 800 wide needs 31.5.
    const double required = std::min(frame.width, visibleWidth) - tolerance;
    if (!(visible >= required)) return false;

    // The strip's own display is checked for sound geometry here too, but only the others are
    // tested for overlap.
    for (const auto& display : context.displays) {
        if (!display.frame.isValid() || !display.usable.isValid() || !contains(display.frame, display.usable))
            return false;
        if (display.id != context.displayID && !(intersectionArea(frame, display.frame) < negligibleArea)) return false;
    }
    return true;
}

}  // namespace zorlan::NativePlacementPolicy
