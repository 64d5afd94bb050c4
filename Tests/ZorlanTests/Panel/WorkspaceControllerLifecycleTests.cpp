/*
 * Takes one panel instance through start, loss and return of its desktop, stop and resume on a
 * simulated Mac whose time moves only when a test advances it. The fixture's started() makes the
 * instance, starts it and drains the executor, so with a display attached the first pass has
 * already run when a test begins its own timeline. A test then injects a change, through the
 * simulated Mac, a posted notification or the instance's own fields, advances the clock and
 * compares the pass count with the expected instant. Two kinds of pass meet in these counts: those
 * of the one-second timer and those scheduled after a change, which the settle time can hold back.
 */
#include <gtest/gtest.h>

#include "WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

using LifecycleTest = PanelWorld;

// Posts through whichever system is installed at the moment, so it works only while the fixture's
// ScopedSystem is alive. The notification is the one the controller observes; its pass follows
// 0.25 s later, not inside this call.
void postDiscoveryChange() {
    mac::System::current().defaultNotificationCenter().post({ApplicationWindowDiscovery::changed, nullptr, {}});
}

TEST_F(LifecycleTest, StartShowsThePanelAndRunsAPassAtOnce) {
    sim.setOperatingSystemVersion({13, 0, 0});
    sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
    // Word is put in front so that the later check for ownPID proves that starting brought the
    // program itself forward.
    sim.setFrontmostApplication(10);
    const auto instance = started();
    auto& panel = panelOf(*instance);
    ASSERT_TRUE(panel.configuration);
    EXPECT_EQ(panel.configuration->styleMask, 0x8007u);
    EXPECT_EQ(panel.configuration->collectionBehavior, 0x24u);
    EXPECT_EQ(panel.configuration->level, 3);
    EXPECT_FALSE(panel.configuration->releasedWhenClosed);
    EXPECT_EQ(instance->screenID, 1u);
    EXPECT_EQ(contentPanels, std::vector<WorkspacePanel*>{&panel});
    EXPECT_TRUE(panel.isKey());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.alphaValue(), 1.0);
    EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), ownPID);
    EXPECT_EQ(sim.window(panel.windowNumber()).layer, 3);
    EXPECT_EQ(sim.window(panel.windowNumber()).spaces, std::vector<std::uint64_t>{101});
    EXPECT_TRUE(*instance->workspaceAvailable);
    EXPECT_EQ(owner->validations, 2);  // the start's own and the first pass's
    EXPECT_EQ(dockRouter->attached.size(), 1u);
    EXPECT_TRUE(instance->office.onChange);
    EXPECT_EQ(passes(*instance), 1u);
    EXPECT_TRUE(instance->workspaceIsActive());
}

// Display 1 currently shows desktop 101, so target 102 is somewhere else. The panel is ordered in
// and counts as visible, but alpha 0 hides it, and neither key status nor the front application
// changes: Word (pid 10) keeps the front.
TEST_F(LifecycleTest, WithATargetDesktopThePanelStaysInvisibleAndUnavailable) {
    sim.setOperatingSystemVersion({13, 0, 0});
    sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
    sim.setFrontmostApplication(10);
    const auto instance = started(true, 102);
    auto& panel = panelOf(*instance);
    EXPECT_EQ(panel.alphaValue(), 0.0);
    EXPECT_FALSE(panel.isKey());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.frontOrders, 1);
    EXPECT_FALSE(*instance->workspaceAvailable);
    EXPECT_EQ(instance->initialTargetSpace, 102u);
    EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), 10);
}

TEST_F(LifecycleTest, StartWithoutAnyDisplayMakesNoPanelAndNoTimer) {
    sim.removeDisplay(1).removeDisplay(2);
    const auto instance = started();
    EXPECT_FALSE(instance->panel);
    EXPECT_FALSE(instance->timer);
    // Three seconds would cover several timer periods, so a count of zero shows that nothing was
    // left scheduled.
    executor.advance(3);
    EXPECT_EQ(passes(*instance), 0u);
}

TEST_F(LifecycleTest, ABurstOfChangesGivesOneExtraPassBesideTheTimer) {
    // Passes read no windows, so the window discovery's own announcements after its scans ask for none.
    sim.setAccessibilityTrusted(false);
    const auto instance = started();
    executor.advance(0.5);
    // The first change, at 0.5 s, fixes the extra pass at 0.75 s. Those at 0.55 s and 0.6 s fall
    // into the pending one: they neither push it back nor add another.
    postDiscoveryChange();
    executor.advance(0.05);
    postDiscoveryChange();
    executor.advance(0.05);
    postDiscoveryChange();
    executor.advance(0.14);  // 0.74 s after start
    EXPECT_EQ(passes(*instance), 1u);
    executor.advance(0.01);  // 0.25 s after the first change
    EXPECT_EQ(passes(*instance), 2u);
    // The extra pass leaves the timer's rhythm alone: it still fires at 1.0 s, and again at 2.0 s
    // for the fourth pass.
    executor.advance(0.25);  // the timer
    EXPECT_EQ(passes(*instance), 3u);
    executor.advance(1);
    EXPECT_EQ(passes(*instance), 4u);
}

