/*
 * Exercises the arrangement's own state: which windows it knows, which of them are active, and
 * where they are placed. synchronize feeds in the live windows, the retired ones and a selection;
 * a window merely left out keeps its slot, while a retired one is forgotten. columns() shows all
 * known windows and activeColumns() those that are live, and frames() lays out the latter. Several
 * tests also check that a refused call leaves the state as it was, and columnOf builds columns
 * with exact sizes for the layout tests.
 */
#include "ZorlanStripCore/StripArrangement.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ZorlanStripCoreTests/ArrangementFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;

// Flattening drops the column boundaries, so a test that cares about them has to check the columns
// separately.
std::vector<WindowToken> activeOrder(const StripArrangement& arrangement) {
    std::vector<WindowToken> order;
    for (const auto& column : arrangement.activeColumns())
        order.insert(order.end(), column.windows.begin(), column.windows.end());
    return order;
}

TEST(StripArrangementTest, ANewArrangementHoldsNothing) {
    const StripArrangement arrangement;
    EXPECT_EQ(arrangement.gap, 12);
    // An empty arrangement lays out successfully to an empty list; this is not an error.
    EXPECT_EQ(arrangement.frames(screen), std::vector<StripArrangementItem>{});
    EXPECT_TRUE(arrangement.activeColumns().empty());
    // A window that is not known reads as weight 1, the neutral share, so callers can ask without
    // checking first.
    EXPECT_EQ(arrangement.heightWeight(token(1)), 1.0);
    EXPECT_FALSE(arrangement.column(token(1)));
}

