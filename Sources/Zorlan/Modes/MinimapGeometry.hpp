#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ZorlanFoundation/Geometry.hpp"
#include "ZorlanStripRuntime/StripMinimap.hpp"

namespace zorlan {

// Where everything of the minimap panel lies, from the view's bounds and one snapshot. View coordinates are
// flipped (origin at the top left, y downwards). Holds a pointer to the model: make one per use, while the model
// lives. Pure; allocates nothing.
class MinimapGeometry {
public:
    static constexpr double panelHeight = 44;
    // What the mode switch and the settings button take at the right end, beside the tile track.
    static constexpr double controlsWidth = 86;
    // The gap after every tile, and the narrowest a tile gets.
    static constexpr double tileGap = 3;
    static constexpr double minimumTileWidth = 6;
    // The outline around the part of the strip on screen.
    static constexpr double visibleFrameLineWidth = 1.5, visibleFrameRadius = 7;

    MinimapGeometry(Rect bounds, const StripMinimap* model);

    Rect bounds() const { return bounds_; }
    // The tile track T, the mode switch S with its two halves, and the settings button G.
    Rect track() const;
    Rect modeSwitch() const;
    Rect stripHalf() const;
    Rect panelHalf() const;
    Rect settingsButton() const;
    // Strip units to points: the track's width over the wider of the strip and its visible part; 1 without a model
    // (or with nothing to scale).
    double scale() const { return scale_; }

    // The tile's rectangle R: its place in the strip scaled onto the track, a gap after it, never narrower than 6.
    Rect tileRect(std::size_t index) const;
    // The tile under x: the first whose R spans x (its gap included); left of the first tile the first, right of
    // every tile the last. None without tiles.
    std::optional<int> tileIndex(double x) const;
    // The tile whose centre is nearest to x, the lower index winning ties. None without tiles.
    std::optional<int> dropIndex(double x) const;

    // What each tile shows, by its rectangle.
    static bool showsIcon(const Rect& tile) { return tile.width >= 14; }
    // The icon's square: centred, 22 at most, 2 points clear at the sides and 3 at top and bottom.
    static Rect iconRect(const Rect& tile);
    // The count dots (at most four), for a tile of two or more windows at least 18 wide.
    static std::vector<Rect> countDots(const Rect& tile, int count);
    // The tile's group underline, when the model is grouped: it joins the tiles of one group across their gaps and
    // stops 2 points inside the group's outer ends.
    Rect groupUnderline(std::size_t index) const;
    // The accent bar between columns where a drop would go; none unless a moved drag over a tile outside the moving
    // set.
    std::optional<Rect> insertionMarker(int source, double current, const std::vector<int>& moving) const;
    // The frame around the part of the strip on screen, kept 2 points inside the bounds and its outline whole
    // inside the tiles' clip.
    Rect visibleFrame() const;
    // What the tiles' drawing is clipped to.
    Rect tileClip() const;

    // The panel's frame on a screen with visible frame `visible` (platform coordinates, y upwards): sized for
    // `tileCount` tiles up to 0.6 of the screen, centred, 14 points above the bottom of the visible frame.
    static Rect panelFrame(std::size_t tileCount, const Rect& visible);

private:
    Rect bounds_;
    const StripMinimap* model_;
    double scale_ = 1;
};

// Grows a rectangle by `dx` left and right and `dy` at top and bottom (negative shrinks).
Rect outset(const Rect& rect, double dx, double dy);

}  // namespace zorlan
