/*
 * Turns strip rectangles into platform window frames and works out screens, glow bands and tab
 * drops as plain calculations on their arguments. focusRingFrame builds on platformRect, so both
 * flip the y axis against the same primaryTop.
 */
#include "Zorlan/Modes/StripOverlayGeometry.hpp"

#include <algorithm>

#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

mac::ScreenRef screenForDisplay(const std::vector<mac::ScreenRef>& screens, std::uint32_t displayID) {
    for (const mac::ScreenRef& screen : screens)
        if (screen && mac::screenNumber(*screen) == displayID) return screen;
    return nullptr;
}

Rect platformRect(const StripRect& frame, double primaryTop) {
    // The bottom edge becomes the new origin: with primaryTop 900, y 100 and height 300, the
    // platform y is 900 - 400 = 500.
    return {frame.x, primaryTop - (frame.y + frame.height), frame.width, frame.height};
}

Rect focusRingFrame(const StripRect& focused, double primaryTop) {
    const Rect window = platformRect(focused, primaryTop);
    return {window.x - focusRingWidth, window.y - focusRingWidth, window.width + 2 * focusRingWidth,
            window.height + 2 * focusRingWidth};
}

std::array<GlowBand, 4> glowBands(Size size, double thickness) {
    const double w = size.width;
    const double h = size.height;
    const double t = thickness;
    // Bands are placed from the bottom left, so the top one starts at h - t.
    return {{
        {{0, h - t, w, t}, {0.5, 1}, {0.5, 0}},  // top
        {{0, 0, w, t}, {0.5, 0}, {0.5, 1}},      // bottom
        {{0, 0, t, h}, {0, 0.5}, {1, 0.5}},      // left
        {{w - t, 0, t, h}, {1, 0.5}, {0, 0.5}},  // right
    }};
}

std::optional<WindowToken> tabDropSource(const std::vector<std::string>& items, const StripColumnControl& column) {
    if (items.size() != 1) return std::nullopt;
    const std::optional<Uuid> uuid = Uuid::parse(items.front());
    if (!uuid) return std::nullopt;
    const WindowToken token{*uuid};
    // A well-formed UUID is not enough: the token must belong to a window of this very column.
    const bool ofThisColumn =
        std::any_of(column.windows.begin(), column.windows.end(),
                    [&](const StripColumnWindowControl& window) { return window.token == token; });
    if (!ofThisColumn) return std::nullopt;
    return token;
}

}  // namespace zorlan
