#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ZorlanStripCore/StripState.hpp"
#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;
using A = StripAction;
using Layout = std::vector<std::vector<WindowToken>>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double huge = std::numeric_limits<double>::max();

// Applies actions that must succeed.
void applyAll(StripState& state, std::initializer_list<StripAction> actions) {
    for (const auto& action : actions) {
        const auto result = state.apply(action);
        ASSERT_TRUE(result.has_value()) << toString(result.error());
    }
}

// Four one-window columns 10…13 holding windows 0…3.
StripState fourColumns() {
    return stateOf({column(10, {0}), column(11, {1}), column(12, {2}), column(13, {3})});
}

TEST(StripActionTest, InsertPlacesResizableWindowsRightOfTheFocus) {
    StripState state = fourColumns();
    applyAll(state, {A::focus(token(2)), A::insert(token(7), sizable(), WidthPreference::points(500), false)});
    EXPECT_EQ(state.columnIndex(token(7)), 3u);
    EXPECT_EQ(state.columns[3].width, WidthPreference::points(500));
    EXPECT_EQ(state.columns[3].heightWeights, (std::vector{1.0}));
    EXPECT_EQ(state.focused, token(2));  // without activate the focus stays

    StripState unfocused = fourColumns();
    applyAll(unfocused, {A::insert(token(7), sizable(), WidthPreference::points(500), true)});
    EXPECT_EQ(unfocused.columnIndex(token(7)), 4u);
    EXPECT_EQ(unfocused.focused, token(7));

    StripState floatingFocus = fourColumns();
    addFloating(floatingFocus, 5);
    applyAll(floatingFocus, {A::focus(token(5)), A::insert(token(7), sizable(), WidthPreference::points(500), false)});
    EXPECT_EQ(floatingFocus.columnIndex(token(7)), 4u);
}

TEST(StripActionTest, InsertedFixedSizeWindowFloatsAndReturnsAtTheRightEnd) {
    StripState state = fourColumns();
    applyAll(state, {A::insert(token(7), fixedSize(), WidthPreference::points(420), true)});
    EXPECT_EQ(state.floating, tokens({7}));
    EXPECT_EQ(state.focused, token(7));
    const auto slot = state.floatingSlots.at(token(7));
    EXPECT_EQ(slot.columnIndex, 4);
    EXPECT_EQ(slot.itemIndex, 0);
    EXPECT_EQ(slot.width, WidthPreference::points(420));
    EXPECT_EQ(slot.weight, 1.0);

    // Two columns went away meanwhile: the new column lands at min(4, 2).
    applyAll(state, {A::remove(token(0)), A::remove(token(1)), A::toggleFloating(token(7))});
    EXPECT_EQ(layoutOf(state), (Layout{tokens({2}), tokens({3}), tokens({7})}));
    EXPECT_EQ(state.columns[2].id, slot.columnID);
    EXPECT_EQ(state.columns[2].width, WidthPreference::points(420));
    EXPECT_EQ(state.columns[2].presentation, ColumnPresentation::stack);
    EXPECT_TRUE(state.floating.empty());
    EXPECT_TRUE(state.floatingSlots.empty());
}

