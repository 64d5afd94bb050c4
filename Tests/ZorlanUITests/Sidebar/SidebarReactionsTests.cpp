/*
 * Checks the rule that compares successive renderings of the panel and answers with what to do
 * next: reconcile the selection, scroll to a group, scroll to the top or clear a card drag. The
 * rule is stateful: `react` remembers what it was last shown, so the order of calls is part of
 * every check. It is tested with plain values, without widgets. The first test covers single and
 * combined changes, the second the life of a jump request.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Zorlan/Controls/SidebarReactions.hpp"

namespace zorlan {

// Two renderings of the panel, the second showing `now` after the first showed `base`: what the panel does after
// the second. Keys, groups and folders are the few the cases need.
TEST(SidebarReactionsTest, ThePanelReactsOnceToWhatChangedSinceItsLastRendering) {
    const CardSelectionKey first = CardSelectionKey::window(1);
    const CardSelectionKey second = CardSelectionKey::window(2);
    const Uuid folder = Uuid::random();
    const GroupNavigationRequest jump{.source = DocumentGroup::word(), .token = Uuid::random()};
    // The starting point for the cases. It has two keys so that both losing a key and swapping the
    // two can be tested.
    const SidebarShown base{.selectableKeys = {first, second}, .query = "", .tab = std::nullopt,
                            .navigationRequest = std::nullopt};
    // Gives a changed copy of `base`, so a case names just the fields that differ and `base`
    // itself stays as it was.
    const auto with = [&base](auto change) {
        SidebarShown shown = base;
        change(shown);
        return shown;
    };
    const struct {
        const char* name;
        SidebarShown now;
        SidebarReactions expected;
    } cases[] = {
        // reconcile selection, scroll to group, scroll to top, clear the card drag
        {"nothing changed", base, {false, std::nullopt, false, false}},
        {"a card can no longer be selected", with([&](SidebarShown& s) { s.selectableKeys = {first}; }),
         {true, std::nullopt, false, false}},
        {"the cards came in another order", with([&](SidebarShown& s) { s.selectableKeys = {second, first}; }),
         {true, std::nullopt, false, false}},
        {"a new query", with([](SidebarShown& s) { s.query = "отчёт"; }), {false, std::nullopt, true, false}},
        {"another tab", with([&](SidebarShown& s) { s.tab = folder; }), {false, std::nullopt, true, true}},
        {"a jump request", with([&](SidebarShown& s) { s.navigationRequest = jump; }),
         {false, DocumentGroup::word(), false, false}},
        {"another tab with other cards and a jump",
         with([&](SidebarShown& s) {
             // Three changes at once must add up: the keys ask for reconciling, the tab for the
             // top and the cleared drag, the request for its group. One reaction does not suppress
             // another.
             s.tab = folder;
             s.selectableKeys = {};
             s.navigationRequest = jump;
         }),
         {true, DocumentGroup::word(), true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rule for each case, since a rule carries over what it saw last and would compare
        // a case with the one before it.
        SidebarReactionRule rule;
        EXPECT_EQ(rule.react(base), SidebarReactions{}) << "the first rendering has nothing to compare with";
        EXPECT_EQ(rule.react(c.now), c.expected);
        EXPECT_EQ(rule.react(c.now), SidebarReactions{}) << "each change is reacted to once";
    }
}

TEST(SidebarReactionsTest, AJumpRequestIsHandledOnceAndANewTokenAsksAgain) {
    SidebarReactionRule rule;
    const auto requesting = [](std::optional<GroupNavigationRequest> request) {
        return SidebarShown{.selectableKeys = {}, .query = "", .tab = std::nullopt, .navigationRequest = request};
    };
    const GroupNavigationRequest jump{.source = DocumentGroup::tables(), .token = Uuid::random()};
    EXPECT_EQ(rule.react(requesting(jump)).scrollToGroup, DocumentGroup::tables())
        << "a request made before the first rendering is still handled";
    // The same token a second time gives nothing, although the request is still present in what is
    // shown.
    EXPECT_EQ(rule.react(requesting(jump)).scrollToGroup, std::nullopt);
    EXPECT_EQ(rule.react(requesting(std::nullopt)).scrollToGroup, std::nullopt);
    // The group is the same as before and the token is new. That is enough for a second scroll, so
    // asking for the same group twice works.
    const GroupNavigationRequest again{.source = DocumentGroup::tables(), .token = Uuid::random()};
    EXPECT_EQ(rule.react(requesting(again)).scrollToGroup, DocumentGroup::tables());
}

}  // namespace zorlan
