/*
 * Covers the way from an arrangement to a saved layout and back. savedLayout needs an id and a
 * hint for the windows it writes and returns nothing if one is missing; restoring takes the
 * layout, a map from saved ids to tokens, the live windows and a viewport, and reports bad input
 * as a StripError. Tokens do not appear in the layout, so the two maps must be inverse to each
 * other for a round trip. Vertical positions travel as a fraction of the free room, which lets
 * them fit a different viewport.
 */
#include <gtest/gtest.h>

#include <optional>
#include <unordered_map>
#include <vector>

#include "ZorlanStripCore/StripArrangement.hpp"
#include "ZorlanStripCoreTests/ArrangementFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;
using Action = StripArrangementAction;

// The id follows from the number, so an expectation can name savedID(2) without looking it up in a
// map.
Uuid savedID(std::uint32_t n) {
    return numberedUuid(0x5A, n);
}

// Hints of different windows differ in the last field alone. That is enough for a comparison with
// hintFor(1) to notice a hint taken from another window.
StripWindowHint hintFor(std::uint32_t n) {
    return StripWindowHint{"file:///Applications/Preview.app/",
                           "com.apple.Preview",
                           std::nullopt,
                           std::nullopt,
                           numberedUuid(0xB0, 1),
                           300,
                           1000,
                           n + 1};
}

// Export reads ids and hints, keyed by token; import reads tokens, keyed by saved id. A test that
// needs a gap copies the whole set and damages one entry.
struct Identities {
    std::unordered_map<WindowToken, Uuid> ids;
    std::unordered_map<WindowToken, StripWindowHint> hints;
    std::unordered_map<Uuid, WindowToken> tokens;
};

// Filling all three maps in one pass keeps ids and tokens inverse to each other, which the round
// trip relies on.
Identities identitiesOf(std::initializer_list<std::uint32_t> windows) {
    Identities identities;
    for (const auto n : windows) {
        identities.ids[token(n)] = savedID(n);
        identities.hints[token(n)] = hintFor(n);
        identities.tokens[savedID(n)] = token(n);
    }
    return identities;
}

TEST(StripArrangementSavedLayoutTest, ExportWritesSizesWeightsAndVerticalFractions) {
    // The fraction is the distance from the top divided by the free room. For 400 points in 875
    // the room is 475, so y = 262.5 gives 237.5 / 475 = 0.5. Results are held between 0 and 1: y =
    // 600 would give 575 / 475 and becomes 1, and y = 0 becomes 0. A window as tall as the
    // viewport has no free room and gets 0 instead of a division by zero.
    const StripRect viewport{0, 25, 1440, 875};
    const struct {
        const char* name;
        StripRect frame;
        std::optional<StripRect> viewport;
        double fraction;
    } cases[] = {
        {"at the top", {0, 25, 600, 400}, viewport, 0},
        {"half way down the free room", {0, 262.5, 600, 400}, viewport, 0.5},
        {"lower than the room allows", {0, 600, 600, 400}, viewport, 1},
        {"top above the viewport", {0, 0, 600, 400}, viewport, 0},
        {"as tall as the viewport", {0, 100, 600, 875}, viewport, 0},
        {"without a viewport", {0, 262.5, 600, 400}, std::nullopt, 0},
    };
    const Identities identities = identitiesOf({1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripArrangement arrangement;
        ASSERT_TRUE(arrangement.synchronize({item(1, c.frame)}, {}, std::nullopt));
        const auto layout = arrangement.savedLayout(identities.ids, identities.hints, std::nullopt, c.viewport);
        ASSERT_TRUE(layout);
        const StripSavedWindow& saved = layout->columns.at(0).windows.at(0);
        EXPECT_EQ(saved.verticalFraction, c.fraction);
        // Never grouped: the lone frame is the observed one.
        EXPECT_EQ(saved.originalVerticalFraction, c.fraction);
        EXPECT_EQ(saved.width, c.frame.width);
        EXPECT_EQ(saved.originalHeight, c.frame.height);
        EXPECT_EQ(saved.weight, 1);
        EXPECT_EQ(saved.hint, hintFor(1));
    }
}

TEST(StripArrangementSavedLayoutTest, ExportOfAGroupedColumn) {
    StripArrangement arrangement;
    ASSERT_TRUE(arrangement.synchronize({item(1), item(2, {0, 100, 700, 500})}, {}, std::nullopt));
    arrangement = grouped(arrangement, {1, 2});
    // The weight is changed after grouping, so the current height of window 2 moves away from its
    // lone height of 500 and the two saved heights can be told apart.
    arrangement = *arrangement.proposing(Action::height(token(2), 2.5), screen);
    arrangement.select(token(1));
    const Identities identities = identitiesOf({1, 2});

    const auto layout = arrangement.savedLayout(identities.ids, identities.hints, std::nullopt, screen);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->columns.size(), 1u);
    const StripSavedColumn& column = layout->columns[0];
    EXPECT_EQ(column.id, arrangement.columns()[0].id);
    EXPECT_EQ(column.selected, savedID(1));
    // No selection was passed, so the layout takes the focused window, here the one selected
    // above.
    EXPECT_EQ(layout->selected, savedID(1));
    const StripSavedWindow& second = column.windows[1];
    EXPECT_EQ(second.id, savedID(2));
    EXPECT_EQ(second.weight, 2.5);
    // The plain height is the one in the stack, while the original fields hold the lone frame from
    // before the grouping.
    EXPECT_EQ(second.height, arrangement.observed().at(token(2)).frame.height);
    EXPECT_EQ(second.originalWidth, 700);
    EXPECT_EQ(second.originalHeight, 500);
    // The lone frame lies 100 − 25 = 75 points down in a free room of 875 − 500 = 375, which is
    // 0.2. Writing the division out gives the same double as the expected computation.
    EXPECT_EQ(second.originalVerticalFraction, 75.0 / 375.0);
    EXPECT_EQ(column.windows[0].weight, 1);

    // A selection argument without an id leaves the layout without a selection; it is not a failure.
    const auto unnamed = arrangement.savedLayout(identities.ids, identities.hints, token(9), screen);
    ASSERT_TRUE(unnamed);
    // The focused window does not step in here: a selection that was passed counts even when it
    // has no id.
    EXPECT_EQ(unnamed->selected, std::nullopt);
}

