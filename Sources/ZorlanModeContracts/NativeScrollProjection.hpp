#pragma once

#include <optional>

#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"

namespace zorlan::NativeScrollProjection {

// Points of a window beyond the viewport's edge that stay in it (all of a narrower window).
inline constexpr double visibleWidth = 32;

// The frame actually written for a strip window that should stand at `wanted` at the current scroll offset: rounded
// to whole points, pushed sideways so that it stays in the viewport (whole when `contained`, else at least 32 points
// of it) and never reaches onto a neighbouring display at the same height, then checked with the placement policy.
// None means the placement is unsafe. Allocates nothing beyond what the policy allocates.
std::optional<StripRect> frame(const StripRect& wanted, const NativePlacementContext& context, bool contained);

}  // namespace zorlan::NativeScrollProjection
