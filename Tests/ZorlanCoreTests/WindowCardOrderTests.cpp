/*
 * Checks how window cards are sorted, which drops between them are allowed and what order a drop
 * produces. Groups follow the place of their first card. Within a group the standalone cards come
 * first, meaning shortcuts and windows that are alone for their application; documents and the
 * windows of larger applications follow, with each application kept together. Moves stay inside
 * one group and one of these two classes. The last test covers merging a reordered visible part
 * into a longer stored order.
 */
#include "ZorlanCore/WindowCardOrder.hpp"

#include <gtest/gtest.h>

namespace zorlan {
namespace {

using WindowCardOrder::Item;
using Ids = std::vector<std::uint64_t>;

// Card ids used in the fixtures: 1x shortcuts, 2x document cards, 3x windows of application A, 4x of application B.
constexpr std::uint64_t S1 = 11, D1 = 21, D2 = 22, A1 = 31, A2 = 32, B1 = 41;

// The three builders differ in the application and in the last field, which marks a shortcut. A
// document card is an item with neither.
Item shortcut(std::uint64_t id, const DocumentGroup& group = DocumentGroup::applications()) {
    return {id, group, std::nullopt, true};
}
Item document(std::uint64_t id, const DocumentGroup& group = DocumentGroup::applications()) {
    return {id, group, std::nullopt, false};
}
Item window(std::uint64_t id, const char* app, const DocumentGroup& group = DocumentGroup::applications()) {
    return {id, group, std::string(app), false};
}

// Reduces the cards to their ids so that an expected order can be written as a plain list.
Ids cardOrderIDs(const std::vector<Item>& items) {
    Ids ids;
    for (const Item& item : items) ids.push_back(item.id);
    return ids;
}

TEST(WindowCardOrderTest, OrdersStandaloneCardsFirstThenClustersPerGroup) {
    const DocumentGroup& g = DocumentGroup::applications();
    const DocumentGroup& h = DocumentGroup::folders();
    // In the second row B1 is the only window of B and joins S1 in front, while A2 is pulled up to
    // A1, the first place of its application, ahead of D2. Windows are counted per group, so A1
    // and A2 in different groups are each alone. In the last row the shortcut raises the count of
    // A to two, so A1 is no longer standalone and S1 passes it.
    const struct {
        const char* name;
        std::vector<Item> items;
        Ids expected;
    } cases[] = {
        {"empty", {}, {}},
        {"standalone, then clusters at their first place",
         {shortcut(S1), document(D1), window(A1, "A"), window(B1, "B"), window(A2, "A"), document(D2)},
         {S1, B1, D1, A1, A2, D2}},
        {"groups keep the order of their first item",
         {document(D1, h), shortcut(S1, g), window(A1, "A", h), document(D2, g)},
         {A1, D1, S1, D2}},
        {"one application in two groups is standalone in each",
         {document(D1, g), window(A1, "A", g), document(D2, h), window(A2, "A", h)},
         {A1, D1, A2, D2}},
        {"a shortcut with an application id still counts towards it",
         {window(A1, "A"), {S1, g, std::string("A"), true}, document(D1)},
         {S1, A1, D1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cardOrderIDs(WindowCardOrder::ordered(c.items)), c.expected);
    }
}

TEST(WindowCardOrderTest, DropsOnlyBetweenCardsOfTheSameGroupAndClass) {
    const DocumentGroup& h = DocumentGroup::folders();
    // A has two windows and B has one, so A1 and A2 are in the class of the documents and B1 is in
    // that of the shortcut. D2 is the only card of the other group.
    const std::vector<Item> items = {shortcut(S1),    document(D1),    window(A1, "A"),
                                     window(A2, "A"), window(B1, "B"), document(D2, h)};
    const struct {
        const char* name;
        std::uint64_t source, target;
        bool allowed;
    } cases[] = {
        {"onto itself", D1, D1, false},
        {"different groups", D1, D2, false},
        {"shortcut onto document", S1, D1, false},
        {"shortcut onto only window", S1, B1, true},
        {"only window onto shortcut", B1, S1, true},
        {"document onto window of a two-window app", D1, A2, true},
        {"window of a two-window app onto only window", A1, B1, false},
        {"windows of one app", A2, A1, true},
        {"unknown source", 99, D1, false},
        {"unknown target", D1, 99, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowCardOrder::canMove(c.source, c.target, items), c.allowed);
    }
}

TEST(WindowCardOrderTest, MovingACardOrItsWholeApplication) {
    // The fixture is already in card order, so any difference in a result comes from the move
    // itself.
    const std::vector<Item> group = {shortcut(S1), document(D1), window(A1, "A"), window(A2, "A"), document(D2)};
    // A card dropped upwards lands before its target and one dropped downwards lands after it. A
    // cluster is never split by a document: D2 dropped on A2 goes in front of A1, and D1 dropped
    // on A1 goes behind A2. Between two applications or a document the whole cluster moves, but
    // inside its own application a window moves alone, so A2 and A1 just swap.
    const struct {
        const char* name;
        std::uint64_t source, target;
        Ids expected;
    } cases[] = {
        {"document up onto a window", D2, A2, {S1, D1, D2, A1, A2}},
        {"document down onto a window", D1, A1, {S1, A1, A2, D1, D2}},
        {"a window takes its application along", A1, D2, {S1, D1, D2, A1, A2}},
        {"window among its own application", A2, A1, {S1, D1, A2, A1, D2}},
        {"window down among its own application", A1, A2, {S1, D1, A2, A1, D2}},
        {"refused: shortcut onto document", S1, D2, {S1, D1, A1, A2, D2}},
        {"unknown id", 99, D1, {S1, D1, A1, A2, D2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cardOrderIDs(WindowCardOrder::moving(c.source, c.target, group)), c.expected);
    }
    // Ids that are not there must be harmless even with no cards at all.
    EXPECT_TRUE(WindowCardOrder::moving(1, 2, {}).empty());
}

TEST(WindowCardOrderTest, RefusedMovesReturnCardOrderNotInputOrder) {
    // B1 is alone for its application and moves to the front, and A2 joins A1, so the input D1,
    // A1, B1, A2 becomes B1, D1, A1, A2. The three refusals are a drop onto itself, an unknown
    // target and a change of class.
    const std::vector<Item> input = {document(D1), window(A1, "A"), window(B1, "B"), window(A2, "A")};
    const Ids inCardOrder = {B1, D1, A1, A2};
    EXPECT_EQ(cardOrderIDs(WindowCardOrder::moving(D1, D1, input)), inCardOrder);
    EXPECT_EQ(cardOrderIDs(WindowCardOrder::moving(D1, 99, input)), inCardOrder);
    EXPECT_EQ(cardOrderIDs(WindowCardOrder::moving(B1, D1, input)), inCardOrder);
}

TEST(WindowCardOrderTest, ReplacingVisibleIdsKeepsHiddenOnesInPlace) {
    // The places of visible ids are refilled in their new order. With 1, 2, 3, 4 stored and 4, 2
    // visible, the places of 2 and 4 receive 4 and 2, giving 1, 4, 3, 2. Visible ids left over go
    // to the end: for 1, 2 stored and 3, 1 visible, 3 takes the place of 1, the hidden 2 stays and
    // 1 is appended.
    const struct {
        const char* name;
        Ids stored, visible, expected;
    } cases[] = {
        {"reordered visible", {1, 2, 3, 4}, {4, 2}, {1, 4, 3, 2}},
        {"new visible id", {1, 2}, {3, 1}, {3, 2, 1}},
        {"repeated ids stand once", {1, 1, 2}, {2, 2, 1}, {2, 1}},
        {"empty stored", {}, {5, 6}, {5, 6}},
        {"nothing visible", {1, 2}, {}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowCardOrder::replacingVisible(c.stored, c.visible), c.expected);
    }
}

}  // namespace
}  // namespace zorlan
