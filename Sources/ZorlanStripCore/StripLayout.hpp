#pragma once

#include <expected>
#include <vector>

#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripCore/StripState.hpp"

namespace zorlan {

struct PlannedWindow {
    WindowToken id;
    StripRect logicalFrame;   // screen points; may lie outside the viewport, never rounded
    bool isTabFront = false;  // only the selected window of a tab column

    friend bool operator==(const PlannedWindow&, const PlannedWindow&) = default;
};

struct StripLayoutPlan {
    std::vector<PlannedWindow> windows;   // resolved columns only, in column order and window order
    double totalWidth = 0;                // every column (unresolved ones too) plus the gaps between them
    double offset = 0;                    // the scroll offset the frames were computed with
    std::vector<Uuid> unresolvedColumns;  // columns whose windows could not be given heights, in column order

    friend bool operator==(const StripLayoutPlan&, const StripLayoutPlan&) = default;
};

Json toJson(const PlannedWindow& window);
Decoded<PlannedWindow> plannedWindowFromJson(const Json& value);
// Decoding requires every key with the right type and judges no value; unknown keys are ignored.
Json toJson(const StripLayoutPlan& plan);
Decoded<StripLayoutPlan> stripLayoutPlanFromJson(const Json& value);

// The geometry of a strip: columns side by side from the left, windows of a column stacked by height weight or
// sharing one frame as tabs. Pure: reads only its arguments and may run on any thread. Frames are logical and
// unrounded; rounding and keeping windows on their display happen when frames are written.
namespace StripLayout {

// Fails with the state's own validation error, or `invalidValue` for an invalid viewport, a negative or non-finite
// gap, a non-finite offset or width, or a frame that would not be a valid rectangle. A column whose windows cannot
// be given heights is reported in `unresolvedColumns` rather than failing the plan.
std::expected<StripLayoutPlan, StripError> plan(const StripState& state, const StripRect& viewport, double gap,
                                                double offset, CentreMode centre, bool followFocus);

}  // namespace StripLayout

}  // namespace zorlan
