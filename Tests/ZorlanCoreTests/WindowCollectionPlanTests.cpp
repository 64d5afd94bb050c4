/*
 * Checks the plan that splits candidate windows into eligible ids, kept in order, and excluded ids
 * with one reason each. The title is judged first, then an attached sheet, full screen, the
 * desktops and last whether another instance holds the window. The user's desktops and the service
 * titles are passed in and shared by the tests here. Further tests cover the text form of the
 * reasons, repeated or zero ids and empty input.
 */
#include "ZorlanCore/WindowCollectionPlan.hpp"

#include <gtest/gtest.h>

namespace zorlan {
namespace {

// The desktop other is deliberately left out of the set below, so a window on it counts as being
// outside the user's desktops.
constexpr std::uint64_t user1 = 11, user2 = 12, other = 99;
const std::set<std::uint64_t> userSpaces{user1, user2};
const std::set<std::string> serviceTitles{"Word", "Microsoft Excel"};

// The flags that are not named keep their defaults. A titled window from this helper is eligible
// as it stands, so each row needs to change only what it tests.
CollectionWindowCandidate planWindow(std::uint32_t id, std::string title, std::vector<std::uint64_t> spaces = {user1}) {
    return {.id = id, .title = std::move(title), .spaces = std::move(spaces)};
}

TEST(CollectionExclusionTest, RawValuesRoundTripAndUnknownGivesNone) {
    for (auto exclusion : {CollectionExclusion::serviceWindow, CollectionExclusion::unknownDocument,
                           CollectionExclusion::modalWindow, CollectionExclusion::fullScreen,
                           CollectionExclusion::sharedOrUnknownSpace, CollectionExclusion::managedByOtherInstance})
        EXPECT_EQ(collectionExclusionFromString(toString(exclusion)), exclusion);
    EXPECT_EQ(toString(CollectionExclusion::sharedOrUnknownSpace), "sharedOrUnknownSpace");
    // The comparison is exact: the stored form starts with a small letter, so this spelling gives
    // none.
    EXPECT_EQ(collectionExclusionFromString("FullScreen"), std::nullopt);
    EXPECT_EQ(collectionExclusionFromString(""), std::nullopt);
}

// Each row shows one rule, or one rule winning over a later one: the first test that applies gives the reason.
TEST(WindowCollectionPlanTest, JudgesEachWindowByTheFirstRuleThatApplies) {
    // The four helpers take the candidate by value and return the changed copy, so they can be
    // nested to set several flags, as in full(sheet(...)).
    auto known = [](CollectionWindowCandidate c) {
        c.knownDocument = true;
        return c;
    };
    auto sheet = [](CollectionWindowCandidate c) {
        c.hasSheet = true;
        return c;
    };
    auto full = [](CollectionWindowCandidate c) {
        c.fullScreen = true;
        return c;
    };
    auto managed = [](CollectionWindowCandidate c) {
        c.managedByOtherInstance = true;
        return c;
    };
    using enum CollectionExclusion;
    // A known document is exempt from both title tests, so it passes without a title or with a
    // service title. Surrounding white space is ignored when titles are compared, but capitals
    // count. For desktops, an empty list gives sharedOrUnknownSpace, one outside the user's set
    // gives fullScreen even beside user1, and more than one entry gives sharedOrUnknownSpace.
    // Entries are counted as listed, so user1 twice is also refused.
    const struct {
        const char* name;
        CollectionWindowCandidate candidate;
        std::optional<CollectionExclusion> reason;  // none: eligible
    } cases[] = {
        {"titled window on one user desktop", planWindow(1, "Report.docx"), std::nullopt},
        {"known document without title", known(planWindow(1, "")), std::nullopt},
        {"service title", planWindow(1, "Word"), serviceWindow},
        {"service title with spaces and a line break", planWindow(1, "  Microsoft Excel\n"), serviceWindow},
        {"service title but known document", known(planWindow(1, " Word ")), std::nullopt},
        {"service titles compare exactly", planWindow(1, "word"), std::nullopt},
        {"untitled unknown document", planWindow(1, ""), unknownDocument},
        {"white-space title counts as untitled", planWindow(1, " \t\r\n"), unknownDocument},
        {"untitled with a sheet: title test first", sheet(planWindow(1, "")), unknownDocument},
        {"service title with a sheet", sheet(planWindow(1, "Word")), serviceWindow},
        {"sheet", sheet(planWindow(1, "A")), modalWindow},
        {"sheet and full screen", full(sheet(planWindow(1, "A"))), modalWindow},
        {"full screen", full(planWindow(1, "A")), fullScreen},
        {"full screen and no desktop", full(planWindow(1, "A", {})), fullScreen},
        {"no desktop", planWindow(1, "A", {}), sharedOrUnknownSpace},
        {"a user desktop and another desktop", planWindow(1, "A", {user1, other}), fullScreen},
        {"only another desktop", planWindow(1, "A", {other}), fullScreen},
        {"two user desktops", planWindow(1, "A", {user1, user2}), sharedOrUnknownSpace},
        {"same user desktop listed twice", planWindow(1, "A", {user1, user1}), sharedOrUnknownSpace},
        {"held by another instance", managed(planWindow(1, "A")), managedByOtherInstance},
        {"held by another instance on two desktops", managed(planWindow(1, "A", {user1, user2})), sharedOrUnknownSpace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector candidates{c.candidate};
        const WindowCollectionPlan plan(candidates, userSpaces, serviceTitles);
        if (c.reason) {
            EXPECT_TRUE(plan.eligible.empty());
            // Comparing the whole map also shows that a window gets one reason, even where several
            // rules apply.
            EXPECT_EQ(plan.excluded, (std::map<std::uint32_t, CollectionExclusion>{{1, *c.reason}}));
        } else {
            // The braces make a list holding the id 1; with parentheses it would be a single
            // element of value 0.
            EXPECT_EQ(plan.eligible, std::vector<std::uint32_t>{1});
            EXPECT_TRUE(plan.excluded.empty());
        }
    }
}

TEST(WindowCollectionPlanTest, KeepsCandidateOrderSkipsUnknownAndRepeatedIds) {
    // Id 5 is eligible at first sight, and its later untitled entry changes nothing. Id 0 appears
    // in neither result. Id 3 has neither title nor desktop and gets the title's reason, and the
    // later entry with a good title does not bring it back. With 2 and 1 that leaves 5, 2, 1 in
    // candidate order, not sorted by id.
    const std::vector candidates{
        planWindow(5, "E"), planWindow(0, "no number"), planWindow(3, "", {}),
        planWindow(2, "B"), planWindow(5, "", {}),  // repeats 5: the first occurrence decided
        planWindow(3, "C"),                     // repeats 3: stays excluded
        planWindow(1, "A"),
    };
    const WindowCollectionPlan plan(candidates, userSpaces, serviceTitles);
    EXPECT_EQ(plan.eligible, (std::vector<std::uint32_t>{5, 2, 1}));
    EXPECT_EQ(plan.excluded, (std::map<std::uint32_t, CollectionExclusion>{{3, CollectionExclusion::unknownDocument}}));
}

TEST(WindowCollectionPlanTest, EmptyInputsGiveNoEligibleWindows) {
    const WindowCollectionPlan none({}, userSpaces, serviceTitles);
    EXPECT_TRUE(none.eligible.empty());
    EXPECT_TRUE(none.excluded.empty());

    const std::vector candidates{planWindow(1, "A", {user1}), planWindow(2, "B", {})};
    // With no user desktops given, user1 is like any unknown desktop, so window 1 is taken for
    // full screen. Window 2 lists no desktop at all and keeps the other reason.
    const WindowCollectionPlan noUserSpaces(candidates, {}, serviceTitles);
    EXPECT_TRUE(noUserSpaces.eligible.empty());
    EXPECT_EQ(noUserSpaces.excluded,
              (std::map<std::uint32_t, CollectionExclusion>{{1, CollectionExclusion::fullScreen},
                                                            {2, CollectionExclusion::sharedOrUnknownSpace}}));
}

}  // namespace
}  // namespace zorlan