TEST(StripActionTest, RemoveMovesFocusAndSelection) {
    // Focused window alone in the last column: the focus goes to the new last column's selection.
    StripState last = stateOf({column(1, {1}), column(2, {2, 3}), column(3, {4})});
    last.columns[1].selected = token(3);
    applyAll(last, {A::focus(token(4)), A::remove(token(4))});
    EXPECT_EQ(last.focused, token(3));
    EXPECT_FALSE(last.metrics.contains(token(4)));

    // The only column window leaves while windows float: the first floating one takes the focus.
    StripState onlyColumn = stateOf({column(1, {1})});
    addFloating(onlyColumn, 5);
    addFloating(onlyColumn, 6);
    applyAll(onlyColumn, {A::focus(token(1)), A::remove(token(1))});
    EXPECT_EQ(onlyColumn.focused, token(5));

    StripState single = stateOf({column(1, {1})});
    applyAll(single, {A::focus(token(1)), A::remove(token(1))});
    EXPECT_EQ(single, StripState());

    // A floating focused window hands the focus to the first column.
    StripState floatingFocus = stateOf({column(1, {1}), column(2, {2})});
    addFloating(floatingFocus, 5);
    applyAll(floatingFocus, {A::focus(token(5)), A::remove(token(5))});
    EXPECT_EQ(floatingFocus.focused, token(1));
    EXPECT_TRUE(floatingFocus.floatingSlots.empty());

    // The selected middle window of a stack: the window that moves into its place is selected.
    StripState middle = stateOf({column(1, {1, 2, 3})});
    applyAll(middle, {A::focus(token(2)), A::remove(token(2))});
    EXPECT_EQ(middle.columns[0].selected, token(3));
    EXPECT_EQ(middle.focused, token(3));

    // The selected last window: the new last one.
    StripState end = stateOf({column(1, {1, 2, 3})});
    end.columns[0].heightWeights = {1, 2, 3};
    applyAll(end, {A::focus(token(3)), A::remove(token(3))});
    EXPECT_EQ(end.columns[0].selected, token(2));
    EXPECT_EQ(end.columns[0].heightWeights, (std::vector{1.0, 2.0}));

    // A window that is not in the strip: nothing happens, nothing fails.
    StripState untouched = fourColumns();
    const StripState before = untouched;
    EXPECT_TRUE(untouched.apply(A::remove(token(99))));
    EXPECT_EQ(untouched, before);
}

TEST(StripActionTest, MoveColumn) {
    StripState state = stateOf({column(1, {1}), column(2, {2}), column(3, {3})});
    applyAll(state, {A::moveColumn(columnID(1), columnID(3))});
    EXPECT_EQ(layoutOf(state), (Layout{tokens({2}), tokens({1}), tokens({3})}));
    applyAll(state, {A::moveColumn(columnID(2), std::nullopt)});
    EXPECT_EQ(layoutOf(state), (Layout{tokens({1}), tokens({3}), tokens({2})}));
    // Before itself: nothing, not even a check that the column exists.
    EXPECT_TRUE(state.apply(A::moveColumn(columnID(9), columnID(9))));
    EXPECT_EQ(layoutOf(state), (Layout{tokens({1}), tokens({3}), tokens({2})}));
}

TEST(StripActionTest, StackAndPop) {
    StripState state = stateOf({column(1, {1}), column(2, {2, 3}), column(3, {4})});
    const StripState before = state;
    EXPECT_TRUE(state.apply(A::stack(token(2), columnID(2))));  // into its own column: nothing
    EXPECT_EQ(state, before);

    // The only window of a column: the column goes, the window joins at the bottom with weight 1.
    state.columns[1].heightWeights = {2.0, 3.0};
    applyAll(state, {A::stack(token(1), columnID(2))});
    EXPECT_EQ(layoutOf(state), (Layout{tokens({2, 3, 1}), tokens({4})}));
    EXPECT_EQ(state.columns[0].heightWeights, (std::vector{2.0, 3.0, 1.0}));
    EXPECT_EQ(state.columns[0].selected, token(2));

    // A focused floating window leaves floating, drops its slot and becomes the selection.
    addFloating(state, 5);
    applyAll(state, {A::focus(token(5)), A::stack(token(5), columnID(3))});
    EXPECT_EQ(layoutOf(state), (Layout{tokens({2, 3, 1}), tokens({4, 5})}));
    EXPECT_TRUE(state.floating.empty());
    EXPECT_TRUE(state.floatingSlots.empty());
    EXPECT_EQ(state.columns[1].selected, token(5));

    // Pop the second window of column 0 to the left: a new column at 0 with the old width; old column moves on.
    state.columns[0].width = WidthPreference::points(333);
    applyAll(state, {A::pop(token(3), false)});
    EXPECT_EQ(layoutOf(state), (Layout{tokens({3}), tokens({2, 1}), tokens({4, 5})}));
    EXPECT_EQ(state.columns[0].width, WidthPreference::points(333));
    EXPECT_EQ(state.columns[0].selected, token(3));
    EXPECT_EQ(state.focused, token(5));  // popping leaves the focus alone

    applyAll(state, {A::pop(token(2), true)});
    EXPECT_EQ(layoutOf(state), (Layout{tokens({3}), tokens({1}), tokens({2}), tokens({4, 5})}));

    // From a one-window column: nothing.
    const StripState onePerColumn = state;
    EXPECT_TRUE(state.apply(A::pop(token(3), true)));
    EXPECT_EQ(state, onePerColumn);
}