TEST(StripArrangementTest, NewWindowsAreInsertedAfterTheAnchorColumn) {
    // The anchor is the selection passed to synchronize if that window is listed, otherwise the
    // focused window, otherwise the end. With anchor 2 the newcomers 11, 12 and 13 go between 2
    // and 3 in the order given. An unlisted selection such as 99 does not become the focus either,
    // so the last case ends with none.
    const struct {
        const char* name;
        bool focusSecondFirst;
        std::optional<WindowToken> selected;
        std::vector<WindowToken> order;
        std::optional<WindowToken> focused;
    } cases[] = {
        {"after the selected column", false, token(2), tokens({1, 2, 11, 12, 13, 3, 4}), token(2)},
        {"after the focused column", true, std::nullopt, tokens({1, 2, 11, 12, 13, 3, 4}), token(2)},
        {"selected not listed, focus used", true, token(99), tokens({1, 2, 11, 12, 13, 3, 4}), token(2)},
        {"nothing usable: at the end", false, token(99), tokens({1, 2, 3, 4, 11, 12, 13}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripArrangement arrangement = arrangementOf({1, 2, 3, 4});
        if (c.focusSecondFirst) arrangement.select(token(2));
        std::vector<StripArrangementItem> items;
        for (const auto n : {1, 2, 3, 4, 11, 12, 13}) items.push_back(item(n));
        ASSERT_TRUE(arrangement.synchronize(items, {}, c.selected));
        EXPECT_EQ(activeOrder(arrangement), c.order);
        // Seven columns for seven windows: the newcomers get a column each and do not join the
        // anchor's column.
        EXPECT_EQ(arrangement.columns().size(), 7u);
        EXPECT_EQ(arrangement.focused(), c.focused);
    }
}

TEST(StripArrangementTest, AWindowLeftOutKeepsItsSlotAndComesBackToIt) {
    // Columns [1, 2, 3] (3 selected, the last grouped) and [4].
    StripArrangement arrangement = grouped(arrangementOf({1, 2, 3, 4}), {1, 2, 3});
    arrangement.select(token(2));
    // This is a copy, needed because the calls below change the arrangement it was read from.
    const auto before = arrangement.columns();

    // Window 2 is missing from the items and not listed as retired, which makes it absent and not
    // forgotten.
    ASSERT_TRUE(arrangement.synchronize({item(1), item(3), item(4)}, {}, std::nullopt));
    EXPECT_EQ(windowsOf(arrangement.activeColumns()), (Columns{tokens({1, 3}), tokens({4})}));
    EXPECT_EQ(arrangement.activeColumns().front().selected, token(1));  // shown meanwhile
    EXPECT_EQ(windowsOf(arrangement.columns()), windowsOf(before));
    const auto frames = arrangement.frames(screen);
    ASSERT_TRUE(frames);
    // Windows 1, 3 and 4 are laid out; the absent window takes up no room although its column
    // still lists it.
    EXPECT_EQ(frames->size(), 3u);

    // A column whose windows are all absent is not laid out.
    ASSERT_TRUE(arrangement.synchronize({item(1), item(3)}, {}, std::nullopt));
    EXPECT_EQ(windowsOf(arrangement.activeColumns()), (Columns{tokens({1, 3})}));

    ASSERT_TRUE(arrangement.synchronize({item(1), item(2), item(3), item(4)}, {}, std::nullopt));
    // Whole columns are compared, including ids and selection. Window 1 stood in as the selected
    // one during the absence, and that must not replace the stored choice of window 2.
    EXPECT_EQ(arrangement.columns(), before);
    EXPECT_EQ(arrangement.activeColumns().front().selected, token(2));
}

TEST(StripArrangementTest, RetiringHandsTheSelectionOnAndRemovesEmptiedColumns) {
    // When the selected window retires, the selection goes to the window that takes over its
    // position: retiring 2 from [1, 2, 3] selects 3. If it was the last, the new last window is
    // selected: retiring 3 selects 2.
    const struct {
        const char* name;
        std::uint32_t selected;
        std::uint32_t retired;
        std::vector<std::vector<WindowToken>> columns;
        WindowToken selectedAfter;
    } cases[] = {
        {"selected middle window: the next one", 2, 2, {tokens({1, 3}), tokens({4})}, token(3)},
        {"selected last window: the new last", 3, 3, {tokens({1, 2}), tokens({4})}, token(2)},
        {"another window: selection stays", 1, 3, {tokens({1, 2}), tokens({4})}, token(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripArrangement arrangement = grouped(arrangementOf({1, 2, 3, 4}), {1, 2, 3});
        arrangement.select(token(c.selected));
        std::vector<StripArrangementItem> items;
        // The retired window is also left out of the items, so it is both gone from the live list
        // and named in the retired one.
        for (const auto n : {1, 2, 3, 4})
            if (n != static_cast<int>(c.retired)) items.push_back(item(n));
        ASSERT_TRUE(arrangement.synchronize(items, {token(c.retired)}, std::nullopt));
        EXPECT_EQ(windowsOf(arrangement.columns()), c.columns);
        EXPECT_EQ(arrangement.columns().front().selected, c.selectedAfter);
        // Retiring drops both remembered frames, unlike absence, after which a window comes back
        // to its old slot.
        EXPECT_FALSE(arrangement.observed().contains(token(c.retired)));
        EXPECT_FALSE(arrangement.ungrouped().contains(token(c.retired)));
    }

    StripArrangement lone = arrangementOf({1, 2});
    ASSERT_TRUE(lone.synchronize({item(2)}, {token(1)}, std::nullopt));
    // Window 1 was alone in its column, so the column disappears with it and no empty one remains.
    EXPECT_EQ(windowsOf(lone.columns()), (Columns{tokens({2})}));
}

TEST(StripArrangementTest, SynchronizeRefusesBadInputAndChangesNothing) {
    std::vector<StripArrangementItem> tooMany;
    for (std::uint32_t n = 0; n < 513; ++n) tooMany.push_back(item(n));
    // Each bad item comes with valid ones, and window 5 would be new. If items were stored while
    // still being checked, window 5 would show up in the comparison with the original.
    const struct {
        const char* name;
        std::vector<StripArrangementItem> items;
    } cases[] = {
        {"513 items", tooMany},
        {"a token twice", {item(1), item(5), item(1, {10, 25, 600, 400})}},
        {"an invalid frame", {item(1), item(5, {0, 25, 600, 0})}},
    };
    const StripArrangement original = arrangementOf({1, 2});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripArrangement arrangement = original;
        // The retired window and the selection are valid on their own. Applying either before the
        // items have been checked would change the arrangement and break the next comparison.
        EXPECT_EQ(arrangement.synchronize(c.items, {token(2)}, token(1)), std::unexpected(StripError::invalidValue));
        EXPECT_EQ(arrangement, original);
    }

    // 512 known windows leave no room for a new one, even when most are absent.
    std::vector<StripArrangementItem> full(tooMany.begin(), tooMany.begin() + 512);
    StripArrangement arrangement;
    // Exactly 512 windows are accepted, which fixes the limit between this call and the 513 items
    // refused above.
    ASSERT_TRUE(arrangement.synchronize(full, {}, std::nullopt));
    const StripArrangement saturated = arrangement;
    // Just two items are passed, but the other 511 known windows would stay as absent ones: 512 +
    // 1 new window exceeds the limit.
    EXPECT_EQ(arrangement.synchronize({item(0), item(9999)}, {}, std::nullopt),
              std::unexpected(StripError::invalidValue));
    EXPECT_EQ(arrangement, saturated);
    // Retiring window 0 in the same call frees its place, 512 − 1 + 1 = 512, so retired windows
    // must be taken off before the limit is checked.
    EXPECT_TRUE(arrangement.synchronize({item(9999)}, {token(0)}, std::nullopt));
}

TEST(StripArrangementTest, SelectTakesOnlyActiveWindowsInAColumn) {
    StripArrangement arrangement = grouped(arrangementOf({1, 2, 3}), {1, 2});
    // Window 2 is now absent but still in its column, so being listed in a column is not
    // sufficient for select().
    ASSERT_TRUE(arrangement.synchronize({item(1), item(3)}, {}, std::nullopt));
    const StripArrangement before = arrangement;
    arrangement.select(token(2));  // absent
    arrangement.select(token(9));  // unknown
    EXPECT_EQ(arrangement, before);
    arrangement.select(token(1));
    EXPECT_EQ(arrangement.focused(), token(1));
    // Selecting sets the focus of the arrangement and the selection of the column together. Before
    // this call the column had window 2 selected, the last one grouped.
    EXPECT_EQ(arrangement.columns().front().selected, token(1));
}

// A column of windows of the given sizes, stacked or tabbed, built in a viewport tall enough for any of them.
StripArrangement columnOf(const std::vector<StripRect>& sizes, ColumnPresentation presentation) {
    // Windows are grouped one after another into the column of window 1, so window n + 1 ends up
    // with the size at index n. With a single size nothing is grouped and the presentation has no
    // effect. Sizes are set last through acceptingSizes, because grouping would plan the heights
    // again.
    StripArrangement arrangement;
    std::vector<StripArrangementItem> items;
    // The given sizes are not used yet. Plain frames get the windows through synchronize and
    // grouping, whatever is to be tested.
    for (std::uint32_t n = 0; n < sizes.size(); ++n) items.push_back(item(n + 1, {0, 25, 600, 300}));
    (void)arrangement.synchronize(items, {}, std::nullopt);
    // acceptingSizes refuses a result that does not fit its viewport. The extra height lets
    // columns be built that are too tall for the viewport a test later passes to frames().
    const StripRect roomy{0, 25, 1440, 5000};
    for (std::uint32_t n = 1; n < sizes.size(); ++n)
        arrangement =
            *arrangement.proposing(StripArrangementAction::group(token(n + 1), token(1), presentation), roomy);
    std::unordered_map<WindowToken, StripRect> frames;
    for (std::uint32_t n = 0; n < sizes.size(); ++n) frames[token(n + 1)] = sizes[n];
    return *arrangement.acceptingSizes(frames, roomy);
}

TEST(StripArrangementTest, FramesPlaceColumnsAtOffsetZero) {
    const StripRect viewport{0, 25, 1000, 800};  // bottom 825
    using Rects = std::vector<StripRect>;
    // A lone window keeps its y as long as it fits: 5 is raised to 25, and 600 becomes 825 − 400 =
    // 425. In a stack the remembered y is ignored, and the second window starts at 25 + 300 + 12 =
    // 337. An overrun of half a point is tolerated: 394.5 + 12 + 394 = 800.5 in 800 points. Tabs
    // all start at 25 + 34 = 59 with the same allowance, as 34 + 766.5 = 800.5.
    const struct {
        const char* name;
        Rects sizes;
        ColumnPresentation presentation;
        Rects frames;
    } cases[] = {
        {"lone window keeps its y", {{300, 200, 500, 400}}, ColumnPresentation::stack, {{0, 200, 500, 400}}},
        {"lone window above the top", {{0, 5, 500, 400}}, ColumnPresentation::stack, {{0, 25, 500, 400}}},
        {"lone window below the bottom", {{0, 600, 500, 400}}, ColumnPresentation::stack, {{0, 425, 500, 400}}},
        {"stack from the top with gaps",
         {{9, 400, 500, 300}, {0, 0, 400, 200}},
         ColumnPresentation::stack,
         {{0, 25, 500, 300}, {0, 337, 400, 200}}},
        {"stack overrunning by 0.5",
         {{0, 0, 500, 394.5}, {0, 0, 500, 394}},
         ColumnPresentation::stack,
         {{0, 25, 500, 394.5}, {0, 431.5, 500, 394}}},
        {"tabs below the header",
         {{0, 0, 500, 766.5}, {0, 300, 400, 300}},
         ColumnPresentation::tabs,
         {{0, 59, 500, 766.5}, {0, 59, 400, 300}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = columnOf(c.sizes, c.presentation).frames(viewport);
        ASSERT_TRUE(frames);
        Rects rects;
        for (const auto& placed : *frames) rects.push_back(placed.frame);
        EXPECT_EQ(rects, c.frames);
    }
}

TEST(StripArrangementTest, FramesRefuseWhatDoesNotFit) {
    const StripRect viewport{0, 25, 1000, 800};
    using Rects = std::vector<StripRect>;
    // These sit just past the limits: 394.6 + 12 + 394 = 800.6 and 34 + 766.6 = 800.6 overrun by
    // more than half a point. Width has no such allowance, as 1000.5 in 1000 is refused, and it
    // gives invalidState where a height gives invalidValue.
    const struct {
        const char* name;
        Rects sizes;
        ColumnPresentation presentation;
        StripRect viewport;
        StripError error;
    } cases[] = {
        {"invalid viewport", {{0, 0, 500, 400}}, ColumnPresentation::stack, {0, 0, 0, 800}, StripError::invalidValue},
        {"stack overrunning by 0.6",
         {{0, 0, 500, 394.6}, {0, 0, 500, 394}},
         ColumnPresentation::stack,
         viewport,
         StripError::invalidValue},
        {"column wider than the viewport",
         {{0, 0, 1000.5, 400}},
         ColumnPresentation::stack,
         viewport,
         StripError::invalidState},
        {"lone window taller than the viewport",
         {{0, 0, 500, 801}},
         ColumnPresentation::stack,
         viewport,
         StripError::invalidValue},
        {"tab taller than the room below the header",
         {{0, 0, 500, 766.6}, {0, 0, 500, 300}},
         ColumnPresentation::tabs,
         viewport,
         StripError::invalidValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The columns were built in the roomy viewport, so the expected error comes from frames()
        // and not from the construction.
        EXPECT_EQ(columnOf(c.sizes, c.presentation).frames(c.viewport), std::unexpected(c.error));
    }
}

TEST(StripArrangementTest, ATabColumnWithOneActiveWindowHasNoHeader) {
    StripArrangement arrangement = columnOf({{0, 0, 500, 300}, {0, 100, 500, 300}}, ColumnPresentation::tabs);
    ASSERT_TRUE(arrangement.synchronize({item(2, {0, 100, 500, 300})}, {}, std::nullopt));
    const auto frames = arrangement.frames(screen);
    ASSERT_TRUE(frames);
    // The window keeps y = 100 instead of moving to 59. The header depends on the number of active
    // windows, not on the two the column still lists.
    EXPECT_EQ(*frames, (std::vector{StripArrangementItem{token(2), {0, 100, 500, 300}, true}}));
}

TEST(StripArrangementTest, ColumnsFollowEachOtherWithTheGap) {
    StripArrangement arrangement;
    arrangement.gap = 20;
    ASSERT_TRUE(
        arrangement.synchronize({item(1, {0, 25, 400, 300}), item(2, {0, 25, 500, 300}, false)}, {}, std::nullopt));
    // The viewport starts at x = 100, so the first column does too, and the second follows at 100
    // + 400 + 20 = 520.
    const auto frames = arrangement.frames({100, 25, 1440, 875});
    ASSERT_TRUE(frames);
    EXPECT_EQ(*frames, (std::vector{StripArrangementItem{token(1), {100, 25, 400, 300}, true},
                                    StripArrangementItem{token(2), {520, 25, 500, 300}, false}}));
}

TEST(StripArrangementTest, DeactivateHandsTheSlotToAPlaceholder) {
    StripArrangement arrangement = grouped(arrangementOf({1, 2, 3}), {1, 2});
    // The check comes first because the next line dereferences the result. Proposing twice does no
    // harm, as it leaves the receiver unchanged.
    ASSERT_TRUE(arrangement.proposing(StripArrangementAction::height(token(2), 3), screen));
    arrangement = *arrangement.proposing(StripArrangementAction::height(token(2), 3), screen);
    arrangement.select(token(2));
    // This has to be a copy: deactivate removes the entry of window 2 from the observed windows.
    const StripArrangementItem seen = arrangement.observed().at(token(2));
    const WindowToken placeholder = token(50);

    // The placeholder takes over position, selection, focus, weight and remembered frame from
    // window 2, but it is not live. The column therefore shows window 1 alone until a live window
    // takes the slot.
    ASSERT_TRUE(arrangement.deactivate(token(2), placeholder));
    const auto& column = arrangement.columns().front();
    EXPECT_EQ(column.windows, (std::vector{token(1), placeholder}));
    EXPECT_EQ(column.selected, placeholder);
    EXPECT_EQ(arrangement.focused(), placeholder);
    EXPECT_EQ(arrangement.heightWeight(placeholder), 3);
    EXPECT_EQ(arrangement.observed().at(placeholder), (StripArrangementItem{placeholder, seen.frame, true}));
    EXPECT_FALSE(arrangement.observed().contains(token(2)));
    EXPECT_TRUE(arrangement.ungrouped().contains(placeholder));
    EXPECT_FALSE(arrangement.active().contains(placeholder));
    EXPECT_FALSE(arrangement.active().contains(token(2)));
    EXPECT_EQ(windowsOf(arrangement.activeColumns()), (Columns{tokens({1}), tokens({3})}));

    const StripArrangement before = arrangement;
    // Two preconditions are checked: the window must be known, which 9 is not, and the placeholder
    // must be unused, which 3 is not because it already has a column.
    EXPECT_EQ(arrangement.deactivate(token(9), token(51)), std::unexpected(StripError::invalidState));
    EXPECT_EQ(arrangement.deactivate(token(1), token(3)), std::unexpected(StripError::invalidState));
    EXPECT_EQ(arrangement, before);
}

TEST(StripArrangementTest, AcceptingSizesAdoptsExactlyTheActiveWindowsFrames) {
    const StripArrangement arrangement = arrangementOf({1, 2});
    // Fractional values and an x other than 0 show that the frame is stored exactly as given,
    // without rounding or being moved to its place in the layout.
    const StripRect taken{3.3, 40.7, 590.2, 401.1};
    const auto accepted = arrangement.acceptingSizes({{token(1), taken}, {token(2), {0, 25, 600, 400}}}, screen);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->observed().at(token(1)).frame, taken);
    EXPECT_NE(*accepted, arrangement);  // same layout, different remembered frame

    // The map must name exactly the active windows, so one too few and one too many are both
    // refused. Valid rectangles can still fail as a layout: a width of 1500 exceeds the 1440 of
    // the screen and gives invalidState, the error frames() gives for a column that is too wide.
    const struct {
        const char* name;
        std::unordered_map<WindowToken, StripRect> sizes;
        StripError error;
    } cases[] = {
        {"only some windows", {{token(1), taken}}, StripError::invalidValue},
        {"an extra window", {{token(1), taken}, {token(2), taken}, {token(3), taken}}, StripError::invalidValue},
        {"an invalid rectangle", {{token(1), taken}, {token(2), {0, 0, -1, 10}}}, StripError::invalidValue},
        {"a result that does not fit", {{token(1), taken}, {token(2), {0, 25, 1500, 10}}}, StripError::invalidState},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arrangement.acceptingSizes(c.sizes, screen), std::unexpected(c.error));
    }
}

}  // namespace
}  // namespace zorlan
