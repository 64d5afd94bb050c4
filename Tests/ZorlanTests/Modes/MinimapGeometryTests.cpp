/*
 * Fixes the minimap's layout in numbers: where the track, the switch and the button lie, how strip
 * distances become points, and which tile a position means. A `MinimapGeometry` is built from the
 * panel's bounds and a model that may be null. Strip distances are multiplied by one scale and
 * start at the track's left edge, 8. For the three-tile model the strip is 288 wide and the track
 * 144, so the scale is 0.5 and a tile starts every 48 points.
 */
#include "Zorlan/Modes/MinimapGeometry.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "Support/MinimapTestModels.hpp"

namespace zorlan {
namespace {

using testing::minimapOfTiles;

const Rect panel{0, 0, 246, 44};

TEST(MinimapGeometryTest, TrackSwitchAndSettingsButtonFollowTheBounds) {
    const MinimapGeometry g(panel, nullptr);
    // Across the 246 points: margin 8, track 144, space 10, switch 48, space 4, button 24, margin
    // 8. Heights are centred in 44, so 30 starts at 7 and 24 at 10.
    EXPECT_EQ(g.track(), (Rect{8, 7, 144, 30}));
    EXPECT_EQ(g.modeSwitch(), (Rect{162, 10, 48, 24}));
    EXPECT_EQ(g.stripHalf(), (Rect{162, 10, 24, 24}));
    EXPECT_EQ(g.panelHalf(), (Rect{186, 10, 24, 24}));
    EXPECT_EQ(g.settingsButton(), (Rect{214, 10, 24, 24}));
    EXPECT_EQ(g.scale(), 1);
}

TEST(MinimapGeometryTest, ScaleFitsTheWiderOfTheStripAndItsVisiblePart) {
    const struct {
        const char* name;
        double rowWidth, visibleWidth, scale;
    } cases[] = {
        {"strip wider", 288, 192, 0.5},
        {"viewport wider", 100, 288, 0.5},
        {"nothing to scale", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripMinimap model = minimapOfTiles({"a"});
        model.rowWidth = c.rowWidth;
        model.visibleWidth = c.visibleWidth;
        // The track's 144 points are divided by the larger width: 144 / 288 = 0.5. With both
        // widths 0 that would divide by zero, hence the fallback to 1.
        EXPECT_DOUBLE_EQ(MinimapGeometry(panel, &model).scale(), c.scale);
    }
}

TEST(MinimapGeometryTest, TilesLeaveAGapAndNeverGetNarrowerThanSixPoints) {
    StripMinimap model = minimapOfTiles({"a", "a", "b"});
    // The strip's total width is unchanged, so the scale stays 0.5. The 5 points less a gap of 3
    // leave 2, which the lower limit raises to 6.
    model.tiles[2].width = 10;  // 5 points less the gap
    const MinimapGeometry g(panel, &model);
    EXPECT_EQ(g.tileRect(0), (Rect{8, 7, 45, 30}));
    EXPECT_EQ(g.tileRect(1), (Rect{56, 7, 45, 30}));
    EXPECT_EQ(g.tileRect(2), (Rect{104, 7, 6, 30}));
}

TEST(MinimapGeometryTest, TileIndexTakesTheGapWithTheTileBeforeItAndClampsOutside) {
    const StripMinimap model = minimapOfTiles({"a", "a", "b"});
    const MinimapGeometry g(panel, &model);
    // Tile 0 spans 8 to 53 and tile 1 starts at 56. Tile 0 answers up to and including 56, so tile
    // 1 answers only past its own left edge.
    const struct {
        double x;
        int index;
    } cases[] = {{8, 0}, {53, 0}, {56, 0}, {56.5, 1}, {2, 0}, {-50, 0}, {150, 2}, {400, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(g.tileIndex(c.x), c.index);
    }
    // Without tiles there is no index, not a clamped 0, so callers must handle the empty optional.
    EXPECT_EQ(MinimapGeometry(panel, nullptr).tileIndex(20), std::nullopt);
    const StripMinimap empty = minimapOfTiles({});
    EXPECT_EQ(MinimapGeometry(panel, &empty).tileIndex(20), std::nullopt);
}

TEST(MinimapGeometryTest, DropIndexIsTheNearestCentreWithTheLowerIndexWinningTies) {
    const StripMinimap model = minimapOfTiles({"a", "a", "b"});  // centres 30.5, 78.5, 126.5
    const MinimapGeometry g(panel, &model);
    // The borders lie halfway between centres, at 54.5 and 102.5; both are ties and go to the
    // lower index.
    const struct {
        double x;
        int index;
    } cases[] = {{0, 0}, {54.5, 0}, {54.6, 1}, {102.5, 1}, {103, 2}, {900, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(g.dropIndex(c.x), c.index);
    }
    const StripMinimap one = minimapOfTiles({"a"});
    EXPECT_EQ(MinimapGeometry(panel, &one).dropIndex(500), 0);
    const StripMinimap none = minimapOfTiles({});
    EXPECT_EQ(MinimapGeometry(panel, &none).dropIndex(10), std::nullopt);
}

TEST(MinimapGeometryTest, IconsAndCountDotsNeedRoomAndDotsStopAtFour) {
    // An icon needs a width of 14 and dots need 18, both inclusive. Dots also need at least two
    // windows.
    const struct {
        const char* name;
        double width;
        int count;
        bool icon;
        std::size_t dots;
    } cases[] = {
        {"wide, seven windows", 45, 7, true, 4},       {"wide, one window", 45, 1, true, 0},
        {"wide, three windows", 45, 3, true, 3},       {"just wide enough for dots", 18, 2, true, 2},
        {"too narrow for dots", 17.9, 5, true, 0},     {"just wide enough for an icon", 14, 2, true, 0},
        {"too narrow for an icon", 13.9, 2, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect tile{10, 7, c.width, 30};
        EXPECT_EQ(MinimapGeometry::showsIcon(tile), c.icon);
        EXPECT_EQ(MinimapGeometry::countDots(tile, c.count).size(), c.dots);
    }
    const auto dots = MinimapGeometry::countDots({10, 7, 45, 30}, 2);
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_EQ(dots[1], (Rect{18, 32, 2.5, 2.5}));
}

TEST(MinimapGeometryTest, IconSquareIsCentredAndAtMost22) {
    // The side is the width less 4, at most 22: 45 gives 22 and 16 gives 12.
    EXPECT_EQ(MinimapGeometry::iconRect({8, 7, 45, 30}), (Rect{19.5, 11, 22, 22}));
    EXPECT_EQ(MinimapGeometry::iconRect({8, 7, 16, 30}), (Rect{10, 16, 12, 12}));
}

TEST(MinimapGeometryTest, GroupUnderlinesJoinAcrossGapsAndStopInsideTheGroupsEnds) {
    const StripMinimap model = minimapOfTiles({"a", "a", "b"}, true);
    const MinimapGeometry g(panel, &model);
    // The first two lines meet at 55, between tile 0's end at 53 and tile 1's start at 56, and so
    // read as one line from 10 to 99.
    EXPECT_EQ(g.groupUnderline(0), (Rect{10, 39, 45, 2}));   // starts the group: 2 in; runs on over the gap
    EXPECT_EQ(g.groupUnderline(1), (Rect{55, 39, 44, 2}));   // picks up where the first stopped; 2 in at the end
    EXPECT_EQ(g.groupUnderline(2), (Rect{106, 39, 41, 2}));  // a group of one: 2 in at both ends
}

TEST(MinimapGeometryTest, TheInsertionMarkerStandsBeforeOrAfterTheTargetsGroup) {
    const StripMinimap single = minimapOfTiles({"a", "a", "b"});
    const StripMinimap grouped = minimapOfTiles({"a", "a", "b"}, true);
    const struct {
        const char* name;
        const StripMinimap* model;
        int source;
        double current;
        std::optional<Rect> marker;
    } cases[] = {
        {"right, after the target", &single, 0, 126, Rect{150, 5, 2, 34}},
        {"left, before the target", &single, 2, 30, Rect{6, 5, 2, 34}},
        {"left onto a group, before its first", &grouped, 2, 78, Rect{6, 5, 2, 34}},
        {"right onto a group, after its last", &grouped, 0, 126, Rect{150, 5, 2, 34}},
        {"over its own group", &grouped, 0, 78, std::nullopt},
        {"over itself", &single, 1, 78, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MinimapGeometry g(panel, c.model);
        // By nearest centre, 126 means tile 2, 78 tile 1 and 30 tile 0. A target among the moving
        // tiles gives no marker, since the drop would change nothing.
        EXPECT_EQ(g.insertionMarker(c.source, c.current, c.model->movingIndices(c.source)), c.marker);
    }
}

TEST(MinimapGeometryTest, TheVisibleFrameFollowsTheViewportAndItsWholeOutlineShowsInTheTilesClip) {
    // The tiles' clip spans 5…155 × 3…41; the outline, 1.5 wide, is stroked on the frame, so the frame keeps 0.75
    // inside the clip on every side.
    const struct {
        const char* name;
        double visibleX, visibleWidth;
        Rect frame;
    } cases[] = {
        {"within the strip", 96, 96, {55, 4, 50, 36}},
        {"the whole strip", 0, 288, {7, 4, 146, 36}},
        {"before the strip's start", -40, 96, {5.75, 4, 31.25, 36}},
        {"past the strip's end", 240, 96, {127, 4, 27.25, 36}},
        {"wider than the strip", -48, 384, {5.75, 4, 129.25, 36}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripMinimap model = minimapOfTiles({"a", "a", "b"});
        model.visibleX = c.visibleX;
        model.visibleWidth = c.visibleWidth;
        const MinimapGeometry g(panel, &model);
        // The scaled viewport is widened by 1 on each side: 96 to 192 becomes 56 to 104, then 55
        // to 105. Past the clip it is cut at 5.75 or 154.25. In the last case the scale is 144 /
        // 384 = 0.375, so the right end is 8 + 336 × 0.375 + 1 = 135.
        const Rect frame = g.visibleFrame();
        EXPECT_EQ(frame, c.frame);
        const Rect clip = g.tileClip();
        const double half = MinimapGeometry::visibleFrameLineWidth / 2;
        EXPECT_GE(frame.minX() - half, clip.minX());
        EXPECT_LE(frame.maxX() + half, clip.maxX());
        EXPECT_GE(frame.minY() - half, clip.minY());
        EXPECT_LE(frame.maxY() + half, clip.maxY());
    }
}

TEST(MinimapGeometryTest, ThePanelIsSizedForItsTilesUpToThreeFifthsOfTheScreen) {
    const Rect visible{0, 80, 1440, 795};
    const struct {
        std::size_t tiles;
        Rect frame;
    } cases[] = {
        {0, {597, 94, 246, 44}},
        {3, {597, 94, 246, 44}},
        {4, {577, 94, 286, 44}},
        {40, {245, 94, 950, 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tiles);
        // The fourth tile adds 40 points. With 40 tiles the width stops at 950, which is three
        // fifths of 1440, or 864, plus 86. Each frame is centred on x 720.
        EXPECT_EQ(MinimapGeometry::panelFrame(c.tiles, visible), c.frame);
    }
}

}  // namespace
}  // namespace zorlan
