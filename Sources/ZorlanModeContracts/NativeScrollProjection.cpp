/*
 * Turns the frame a strip window should have into one that may be written, or into none. The
 * wanted frame is rounded, then a lowest and a highest allowed x are derived from the viewport and
 * tightened by each neighbouring display. The rounded x is clamped between them and the placement
 * policy has the last word. Only x is ever moved; a window outside the band vertically is left for
 * the policy to refuse.
 */
#include "ZorlanModeContracts/NativeScrollProjection.hpp"

#include <algorithm>
#include <cmath>

#include "ZorlanModeContracts/NativePlacementPolicy.hpp"

namespace zorlan::NativeScrollProjection {

namespace {

constexpr std::size_t maximumDisplays = 64;

}  // namespace

std::optional<StripRect> frame(const StripRect& wanted, const NativePlacementContext& context, bool contained) {
    const StripRect& viewport = context.viewport;
    if (!wanted.isValid() || !viewport.isValid()) return std::nullopt;
    if (context.displays.empty() || context.displays.size() > maximumDisplays) return std::nullopt;

    // std::round takes halves away from zero.
    const StripRect rounded{std::round(wanted.x), std::round(wanted.y), std::round(wanted.width),
                            std::round(wanted.height)};
    // Rounding can destroy a valid size: a width of 0.4 becomes 0.
    if (!rounded.isValid()) return std::nullopt;

    const double keep = std::min(rounded.width, visibleWidth);
    // Both bounds limit the window's left edge and are rounded inward, so the clamped x stays
    // whole. With a viewport from 0 to 1000 and a width of 800, the range is -768 to 968, or 0 to
    // 200 when contained.
    double leftBound = contained ? std::ceil(viewport.x) : std::ceil(viewport.x + keep - rounded.width);
    double rightBound = contained ? std::floor(viewport.maxX() - rounded.width) : std::floor(viewport.maxX() - keep);

    for (const auto& display : context.displays) {
        if (display.id == context.displayID) continue;
        if (!display.frame.isValid() || !display.usable.isValid()) return std::nullopt;
        // Displays above or below the window's band cannot be reached by a sideways move.
        if (std::min(display.frame.maxY(), rounded.maxY()) <= std::max(rounded.y, display.frame.y)) continue;
        // A display to the left raises the lower bound to its right edge; one to the right lowers
        // the upper bound so that the window ends where that display begins.
        if (viewport.x >= display.frame.maxX()) {
            leftBound = std::max(leftBound, std::ceil(display.frame.maxX()));
        } else if (display.frame.x < viewport.maxX()) {
            return std::nullopt;  // it reaches into the viewport's own span
        } else {
            rightBound = std::min(rightBound, std::floor(display.frame.x - rounded.width));
        }
    }

    // Crossed bounds mean no position fits, as for a contained window 1200 wide in a viewport of
    // 1000: 0 on the left, -200 on the right.
    if (!std::isfinite(leftBound) || !std::isfinite(rightBound) || leftBound > rightBound) return std::nullopt;

    const StripRect result{std::min(rightBound, std::max(rounded.x, leftBound)), rounded.y, rounded.width,
                           rounded.height};
    if (!NativePlacementPolicy::allows(result, context)) return std::nullopt;
    return result;
}

}  // namespace zorlan::NativeScrollProjection
