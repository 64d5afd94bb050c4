/*
 * Checks the plan that decides which windows belong to a strip, in what order, and which one is
 * selected. A test resets the plan with the current windows, hands it readings of the screen and
 * gets back a new list with a selection, or no value when nothing changes. The plan keeps its
 * slots between calls, so a window that drops out for a while still has its place, and the result
 * of one call is fed into the next. The helpers build readings that agree with the laid-out strip,
 * which the tests then disturb.
 */
#include "ZorlanStripRuntime/StripMembershipPlan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using fixtures::token;
using Snapshots = StripMembershipPlan::Snapshots;
using Tokens = StripMembershipPlan::Tokens;

constexpr double started = 1'700'000'000;

// A 1440 x 900 display with a second display to its right; the strip's viewport is the first one's usable area.
NativePlacementContext planContext() {
    const NativeDisplay main{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
    const NativeDisplay right{2, {1440, 0, 1920, 1080}, {1440, 25, 1920, 1055}, 9};
    // Desktop 7 is the one `planReading` puts its windows on, which is why they are eligible by
    // default.
    return NativePlacementContext{1, 7, {0, 25, 1440, 875}, {main, right}};
}

NativeWindowIdentity planIdentity(std::uint32_t n, std::int32_t pid = 100) {
    return NativeWindowIdentity{token(n), pid, n, started};
}

// A fresh, writable reading on the strip's desktop.
NativeWindowSnapshot planReading(std::uint32_t n, StripRect frame = {100, 100, 400, 300}, std::int32_t pid = 100) {
    return NativeWindowSnapshot{planIdentity(n, pid), frame, 7, true, true, std::nullopt, true};
}

Snapshots snapshotsOf(std::initializer_list<NativeWindowSnapshot> readings) {
    Snapshots snapshots;
    for (const auto& r : readings) snapshots.emplace(r.identity.token, r);
    return snapshots;
}

// Windows 400 x 300 side by side from the viewport's left edge, as the plan lays them out.
std::vector<StripScrollWindow> strip(std::initializer_list<std::uint32_t> windows) {
    std::vector<StripScrollWindow> list;
    double x = 0;
    for (const auto n : windows) {
        list.push_back(StripScrollWindow{planIdentity(n), {x, 100, 400, 300}});
        // A width of 400 plus a gap of 12 puts three windows at 0, 412 and 824. A fourth would
        // reach from 1236 to 1636, across the border at 1440 into the second display.
        x += 412;
    }
    return list;
}

std::vector<WindowToken> tokensOf(const std::vector<StripScrollWindow>& windows) {
    std::vector<WindowToken> tokens;
    for (const auto& w : windows) tokens.push_back(w.identity.token);
    return tokens;
}

std::vector<WindowToken> tokens(std::initializer_list<std::uint32_t> ns) {
    std::vector<WindowToken> list;
    for (const auto n : ns) list.push_back(token(n));
    return list;
}

// Readings in which every window stands where the plan has it, so reconciling them changes
// nothing. This relies on `planIdentity` using one number for both token and window, and on the
// default process 100.
Snapshots readingsOf(const std::vector<StripScrollWindow>& windows) {
    Snapshots snapshots;
    for (const auto& w : windows) {
        auto r = planReading(w.identity.windowID, w.frameAtZeroOffset);
        snapshots.emplace(r.identity.token, r);
    }
    return snapshots;
}

TEST(StripMembershipPlanTest, EligibilityFailsOnAnUnusableReading) {
    const struct {
        const char* name;
        std::function<void(NativeWindowSnapshot&)> change;
    } cases[] = {
        {"no process", [](auto& s) { s.identity.processID = 0; }},
        {"no window number", [](auto& s) { s.identity.windowID = 0; }},
        {"unknown start", [](auto& s) { s.identity.processStartedAt = std::numeric_limits<double>::quiet_NaN(); }},
        {"stale geometry", [](auto& s) { s.geometryIsCurrent = false; }},
        {"blocked", [](auto& s) { s.blockReason = WindowBlockReason::unavailable; }},
        {"not movable", [](auto& s) { s.positionWritable = false; }},
        {"another desktop", [](auto& s) { s.spaceID = 8; }},
        {"no desktop", [](auto& s) { s.spaceID.reset(); }},
        {"empty frame", [](auto& s) { s.frame.width = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto snapshot = planReading(1);
        c.change(snapshot);
        // The last two arguments waive the visibility and size checks, so each refusal comes from
        // the reading itself.
        EXPECT_FALSE(StripMembershipPlan::eligible(snapshot, planContext(), false, true));
    }
    // A size that cannot be written does not matter.
    auto fixed = planReading(1);
    fixed.sizeWritable = false;
    EXPECT_TRUE(StripMembershipPlan::eligible(fixed, planContext(), true, false));
}

TEST(StripMembershipPlanTest, AdmitsOnlyWindowsShowingEnoughOfThemselves) {
    // The viewport runs from 0 to 1440 across and from 25 to 900 down, so a left edge at 1409
    // leaves 31 pt inside and one at 1408.5 leaves 31.5. For the large windows the limit thus lies
    // above 31 and no higher than 31.5; a window 20 wide needs nearly all of itself, 19.5 passing
    // and 19.4 not.
    const struct {
        const char* name;
        StripRect frame;
        bool admitted;
    } cases[] = {
        {"400 wide, 31 pt inside", {1409, 100, 400, 300}, false},
        {"400 wide, 31.5 pt inside", {1408.5, 100, 400, 300}, true},
        {"400 wide, 31 pt inside on the left", {-369, 100, 400, 300}, false},
        {"20 wide, 19.5 pt inside", {1420.5, 100, 20, 300}, true},
        {"20 wide, 19.4 pt inside", {1420.6, 100, 20, 300}, false},
        {"300 high, 31 pt inside below", {100, 869, 400, 300}, false},
        {"300 high, 31.5 pt inside below", {100, 868.5, 400, 300}, true},
        {"wholly above the viewport", {100, -300, 400, 300}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check is made where the right display cannot interfere: it lies beside, not below.
        auto ctx = planContext();
        // With the right display in place, a window from 1409 to 1809 would be refused for
        // overlapping it, whatever part it showed.
        ctx.displays.pop_back();
        EXPECT_EQ(StripMembershipPlan::eligible(planReading(1, c.frame), ctx, true, false), c.admitted);
        // A member that slid out of view stays.
        EXPECT_TRUE(StripMembershipPlan::eligible(planReading(1, c.frame), ctx, false, false));
    }
}

TEST(StripMembershipPlanTest, KeepsWindowsOffOtherDisplaysAndWithinTheViewportSize) {
    // The right display begins at 1440. A window 400.001 wide from 1040 crosses the border by
    // 0.001 over a height of 400, which is 0.4 pt²; an overlap the size of a rounding error
    // passes. The last window starts at -1 so that it ends at exactly 1440 and its width is the
    // one thing in question.
    const struct {
        const char* name;
        StripRect frame;
        bool allowOversized;
        bool eligible;
    } cases[] = {
        {"ends on the border", {1040, 100, 400, 300}, false, true},
        {"touches the next display by 4e-8 pt²", {1040, 100, 400.0000000001, 400}, false, true},
        {"overlaps the next display by 0.4 pt²", {1040, 100, 400.001, 400}, false, false},
        {"1 pt wider than the viewport", {0, 25, 1441, 300}, false, false},
        {"1 pt taller than the viewport", {0, 25, 400, 876}, false, false},
        {"exactly the viewport", {0, 25, 1440, 875}, false, true},
        {"oversized, claims allow it", {-1, 25, 1441, 300}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripMembershipPlan::eligible(planReading(1, c.frame), planContext(), true, c.allowOversized), c.eligible);
    }
}

TEST(StripMembershipPlanTest, AnUnusableMemberKeepsItsPlaceUntilItComesBack) {
    StripMembershipPlan plan;
    const auto current = strip({1, 2, 3});
    plan.reset(current);
    auto snapshots = readingsOf(current);

    snapshots.at(token(2)).blockReason = WindowBlockReason::minimized;
    // Window 2 leaves the list but not the plan, and window 3 moves from 824 to 412 to close the
    // gap.
    const auto hidden = plan.reconcile(snapshots, {}, current, 0, std::nullopt, planContext(), {});
    ASSERT_TRUE(hidden);
    EXPECT_EQ(tokensOf(hidden->windows), tokens({1, 3}));
    EXPECT_EQ(hidden->windows[1].frameAtZeroOffset, (StripRect{412, 100, 400, 300}));
    EXPECT_EQ(plan.slotCount(), 3u);
    EXPECT_EQ(plan.activeSlotCount(), 2u);

    snapshots.at(token(2)).blockReason.reset();
    // The previous result goes in as the current list. The kept slot puts window 2 back at 412 and
    // moves window 3 out to 824 again.
    const auto restored =
        plan.reconcile(snapshots, {}, hidden->windows, hidden->selectedIndex, std::nullopt, planContext(), {});
    ASSERT_TRUE(restored);
    EXPECT_EQ(tokensOf(restored->windows), tokens({1, 2, 3}));
    EXPECT_EQ(restored->windows, current);
}

TEST(StripMembershipPlanTest, AReadingThatCannotBeTrustedKeepsTheSlotAsItWas) {
    const struct {
        const char* name;
        std::function<void(NativeWindowSnapshot&)> spoil;
    } cases[] = {
        {"stale geometry", [](auto& s) { s.geometryIsCurrent = false; }},
        {"unavailable", [](auto& s) { s.blockReason = WindowBlockReason::unavailable; }},
        {"another identity", [](auto& s) { s.identity.processStartedAt += 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripMembershipPlan plan;
        const auto current = strip({1, 2, 3});
        plan.reset(current);
        auto snapshots = readingsOf(current);
        // Window 2 reads as moved and far too large, window 3 as minimised.
        snapshots.at(token(3)).blockReason = WindowBlockReason::minimized;
        const auto first = plan.reconcile(snapshots, {}, current, 0, std::nullopt, planContext(), {});
        ASSERT_TRUE(first);
        snapshots.at(token(2)).frame = {50, 60, 2000, 2000};
        c.spoil(snapshots.at(token(2)));
        // Clearing the block must come before `spoil`, which in the second case sets a block
        // reason of its own.
        snapshots.at(token(3)).blockReason.reset();
        c.spoil(snapshots.at(token(3)));
        // If trusted, the readings would drop window 2 for its size and bring window 3 back.
        // Neither happens: no change is reported, and windows 1 and 2 remain the active ones.
        EXPECT_EQ(plan.reconcile(snapshots, {}, first->windows, 0, std::nullopt, planContext(), {}), std::nullopt);
        EXPECT_EQ(plan.activeSlotCount(), 2u);
    }
}

TEST(StripMembershipPlanTest, NewcomersFollowTheSelectionInProcessOrderOrComeLast) {
    const auto current = strip({1, 2, 3});
    auto snapshots = readingsOf(current);
    // Window 10 belongs to process 300 and window 11 to process 200, so process order reverses the
    // order of their numbers.
    for (const auto& r : {planReading(10, {100, 100, 400, 300}, 300), planReading(11, {900, 200, 300, 300}, 200)})
        snapshots.emplace(r.identity.token, r);

    StripMembershipPlan selected;
    selected.reset(current);
    const auto after = selected.reconcile(snapshots, {}, current, 0, std::nullopt, planContext(), {});
    ASSERT_TRUE(after);
    EXPECT_EQ(tokensOf(after->windows), tokens({1, 11, 10, 2, 3}));
    EXPECT_EQ(after->selectedIndex, 0);
    EXPECT_FALSE(after->followsFocus);
    // Laid out from the viewport's edge, 12 pt apart, each at its own height within the viewport.
    EXPECT_EQ(after->windows[1].frameAtZeroOffset, (StripRect{412, 200, 300, 300}));
    EXPECT_EQ(after->windows[2].frameAtZeroOffset, (StripRect{724, 100, 400, 300}));
    // The result fed back in changes nothing.
    EXPECT_EQ(selected.reconcile(snapshots, {}, after->windows, after->selectedIndex, std::nullopt, planContext(), {}),
              std::nullopt);

    StripMembershipPlan unselected;
    unselected.reset(current);
    const auto appended = unselected.reconcile(snapshots, {}, current, -1, std::nullopt, planContext(), {});
    ASSERT_TRUE(appended);
    EXPECT_EQ(tokensOf(appended->windows), tokens({1, 2, 3, 11, 10}));
    EXPECT_EQ(appended->selectedIndex, 0);
}

TEST(StripMembershipPlanTest, KeepsOutSuppressedRetiredAndOversizedWindows) {
    StripMembershipPlan plan;
    const auto current = strip({1, 2});
    plan.reset(current);
    auto snapshots = readingsOf(current);
    for (const auto& r : {planReading(10), planReading(11), planReading(12, {0, 25, 1441, 300})})
        snapshots.emplace(r.identity.token, r);
    snapshots.at(token(2)).frame = {412, 25, 1441, 300};  // a member grew wider than the viewport

    // Retired tokens come second and suppressed ones last. Either keeps a window from being
    // admitted, and window 12 stays out for being 1441 wide against a viewport of 1440.
    const auto change = plan.reconcile(snapshots, {token(11)}, current, 0, std::nullopt, planContext(), {token(10)});
    ASSERT_TRUE(change);
    EXPECT_EQ(tokensOf(change->windows), tokens({1}));
    EXPECT_EQ(plan.slotCount(), 2u);  // the grown member stays as an inactive slot
    // Candidates are the windows without a slot that are neither suppressed nor too large.
    const auto candidates = plan.focusCandidates(snapshots, planContext(), {token(10)});
    // Window 11 is a candidate although the call above had it as retired: that set does not carry
    // over to this query. Without suppression window 10 joins it, which gives the two below.
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0], planIdentity(11));
    EXPECT_EQ(plan.focusCandidates(snapshots, planContext(), {}).size(), 2u);
}

TEST(StripMembershipPlanTest, AdmitsNoMoreThanFiveHundredTwelveSlots) {
    std::vector<StripScrollWindow> current;
    // These 510 members have no reading at all in the snapshots below. A missing reading by itself
    // frees no slot, so two places are left up to the limit.
    for (std::uint32_t n = 1; n <= 510; ++n) current.push_back(StripScrollWindow{planIdentity(n), {0, 100, 10, 300}});
    StripMembershipPlan plan;
    plan.reset(current);
    const auto snapshots =
        snapshotsOf({planReading(1001, {100, 100, 400, 300}, 105), planReading(1002, {100, 100, 400, 300}, 101),
                     planReading(1003, {100, 100, 400, 300}, 104), planReading(1004, {100, 100, 400, 300}, 102),
                     planReading(1005, {100, 100, 400, 300}, 103)});
    const auto change = plan.reconcile(snapshots, {}, current, -1, std::nullopt, planContext(), {});
    ASSERT_TRUE(change);
    EXPECT_EQ(plan.slotCount(), 512u);
    const auto admitted = tokensOf(change->windows);
    // By process number the newcomers are 1002 (101), 1004 (102), 1005 (103), 1003 (104) and 1001
    // (105), so the first two get in. With no selection they stand at the end.
    EXPECT_EQ(std::vector(admitted.end() - 2, admitted.end()), tokens({1002, 1004}));
}

TEST(StripMembershipPlanTest, AFocusedNewcomerTakesTheSelectionAndAFocusedMemberDoesNot) {
    const auto current = strip({1, 2, 3});
    auto snapshots = readingsOf(current);
    const auto newcomer = planReading(10, {100, 100, 400, 300}, 300);
    snapshots.emplace(newcomer.identity.token, newcomer);

    StripMembershipPlan plan;
    plan.reset(current);
    // The newcomer goes in after the selected index 2, at index 3, and being the focused window it
    // takes the selection there.
    const auto focused = plan.reconcile(snapshots, {}, current, 2, newcomer.identity, planContext(), {});
    ASSERT_TRUE(focused);
    EXPECT_EQ(tokensOf(focused->windows), tokens({1, 2, 3, 10}));
    EXPECT_EQ(focused->selectedIndex, 3);
    EXPECT_TRUE(focused->followsFocus);

    StripMembershipPlan member;
    member.reset(current);
    const auto kept = member.reconcile(snapshots, {}, current, 2, planIdentity(1), planContext(), {});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->selectedIndex, 2);
    EXPECT_FALSE(kept->followsFocus);

    // The focused window must match in every identity field.
    StripMembershipPlan other;
    other.reset(current);
    auto reborn = newcomer.identity;
    reborn.processStartedAt += 1;
    // The newcomer is still admitted, which is why a change is returned; a focus that differs in
    // its start time just does not move the selection.
    const auto unmatched = other.reconcile(snapshots, {}, current, 2, reborn, planContext(), {});
    ASSERT_TRUE(unmatched);
    EXPECT_EQ(unmatched->selectedIndex, 2);
    EXPECT_FALSE(unmatched->followsFocus);
}

TEST(StripMembershipPlanTest, ARetiredSelectionFallsBackToTheClampedIndex) {
    StripMembershipPlan plan;
    const auto current = strip({1, 2, 3});
    plan.reset(current);
    auto snapshots = readingsOf(current);
    snapshots.erase(token(3));
    // Window 3 loses its slot because it is retired; a missing reading would not be enough. Index
    // 2 is past the end of the remaining two windows and is clamped to 1, which is window 2.
    const auto change = plan.reconcile(snapshots, {token(3)}, current, 2, std::nullopt, planContext(), {});
    ASSERT_TRUE(change);
    EXPECT_EQ(tokensOf(change->windows), tokens({1, 2}));
    EXPECT_EQ(change->selectedIndex, 1);
    EXPECT_EQ(plan.lastSelection(), token(2));

    // Everything gone: an empty list selects index 0.
    const auto empty = plan.reconcile({}, {token(1), token(2)}, change->windows, 1, std::nullopt, planContext(), {});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->windows.empty());
    EXPECT_EQ(empty->selectedIndex, 0);
    EXPECT_EQ(plan.lastSelection(), std::nullopt);
}

TEST(StripMembershipPlanTest, TheLastSelectionAnchorsWhenTheRuntimeLostItsOwn) {
    StripMembershipPlan plan;
    const auto current = strip({1, 2, 3});
    plan.reset(current);
    const auto snapshots = readingsOf(current);
    // This call changes nothing and still makes the plan remember window 2 as the selection.
    ASSERT_EQ(plan.reconcile(snapshots, {}, current, 1, std::nullopt, planContext(), {}), std::nullopt);
    // Index 7 is outside the three windows, so the remembered window 2 decides and gives index 1.
    // The list is the same, but the changed index alone is enough to return a result.
    const auto change = plan.reconcile(snapshots, {}, current, 7, std::nullopt, planContext(), {});
    ASSERT_TRUE(change);
    EXPECT_EQ(change->selectedIndex, 1);
}

}  // namespace
}  // namespace zorlan
