/*
 * Checks the arithmetic that places the panel at one side of a screen and lays out document
 * windows in the space beside it. A stored width fraction is first brought into its limits, then
 * WorkspaceLayout turns it into a panel and a work area, and documentFrame and finderFrame divide
 * that work area further. The remaining tests cover how windows are matched to screens and to
 * wanted frames, and the Rect rules these calculations rest on. Odd input such as NaN, infinity,
 * zero sizes and negative coordinates appears throughout, because it must still lead to usable
 * frames.
 */
#include "ZorlanCore/PanelGeometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// NaN compares unequal to everything, itself included, so a plain minimum and maximum check can
// let it through; the rows using it guard against that.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(PanelEdgeTest, RawValuesAndTitles) {
    // The titles below are the source strings, so translations left by another test have to go
    // first.
    StringTable::clear();
    EXPECT_EQ(panelEdgeFromString("left"), PanelEdge::left);
    EXPECT_EQ(panelEdgeFromString("right"), PanelEdge::right);
    EXPECT_EQ(panelEdgeFromString("Left"), std::nullopt);
    EXPECT_EQ(toString(PanelEdge::right), "right");
    EXPECT_EQ(title(PanelEdge::left), "Слева");
    EXPECT_EQ(title(PanelEdge::right), "Справа");
}

// Finite values are clamped to 0.15 through 0.5. Values that are not finite become 0.15, even
// positive infinity, which clamping alone would turn into 0.5.
TEST(PanelWidthTest, NormalisedIntoTheLimits) {
    const struct {
        double in, out;
    } cases[] = {
        {0.1, 0.15}, {0.15, 0.15}, {0.3, 0.3},  {0.5, 0.5}, {0.9, 0.5},
        {inf, 0.15}, {-inf, 0.15}, {nan, 0.15}, {-3, 0.15},
    };
    for (const auto& c : cases) EXPECT_EQ(PanelWidth::normalized(c.in), c.out) << c.in;
}

// The drag is divided by the screen width and added for a left panel or subtracted for a right
// one, then clamped. For example, 0.2 + 192 / 1920 = 0.3 on the left, but 0.2 - 0.1 = 0.1 on the
// right, raised to 0.15. An unusable width or translation gives the normalised start. A NaN start
// is replaced by the minimum before the drag is added: 0.15 + 0.1 = 0.25.
TEST(PanelWidthTest, ResizingFollowsTheGripOnTheWorkAreaSide) {
    const struct {
        const char* name;
        double start, translation, width;
        PanelEdge edge;
        double expected;
    } cases[] = {
        {"left panel dragged right widens", 0.2, 192, 1920, PanelEdge::left, 0.3},
        {"right panel dragged right narrows, clamped", 0.2, 192, 1920, PanelEdge::right, 0.15},
        {"right panel dragged left widens", 0.2, -192, 1920, PanelEdge::right, 0.3},
        {"clamped at the maximum", 0.45, 960, 1920, PanelEdge::left, 0.5},
        {"screen width 0 gives the normalised start", 0.9, 100, 0, PanelEdge::left, 0.5},
        {"negative screen width", 0.2, 100, -1920, PanelEdge::left, 0.2},
        {"infinite translation", 0.3, inf, 1920, PanelEdge::left, 0.3},
        {"NaN translation", 0.3, nan, 1920, PanelEdge::left, 0.3},
        {"NaN start", nan, 192, 1920, PanelEdge::left, 0.25},
        {"tiny screen overflows to infinity", 0.3, 1e308, 1e-308, PanelEdge::left, 0.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared with a tolerance because sums such as 0.2 + 0.1 are not exactly 0.3 in binary
        // floating point.
        EXPECT_NEAR(PanelWidth::resizedFraction(c.start, c.translation, c.width, c.edge), c.expected, 1e-12);
    }
}

// Counts outside 1 to 3 are not clamped to the nearest limit: 4 becomes 1, not 3.
TEST(ColumnCountTest, OutOfRangeCountsReadAsOne) {
    const struct {
        std::int64_t in;
        int out;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 1}, {-1, 1}, {std::numeric_limits<std::int64_t>::max(), 1}};
    for (const auto& c : cases) EXPECT_EQ(ColumnCount::normalized(c.in), c.out) << c.in;
}

