/*
 * Maps the view's bounds and one strip snapshot to rectangles, and pointer positions back to tile
 * indices. The constructor settles a single scale from the track's width, and tileRect() turns
 * strip units into points with it. Hit testing, drop targets, group underlines and the insertion
 * marker are all worked out from tileRect(), so what is drawn and what is hit agree. An absent
 * model or an index past the end gives an empty rectangle or no value, not an error.
 */
#include "Zorlan/Modes/MinimapGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace zorlan {

// Nothing is clamped: shrinking by more than half a side gives a negative width or height, which
// visibleFrame() catches with its own emptiness test. Growing {10, 10, 20, 20} by 3 and 4 gives
// {7, 6, 26, 28}.
Rect outset(const Rect& rect, double dx, double dy) {
    const Rect r = rect.standardized();
    return {r.x - dx, r.y - dy, r.width + 2 * dx, r.height + 2 * dy};
}

MinimapGeometry::MinimapGeometry(Rect bounds, const StripMinimap* model)
    : bounds_(bounds.standardized()), model_(model) {
    if (!model_) return;
    // Taking the wider of the two keeps a short strip and its wider viewport both on the track.
    // With a 300-point track, a 1500 strip and a 1000 viewport the scale is 0.2, so a 500-wide
    // tile takes 100 points, gap included.
    const double span = std::max(model_->rowWidth, model_->visibleWidth);
    // A strip of no width has nothing to scale; dividing by it would put every tile at infinity.
    if (span > 0 && std::isfinite(span)) scale_ = track().width / span;
}

// Bounds 400 wide and 44 high at the origin give a track from x 8 to 306 and from y 7 to 37.
Rect MinimapGeometry::track() const {
    const Rect& b = bounds_;
    const double left = b.minX() + 8;
    const double right = b.maxX() - 8 - controlsWidth;
    return {left, b.minY() + 7, right - left, b.height - 14};
}

// The 84 is the sum of what lies right of the switch's left edge: the switch 48, a space of 4, the
// settings button 24 and a margin of 8. Change one of these and the settings button moves with it.
Rect MinimapGeometry::modeSwitch() const {
    return {bounds_.maxX() - 84, bounds_.midY() - 12, 48, 24};
}

Rect MinimapGeometry::stripHalf() const {
    const Rect s = modeSwitch();
    return {s.minX(), s.minY(), 24, 24};
}

Rect MinimapGeometry::panelHalf() const {
    const Rect s = modeSwitch();
    return {s.midX(), s.minY(), 24, 24};
}

Rect MinimapGeometry::settingsButton() const {
    return {modeSwitch().maxX() + 4, bounds_.midY() - 12, 24, 24};
}

// The gap is taken out of the tile's own width, so neighbours keep their scaled places. The
// minimum wins over the gap: a tile scaled to 4 points is still 6 wide and reaches over the start
// of the next.
Rect MinimapGeometry::tileRect(std::size_t index) const {
    const Rect t = track();
    if (!model_ || index >= model_->tiles.size()) return {};
    const StripMinimap::Tile& tile = model_->tiles[index];
    return {t.minX() + tile.x * scale_, t.minY(), std::max(tile.width * scale_ - tileGap, minimumTileWidth), t.height};
}

std::optional<int> MinimapGeometry::tileIndex(double x) const {
    if (!model_ || model_->tiles.empty()) return std::nullopt;
    const std::size_t count = model_->tiles.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Rect r = tileRect(i);
        // Both ends count, so where two tiles touch or overlap the lower index wins. A tile from 8
        // to 105 answers up to 108, even if the next one starts at 108.
        if (r.minX() <= x && x <= r.maxX() + tileGap) return static_cast<int>(i);
    }
    // Whatever matched no tile and is not left of the first falls to the last tile. Callers that
    // must not hit a tile beside the track test x against the track themselves.
    if (x < tileRect(0).minX()) return 0;
    return static_cast<int>(count - 1);
}

