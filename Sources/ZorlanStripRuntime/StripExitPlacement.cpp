/*
 * Computes the centred frame for a window leaving the strip and writes nothing itself. The reading
 * is checked first, then the rounded result, and any failure yields no frame.
 */
#include "ZorlanStripRuntime/StripExitPlacement.hpp"

#include <cmath>

#include "ZorlanModeContracts/NativePlacementPolicy.hpp"

namespace zorlan::StripExitPlacement {

std::optional<StripRect> centered(const NativeWindowSnapshot& snapshot, const NativePlacementContext& context) {
    if (!snapshot.geometryIsCurrent || snapshot.blockReason || !snapshot.positionWritable) return std::nullopt;
    if (!snapshot.spaceID || *snapshot.spaceID != context.spaceID) return std::nullopt;
    const StripRect& frame = snapshot.frame;
    const StripRect& viewport = context.viewport;
    if (!frame.isValid() || frame.width > viewport.width || frame.height > viewport.height) return std::nullopt;

    // Whole points, halves away from zero; a viewport with fractional edges can push the result out, checked next.
    const StripRect exit{std::round(viewport.x + (viewport.width - frame.width) / 2),
                         std::round(viewport.y + (viewport.height - frame.height) / 2), frame.width, frame.height};
    // With a viewport at x 0.4 and a window of the same width, x rounds to 0, left of the edge, so
    // the window gets no exit frame.
    if (exit.x < viewport.x || exit.y < viewport.y || exit.maxX() > viewport.maxX() || exit.maxY() > viewport.maxY())
        return std::nullopt;
    if (!NativePlacementPolicy::allows(exit, context)) return std::nullopt;
    return exit;
}

}  // namespace zorlan::StripExitPlacement