TEST(StripArrangementSavedLayoutTest, ExportIsAllOrNothing) {
    StripArrangement arrangement = arrangementOf({1, 2});
    const Identities identities = identitiesOf({1, 2});
    Identities noID = identities;
    noID.ids.erase(token(2));
    Identities noHint = identities;
    noHint.hints.erase(token(1));
    Identities badHint = identities;
    // This hint is present but has a process id of 0, so a lookup that succeeds is not sufficient;
    // the content of the hint is checked as well.
    badHint.hints[token(2)].processID = 0;
    for (const auto* gap : {&noID, &noHint, &badHint})
        EXPECT_EQ(arrangement.savedLayout(gap->ids, gap->hints, std::nullopt, screen), std::nullopt);

    // An absent window still belongs to the layout and must have its id.
    ASSERT_TRUE(arrangement.synchronize({item(1)}, {}, std::nullopt));
    // Window 2 is both the absent one and the one without an id, so skipping inactive windows
    // during export would wrongly succeed here.
    EXPECT_EQ(arrangement.savedLayout(noID.ids, noID.hints, std::nullopt, screen), std::nullopt);
    EXPECT_TRUE(arrangement.savedLayout(identities.ids, identities.hints, std::nullopt, screen));
}

TEST(StripArrangementSavedLayoutTest, ImportSizesLiveAndAbsentWindows) {
    // A saved window 2,000 × 1,000 points, at the bottom of its free room.
    StripSavedLayout layout{{{savedID(9), {}, savedID(1), ColumnPresentation::stack}}, savedID(1)};
    // The saved size is larger than the screen in both directions and must be cut to 1440 × 875.
    // The lone frame of 500 × 300 with its own fraction of 0.5 is stored separately and does fit.
    layout.columns[0].windows.push_back(StripSavedWindow{savedID(1), hintFor(1), 2000, 1000, 500, 300, 1, 1, 0.5});
    const std::unordered_map<Uuid, WindowToken> tokens{{savedID(1), token(1)}};

    // A fixed live window keeps its 800 × 600 but not its position: the saved fraction of 1 puts
    // it at 25 + (875 − 600) = 300, and x becomes 0. A window that is not live yet counts as not
    // resizable, since nothing has been observed that says otherwise.
    const struct {
        const char* name;
        std::vector<StripArrangementItem> items;
        StripRect frame;
        bool canResize;
    } cases[] = {
        {"live and resizable: clamped saved size", {item(1, {50, 60, 800, 600})}, {0, 25, 1440, 875}, true},
        {"live and fixed: its own size", {item(1, {50, 60, 800, 600}, false)}, {0, 300, 800, 600}, false},
        {"not live yet: clamped saved size", {}, {0, 25, 1440, 875}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto restored = StripArrangement::restoring(layout, tokens, c.items, screen, 16);
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->gap, 16);
        EXPECT_EQ(restored->observed().at(token(1)), (StripArrangementItem{token(1), c.frame, c.canResize}));
        // The lone frame uses its own height for the free room, 875 − 300 = 575, so y is 25 +
        // 287.5 = 312.5. It is the same in all cases, whatever the live window looks like.
        EXPECT_EQ(restored->ungrouped().at(token(1)), (StripRect{0, 25 + 0.5 * 575, 500, 300}));
        EXPECT_EQ(restored->columns().at(0).id, savedID(9));
        // Focus comes from the layout even when the window is not live, whereas select() ignores
        // an absent window.
        EXPECT_EQ(restored->focused(), token(1));
        EXPECT_EQ(restored->heightWeight(token(1)), 1);
    }
}