std::optional<int> MinimapGeometry::dropIndex(double x) const {
    if (!model_ || model_->tiles.empty()) return std::nullopt;
    const std::size_t count = model_->tiles.size();
    if (count == 1) return 0;
    int best = 0;
    double bestDistance = std::abs(tileRect(0).midX() - x);
    for (std::size_t i = 1; i < count; ++i) {
        const double distance = std::abs(tileRect(i).midX() - x);
        // The strict comparison keeps the earlier tile on a tie: with centres at 50 and 100, x =
        // 75 gives index 0.
        if (distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

Rect MinimapGeometry::iconRect(const Rect& tile) {
    // A tile 20 wide and 30 high gives min(16, 24, 22), a 16-point icon.
    const double side = std::min({tile.width - 4, tile.height - 6, 22.0});
    return {tile.midX() - side / 2, tile.midY() - side / 2, side, side};
}

std::vector<Rect> MinimapGeometry::countDots(const Rect& tile, int count) {
    std::vector<Rect> dots;
    if (count < 2 || tile.width < 18) return dots;
    // Dots start 4 points apart and are 2.5 wide, leaving 1.5 between them; a count of 7 still
    // draws four.
    for (int j = 0; j < std::min(count, 4); ++j) dots.push_back({tile.minX() + 4 + 4.0 * j, tile.maxY() - 5, 2.5, 2.5});
    return dots;
}

Rect MinimapGeometry::groupUnderline(std::size_t index) const {
    if (!model_ || index >= model_->tiles.size()) return {};
    const auto& tiles = model_->tiles;
    const bool starts = index == 0 || tiles[index - 1].group != tiles[index].group;
    const bool ends = index + 1 == tiles.size() || tiles[index + 1].group != tiles[index].group;
    const Rect r = tileRect(index);
    // Inside a group the line starts 1 point before its tile and ends 2 points after it. With the
    // 3-point gap this meets the next tile's line exactly: one ends at maxX + 2, the next starts
    // at maxX + 3 - 1. At a group's outer end it stops 2 points short of the tile's edge instead.
    const double x = starts ? r.minX() + 2 : r.minX() - 1;
    double width = r.width + (starts ? -2 : 1);
    width += ends ? -2 : 2;
    return {x, r.maxY() + 2, std::max(width, 1.0), 2};
}

std::optional<Rect> MinimapGeometry::insertionMarker(int source, double current, const std::vector<int>& moving) const {
    if (!model_) return std::nullopt;
    const std::optional<int> target = dropIndex(current);
    if (!target || std::find(moving.begin(), moving.end(), *target) != moving.end()) return std::nullopt;
    const std::vector<int> around = model_->movingIndices(*target);
    if (around.empty()) return std::nullopt;
    const Rect t = track();
    double x = 0;
    // A drag going left lands before the first tile that belongs with the target, one going right
    // after the last, so the bar never splits a set that moves together.
    if (source >= *target)
        x = tileRect(static_cast<std::size_t>(around.front())).minX() - 2;
    else
        x = tileRect(static_cast<std::size_t>(around.back())).maxX() + 1;
    return Rect{x, t.minY() - 2, 2, t.height + 4};
}

Rect MinimapGeometry::visibleFrame() const {
    const Rect t = track();
    const double visibleX = model_ ? model_->visibleX : 0;
    const double visibleWidth = model_ ? model_->visibleWidth : 0;
    const Rect frame{t.minX() + visibleX * scale_ - 1, t.minY() - 3, visibleWidth * scale_ + 2, t.height + 6};
    // 2 points inside the bounds, and, as the outline is stroked on this rectangle inside the tiles' clip, half its
    // line inside that clip: a viewport reaching past either end of the strip still gets its whole outline.
    const Rect bounds = outset(bounds_, -2, -2);
    const double half = visibleFrameLineWidth / 2;
    const Rect clip = outset(tileClip(), -half, -half);
    // Intersects the wanted frame with both limits. For bounds starting at x 0 the clip allows
    // 5.75 (8 - 3 + 0.75), so a viewport that would begin at -3 is cut to 5.75.
    const double left = std::max({frame.minX(), bounds.minX(), clip.minX()});
    const double top = std::max({frame.minY(), bounds.minY(), clip.minY()});
    const double right = std::min({frame.maxX(), bounds.maxX(), clip.maxX()});
    const double bottom = std::min({frame.maxY(), bounds.maxY(), clip.maxY()});
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

Rect MinimapGeometry::tileClip() const {
    return outset(track(), 3, 4);
}

Rect MinimapGeometry::panelFrame(std::size_t tileCount, const Rect& visible) {
    // The 0.6 limit is applied after the 160 minimum and covers the tiles' part only; the controls
    // are added on top. On a 1440-wide screen ten tiles give 476 + 86 = 562 points, two tiles 160
    // + 86 = 246.
    const double tilesWidth = std::max(static_cast<double>(tileCount) * 46 + 16, 160.0);
    const double width = std::min(tilesWidth, 0.6 * visible.width) + controlsWidth;
    return {visible.midX() - width / 2, visible.minY() + 14, width, panelHeight};
}

}  // namespace zorlan
