#pragma once

#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"

namespace zorlan::NativePlacementPolicy {

// The safety rule every strip-side frame passes before it is written: the window stays on the strip's display,
// inside the strip's band, at least partly in view, and off every other display. Tolerances are half a point; the
// rule does not round (writers round to whole points before they ask).
bool allows(const StripRect& frame, const NativePlacementContext& context);

}  // namespace zorlan::NativePlacementPolicy
