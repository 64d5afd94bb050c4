#pragma once

#include <optional>

#include "MacPlatform/InputMonitors.hpp"

namespace zorlan {

// A row that scrolls only sideways, as a wheel event over it finds it: the visible part's left edge and width, the
// content's extent, and the row's line step.
struct HorizontalWheelRow {
    double visibleMinX = 0;
    double visibleWidth = 0;
    double contentMinX = 0;
    double contentMaxX = 0;
    double lineScroll = 1;  // points per wheel line
};

// Lets a plain vertical wheel scroll a sideways row: the row's new left edge when the event is for the row to take
// (the row can scroll, the event is mostly vertical and not part of a trackpad gesture or its coasting), kept
// between the content's two ends; none when the event passes on. Precise deltas move one point each, lines the
// row's line step, at least one point. The caller has already checked that the pointer is over the row.
std::optional<double> horizontalWheelOrigin(const mac::InputEvent& event, const HorizontalWheelRow& row);

}  // namespace zorlan
