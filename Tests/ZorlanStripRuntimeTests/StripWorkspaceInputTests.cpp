/*
 * Follows input and policy through a workspace with a strip on each of two displays. The input
 * target is the strip shown under the pointer, provided its desktop is allowed; a pass notices a
 * moved pointer, and the change is announced while the old target is still in place. Other tests
 * cover what goes to several strips at once, namely mouse-ups and queued policies, and which strip
 * may be selected. The counters targetChanges and selectionChanges keep running, so tests compare
 * them with a value taken just before the step.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ZorlanStripRuntime/StripWorkspaceRuntime.hpp"
#include "ZorlanStripRuntimeTests/StripWorkspaceWorld.hpp"

namespace zorlan {
namespace {

using Strip = StripModeRuntimeTestAccess;

// A window on each display's shown desktop, both collected into their strips; the pointer on display 1.
class StripWorkspaceInputTest : public StripWorkspaceWorld {
public:
    StripWorkspaceInputTest() {
        addWindow(7, {100, 100, 600, 500}, 101);
        // 1640 is 200 points right of the border at x 1440, so this window belongs to display 2.
        addWindow(8, {1640, 100, 600, 500}, 201);
    }
    void startBoth() {
        ASSERT_TRUE(start(true));
        collect();
        // After collecting, one more pass is given time to run, so that tests begin with display
        // 1's strip as the target.
        executor.advance(0.2);
        ASSERT_EQ(strip(1, 101)->windowCount(), 1);
        ASSERT_EQ(strip(2, 201)->windowCount(), 1);
    }
};

TEST_F(StripWorkspaceInputTest, TheInputTargetIsTheAllowedStripUnderThePointer) {
    startBoth();
    // The border cases fix the ranges as half-open: x 1440 already belongs to display 2, while
    // 1439.5 is still on display 1.
    const struct {
        const char* name;
        mac::Point pointer;
        bool displayOneAllowed;
        std::optional<StripRuntimeScope> target;
    } cases[] = {
        {"display 1", {700, 450}, true, StripRuntimeScope{1, 101}},
        {"display 2", {2000, 450}, true, StripRuntimeScope{2, 201}},
        {"on the border: the right-hand screen", {1440, 450}, true, StripRuntimeScope{2, 201}},
        {"just left of the border", {1439.5, 450}, true, StripRuntimeScope{1, 101}},
        {"outside every screen", {-40, 450}, true, std::nullopt},
        {"display 1 switched off", {700, 450}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setMouseLocation(c.pointer);
        workspace->allows = [&](const NativeWorkspaceIdentity& identity) {
            return c.displayOneAllowed || identity.displayID != 1;
        };
        executor.advance(0.2);
        EXPECT_EQ(workspace->inputTarget(), c.target ? strip(c.target->display, c.target->space) : nullptr);
    }
}

TEST_F(StripWorkspaceInputTest, ATargetChangeIsAnnouncedOnceBeforeItHappensAndStopsTheOldTargetsMotion) {
    std::vector<StripModeRuntime*> seen;
    // The callback records the target as it is during the announcement, so each entry is the
    // outgoing one; the first is null because there was no target yet.
    workspace->onInputTargetChanged = [&] { seen.push_back(workspace->inputTarget()); };
    startBoth();
    StripModeRuntime* first = strip(1, 101);
    ASSERT_EQ(workspace->inputTarget(), first);
    ASSERT_EQ(seen, std::vector<StripModeRuntime*>{nullptr});

    executor.advance(1);
    EXPECT_EQ(seen.size(), 1u) << "the same target again changes nothing";

    // Stands for a swipe in progress, so that the change of target has some motion to drop.
    Strip::gestureOffset(*first) = 120;
    sim.setMouseLocation({2000, 450});
    executor.advance(0.2);
    EXPECT_EQ(workspace->inputTarget(), strip(2, 201));
    EXPECT_EQ(seen, (std::vector<StripModeRuntime*>{nullptr, first}));
    EXPECT_FALSE(Strip::gestureOffset(*first)) << "the old target's swipe is dropped";
    EXPECT_TRUE(first->isRunning());

    // Retiring the target clears it with one announcement.
    StripModeRuntime* second = strip(2, 201);
    workspace->release(201);
    EXPECT_EQ(workspace->inputTarget(), nullptr);
    EXPECT_EQ(seen, (std::vector<StripModeRuntime*>{nullptr, first, second}));
    executor.advance(1);
    EXPECT_EQ(seen.size(), 4u) << "discovery gives the desktop a new strip, which becomes the target";
    // The target was already empty when the new strip took over, so the outgoing value is null.
    EXPECT_EQ(seen.back(), nullptr);
    EXPECT_NE(workspace->inputTarget(), nullptr);
    EXPECT_EQ(workspace->inputTarget(), strip(2, 201));
}

TEST_F(StripWorkspaceInputTest, TheTargetPausingItsInputIsAnnounced) {
    startBoth();
    const int changes = targetChanges;
    Strip::pause(*strip(2, 201), "paused");
    EXPECT_EQ(targetChanges, changes) << "not the target";
    Strip::pause(*strip(1, 101), "paused");
    EXPECT_EQ(targetChanges, changes + 1);
}

TEST_F(StripWorkspaceInputTest, AMouseUpReachesTheStripsShownOnEveryDisplay) {
    startBoth();
    // Showing desktop 202 for a while gives it a strip of its own, which stays in place once 201
    // is shown again.
    sim.setCurrentSpace(2, 202);
    executor.advance(0.6);
    StripModeRuntime* hidden = strip(2, 202);
    ASSERT_NE(hidden, nullptr);
    sim.setCurrentSpace(2, 201);
    executor.advance(0.2);

    // A held-back membership pass is let go by the strips that get the mouse-up.
    for (auto* runtime : {strip(1, 101), strip(2, 201), hidden}) Strip::pointerDeferred(*runtime) = true;
    workspace->allows = [](const NativeWorkspaceIdentity& identity) { return identity.displayID != 1; };
    // The point lies on display 1, yet display 2's strip must get the mouse-up too: neither the
    // pointer's position nor the switched-off flag narrows the delivery.
    workspace->pointerReleased(700, 400);
    EXPECT_FALSE(Strip::pointerDeferred(*strip(1, 101))) << "a switched-off desktop gets it too";
    EXPECT_FALSE(Strip::pointerDeferred(*strip(2, 201)));
    EXPECT_TRUE(Strip::pointerDeferred(*hidden)) << "its desktop is not the one shown";
}

TEST_F(StripWorkspaceInputTest, APolicyIsQueuedOnEveryStripButTheOneThatAppliedIt) {
    // This strip is not in the workspace, so naming it as the exception leaves out none of the
    // workspace's own strips.
    StripModeRuntime foreign(authority);
    const struct {
        const char* name;
        bool exceptFirst;  // else a strip the workspace does not run
        bool firstQueued;
    } cases[] = {{"foreign except", false, true}, {"display 1's strip", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting again is needed because the second case expects no pending policy on display
        // 1's strip, where the first case has just queued one.
        startBoth();
        StripModeRuntime* first = strip(1, 101);
        ASSERT_EQ(workspace->inputTarget(), first);
        const int changes = targetChanges;
        const StripApplicationRule rules[] = {{"com.apple.TextEdit", StripAppDisposition::floating}};
        const StripWindowPolicy policy = *StripWindowPolicy::make(rules);
        workspace->queuePolicy(policy, c.exceptFirst ? first : &foreign);
        EXPECT_EQ(Strip::pendingPolicy(*first).has_value(), c.firstQueued);
        EXPECT_EQ(Strip::pendingPolicy(*strip(2, 201)), policy);
        // Queuing pauses a strip's input, and only the target's pause is announced: one change
        // when display 1's strip gets the policy, none when it is the exception.
        EXPECT_EQ(targetChanges, changes + (c.firstQueued ? 1 : 0)) << "the target paused";
        EXPECT_FALSE(Strip::pendingPolicy(foreign));
    }
}

TEST_F(StripWorkspaceInputTest, AQueuedPolicyIsAppliedEvenWhenItCancelsACollectionNotYetRun) {
    startBoth();
    StripModeRuntime* second = strip(2, 201);
    // The executor does not run between this call and queuePolicy, so the collection is marked
    // busy but has not begun when it is cancelled.
    second->collect(false);
    ASSERT_TRUE(second->controls().isBusy);
    const StripApplicationRule rules[] = {{"com.apple.TextEdit", StripAppDisposition::floating}};
    workspace->queuePolicy(*StripWindowPolicy::make(rules), strip(1, 101));
    settle();
    // The cancelled collection must still clear its busy mark, although it never ran.
    EXPECT_FALSE(second->controls().isBusy);
    executor.advance(2);
    EXPECT_FALSE(Strip::pendingPolicy(*second)) << "the next ticks applied it";
}

TEST_F(StripWorkspaceInputTest, SelectingAStripNeedsItToBeShown) {
    startBoth();
    const int changes = selectionChanges;
    workspace->selectRuntime(*strip(1, 101));
    // Choosing the same strip again still notifies, so a listener must not take the callback as
    // proof of a change.
    EXPECT_EQ(selectionChanges, changes + 1) << "the selected strip again";
    workspace->selectRuntime(*strip(2, 201));
    EXPECT_EQ(workspace->selectedDisplayID(), 2u);

    sim.setCurrentSpace(1, 102);
    // No time passes after the switch to desktop 102, so the refusal cannot depend on a later
    // pass. It leaves both the selection and the counter alone.
    workspace->selectRuntime(*strip(1, 101));
    EXPECT_EQ(workspace->selectedDisplayID(), 2u);
    EXPECT_EQ(selectionChanges, changes + 2);
}

TEST_F(StripWorkspaceInputTest, CollectingASwitchedOffDesktopSelectsItAndCollectsNothing) {
    workspace->allows = [](const NativeWorkspaceIdentity& identity) { return identity.displayID != 2; };
    ASSERT_TRUE(start(true));
    // Screens are counted from 0 and displays from 1, so screen(1) is display 2, the one switched
    // off above.
    workspace->collect(screen(1), false);
    settle();
    EXPECT_EQ(workspace->selectedDisplayID(), 2u);
    EXPECT_FALSE(Access::isArmed(*workspace));
    EXPECT_FALSE(strip(2, 201)->hasCollected());
    executor.advance(1);
    EXPECT_FALSE(strip(1, 101)->hasCollected()) << "nothing is discovered before a real collection";
}

}  // namespace
}  // namespace zorlan