TEST(StripActionTest, FloatingRoundTripsRestoreColumnPositionWidthAndWeight) {
    StripState state = stateOf({column(1, {1}), column(2, {2, 3, 4}, WidthPreference::points(480))});
    state.columns[1].heightWeights = {1.0, 2.5, 0.5};
    state.columns[1].selected = token(3);
    const StripState original = state;

    // Middle window out and back in, with the focus kept on it while it floats.
    applyAll(state, {A::focus(token(3)), A::toggleFloating(token(3))});
    EXPECT_EQ(layoutOf(state), (Layout{tokens({1}), tokens({2, 4})}));
    EXPECT_EQ(state.focused, token(3));
    EXPECT_EQ(state.columns[1].selected, token(4));
    applyAll(state, {A::toggleFloating(token(3))});
    EXPECT_EQ(state.columns, original.columns);  // same order, weight and selection (it is focused)

    // The column empties while its windows float: it comes back with its id, width and presentation.
    state = original;
    applyAll(state, {A::toggleTabs(columnID(2)), A::toggleFloating(token(2)), A::toggleFloating(token(3)),
                     A::toggleFloating(token(4))});
    EXPECT_EQ(layoutOf(state), (Layout{tokens({1})}));
    EXPECT_EQ(state.floating, tokens({2, 3, 4}));
    // Returned in reverse, each slot's remembered position rebuilds the original order.
    applyAll(state, {A::toggleFloating(token(4)), A::toggleFloating(token(3)), A::toggleFloating(token(2))});
    ASSERT_EQ(state.columns.size(), 2u);
    EXPECT_EQ(state.columns[1].id, columnID(2));
    EXPECT_EQ(state.columns[1].width, WidthPreference::points(480));
    EXPECT_EQ(state.columns[1].presentation, ColumnPresentation::tabs);
    EXPECT_EQ(state.columns[1].windows, tokens({2, 3, 4}));
    EXPECT_EQ(state.columns[1].heightWeights, (std::vector{1.0, 2.5, 0.5}));
    EXPECT_TRUE(state.floatingSlots.empty());

    // Insert, focus, float, unfloat and remove leave the strip as it was.
    state = original;
    applyAll(state, {A::insert(token(8), sizable(), WidthPreference::fraction(0.25), true), A::toggleFloating(token(8)),
                     A::toggleFloating(token(8)), A::focus(token(3)), A::remove(token(8))});
    EXPECT_EQ(state.columns, original.columns);
    EXPECT_EQ(state.metrics, original.metrics);
    EXPECT_TRUE(state.floating.empty());
}

TEST(StripActionTest, FocusWeightsTabsAndMetrics) {
    StripState state = stateOf({column(1, {1, 2})});
    addFloating(state, 5);

    applyAll(state, {A::focus(token(2))});
    EXPECT_EQ(state.columns[0].selected, token(2));
    applyAll(state, {A::focus(token(5))});
    EXPECT_EQ(state.focused, token(5));
    EXPECT_EQ(state.columns[0].selected, token(2));  // focusing a floating window changes no column

    applyAll(state, {A::setHeightWeight(token(1), 4.0)});
    EXPECT_EQ(state.columns[0].heightWeights, (std::vector{4.0, 1.0}));
    applyAll(state, {A::equalizeHeights(columnID(1))});
    EXPECT_EQ(state.columns[0].heightWeights, (std::vector{1.0, 1.0}));

    applyAll(state, {A::toggleTabs(columnID(1))});
    EXPECT_EQ(state.columns[0].presentation, ColumnPresentation::tabs);
    applyAll(state, {A::toggleTabs(columnID(1))});
    EXPECT_EQ(state.columns[0].presentation, ColumnPresentation::stack);

    applyAll(state, {A::setWidth(columnID(1), WidthPreference::fraction(2.0))});
    EXPECT_EQ(state.columns[0].width, WidthPreference::fraction(2.0));

    // A window whose new limits make it fixed-size stays in its column; a floating one stays floating.
    applyAll(state, {A::updateMetrics(token(1), fixedSize()), A::updateMetrics(token(5), sizable())});
    EXPECT_EQ(state.columnIndex(token(1)), 0u);
    EXPECT_EQ(state.metrics.at(token(1)), fixedSize());
    EXPECT_EQ(state.floating, tokens({5}));
}

