#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Screens.hpp"
#include "ZorlanFoundation/Geometry.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripRuntime/StripRuntimeControls.hpp"

// The geometry of the strip's overlays, apart from the windows that show it. Pure.
namespace zorlan {

// The first screen whose "NSScreenNumber" is `displayID`; null when none is.
mac::ScreenRef screenForDisplay(const std::vector<mac::ScreenRef>& screens, std::uint32_t displayID);

// A strip rectangle (top-left origin, y downwards) in the platform's coordinates (bottom-left origin, y upwards):
// x and size kept, y measured down from `primaryTop`, the top of the first screen.
Rect platformRect(const StripRect& frame, double primaryTop);

// The focus ring's window: the focused window's frame grown by 3 points on every side, so a 3-point stroke inset by
// half its width covers exactly the band around the window.
Rect focusRingFrame(const StripRect& focused, double primaryTop);
inline constexpr double focusRingWidth = 3;
inline constexpr double focusRingRadius = 12;
inline constexpr double dimmingAlpha = 0.28;

// One gradient band of the edge glow, in the view's unflipped coordinates (origin at the bottom left); the gradient
// runs from the glow colour at `start` (the screen edge) to transparent at `end`, both in the band's unit square.
struct GlowBand {
    Rect frame;
    Point start;
    Point end;

    friend bool operator==(const GlowBand&, const GlowBand&) = default;
};

// The four bands, top, bottom, left and right, `thickness` deep, over a view of `size`; the corners overlap.
std::array<GlowBand, 4> glowBands(Size size, double thickness);

// What a drop of plain-text items on a tab moves: the window of this column that the single item names by its
// token's UUID text. None for anything else (no item or several, no UUID, a window of another column).
std::optional<WindowToken> tabDropSource(const std::vector<std::string>& items, const StripColumnControl& column);

}  // namespace zorlan
