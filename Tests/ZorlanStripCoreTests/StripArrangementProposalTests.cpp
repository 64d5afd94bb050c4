/*
 * Drives arrangement edits through proposing, which takes an action and a viewport and returns
 * either a new arrangement or a StripError while the receiver stays as it was. A typical test
 * builds its start with the fixtures, proposes an action and compares columns, remembered frames
 * and weights in the result, sometimes feeding that result into a further proposal. Grouping and
 * height edits divide the viewport height among a column's windows in whole points, so the
 * expected numbers depend on the viewport passed in. Moves change order and leave sizes alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ZorlanStripCore/StripArrangement.hpp"
#include "ZorlanStripCoreTests/ArrangementFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;
using Action = StripArrangementAction;

// Reads the remembered frame, not the placed one: frames() works out positions afresh, so the two
// can differ in x and y. at() throws for a window without an entry, which ends the test instead of
// comparing a default frame.
StripRect frameOf(const StripArrangement& arrangement, std::uint32_t n) {
    return arrangement.observed().at(token(n)).frame;
}

// Heights come back in the order asked for, not in column order, so the expected lists must follow
// the argument.
std::vector<double> heightsOf(const StripArrangement& arrangement, std::initializer_list<std::uint32_t> windows) {
    std::vector<double> heights;
    for (const auto n : windows) heights.push_back(frameOf(arrangement, n).height);
    return heights;
}

TEST(StripArrangementProposalTest, RefusedInputLeavesTheReceiverUnchanged) {
    // Columns [1, 2] stacked, [3, 4] as tabs, [5]; window 6 is known but absent.
    StripArrangement arrangement = grouped(arrangementOf({1, 2, 3, 4, 5, 6}), {1, 2});
    arrangement = grouped(arrangement, {3, 4}, ColumnPresentation::tabs);
    // Window 6 is left out of the items but not listed as retired, so its column stays in
    // columns() while the window itself is inactive.
    ASSERT_TRUE(arrangement.synchronize({item(1), item(2), item(3), item(4), item(5)}, {}, std::nullopt));
    const StripArrangement original = arrangement;
    std::vector<Uuid> ids;
    // This gives four ids, not three, because the column of absent window 6 still counts. An order
    // therefore has to name four columns.
    for (const auto& column : arrangement.columns()) ids.push_back(column.id);
    std::vector<Uuid> repeated = ids;
    // The list keeps the right length but names the first column twice and drops the last, so a
    // check of the count alone would let it through.
    repeated.back() = repeated.front();

    // The expected errors follow a pattern: a window that is unknown or absent gives
    // missingWindow, an order that is not a permutation of the column ids gives invalidState, and
    // a bad viewport or number gives invalidValue. A height weight is also an invalidValue where
    // there is nothing to share, as in a tab column or for a lone window.
    const struct {
        const char* name;
        Action action;
        StripRect viewport;
        StripError error;
    } cases[] = {
        {"invalid viewport", Action::equalize(token(1)), {0, 0, 100, 0}, StripError::invalidValue},
        {"unknown window", Action::equalize(token(99)), screen, StripError::missingWindow},
        {"absent window", Action::moveColumn(token(6), 1), screen, StripError::missingWindow},
        {"group into its own column", Action::group(token(2), token(1), ColumnPresentation::tabs), screen,
         StripError::invalidValue},
        {"group with an absent target", Action::group(token(5), token(6), ColumnPresentation::stack), screen,
         StripError::missingWindow},
        {"move before an absent window", Action::move(token(5), token(6)), screen, StripError::missingWindow},
        {"order with too few ids", Action::orderColumns({ids[0]}), screen, StripError::invalidState},
        {"order with an id twice", Action::orderColumns(repeated), screen, StripError::invalidState},
        {"order with an unknown id", Action::orderColumns({ids[0], ids[1], ids[2], Uuid::random()}), screen,
         StripError::invalidState},
        {"height 0.09", Action::height(token(1), 0.09), screen, StripError::invalidValue},
        {"height 10.5", Action::height(token(1), 10.5), screen, StripError::invalidValue},
        {"height NaN", Action::height(token(1), std::nan("")), screen, StripError::invalidValue},
        {"height in a tab column", Action::height(token(3), 2), screen, StripError::invalidValue},
        {"height of a lone window", Action::height(token(5), 2), screen, StripError::invalidValue},
        {"width above the viewport", Action::width(token(5), 1441), screen, StripError::invalidValue},
        {"width below 1", Action::width(token(5), 0.5), screen, StripError::invalidValue},
        {"widthAll infinite", Action::widthAll(INFINITY), screen, StripError::invalidValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arrangement.proposing(c.action, c.viewport), std::unexpected(c.error));
        // The cases share one arrangement, so this comparison after each refusal also guarantees
        // the next case its intended start.
        EXPECT_EQ(arrangement, original);
    }

    // A column to be re-planned must not hold an absent window.
    StripArrangement withAbsent = grouped(arrangementOf({5, 6}), {5, 6});
    // Window 5 is active and can be addressed, but its column still holds window 6. The refusal is
    // therefore invalidState, about the column, and not missingWindow, about the window named.
    ASSERT_TRUE(withAbsent.synchronize({item(5)}, {}, std::nullopt));
    EXPECT_EQ(withAbsent.proposing(Action::equalize(token(5)), screen), std::unexpected(StripError::invalidState));
}

TEST(StripArrangementProposalTest, GroupAppendsSelectsAndReplansBothColumns) {
    StripArrangement arrangement = grouped(arrangementOf({1, 2, 3}), {2, 3});
    const auto proposal = arrangement.proposing(Action::group(token(1), token(3), ColumnPresentation::stack), screen);
    ASSERT_TRUE(proposal);
    ASSERT_EQ(proposal->columns().size(), 1u);
    const auto& column = proposal->columns().front();
    EXPECT_EQ(column.windows, tokens({2, 3, 1}));
    EXPECT_EQ(column.selected, token(1));
    EXPECT_EQ(proposal->heightWeight(token(1)), 1.0);
    // 875 − 2 × 12 = 851 points shared by three: 283.67 each, rounded down with the lost points handed out.
    EXPECT_EQ(heightsOf(*proposal, {2, 3, 1}), (std::vector<double>{284, 284, 283}));
    const auto placed = proposal->frames(screen);
    ASSERT_TRUE(placed);
    // The second window starts below the top edge, the first height and one gap: 25 + 284 + 12 =
    // 321.
    EXPECT_EQ((*placed)[1].frame, (StripRect{0, 25 + 284 + 12, 600, 284}));
    // The frame from before the grouping is kept apart from the shared height, so that the window
    // can get it back later.
    EXPECT_EQ(proposal->ungrouped().at(token(1)), (StripRect{0, 25, 600, 400}));
    // Grouping selects window 1 inside its column, yet the focus of the whole arrangement is
    // carried over as it was.
    EXPECT_EQ(proposal->focused(), arrangement.focused());
    EXPECT_EQ(proposal->active(), arrangement.active());

    // The column left behind with one window gets its lone frame back.
    const StripRect lone = arrangement.ungrouped().at(token(2));
    // This starts from the same windows and columns as the arrangement above, so the lone frame
    // read from that one is the right expectation here.
    StripArrangement withFour = grouped(arrangementOf({1, 2, 3}), {2, 3});
    // Window 3 leaves [2, 3] for the column of window 1. One edit thus touches two columns: [1, 3]
    // becomes tabs and [2] is left alone.
    const auto leaving = withFour.proposing(Action::group(token(3), token(1), ColumnPresentation::tabs), screen);
    ASSERT_TRUE(leaving);
    EXPECT_EQ(frameOf(*leaving, 2), lone);
    EXPECT_EQ(leaving->column(token(1))->presentation, ColumnPresentation::tabs);
    // Tabs all take the room below the header, rounded down.
    EXPECT_EQ(frameOf(*leaving, 1), (StripRect{0, 59, 600, 841}));
}

// Window 2 starts with an x, y and size unlike the default frame, so a restored frame cannot be
// mistaken for a default one. The flag of ungroup picks the side: false puts the freed window
// before the column it leaves, true after it.
TEST(StripArrangementProposalTest, GroupThenUngroupRestoresTheLoneFrame) {
    StripArrangement arrangement;
    const StripRect lone{40, 100, 700, 500};
    ASSERT_TRUE(arrangement.synchronize({item(1), item(2, lone)}, {}, std::nullopt));
    const auto groupedUp = arrangement.proposing(Action::group(token(2), token(1), ColumnPresentation::stack), screen);
    ASSERT_TRUE(groupedUp);
    EXPECT_EQ(groupedUp->columns().size(), 1u);
    EXPECT_NE(frameOf(*groupedUp, 2), lone);

    const auto apart = groupedUp->proposing(Action::ungroup(token(2), false), screen);
    ASSERT_TRUE(apart);
    EXPECT_EQ(windowsOf(apart->columns()), (Columns{tokens({2}), tokens({1})}));
    EXPECT_EQ(frameOf(*apart, 2), lone);
    // The windows that stay behind keep the column id, even though their column has moved to index
    // 1. Anything that refers to a column by id still finds it after the split.
    EXPECT_EQ(apart->columns()[1].id, groupedUp->columns()[0].id);

    const auto right = groupedUp->proposing(Action::ungroup(token(2), true), screen);
    ASSERT_TRUE(right);
    EXPECT_EQ(windowsOf(right->columns()), (Columns{tokens({1}), tokens({2})}));
}

// Such edits succeed and return an equal arrangement instead of an error. That includes asking for
// tabs on a lone window: the result compares equal, so its column does not take on the new
// presentation.
TEST(StripArrangementProposalTest, EditsOfASingleTokenColumnChangeNothing) {
    const StripArrangement arrangement = arrangementOf({1, 2});
    for (const Action& action :
         {Action::ungroup(token(1), true), Action::presentation(token(1), ColumnPresentation::tabs),
          Action::move(token(2), token(2))}) {
        EXPECT_EQ(arrangement.proposing(action, screen), arrangement);
    }
}

TEST(StripArrangementProposalTest, MovesAreClampedToTheEnds) {
    const StripArrangement arrangement = grouped(arrangementOf({1, 2, 3, 4, 5}), {3, 4, 5});
    // Columns [1], [2], [3, 4, 5].
    const struct {
        const char* name;
        Action action;
        std::vector<std::vector<WindowToken>> columns;
    } cases[] = {
        {"column by -1000", Action::moveColumn(token(4), -1000), {tokens({3, 4, 5}), tokens({1}), tokens({2})}},
        {"column by 1000", Action::moveColumn(token(1), 1000), {tokens({2}), tokens({3, 4, 5}), tokens({1})}},
        {"column by -1", Action::moveColumn(token(2), -1), {tokens({2}), tokens({1}), tokens({3, 4, 5})}},
        {"within by -1000", Action::moveWithin(token(5), -1000), {tokens({1}), tokens({2}), tokens({5, 3, 4})}},
        {"within by 1000", Action::moveWithin(token(3), 1000), {tokens({1}), tokens({2}), tokens({4, 5, 3})}},
        {"before a window of another column",
         Action::move(token(4), token(1)),
         {tokens({3, 4, 5}), tokens({1}), tokens({2})}},
        {"before a window of its own column",
         Action::move(token(5), token(4)),
         {tokens({1}), tokens({2}), tokens({3, 5, 4})}},
        {"a lone column before a later one",
         Action::move(token(1), token(5)),
         {tokens({2}), tokens({1}), tokens({3, 4, 5})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto proposal = arrangement.proposing(c.action, screen);
        ASSERT_TRUE(proposal);
        EXPECT_EQ(windowsOf(proposal->columns()), c.columns);
        EXPECT_EQ(proposal->observed(), arrangement.observed());  // sizes stay
    }

    std::vector<Uuid> reversed;
    // Inserting at the front reverses the ids while still naming each column once, as orderColumns
    // requires.
    for (const auto& column : arrangement.columns()) reversed.insert(reversed.begin(), column.id);
    const auto ordered = arrangement.proposing(Action::orderColumns(reversed), screen);
    ASSERT_TRUE(ordered);
    EXPECT_EQ(windowsOf(ordered->columns()), (Columns{tokens({3, 4, 5}), tokens({2}), tokens({1})}));
}

// Both limits belong to the accepted range; the refusal test above uses 0.09 and 10.5 for values
// just outside it.
TEST(StripArrangementProposalTest, HeightWeightsAreAcceptedFromATenthToTen) {
    const StripArrangement arrangement = grouped(arrangementOf({1, 2}), {1, 2});
    for (const double weight : {0.1, 10.0}) {
        SCOPED_TRACE(weight);
        const auto proposal = arrangement.proposing(Action::height(token(1), weight), screen);
        ASSERT_TRUE(proposal);
        EXPECT_EQ(proposal->heightWeight(token(1)), weight);
        const auto heights = heightsOf(*proposal, {1, 2});
        // The two heights share 875 − 12 = 863 points. The sum must be exact for either weight, so
        // points lost in rounding down have to be handed out again.
        EXPECT_EQ(heights[0] + heights[1], 863);
        // The other window keeps weight 1, so weight 10 must make the first one taller and 0.1
        // must make it shorter.
        EXPECT_EQ(weight > 1, heights[0] > heights[1]);
    }
    const auto weighted = *arrangement.proposing(Action::height(token(1), 3), screen);
    // The action names window 2 while the changed weight belongs to window 1, which shows that
    // equalize resets the whole column.
    const auto equalized = weighted.proposing(Action::equalize(token(2)), screen);
    ASSERT_TRUE(equalized);
    EXPECT_EQ(equalized->heightWeight(token(1)), 1.0);
    // 863 / 2 = 431.5 is rounded down to 431 each, and the point left over goes to the first
    // window.
    EXPECT_EQ(heightsOf(*equalized, {1, 2}), (std::vector<double>{432, 431}));
}

TEST(StripArrangementProposalTest, EqualizeOnALoneWindowGivesItsLoneFrameBack) {
    StripArrangement arrangement = arrangementOf({1});
    const StripRect lone = frameOf(arrangement, 1);
    // Accepting 500 × 300 replaces the remembered frame but not the lone frame recorded earlier,
    // and equalize brings that one back. Without this step the test would pass even if equalize
    // did nothing.
    arrangement = *arrangement.acceptingSizes({{token(1), {0, 25, 500, 300}}}, screen);
    const auto proposal = arrangement.proposing(Action::equalize(token(1)), screen);
    ASSERT_TRUE(proposal);
    EXPECT_EQ(frameOf(*proposal, 1), lone);
}

TEST(StripArrangementProposalTest, WidthGivesTheColumnOneWidth) {
    StripArrangement arrangement;
    ASSERT_TRUE(arrangement.synchronize({item(1), item(2, {0, 25, 799.6, 300}, false), item(3)}, {}, std::nullopt));
    arrangement = grouped(arrangement, {1, 2});

    const auto accepted = arrangement.proposing(Action::width(token(1), 800), screen);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(frameOf(*accepted, 1).width, 800);
    EXPECT_EQ(frameOf(*accepted, 2).width, 800);
    // A width edit does not plan heights again, and the neighbouring column keeps its frame
    // entirely.
    EXPECT_EQ(heightsOf(*accepted, {1, 2}), heightsOf(arrangement, {1, 2}));
    EXPECT_EQ(frameOf(*accepted, 3), frameOf(arrangement, 3));

    // Window 2 cannot be resized and is 799.6 wide. A request for 800 is 0.4 away and is taken,
    // with 800 then remembered for both windows; 800.1 is 0.5 away and is refused.
    EXPECT_EQ(arrangement.proposing(Action::width(token(1), 800.1), screen), std::unexpected(StripError::invalidValue));
}

TEST(StripArrangementProposalTest, WidthAllSkipsFixedWindowsAndNeedsOneChange) {
    StripArrangement arrangement;
    ASSERT_TRUE(arrangement.synchronize({item(1), item(2, {0, 25, 300, 300}, false)}, {}, std::nullopt));
    const auto proposal = arrangement.proposing(Action::widthAll(720), screen);
    ASSERT_TRUE(proposal);
    EXPECT_EQ(frameOf(*proposal, 1).width, 720);
    EXPECT_EQ(frameOf(*proposal, 2).width, 300);

    StripArrangement fixed;
    ASSERT_TRUE(
        fixed.synchronize({item(1, {0, 25, 300, 300}, false), item(2, {0, 25, 300, 300}, false)}, {}, std::nullopt));
    // With no window able to change, widthAll is an error and not an unchanged success, and an
    // empty arrangement is treated the same way.
    EXPECT_EQ(fixed.proposing(Action::widthAll(720), screen), std::unexpected(StripError::invalidValue));
    EXPECT_EQ(StripArrangement().proposing(Action::widthAll(720), screen), std::unexpected(StripError::invalidValue));
}

// Fixed heights and gaps come off the viewport height first, and the resizable windows share the
// rest in whole points. In the second case rounding gives 287 + 287 = 574 of 575.5 points; one
// whole point goes to the first window and the remaining half stays unused.
TEST(StripArrangementProposalTest, ReplannedHeightsAreWholePointsAddingUpToTheTarget) {
    const struct {
        const char* name;
        double viewportHeight;
        std::optional<double> fixedHeight;  // a third window that cannot be resized
        std::vector<double> heights;
    } cases[] = {
        // 925 − 24 = 901 points: 300.33 each, 300 after rounding down; the one point left goes to the first.
        {"one point handed out", 925, std::nullopt, {301, 300, 300}},
        // 800 − 24 = 776: the fixed window keeps 200.5, the others share 575.5 as 287.75 each.
        {"a fixed window keeps its exact height", 800, 200.5, {288, 287, 200.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StripRect viewport{0, 25, 1440, c.viewportHeight};
        StripArrangement arrangement;
        ASSERT_TRUE(arrangement.synchronize(
            {item(1), item(2), c.fixedHeight ? item(3, {0, 25, 600, *c.fixedHeight}, false) : item(3)}, {},
            std::nullopt));
        // The viewport must be the one of this case, because grouping plans the heights for the
        // viewport it receives.
        arrangement = grouped(arrangement, {1, 2, 3}, ColumnPresentation::stack, viewport);
        EXPECT_EQ(heightsOf(arrangement, {1, 2, 3}), c.heights);
        const auto placed = arrangement.frames(viewport);
        ASSERT_TRUE(placed);
        // Two heights and two gaps of 12 lie above the third window: 25 + 301 + 300 + 24 = 650 in
        // the first case and 25 + 288 + 287 + 24 = 624 in the second.
        EXPECT_EQ(placed->back().frame.y, 25 + c.heights[0] + c.heights[1] + 24);
    }
}

// Neither window can be resized, so the stack would need 500 + 12 + 500 = 1012 points where 875
// are available. No height can give way, and the whole proposal is refused.
TEST(StripArrangementProposalTest, AProposalThatCannotBeLaidOutFails) {
    StripArrangement arrangement;
    ASSERT_TRUE(arrangement.synchronize({item(1, {0, 25, 600, 500}, false), item(2, {0, 25, 600, 500}, false)}, {},
                                        std::nullopt));
    const StripArrangement original = arrangement;
    EXPECT_EQ(arrangement.proposing(Action::group(token(2), token(1), ColumnPresentation::stack), screen),
              std::unexpected(StripError::invalidValue));
    EXPECT_EQ(arrangement, original);
}

}  // namespace
}  // namespace zorlan
