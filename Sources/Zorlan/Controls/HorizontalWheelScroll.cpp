/*
 * Turns a vertical wheel event over a sideways row into the row's new left edge, or declines it.
 */
#include "Zorlan/Controls/HorizontalWheelScroll.hpp"

#include <algorithm>
#include <cmath>

namespace zorlan {

std::optional<double> horizontalWheelOrigin(const mac::InputEvent& event, const HorizontalWheelRow& row) {
    // Written as a negation so that NaN sizes are declined too.
    if (!(row.contentMaxX - row.contentMinX > row.visibleWidth)) return std::nullopt;
    if (!(std::fabs(event.scrollingDeltaY) > std::fabs(event.scrollingDeltaX))) return std::nullopt;
    if (event.hasPreciseScrollingDeltas && (event.phase != 0 || event.momentumPhase != 0)) return std::nullopt;
    const double step = event.hasPreciseScrollingDeltas ? 1.0 : std::max(row.lineScroll, 1.0);
    // From 100, a delta of -3 lines at 10 points gives 130.
    double x = row.visibleMinX - event.scrollingDeltaY * step;
    x = std::max(x, row.contentMinX);
    x = std::min(x, row.contentMaxX - row.visibleWidth);
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

}  // namespace zorlan