TEST(StripArrangementSavedLayoutTest, ARoundTripRebuildsTheArrangement) {
    StripArrangement arrangement = grouped(arrangementOf({1, 2, 3, 4}), {2, 3}, ColumnPresentation::tabs);
    // Window 4 is named first and window 1 joins it, so the saved order inside the column differs
    // from the numeric order and a restore that sorted windows would be noticed.
    arrangement = grouped(arrangement, {4, 1});
    arrangement = *arrangement.proposing(Action::height(token(1), 4), screen);
    arrangement.select(token(3));
    const Identities identities = identitiesOf({1, 2, 3, 4});
    const auto layout = arrangement.savedLayout(identities.ids, identities.hints, std::nullopt, screen);
    ASSERT_TRUE(layout);

    std::vector<StripArrangementItem> live;
    // The live frames differ from the saved ones on purpose, and window 7 is unknown to the
    // layout.
    for (const auto n : {1, 2, 3, 4, 7}) live.push_back(item(n, {0, 25, 500, 300}));
    const auto restored = StripArrangement::restoring(*layout, identities.tokens, live, screen, 12);
    ASSERT_TRUE(restored);
    // A live window the layout does not mention gets a stack column of its own after the saved ones.
    EXPECT_EQ(windowsOf(restored->columns()), (Columns{tokens({2, 3}), tokens({4, 1}), tokens({7})}));
    EXPECT_EQ(restored->columns()[0].presentation, ColumnPresentation::tabs);
    EXPECT_EQ(restored->columns()[2].presentation, ColumnPresentation::stack);
    EXPECT_EQ(restored->observed().at(token(7)).frame, (StripRect{0, 25, 500, 300}));
    EXPECT_EQ(restored->focused(), token(3));
    EXPECT_EQ(restored->columns()[0].selected, token(3));
    EXPECT_EQ(restored->heightWeight(token(1)), 4);
    // Whole items are compared, so the saved size must win over the live 500 × 300 for resizable
    // windows. Equality also depends on restoring with the same screen and the default gap of 12.
    for (const auto n : {1, 2, 3, 4})
        EXPECT_EQ(restored->observed().at(token(n)), arrangement.observed().at(token(n))) << n;
}