// The panel width is rounded to a whole point and the work area takes the rest: 1512 × 0.15 =
// 226.8 becomes 227, leaving 1285. When space is not reserved the panel stays in place but the
// work area is the whole visible frame, so the two overlap.
TEST(WorkspaceLayoutTest, DividesTheVisibleFrameIntoPanelAndWorkArea) {
    const Rect visible{0, 25, 1512, 920};
    const struct {
        const char* name;
        double fraction;
        PanelEdge edge;
        bool reserves;
        Rect panel, workArea;
    } cases[] = {
        {"right, 226.8 rounds to 227", 0.15, PanelEdge::right, true, {1285, 25, 227, 920}, {0, 25, 1285, 920}},
        {"left", 0.15, PanelEdge::left, true, {0, 25, 227, 920}, {227, 25, 1285, 920}},
        {"not reserved: work area is the visible frame", 0.15, PanelEdge::right, false, {1285, 25, 227, 920}, visible},
        {"fraction clamped", 0.9, PanelEdge::left, true, {0, 25, 756, 920}, {756, 25, 756, 920}},
        {"NaN fraction uses the default", nan, PanelEdge::left, true, {0, 25, 227, 920}, {227, 25, 1285, 920}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkspaceLayout layout(visible, c.fraction, c.edge, c.reserves);
        EXPECT_EQ(layout.panel, c.panel);
        EXPECT_EQ(layout.workArea, c.workArea);
    }
    // Halves round away from zero: 1000 × 0.3125 = 312.5.
    EXPECT_EQ(WorkspaceLayout({0, 0, 1000, 500}, 0.3125, PanelEdge::left, true).panel.width, 313);
    // A second screen to the left has negative coordinates.
    EXPECT_EQ(WorkspaceLayout({-1440, 0, 1440, 875}, 0.2, PanelEdge::right, true).panel, (Rect{-288, 0, 288, 875}));
}

TEST(WorkspaceLayoutTest, ColumnFramesAddUpToTheWorkArea) {
    WorkspaceLayout layout;
    // Set directly, so the column rules are tested apart from the panel calculation.
    layout.workArea = {100, 50, 1000, 800};
    const struct {
        const char* name;
        // The number of columns used is limited by the number of documents, so 3 columns with 2
        // documents gives halves, and no documents still gives one column. A column index outside
        // the resulting range is moved to the nearest valid one.
        std::int64_t column, columns, documents;
        Rect frame;
    } cases[] = {
        {"1 of 3", 0, 3, 5, {100, 50, 333, 800}},
        {"2 of 3", 1, 3, 5, {433, 50, 333, 800}},
        {"3 of 3 ends at the right edge", 2, 3, 5, {766, 50, 334, 800}},
        {"3 columns, 2 documents: halves", 0, 3, 2, {100, 50, 500, 800}},
        {"second half", 1, 3, 2, {600, 50, 500, 800}},
        {"column past the last", 5, 2, 4, {600, 50, 500, 800}},
        {"negative column is the first", -1, 2, 4, {100, 50, 500, 800}},
        {"no documents: one column", 1, 3, 0, {100, 50, 1000, 800}},
        {"zero columns", 0, 0, 4, {100, 50, 1000, 800}},
        {"four columns read as one", 2, 4, 4, {100, 50, 1000, 800}},
    };
    // Columns have equal whole-point widths and the last one takes the remainder. For 1000 points
    // in three columns that is 333, 333 and 334, starting at 100, 433 and 766.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout.documentFrame(c.column, c.columns, c.documents), c.frame);
    }

    // For every width and column count the columns tile the work area without gaps or overlaps.
    for (double width : {1000.0, 1001.0, 1285.0, 999.5, 7.0}) {
        layout.workArea = {13, 0, width, 600};
        for (std::int64_t columns = 1; columns <= 3; ++columns) {
            // Carries the right edge of the previous column; the next column must start exactly
            // there, and the last must end at the right edge of the work area. Passing 3 documents
            // keeps the column count from being reduced.
            double edge = layout.workArea.minX();
            for (std::int64_t column = 0; column < columns; ++column) {
                const Rect frame = layout.documentFrame(column, columns, 3);
                EXPECT_EQ(frame.minX(), edge) << width << " " << columns << " " << column;
                edge = frame.maxX();
            }
            EXPECT_EQ(edge, layout.workArea.maxX()) << width << " " << columns;
        }
    }
}

// The preferred size is 900 × 650, centred: (1200 - 900) / 2 + 200 = 350 and (800 - 650) / 2 + 100
// = 175. A smaller work area limits the size, so the frame then fills it.
TEST(WorkspaceLayoutTest, FinderFrameIsCentredAndCapped) {
    WorkspaceLayout layout;
    layout.workArea = {200, 100, 1200, 800};
    EXPECT_EQ(layout.finderFrame(), (Rect{350, 175, 900, 650}));
    layout.workArea = {0, 0, 600, 400};
    EXPECT_EQ(layout.finderFrame(), (Rect{0, 0, 600, 400}));
}