TEST(StripActionTest, FailuresLeaveTheStateUnchanged) {
    // Columns 1 (window 1) and 2 (windows 2, 3), window 5 floating.
    StripState base = stateOf({column(1, {1}), column(2, {2, 3})});
    addFloating(base, 5);
    base.focused = token(2);

    StripState slotless = base;
    slotless.floatingSlots.clear();  // no valid state has this; the action still must not crash

    const struct {
        const char* name;
        StripState state;
        StripAction action;
        StripError error;
    } cases[] = {
        {"insert a window already there, with invalid metrics", base,
         A::insert(token(1), WindowMetrics{0, 0, std::nullopt, std::nullopt, true}, WidthPreference::fraction(0), true),
         StripError::duplicateWindow},
        {"insert with invalid metrics", base,
         A::insert(token(9), WindowMetrics{100, 100, 50.0, std::nullopt, true}, WidthPreference::fraction(0.5), true),
         StripError::invalidValue},
        {"insert with invalid width", base, A::insert(token(9), sizable(), WidthPreference::points(-1), true),
         StripError::invalidValue},
        {"focus a stranger", base, A::focus(token(9)), StripError::missingWindow},
        {"set an invalid width of a missing column", base, A::setWidth(columnID(9), WidthPreference::fraction(nan)),
         StripError::invalidValue},
        {"set the width of a missing column", base, A::setWidth(columnID(9), WidthPreference::fraction(1)),
         StripError::missingColumn},
        {"move a missing column", base, A::moveColumn(columnID(9), columnID(1)), StripError::missingColumn},
        {"move before a missing column", base, A::moveColumn(columnID(1), columnID(9)), StripError::missingColumn},
        {"stack a stranger into a missing column", base, A::stack(token(9), columnID(9)), StripError::missingWindow},
        {"stack into a missing column", base, A::stack(token(1), columnID(9)), StripError::missingColumn},
        {"pop a floating window", base, A::pop(token(5), true), StripError::missingWindow},
        {"pop a stranger", base, A::pop(token(9), false), StripError::missingWindow},
        {"toggle tabs of a missing column", base, A::toggleTabs(columnID(9)), StripError::missingColumn},
        {"float a stranger", base, A::toggleFloating(token(9)), StripError::missingWindow},
        {"unfloat a window without slot", slotless, A::toggleFloating(token(5)), StripError::invalidState},
        {"weight 0", base, A::setHeightWeight(token(2), 0), StripError::invalidValue},
        {"weight negative", base, A::setHeightWeight(token(2), -1), StripError::invalidValue},
        {"weight NaN", base, A::setHeightWeight(token(2), nan), StripError::invalidValue},
        {"weight of a floating window", base, A::setHeightWeight(token(5), 2), StripError::missingWindow},
        {"equalize a missing column", base, A::equalizeHeights(columnID(9)), StripError::missingColumn},
        {"metrics of a stranger", base, A::updateMetrics(token(9), WindowMetrics{}), StripError::missingWindow},
        {"invalid metrics", base, A::updateMetrics(token(1), WindowMetrics{}), StripError::invalidValue},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        const StripState before = c.state;
        const auto result = c.state.apply(c.action);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(c.state, before);
    }
}

TEST(StripActionTest, FinalValidationCatchesWhatNoSingleCheckForesees) {
    StripState state = stateOf({column(1, {1, 2})});
    applyAll(state, {A::setHeightWeight(token(1), huge)});
    const StripState before = state;
    const auto result = state.apply(A::setHeightWeight(token(2), huge));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), StripError::invalidState);
    EXPECT_EQ(state, before);

    // An action on a state of another version is refused as such and changes nothing.
    StripState future = stateOf({column(1, {1})});
    future.schemaVersion = 2;
    const StripState futureBefore = future;
    const auto refused = future.apply(A::toggleTabs(columnID(1)));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), StripError::unsupportedVersion);
    EXPECT_EQ(future, futureBefore);
}

}  // namespace
}  // namespace zorlan