// Times from start: the desktop changes at 0.2 s, which sets the settle time to 1.2 s. The window
// change at 0.25 s would bring a pass at 0.5 s, but that falls inside the settle time. The timer
// still runs its pass at 1.0 s, and the desktop change's own pass comes at 1.3 s.
TEST_F(LifecycleTest, ADesktopChangeHoldsTheWindowChangeAfterIt) {
    const auto instance = started();
    executor.advance(0.2);
    const double changed = uptime();
    sim.setCurrentSpace(1, 102);
    executor.advance(0.05);
    postDiscoveryChange();
    executor.runUntilIdle();
    EXPECT_DOUBLE_EQ(instance->settleUntil, changed + 1.0);
    executor.advance(0.3);  // past the window change's 0.25 s: dropped
    EXPECT_EQ(passes(*instance), 1u);
    executor.advance(0.45);  // the timer at 1.0
    EXPECT_EQ(passes(*instance), 2u);
    executor.advance(0.29);
    EXPECT_EQ(passes(*instance), 2u);
    executor.advance(0.01);  // 1.1 s after the desktop change
    EXPECT_EQ(passes(*instance), 3u);
    // Nothing is left waiting, so the dropped window change was not merely postponed to a later
    // pass.
    EXPECT_FALSE(instance->refreshPending);
}

TEST_F(LifecycleTest, SettleTimesRunOnUptimeNotTheWallClock) {
    const auto instance = started();
    sim.setCurrentSpace(1, 102);
    executor.runUntilIdle();
    const double settle = instance->settleUntil;
    // The wall clock goes back an hour between the two desktop changes. A deadline taken from it
    // would move by 3600 s, while uptime carries on undisturbed.
    executor.virtualClock().setWallClock(executor.clock().wallClock() - 3600);
    EXPECT_DOUBLE_EQ(settle, uptime() + 1.0);
    sim.setCurrentSpace(1, 101);
    executor.advance(0.5);
    // The clock has moved 0.5 s since the second change, so subtracting 0.5 gives the instant of
    // that change, and the settle time ends 1.0 s after it.
    EXPECT_DOUBLE_EQ(instance->settleUntil, uptime() - 0.5 + 1.0);
}

TEST_F(LifecycleTest, ALaunchAfterTheInstanceIsGoneStillMarksDiscoveryDirty) {
    auto instance = started();
    instance.reset();
    // With the instance gone, the test attaches itself under its own address and must detach with
    // the same one before it is destroyed.
    discovery.attach(this);
    discovery.currentRecords();
    executor.runUntilIdle();
    // Discovery has to be clean before the launch, or the final check would pass without the
    // launch having done anything.
    ASSERT_FALSE(discovery.isDirty());
    sim.addApplication(60, "com.apple.Notes", "Notes");
    executor.runUntilIdle();
    EXPECT_TRUE(discovery.isDirty());
    discovery.detach(this);
}

TEST_F(LifecycleTest, LosingTheDesktopTwiceRunsTheLossOnce) {
    const auto instance = started();
    // An opening in progress and a dragged group give the loss something to clear; without them
    // the checks below would hold trivially.
    instance->openingSavedSet = true;
    instance->draggedGroup = DocumentGroup::word();
    const Uuid generation = instance->savedSetOpenGeneration;

    instance->setWorkspaceAvailable(false);
    const Uuid afterLoss = instance->savedSetOpenGeneration;
    EXPECT_NE(afterLoss, generation);
    EXPECT_FALSE(*instance->openingSavedSet);
    EXPECT_FALSE(instance->draggedGroup->has_value());
    EXPECT_TRUE(*instance->membershipStale);

    // The generation is replaced on each loss that is carried out, so an unchanged value shows
    // that the second call stopped early because the desktop was already unavailable.
    instance->setWorkspaceAvailable(false);
    EXPECT_EQ(instance->savedSetOpenGeneration, afterLoss);
}

TEST_F(LifecycleTest, RegainingTheDesktopAfterAConflictShowsThePanelAgain) {
    for (const bool manages : {true, false}) {
        SCOPED_TRACE(manages ? "manages documents" : "manages no documents");
        const auto instance = started(manages);
        instance->setWorkspaceAvailable(false);
        // The hidden state is set up by hand after the loss. Regaining the desktop clears the flag
        // in both rounds, but raises alpha back to 1 only for an instance that manages documents.
        instance->hiddenForWorkspaceConflict = true;
        instance->panel->setAlphaValue(0);
        instance->setWorkspaceAvailable(true);
        EXPECT_EQ(instance->panel->alphaValue(), manages ? 1.0 : 0.0);
        EXPECT_FALSE(instance->hiddenForWorkspaceConflict);
        // Both rounds share the fixture's stores and executor, so the first instance is stopped
        // before the next one starts.
        instance->stop();
    }
}