TEST(WorkspaceLayoutTest, RectangleTests) {
    const Rect screen{0, 0, 1000, 800};
    // A window belongs to the screen that holds its centre. The minimum edges count as inside and
    // the maximum edges as outside, so a centre on the border of two adjacent screens belongs to
    // one of them. An empty window belongs nowhere, even if its centre is inside.
    const struct {
        const char* name;
        Rect window;
        bool belongs;
    } belongs[] = {
        {"centre inside", {100, 100, 200, 200}, true},
        {"centre on the minimum edge", {-100, -100, 200, 200}, true},
        {"centre on the maximum edge", {900, 700, 200, 200}, false},
        {"mostly outside but centre inside", {-300, 0, 1000, 100}, true},
        {"empty window", {100, 100, 0, 50}, false},
        {"negative size is normalised", {300, 300, -200, -200}, true},
    };
    for (const auto& c : belongs) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkspaceLayout::belongsToScreen(c.window, screen), c.belongs);
    }

    // Here the largest overlap decides, not the centre. A window from x = 950 to 1150 covers 50
    // points of the first screen and 150 of the second.
    const std::vector<Rect> screens = {{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
    EXPECT_EQ(WorkspaceLayout::screenIndex({900, 0, 200, 100}, screens), 0u);  // split evenly: the first
    EXPECT_EQ(WorkspaceLayout::screenIndex({950, 0, 200, 100}, screens), 1u);
    EXPECT_EQ(WorkspaceLayout::screenIndex({2000, 0, 100, 100}, screens), std::nullopt);  // only touches
    EXPECT_EQ(WorkspaceLayout::screenIndex({5000, 0, 100, 100}, screens), std::nullopt);
    EXPECT_EQ(WorkspaceLayout::screenIndex({0, 0, 100, 100}, {}), std::nullopt);

    // Each of the four values may differ by up to the tolerance, inclusive.
    EXPECT_TRUE(WorkspaceLayout::approximatelyEqual({0, 0, 100, 100}, {2, -2, 102, 98}, 2));
    EXPECT_FALSE(WorkspaceLayout::approximatelyEqual({0, 0, 100, 100}, {2.1, 0, 100, 100}, 2));
    EXPECT_FALSE(WorkspaceLayout::approximatelyEqual({nan, 0, 100, 100}, {nan, 0, 100, 100}, 2));

    // Height has more leeway than the other values: a difference of 1 point is accepted there,
    // while 0.6 in x or width is already too much.
    const Rect wanted{100, 100, 500, 400};
    const struct {
        const char* name;
        Rect actual;
        bool fits;
    } fits[] = {
        {"exact", wanted, true},
        {"height 1 point off", {100, 100, 500, 401}, true},
        {"height 1.1 off", {100, 100, 500, 398.9}, false},
        {"width 0.5 off", {100, 100, 500.5, 400}, true},
        {"width 0.6 off", {100, 100, 500.6, 400}, false},
        {"x 0.6 off", {100.6, 100, 500, 400}, false},
        {"y 0.5 off", {100, 99.5, 500, 400}, true},
    };
    for (const auto& c : fits) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkspaceLayout::documentFrameFits(c.actual, wanted), c.fits);
    }
}

// Quartz measures y downwards from the top and AppKit upwards from the bottom, so the new y is the
// height minus the far edge: 900 - (25 + 600) = 275, and back again 900 - (275 + 600) = 25. x and
// the size do not change.
TEST(WorkspaceLayoutTest, CoordinateFlipIsItsOwnInverse) {
    const Rect appKit{100, 25, 800, 600};
    const Rect quartz = WorkspaceLayout::quartzFrame(appKit, 900);
    EXPECT_EQ(quartz, (Rect{100, 275, 800, 600}));
    EXPECT_EQ(WorkspaceLayout::appKitFrame(quartz, 900), appKit);
}

// A negative size extends the rectangle backwards from its origin: x = 10 with width -4 covers 6
// to 10, so its centre is 8. Comparison uses that normalised form, and contains() excludes the
// maximum edge.
TEST(RectTest, EqualityAndEdgesWorkOnTheNormalisedRectangle) {
    EXPECT_EQ((Rect{10, 10, -10, -10}), (Rect{0, 0, 10, 10}));
    EXPECT_NE((Rect{nan, 0, 1, 1}), (Rect{nan, 0, 1, 1}));
    EXPECT_EQ((Rect{0, 0, 0, 0}), (Rect{-0.0, 0, 0, 0}));
    const Rect r{10, 20, -4, 6};
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.midX(), 8);
    EXPECT_TRUE(r.contains({6, 20}));
    EXPECT_FALSE(r.contains({10, 20}));
    EXPECT_TRUE((Rect{0, 0, 5, 0}).isEmpty());
}

}  // namespace
}  // namespace zorlan