TEST(StripArrangementSavedLayoutTest, StacksSavedOnATallerScreenFitAShorterViewport) {
    // Two windows stacked on a 1,200-point screen are 594 points tall each: together taller than 800 points.
    const StripRect tall{0, 0, 1440, 1200};
    // At 594 points each, a stack needs 594 + 12 + 594 = 1200 points and would be refused here if
    // the saved heights were taken over as they are.
    const StripRect shorter{0, 0, 1440, 800};
    const struct {
        const char* name;
        std::vector<std::vector<std::uint32_t>> stacks;  // the first window of each takes in the next
    } cases[] = {
        {"one stack", {{1, 2}}},
        {"two stacks", {{1, 2}, {3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripArrangement arrangement = arrangementOf({1, 2, 3, 4});
        for (const auto& stack : c.stacks)
            arrangement = *arrangement.proposing(
                Action::group(token(stack[1]), token(stack[0]), ColumnPresentation::stack), tall);
        ASSERT_EQ(arrangement.observed().at(token(1)).frame.height, 594);
        const Identities identities = identitiesOf({1, 2, 3, 4});
        const auto layout = arrangement.savedLayout(identities.ids, identities.hints, std::nullopt, tall);
        ASSERT_TRUE(layout);
        std::vector<StripArrangementItem> live;
        // The live windows report the tall height too, so neither the saved nor the live sizes fit
        // and the heights have to be planned again.
        for (const auto n : {1, 2, 3, 4}) live.push_back(item(n, {0, 0, 600, 594}));

        // The new heights are (800 − 12) / 2 = 394 each. With two stacks both columns must be
        // planned again before the result is laid out; fitting the first alone would still leave a
        // column that is too tall.
        const auto restored = StripArrangement::restoring(*layout, identities.tokens, live, shorter, 12);
        ASSERT_TRUE(restored);
        // Equal weights share the shorter room equally.
        for (const auto& stack : c.stacks)
            for (const auto n : stack) EXPECT_EQ(restored->observed().at(token(n)).frame.height, 394) << n;
    }
}

// Without a viewport there is no free room to measure, so the fraction is saved as 0. On import
// that means y = 25, even though the live window still reports y = 300.
TEST(StripArrangementSavedLayoutTest, WithoutAViewportWindowsComeBackAtTheTop) {
    StripArrangement arrangement;
    ASSERT_TRUE(arrangement.synchronize({item(1, {0, 300, 600, 400})}, {}, std::nullopt));
    const Identities identities = identitiesOf({1});
    const auto layout = arrangement.savedLayout(identities.ids, identities.hints, std::nullopt, std::nullopt);
    ASSERT_TRUE(layout);
    const auto restored =
        StripArrangement::restoring(*layout, identities.tokens, {item(1, {0, 300, 600, 400})}, screen, 12);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->observed().at(token(1)).frame.y, 25);
}

TEST(StripArrangementSavedLayoutTest, ImportRefusesBadBindingsAndItems) {
    const StripArrangement arrangement = arrangementOf({1, 2});
    const Identities identities = identitiesOf({1, 2});
    // This layout is valid, and each case below spoils one input, so a refusal can be traced to
    // that input.
    const StripSavedLayout layout = *arrangement.savedLayout(identities.ids, identities.hints, std::nullopt, screen);
    auto unbound = identities.tokens;
    unbound.erase(savedID(2));
    auto sharedToken = identities.tokens;
    sharedToken[savedID(2)] = token(1);
    StripSavedLayout invalid = layout;
    // A weight of 20 lies above the limit of 10 that height edits accept.
    invalid.columns[0].windows[0].weight = 20;
    std::vector<StripArrangementItem> tooMany;
    // Starting at 100 keeps these tokens clear of windows 1 and 2. All 513 are distinct and valid,
    // so their number is what gets refused.
    for (std::uint32_t n = 0; n < 513; ++n) tooMany.push_back(item(n + 100));

    const struct {
        const char* name;
        StripSavedLayout layout;
        std::unordered_map<Uuid, WindowToken> tokens;
        std::vector<StripArrangementItem> items;
        StripRect viewport;
    } cases[] = {
        {"an unbound saved id", layout, unbound, {item(1)}, screen},
        {"one token bound twice", layout, sharedToken, {item(1)}, screen},
        {"an invalid layout", invalid, identities.tokens, {item(1)}, screen},
        {"an invalid viewport", layout, identities.tokens, {item(1)}, {0, 0, 100, 0}},
        {"513 items", layout, identities.tokens, tooMany, screen},
        {"an item twice", layout, identities.tokens, {item(1), item(1)}, screen},
        {"an invalid item frame", layout, identities.tokens, {item(1, {0, 0, 0, 0})}, screen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All these refusals give invalidValue, so a caller cannot tell a bad binding from a bad
        // item by the error.
        EXPECT_EQ(StripArrangement::restoring(c.layout, c.tokens, c.items, c.viewport, 12),
                  std::unexpected(StripError::invalidValue));
    }
}

}  // namespace
}  // namespace zorlan
