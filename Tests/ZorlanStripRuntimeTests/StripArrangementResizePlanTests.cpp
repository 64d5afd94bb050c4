/*
 * Checks the two questions asked around an edit that may resize windows: which windows the edit
 * can affect, and which planned frames really differ in size from what is on screen. members reads
 * an action against an arrangement and answers with a set of tokens. changes pairs planned items
 * with observed frames by token, drops those whose size is close enough, and returns an error if
 * the two inputs do not describe the same windows.
 */
#include "ZorlanStripRuntime/StripArrangementResizePlan.hpp"

#include <gtest/gtest.h>

#include "ZorlanStripCoreTests/ArrangementFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;

std::unordered_set<WindowToken> setOf(std::initializer_list<std::uint32_t> numbers) {
    std::unordered_set<WindowToken> result;
    for (const auto n : numbers) result.insert(token(n));
    return result;
}

TEST(StripArrangementResizePlanTest, MembersAreTheColumnsAnEditCanResize) {
    // Columns [1, 2], [3], [4]; window 5 is known but absent, alone in its column.
    StripArrangement arrangement = grouped(arrangementOf({1, 2, 3, 4, 5}), {1, 2});
    // Synchronizing without item 5 makes that window absent but keeps its column, which the cases
    // for widthAll and for height on window 5 depend on.
    ASSERT_TRUE(arrangement.synchronize({item(1), item(2), item(3), item(4)}, {}, std::nullopt));
    // Holds the id of every column, the absent window's included, so that orderColumns is given a
    // complete order.
    std::vector<Uuid> order;
    for (const auto& column : arrangement.columns()) order.push_back(column.id);

    // An action on one window names its whole column, since a change to one can resize the others:
    // height on window 1 gives 1 and 2. Moving window 4 to window 2 joins both columns, giving 1,
    // 2 and 4. Reordering columns resizes nothing, so its set is empty.
    const struct {
        const char* name;
        StripArrangementAction action;
        std::unordered_set<WindowToken> members;
    } cases[] = {
        {"group joins both columns", StripArrangementAction::group(token(3), token(1), ColumnPresentation::stack),
         setOf({1, 2, 3})},
        {"group within one column", StripArrangementAction::group(token(2), token(1), ColumnPresentation::tabs),
         setOf({1, 2})},
        {"ungroup", StripArrangementAction::ungroup(token(2), true), setOf({1, 2})},
        {"presentation", StripArrangementAction::presentation(token(3), ColumnPresentation::tabs), setOf({3})},
        {"moveColumn", StripArrangementAction::moveColumn(token(1), 2), {}},
        {"orderColumns", StripArrangementAction::orderColumns(order), {}},
        {"moveWithin", StripArrangementAction::moveWithin(token(2), -1), setOf({1, 2})},
        {"move", StripArrangementAction::move(token(4), token(2)), setOf({1, 2, 4})},
        {"height", StripArrangementAction::height(token(1), 2), setOf({1, 2})},
        {"equalize", StripArrangementAction::equalize(token(4)), setOf({4})},
        {"width", StripArrangementAction::width(token(1), 500), setOf({1, 2})},
        {"widthAll is every active window", StripArrangementAction::widthAll(500), setOf({1, 2, 3, 4})},
        {"unknown window", StripArrangementAction::equalize(token(99)), {}},
        {"absent window still names its column", StripArrangementAction::height(token(5), 2), setOf({5})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripArrangementResizePlan::members(c.action, arrangement), c.members);
    }
}

TEST(StripArrangementResizePlanTest, ChangesAreSizeDifferencesOverHalfAPoint) {
    // The limit is exclusive and applies to width and height separately: 600.5 against 600 is no
    // change, 600.51 is one. Position is ignored, so a frame that has only moved does not count.
    const StripRect onScreen{100, 100, 600, 400};
    const struct {
        const char* name;
        StripRect planned;
        bool changed;
    } cases[] = {
        {"same", onScreen, false},
        {"moved only", {350, 20, 600, 400}, false},
        {"0.5 wider and taller", {100, 100, 600.5, 400.5}, false},
        {"0.5 narrower", {100, 100, 599.5, 400}, false},
        {"0.51 wider", {100, 100, 600.51, 400}, true},
        {"0.51 shorter", {100, 100, 600, 399.49}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto changes = StripArrangementResizePlan::changes({item(1, c.planned)}, {{token(1), onScreen}});
        ASSERT_TRUE(changes);
        EXPECT_EQ(changes->size(), c.changed ? 1u : 0u);
    }

    // Order follows the planned items.
    const auto changes = StripArrangementResizePlan::changes(
        {item(3, {0, 0, 300, 300}), item(1, {0, 0, 600, 400}), item(2, {0, 0, 10, 10})},
        {{token(1), onScreen}, {token(2), onScreen}, {token(3), onScreen}});
    ASSERT_TRUE(changes);
    // Item 1 has the size already on screen and drops out. Items 3 and 2 remain in planned order,
    // which the observed map, being unordered, could not provide.
    ASSERT_EQ(changes->size(), 2u);
    EXPECT_EQ((*changes)[0].token, token(3));
    EXPECT_EQ((*changes)[1].token, token(2));
}

TEST(StripArrangementResizePlanTest, ChangesRefuseMismatchedInput) {
    const StripRect frame{0, 0, 100, 100};
    // These 513 items have distinct tokens, valid frames and a matching observed map, so the
    // number of items is what sets this case apart.
    std::vector<StripArrangementItem> tooMany;
    std::unordered_map<WindowToken, StripRect> tooManyObserved;
    for (std::uint32_t n = 0; n < 513; ++n) {
        tooMany.push_back(item(n, frame));
        tooManyObserved[token(n)] = frame;
    }
    // Comparing counts is not enough to match the inputs. The repeated item has two items and two
    // observed frames, yet window 2 is never planned; in the other-key case one item faces one
    // frame of a different window.
    const struct {
        const char* name;
        std::vector<StripArrangementItem> items;
        std::unordered_map<WindowToken, StripRect> observed;
    } cases[] = {
        {"observed lacks an item", {item(1, frame), item(2, frame)}, {{token(1), frame}}},
        {"observed has an extra key", {item(1, frame)}, {{token(1), frame}, {token(2), frame}}},
        {"same count, other key", {item(1, frame)}, {{token(2), frame}}},
        {"repeated item", {item(1, frame), item(1, frame)}, {{token(1), frame}, {token(2), frame}}},
        {"invalid planned frame", {item(1, {0, 0, 0, 100})}, {{token(1), frame}}},
        {"invalid observed frame", {item(1, frame)}, {{token(1), {0, 0, 100, -1}}}},
        {"513 items", tooMany, tooManyObserved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripArrangementResizePlan::changes(c.items, c.observed), std::unexpected(StripError::invalidState));
    }
}

}  // namespace
}  // namespace zorlan
