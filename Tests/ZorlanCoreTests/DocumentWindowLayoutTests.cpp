/*
 * Covers how document windows are spread over the columns of a work area and which of them are in
 * front. DocumentWindowLayout settles the column count, takes out windows too wide for a column
 * and deals the rest out in turn; it can later work out a frame for another area.
 * DocumentWindowStacks remembers one front window per column between calls. The two order helpers
 * reduce cards that share a physical window to one, and use a layout to list the windows in front
 * before those behind them.
 */
#include "ZorlanCore/DocumentWindowLayout.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

using IDs = std::vector<std::uint64_t>;

// The origin is off zero, with y at 25 and usually x as well, so a frame that forgets the offset
// of the work area fails the comparison.
WorkspaceLayout workArea(double x, double width, double height = 800) {
    WorkspaceLayout layout;
    layout.workArea = {x, 25, width, height};
    return layout;
}

const WorkspaceLayout area = workArea(200, 1200);  // columns of 600 (two) or 400 (three)

TEST(DocumentWindowLayoutTest, PlacesWindowsInColumnsAndWideWindowsOverTheWorkArea) {
    // The frame of a wide window and also of a single column, so rows with one column expect it
    // for windows that are not wide.
    const Rect full = area.workArea;
    const Rect half0{200, 25, 600, 800}, half1{800, 25, 600, 800};
    const Rect third0{200, 25, 400, 800}, third1{600, 25, 400, 800}, third2{1000, 25, 400, 800};
    const struct {
        const char* name;
        IDs ids;
        // Usable from 1 to 3. The rows with 0 and 4 fall back to one column instead of being
        // clamped to the nearest bound.
        std::int64_t requested;
        // A window without an entry has no known minimum and stays in the columns.
        std::map<std::uint64_t, double> minimumWidths;
        // The count really used: no more than there are windows, and 1 when there are none. It is
        // settled before wide windows are taken out, so two wide windows still report 2.
        int columns;
        IDs columnIDs, wideIDs;
        std::map<std::uint64_t, Rect> frames;
    } cases[] = {
        {"five windows, three columns: 0, 1, 2, 0, 1",
         {1, 2, 3, 4, 5},
         3,
         {},
         3,
         {1, 2, 3, 4, 5},
         {},
         {{1, third0}, {2, third1}, {3, third2}, {4, third0}, {5, third1}}},
        {"two windows, three requested: two columns", {1, 2}, 3, {}, 2, {1, 2}, {}, {{1, half0}, {2, half1}}},
        {"no windows: one column, nothing placed", {}, 3, {}, 1, {}, {}, {}},
        {"requested 0: one column", {1, 2}, 0, {}, 1, {1, 2}, {}, {{1, full}, {2, full}}},
        {"requested 4: one column", {1, 2}, 4, {}, 1, {1, 2}, {}, {{1, full}, {2, full}}},
        {"minimum 0.6 over the column: wide, and the next takes its column",
         {1, 2, 3},
         2,
         {{1, 600.6}},
         2,
         {2, 3},
         {1},
         {{1, full}, {2, half0}, {3, half1}}},
        {"minimum 0.5 over the column: stays", {1, 2}, 2, {{1, 600.5}}, 2, {1, 2}, {}, {{1, half0}, {2, half1}}},
        {"one column: never wide", {1, 2}, 1, {{1, 5000}}, 1, {1, 2}, {}, {{1, full}, {2, full}}},
        {"a wide window later in the order",
         {1, 2, 3},
         2,
         {{2, 700}},
         2,
         {1, 3},
         {2},
         {{1, half0}, {2, full}, {3, half1}}},
        {"every window wide", {1, 2}, 2, {{1, 700}, {2, 700}}, 2, {}, {1, 2}, {{1, full}, {2, full}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With two columns of 600, a minimum of 600.5 still fits but 600.6 makes window 1 wide. It
        // then uses up no turn: window 2 moves to index 0 and gets half0, window 3 gets half1.
        // With a single column the check is skipped, and even a minimum of 5000 leaves the window
        // in place.
        const DocumentWindowLayout layout(c.ids, c.requested, area, c.minimumWidths);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.columnIDs, c.columnIDs);
        EXPECT_EQ(layout.wideIDs, c.wideIDs);
        EXPECT_EQ(layout.frames, c.frames);
    }
}

TEST(DocumentWindowLayoutTest, FramesAreRecomputedForAnotherWorkArea) {
    const IDs ids{1, 2, 3, 4};
    const DocumentWindowLayout layout(ids, 3, area, {{2, 500}});  // 2 is wide: columns 1, 3, 4
    // The frames expected below follow from these positions, so the test stops here if they
    // differ.
    ASSERT_EQ(layout.columnIDs, (IDs{1, 3, 4}));
    // Three columns of 900 / 3 = 300. Window 3 at position 1 starts at x = 300, window 4 at
    // position 2 at x = 600.
    const auto moved = workArea(0, 900);

    const struct {
        const char* name;
        std::uint64_t id;
        // Without an area the frame stored at construction is returned. With one, the frame is
        // worked out afresh from the window's place in the layout.
        std::optional<WorkspaceLayout> in;
        std::optional<Rect> frame;
    } cases[] = {
        {"stored frame", 3, std::nullopt, Rect{600, 25, 400, 800}},
        {"column 1 in the new area", 3, moved, Rect{300, 25, 300, 800}},
        {"the third column for the fourth card", 4, moved, Rect{600, 25, 300, 800}},
        {"wide window takes the new work area", 2, moved, moved.workArea},
        {"unknown id", 9, std::nullopt, std::nullopt},
        {"unknown id with an area", 9, moved, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout.frame(c.id, c.in), c.frame);
    }
}

TEST(DocumentWindowStacksTest, ColumnOfACard) {
    const IDs ids{7, 8, 9, 7};
    // The column is the position modulo the column count: 9 is at position 2, and 2 % 2 = 0.
    EXPECT_EQ(DocumentWindowStacks::column(9, ids, 2), 0);
    EXPECT_EQ(DocumentWindowStacks::column(8, ids, 3), 1);
    // 7 stands at positions 0 and 3. The later one would give column 1, so 0 shows that the first
    // counts.
    EXPECT_EQ(DocumentWindowStacks::column(7, ids, 2), 0);  // first occurrence
    // At position 2 four real columns would give 2. The 0 shows that the count was replaced by 1.
    EXPECT_EQ(DocumentWindowStacks::column(9, ids, 4), 0);  // out of range counts as one column
    EXPECT_EQ(DocumentWindowStacks::column(5, ids, 2), std::nullopt);
}

TEST(DocumentWindowStacksTest, KeepsAFrontWindowPerColumn) {
    // Two columns: 1, 3, 5 in column 0; 2, 4 in column 1.
    const IDs ordered{1, 2, 3, 4, 5};
    const std::set<std::uint64_t> all{1, 2, 3, 4, 5};
    struct Reconcile {
        IDs ordered;
        std::set<std::uint64_t> available;
        // Takes effect only if the window is in both the order and the available set. nullopt
        // leaves the remembered fronts as they are, which is how 5 stays in front in the last step
        // of its row.
        std::optional<std::uint64_t> focused;
        std::int64_t columns;
        // Listed by column, and a column with no available window adds nothing.
        IDs visible;
    };
    const struct {
        const char* name;
        std::vector<Reconcile> steps;
    } cases[] = {
        {"empty columns show their first available window", {{ordered, all, std::nullopt, 2, {1, 2}}}},
        {"the focused window becomes its column's front",
         {{ordered, all, std::nullopt, 2, {1, 2}},
          {ordered, all, 5, 2, {5, 2}},
          {ordered, all, std::nullopt, 2, {5, 2}}}},
        {"a front that disappears gives way to the column's first available window",
         {{ordered, all, 5, 2, {5, 2}}, {ordered, {1, 2, 3, 4}, std::nullopt, 2, {1, 2}}}},
        {"a focused window that is not available changes nothing", {{ordered, {1, 2, 3, 4}, 5, 2, {1, 2}}}},
        {"a front whose column changed is replaced",
         {{ordered, all, 3, 2, {3, 2}}, {IDs{1, 3, 2, 4, 5}, all, std::nullopt, 2, {1, 3}}}},
        {"a change of column count re-checks every front",
         {{ordered, all, 4, 2, {1, 4}}, {ordered, all, std::nullopt, 3, {1, 2, 3}}}},
        {"a focused window outside the order changes nothing", {{ordered, {1, 2, 9}, 9, 2, {1, 2}}}},
        {"nothing available: nothing visible", {{ordered, all, 2, 2, {1, 2}}, {ordered, {}, std::nullopt, 2, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One object serves all steps of a row, because the fronts it remembers from one call to
        // the next are what is tested. Each row starts with no fronts.
        DocumentWindowStacks stacks;
        for (const auto& step : c.steps) {
            // A front survives only while it is available and still falls in its own column. In
            // the order 1, 3, 2, 4, 5 column 0 holds 1, 2, 5 and column 1 holds 3, 4, so the old
            // fronts 3 and 2 have swapped sides and give way to 1 and 3. Going from two columns to
            // three moves 4 from column 1 to column 0, so 2 takes its place and the new column
            // shows 3.
            stacks.reconcile(step.ordered, step.available, step.focused, step.columns);
            EXPECT_EQ(stacks.visibleIDs(), step.visible);
        }
    }
}

TEST(PhysicalWindowOrderTest, KeepsTheFirstCardOfEachWindow) {
    const struct {
        const char* name;
        IDs ids;
        // Maps a card to its window. Cards missing here are not taken for duplicates of one
        // another.
        std::map<std::uint64_t, std::uint32_t> windowIDs;
        IDs expected;
    } cases[] = {
        {"7 and 9 share a window", {7, 8, 9}, {{7, 100}, {8, 101}, {9, 100}}, {7, 8}},
        {"cards without a window are kept", {7, 8, 9}, {{8, 100}}, {7, 8, 9}},
        {"empty", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PhysicalWindowOrder::unique(c.ids, c.windowIDs), c.expected);
    }
}

TEST(PresentationLayoutOrderTest, FrontsOfTheColumnsFirstThenTheRestFrontToBack) {
    constexpr std::uint64_t A = 1, B = 2, C = 3, W = 4, X = 5;
    const DocumentWindowLayout columnsOnly(IDs{A, B, C}, 2, area, {});
    // 700 exceeds the column width of 600, so W is wide. A, B and C keep columns 0, 1 and 0, as in
    // the layout without it.
    const DocumentWindowLayout withWide(IDs{A, W, B, C}, 2, area, {{W, 700}});
    ASSERT_EQ(withWide.wideIDs, IDs{W});
    const struct {
        const char* name;
        IDs ids, frontToBack;
        // A reference, so both layouts have to be declared before the table and outlive it.
        const DocumentWindowLayout& plan;
        IDs expected;
    } cases[] = {
        {"A, B, C in columns 0, 1, 0; stacked C, A, B", {A, B, C}, {C, A, B}, columnsOnly, {C, B, A}},
        {"windows missing from the stacking order follow in their order", {A, B, C}, {B}, columnsOnly, {B, A, C}},
        {"stacking order entries outside the ids are ignored", {A, B}, {X, C, B, A}, columnsOnly, {B, A}},
        {"a wide window in front comes first and covers every column",
         {A, W, B, C},
         {W, C, A, B},
         withWide,
         {W, C, A, B}},
        {"a wide window behind both column fronts comes after them",
         {A, W, B, C},
         {C, B, W, A},
         withWide,
         {C, B, W, A}},
        {"a wide window behind one column front is still a front", {A, W, B, C}, {C, W, B, A}, withWide, {C, W, B, A}},
        {"an id the plan does not place counts as wide", {A, B, X}, {X, A, B}, columnsOnly, {X, A, B}},
        {"repeated ids appear once", {A, A, B}, {B, B}, columnsOnly, {B, A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Walking front to back, a window is a front if it covers a column that is still
        // uncovered; a wide one covers them all. For C, A, B the fronts are C in column 0 and B in
        // column 1, and A follows. For C, W, B, A column 1 is still open when W comes, so W is a
        // front and B is not. For C, B, W, A both columns are taken, so W joins the rest.
        EXPECT_EQ(PresentationLayoutOrder::ordered(c.ids, c.frontToBack, c.plan), c.expected);
    }
}

}  // namespace
}  // namespace zorlan