TEST_F(LifecycleTest, WindowButtonsFollowBusyStateAndPlacement) {
    const auto instance = started();
    auto& panel = panelOf(*instance);
    EXPECT_TRUE(panel.isButtonEnabled(WorkspacePanel::Button::close));
    EXPECT_TRUE(panel.isButtonEnabled(WorkspacePanel::Button::miniaturize));

    // Work in progress blocks both buttons, whereas a pending target desktop blocks only
    // miniaturizing. Fields set directly do not reach the buttons until updateCloseButton() runs.
    instance->closingDocuments = true;
    instance->updateCloseButton();
    EXPECT_FALSE(panel.isButtonEnabled(WorkspacePanel::Button::close));
    EXPECT_FALSE(panel.isButtonEnabled(WorkspacePanel::Button::miniaturize));
    instance->minimizePanel();
    panel.miniaturize();  // the title-bar button asks the same question
    EXPECT_FALSE(panel.isMiniaturized());

    instance->closingDocuments = false;
    instance->initialTargetSpace = 102;
    instance->updateCloseButton();
    EXPECT_TRUE(panel.isButtonEnabled(WorkspacePanel::Button::close));
    EXPECT_FALSE(panel.isButtonEnabled(WorkspacePanel::Button::miniaturize));

    instance->initialTargetSpace = std::nullopt;
    // updateCloseButton() last disabled the miniaturize button and the test has not called it
    // since, so minimizing succeeds on the instance's current state, not on that earlier result.
    instance->minimizePanel();
    EXPECT_TRUE(panel.isMiniaturized());
}

TEST_F(LifecycleTest, StopSilencesTheInstanceAndKeepsItsClosedPanel) {
    const auto instance = started();
    const double settle = instance->settleUntil;  // the first pass's
    const auto* panel = instance->panel.get();
    instance->stop();
    EXPECT_EQ(sharing->stops, 1);
    EXPECT_EQ(extensions.clientCount(), 0u);
    EXPECT_EQ(dockRouter->detaches, 1);
    int announcements = 0;
    const auto announced = instance->objectWillChange.connect([&] { ++announcements; });
    // Assigning the same value still counts as a change, as the resume test shows with one
    // announcement, so zero here means the connection is gone.
    store->images = *store->images;
    EXPECT_EQ(announcements, 0);  // the saved-sets store no longer reaches it
    EXPECT_TRUE(instance->observers.empty());
    EXPECT_EQ(instance->panel.get(), panel);
    EXPECT_EQ(panelOf(*instance).closes, 1);
    EXPECT_FALSE(instance->panel->delegate());
    EXPECT_FALSE(instance->office.onChange);

    // A stopped instance refuses new refreshes outright. The five seconds below outlast the timer
    // period, the 0.25 s delay and the settle time, so a surviving timer or observer would show up
    // in the pass count.
    instance->scheduleRefresh(0.1);
    EXPECT_FALSE(instance->refreshPending);
    postDiscoveryChange();
    sim.setCurrentSpace(1, 102);
    executor.advance(5);
    EXPECT_EQ(passes(*instance), 1u);
    EXPECT_EQ(instance->settleUntil, settle);
}

TEST_F(LifecycleTest, ResumeBringsBackTimerPassAndEveryConnection) {
    // Passes read no windows, so the window discovery's own announcements after its scans ask for none.
    sim.setAccessibilityTrusted(false);
    const auto instance = started();
    instance->stop();
    executor.advance(2);
    const double resumed = uptime();
    instance->resumeManagement();
    EXPECT_FALSE(instance->stopped);
    // Resuming sets its own settle time of 0.6 s, and the first pass follows 0.1 s after it: none
    // at 0.69 s, one at 0.70 s. The count continues from the pass made before the stop.
    EXPECT_DOUBLE_EQ(instance->settleUntil, resumed + 0.6);
    EXPECT_EQ(extensions.clientCount(), 1u);
    int announcements = 0;
    const auto announced = instance->objectWillChange.connect([&] { ++announcements; });
    store->images = *store->images;
    EXPECT_EQ(announcements, 1);  // the saved-sets store reaches it again, once per change
    EXPECT_TRUE(instance->office.onChange);
    EXPECT_EQ(instance->panel->delegate().get(), instance.get());
    // The router's record is cumulative: one entry from the start and one from the resume.
    EXPECT_EQ(dockRouter->attached.size(), 2u);
    EXPECT_EQ(panelOf(*instance).frontOrders, 1);

    executor.advance(0.69);
    EXPECT_EQ(passes(*instance), 1u);
    executor.advance(0.01);
    EXPECT_EQ(passes(*instance), 2u);
    executor.advance(0.3);  // the new timer
    EXPECT_EQ(passes(*instance), 3u);

    // The close button goes through the manager again.
    EXPECT_FALSE(panelOf(*instance).pressCloseButton());
    EXPECT_EQ(owner->closeRequests, 1);
    // And a second resume of a running instance does nothing.
    instance->resumeManagement();
    EXPECT_EQ(dockRouter->attached.size(), 2u);
}

}  // namespace
}  // namespace zorlan
