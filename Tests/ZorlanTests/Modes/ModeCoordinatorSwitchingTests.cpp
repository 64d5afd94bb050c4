/*
 * Drives a coordinator through switches between panel and strip on simulated desktops, then checks
 * its published state, its notices, the two stored choices (mode and home desktops), the strip's
 * lease and the open panels. Tests that need stored homes, windows or a broken file mostly set
 * them up before started(), because the coordinator takes up the stored homes as it starts. A
 * switch to the strip is complete when request() returns. A switch to the panel goes on in a task
 * that first centres windows, so those tests call settle() before checking the result.
 */
#include <gtest/gtest.h>

#include <optional>

#include "MacPlatform/InputMonitors.hpp"
#include "MacPlatform/KeyCodes.hpp"
#include "ModeCoordinatorWorld.hpp"
#include "StripPreferenceTestSupport.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {
namespace {

using ModeCoordinatorSwitchingTest = ModeCoordinatorWorld;

// Compared in full, so a change to the wording of the welcome has to be made here as well.
const std::string welcome = "Добро пожаловать в Ленту! Здесь — как ею пользоваться и все сочетания клавиш.";

TEST_F(ModeCoordinatorSwitchingTest, RequestsWhileSwitchingQuittingOrBeforeStartAreIgnoredWithoutANotice) {
    // make() only constructs the coordinator, which leaves room for a request that comes before
    // the start.
    make();
    coordinator->request(WorkspaceMode::strip, 101, false);
    EXPECT_FALSE(*coordinator->stripRunning);
    EXPECT_FALSE(coordinator->notice->has_value());

    started();
    // A switch that gets under way replaces the epoch, so an unchanged value shows that the
    // request was turned away at the door and not begun and undone.
    const auto epoch = coordinator->lifecycleEpoch();
    // Set by hand, because a switch to the strip starts and ends inside request() and leaves no
    // moment in which a second request could meet it.
    coordinator->switching = true;
    coordinator->request(WorkspaceMode::strip, 101, false);
    coordinator->switching = false;
    EXPECT_EQ(coordinator->lifecycleEpoch(), epoch);

    // The returned task does nothing until start(), and the executor then has to run before the
    // coordinator counts as quitting.
    auto quitting = coordinator->prepareToTerminate();
    quitting.start();
    executor.runUntilIdle();
    coordinator->request(WorkspaceMode::strip, 101, false);
    EXPECT_FALSE(*coordinator->stripRunning);
    EXPECT_FALSE(coordinator->notice->has_value());
    // The running flag alone would not show a desktop claimed by the refused request; the live
    // homes must be empty too.
    EXPECT_TRUE(coordinator->liveHomeSpaceIDs().empty());
}

TEST_F(ModeCoordinatorSwitchingTest, RequestsThatFindNothingToDoOrCannotStart) {
    started();
    // No desktop can be found for 999, unlike 101 on display 1 and 201 on display 2, and this
    // refusal does tell the user.
    coordinator->request(WorkspaceMode::strip, 999, false);
    EXPECT_EQ(*coordinator->notice, "Не удалось определить рабочий стол. Откройте обычный рабочий стол и повторите.");

    // Read after the failed request, so the same value serves for both requests below: one with
    // nothing to do and one that is not ready.
    const auto epoch = coordinator->lifecycleEpoch();
    coordinator->request(WorkspaceMode::panel, 101, false);
    EXPECT_EQ(coordinator->lifecycleEpoch(), epoch) << "the desktop already runs the panel";
    EXPECT_FALSE(*coordinator->switching);

    // Access is withdrawn only after the start, when a panel is already open. The check has to
    // come before the panel is closed, or the desktop would be left with neither mode.
    sim.setAccessibilityTrusted(false);
    coordinator->request(WorkspaceMode::strip, 101, false);
    EXPECT_EQ(*coordinator->notice, L(ModeCoordinator::notReadyNotice));
    EXPECT_EQ(manager->controllers.size(), 1u) << "the panel stays";
    EXPECT_EQ(coordinator->lifecycleEpoch(), epoch);
}

TEST_F(ModeCoordinatorSwitchingTest, ABusyPanelRefusesTheSwitch) {
    started();
    // Stands for an operation of the panel still in progress. The refusal leaves the panel open
    // and must not leave switching set, since that flag makes the coordinator ignore later
    // requests.
    at(1).collectingWindows = true;
    coordinator->request(WorkspaceMode::strip, 101, false);
    EXPECT_EQ(*coordinator->notice, "Панель на этом столе занята. Повторите после завершения операции.");
    EXPECT_FALSE(*coordinator->switching);
    EXPECT_EQ(manager->controllers.size(), 1u);
    EXPECT_FALSE(*coordinator->stripRunning);
    at(1).collectingWindows = false;
}

TEST_F(ModeCoordinatorSwitchingTest, TheFirstSwitchToTheStripClosesThePanelAndWelcomesTheUser) {
    // No homes are stored first, unlike in most tests here. That is what makes this the user's
    // first switch, with the welcome and the pending help.
    started();
    coordinator->request(WorkspaceMode::strip, 101, false);
    EXPECT_FALSE(*coordinator->switching);
    EXPECT_TRUE(manager->controllers.empty());
    EXPECT_TRUE(*coordinator->stripRunning);
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::strip);
    // The request names only a desktop; the display is worked out from it, 101 giving display 1.
    EXPECT_EQ(coordinator->requestedStripDisplayID(), 1u);
    EXPECT_TRUE(coordinator->openHelpNext());
    EXPECT_TRUE(coordinator->inputPreferences().onboarded());
    EXPECT_EQ(*coordinator->notice, welcome);
    EXPECT_EQ(coordinator->store().mode(), WorkspaceMode::strip);
    EXPECT_EQ(coordinator->homePreferences().workspaces(), (StripWorkspaceKeySet{key(1, 101)}));
    EXPECT_TRUE(coordinator->reservedStripSpaces().contains(101));
    EXPECT_TRUE(logged("Strip: mode switch to strip display=1 space=101"));
}

TEST_F(ModeCoordinatorSwitchingTest, AModeFileThatCannotBeWrittenReplacesTheWelcome) {
    started();
    std::filesystem::create_directories(selectionFile());  // a folder in the file's place: the write fails
    coordinator->request(WorkspaceMode::strip, 101, false);
    EXPECT_TRUE(*coordinator->stripRunning) << "the switch stands";
    // There is one notice at a time, so the failed save takes the place of the welcome that a
    // first switch would show.
    EXPECT_EQ(*coordinator->notice, "Режим включён, но выбор не удалось сохранить.");
    // The store goes on reporting the last mode it could save, although the strip is running.
    EXPECT_EQ(coordinator->store().mode(), WorkspaceMode::panel);
}

TEST_F(ModeCoordinatorSwitchingTest, AHomeFileThatCannotBeWrittenKeepsTheStripForThisRun) {
    storeHomes({});
    // The file has to go first, because a folder cannot be created where a file already stands.
    std::filesystem::remove(homeFile());
    std::filesystem::create_directories(homeFile());  // refused at load: the store is read-only
    started();
    coordinator->request(WorkspaceMode::strip, 101, false);
    EXPECT_EQ(*coordinator->notice, "Не удалось сохранить выбор стола. До перезапуска здесь работает Лента.");
    EXPECT_TRUE(*coordinator->stripRunning);
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::strip);
    // The choice lives on in memory for this run. The mode is saved in a file of its own, so that
    // write still succeeds below.
    EXPECT_TRUE(coordinator->liveHomeSpaceIDs().contains(101));
    EXPECT_EQ(coordinator->store().mode(), WorkspaceMode::strip);
}

TEST_F(ModeCoordinatorSwitchingTest, AStripThatCannotStartGivesTheDesktopBackToThePanel) {
    storeHomes({});
    started();
    // authority() gives only const access; the cast lets the test take the lease before the
    // coordinator asks for it.
    auto& authority = const_cast<ModeAuthority&>(coordinator->authority());
    ASSERT_TRUE(authority.grant(WorkspaceMode::strip, 1, 1e9));  // the strip's lease is busy
    coordinator->request(WorkspaceMode::strip, 101, false);
    EXPECT_EQ(*coordinator->notice, "Не удалось запустить ленту на этом рабочем столе. Панель восстановлена.");
    EXPECT_FALSE(*coordinator->switching);
    EXPECT_FALSE(*coordinator->stripRunning);
    // The panel gives way before the strip starts, so a failed start has to open one again and
    // also take back the home key, the reservation and the mode.
    EXPECT_TRUE(manager->instance(101)) << "a panel is open there again";
    EXPECT_TRUE(coordinator->homePreferences().workspaces().empty());
    EXPECT_TRUE(coordinator->reservedStripSpaces().empty());
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::panel);
}

TEST_F(ModeCoordinatorSwitchingTest, APanelThatCannotOpenAsksForAnotherTry) {
    // A stored home on desktop 201 makes the strip start by itself in started(), with no request.
    storeHomes({key(2, 201)});
    started();
    ASSERT_TRUE(*coordinator->stripRunning);
    manager->hostActive = false;  // the panel side is not hosted: no panel can open
    // This point lies on display 2, which shows desktop 201, so the mode is worked out for the
    // desktop being switched.
    sim.setMouseLocation({2000, 450});
    coordinator->request(WorkspaceMode::panel, 201, false);
    settle(6);
    EXPECT_EQ(*coordinator->notice, "Не удалось открыть панель на этом рабочем столе. Повторите переключение.");
    EXPECT_FALSE(*coordinator->switching);
    // A failure in this direction does not bring the strip back: the desktop has already stopped
    // being a strip desktop when the panel fails to open.
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::panel) << "recomputed: the desktop is no strip desktop any more";
}

TEST_F(ModeCoordinatorSwitchingTest, ASecondDesktopJoinsTheRunningSession) {
    storeHomes({});
    started();
    coordinator->request(WorkspaceMode::strip, 101, false);
    ASSERT_TRUE(*coordinator->stripRunning);
    // Kept for comparison: a session that was stopped and started again would hold a different
    // lease, even if stripRunning read true both times.
    const auto lease = coordinator->authority().lease(WorkspaceMode::strip);
    ASSERT_TRUE(lease);
    EXPECT_FALSE(coordinator->notice->has_value()) << "onboarded already";

    coordinator->request(WorkspaceMode::strip, 201, false);
    EXPECT_EQ(coordinator->authority().lease(WorkspaceMode::strip), lease) << "no second session";
    // The selection moves from display 1 to display 2, while both desktops stay homes of the same
    // session.
    EXPECT_EQ(coordinator->requestedStripDisplayID(), 2u);
    EXPECT_EQ(*coordinator->stripDisplayID, 2u);
    EXPECT_EQ(coordinator->homePreferences().workspaces(), (StripWorkspaceKeySet{key(1, 101), key(2, 201)}));
}

TEST_F(ModeCoordinatorSwitchingTest, TheRecollectionGathersOnlyAnEmptyIdleSelectedStrip) {
    storeHomes({});
    started();
    coordinator->request(WorkspaceMode::strip, 101, false);
    ASSERT_TRUE(*coordinator->stripRunning);
    // Without the automatic placement, which would have gathered the strip before the window came.
    Access::cancelAutomaticPlacement(*coordinator);
    // The window arrives 0.5 after the switch, and the recollection has run by 1.6 (0.5 + 1.1), so
    // it finds a strip that is still empty.
    settle(0.5);
    addWindow(7, {100, 100, 600, 500}, 101);
    settle(1.1);
    EXPECT_TRUE(logged("Strip: mode switch recollect display=1 space=101"));
    // The log line marks only the beginning of the gathering; the window is counted once that has
    // finished.
    settle(0.5);
    EXPECT_EQ(coordinator->stripControls->windowCount, 1);

    // A later switch whose strip already holds windows is left alone.
    diagnostics.clear();
    coordinator->request(WorkspaceMode::strip, 201, false);
    addWindow(8, {1500, 100, 600, 500}, 201);
    // Fills the strip before its recollection is due, so that when the time comes there is nothing
    // left to gather. The log was cleared above, or the line of the first switch would match.
    coordinator->collect();
    settle(2);
    EXPECT_FALSE(logged("Strip: mode switch recollect"));
}

TEST_F(ModeCoordinatorSwitchingTest, TheFirstChordRightAfterTheSwitchMovesTheStrip) {
    addWindow(7, {100, 100, 500, 500}, 101);
    addWindow(8, {700, 100, 500, 500}, 101);
    storeHomes({});
    started();
    // ⌃⌥⌘→, typed the moment the strip shows its windows: its collection is done and it takes input.
    bool posted = false;
    // Stays empty if the strip never reaches the awaited state, which tells a chord that was never
    // typed from one that went to the wrong place.
    std::optional<mac::SimInputDelivery::Destination> typed;
    const Subscription shown = coordinator->stripControls.onChange([&](const StripRuntimeControls& controls) {
        // Waits for the first change that shows both windows with the strip no longer busy; later
        // changes must not type the chord again.
        if (posted || controls.isBusy || controls.windowCount != 2) return;
        posted = true;
        // Posted and not typed here, so the key press arrives after this change has been delivered
        // and not in the middle of it.
        MainExecutor::current().post([&] {
            mac::InputEvent press;
            press.type = mac::InputEventType::keyDown;
            press.keyCode = mac::kVK_RightArrow;
            // macOS sets the function and numeric pad flags on arrow keys by itself, so a real
            // ⌃⌥⌘→ carries all five flags and the shortcut has to match in spite of the extra two.
            press.modifierFlags = mac::NSEventModifierFlagControl | mac::NSEventModifierFlagOption |
                                  mac::NSEventModifierFlagCommand | mac::NSEventModifierFlagFunction |
                                  mac::NSEventModifierFlagNumericPad;
            typed = sim.injectEvent(press).destination;
        });
    });
    coordinator->request(WorkspaceMode::strip, 101, false);
    settle(1);
    ASSERT_TRUE(typed);
    // The event tap kept the chord, so it did not reach the application in front.
    EXPECT_EQ(*typed, mac::SimInputDelivery::Destination::swallowedByTap);
    // Indexes start at 0: window 7 is at 0 and window 8 at 1, so one step to the right gives 1.
    EXPECT_EQ(coordinator->stripControls->selectedIndex, 1) << "the strip went on to window 8";
}

TEST_F(ModeCoordinatorSwitchingTest, ARecollectionOfAnOlderSwitchDoesNothing) {
    storeHomes({});
    started();
    coordinator->request(WorkspaceMode::strip, 101, false);
    coordinator->request(WorkspaceMode::strip, 201, false);
    // Makes display 1 the selected strip again, idle and empty, just what its recollection looks
    // for. The replaced epoch is then the only thing that holds it back.
    coordinator->chooseStripDisplay(1);
    settle(2);
    EXPECT_FALSE(logged("Strip: mode switch recollect display=1")) << "its epoch was replaced";
}

TEST_F(ModeCoordinatorSwitchingTest, TheLastStripDesktopToThePanelEndsTheSessionAndOneOfTwoKeepsIt) {
    storeHomes({});
    started();
    coordinator->request(WorkspaceMode::strip, 101, false);
    coordinator->request(WorkspaceMode::strip, 201, false);
    ASSERT_TRUE(*coordinator->stripRunning);

    // Desktop 101 remains a strip desktop, so this request must open a panel on 201 without ending
    // the session or giving up its lease.
    coordinator->request(WorkspaceMode::panel, 201, false);
    EXPECT_TRUE(*coordinator->switching) << "the way to the panel goes on in a task";
    settle(6);
    EXPECT_FALSE(*coordinator->switching);
    EXPECT_TRUE(*coordinator->stripRunning);
    EXPECT_TRUE(coordinator->authority().lease(WorkspaceMode::strip));
    ASSERT_TRUE(manager->instance(201));
    // The stored mode stays strip while one home is left and turns to panel only with the last
    // one, as checked further down.
    EXPECT_EQ(coordinator->store().mode(), WorkspaceMode::strip);
    EXPECT_TRUE(logged("Strip: mode switch to panel centred="));

    coordinator->request(WorkspaceMode::panel, 101, false);
    settle(6);
    EXPECT_FALSE(*coordinator->stripRunning);
    EXPECT_FALSE(coordinator->authority().lease(WorkspaceMode::strip));
    EXPECT_TRUE(manager->instance(101));
    EXPECT_EQ(coordinator->store().mode(), WorkspaceMode::panel);
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::panel);
    EXPECT_TRUE(coordinator->reservedStripSpaces().empty());
    EXPECT_TRUE(coordinator->homePreferences().workspaces().empty());
}

TEST_F(ModeCoordinatorSwitchingTest, AFailedHomeWriteOnTheWayToThePanelLeavesAPanelDesktop) {
    storeHomes({key(1, 101)});
    started();
    ASSERT_TRUE(*coordinator->stripRunning);
    // The folder appears after the homes were loaded, so here the write itself fails, unlike in
    // the test where the file was already refused at load.
    std::filesystem::remove(homeFile());
    std::filesystem::create_directories(homeFile());
    coordinator->request(WorkspaceMode::panel, 101, false);
    settle(6);
    EXPECT_EQ(*coordinator->notice, "Не удалось сохранить выбор стола. До перезапуска здесь работает Панель.");
    EXPECT_FALSE(*coordinator->stripRunning) << "no strip desktop is left for this run";
    EXPECT_FALSE(coordinator->authority().lease(WorkspaceMode::strip));
    // The panel opens although the choice could not be saved: for this run the desktop has changed
    // sides, and its reservation is dropped too.
    EXPECT_TRUE(manager->instance(101));
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::panel);
    EXPECT_EQ(coordinator->store().mode(), WorkspaceMode::panel);
    EXPECT_FALSE(coordinator->reservedStripSpaces().contains(101));
}

TEST_F(ModeCoordinatorSwitchingTest, QuittingWhileCentringOnlyClearsSwitching) {
    storeHomes({key(1, 101)});
    addWindow(7, {100, 100, 600, 500}, 101);
    started();
    coordinator->collect();
    settle();
    sim.window(7).writesLandPartly = true;  // it never stands where it is put: centring waits for it
    coordinator->request(WorkspaceMode::panel, 101, false);
    // Runs the task up to its wait for window 7 without letting time pass, so the quit arrives
    // while centring is still going on.
    executor.runUntilIdle();
    ASSERT_TRUE(*coordinator->switching) << "still centring";
    auto quitting = coordinator->prepareToTerminate();
    quitting.start();
    settle(10);
    EXPECT_TRUE(quitting.isFinished());
    EXPECT_FALSE(*coordinator->switching);
    EXPECT_FALSE(*coordinator->running);
    EXPECT_FALSE(manager->instance(101)) << "no panel was opened";
    // The desktop is released only after centring. A quit in between stops the switch before that
    // step, so the home stays stored as a strip desktop.
    EXPECT_TRUE(coordinator->homePreferences().workspaces().contains(key(1, 101))) << "the desktop was not released";
}

TEST_F(ModeCoordinatorSwitchingTest, PrepareToTerminateTwiceCentresOnce) {
    storeHomes({key(1, 101)});
    addWindow(7, {100, 100, 600, 500}, 101);
    started();
    coordinator->collect();
    settle();
    sim.window(7).writesLandPartly = true;  // it never stands where it is put: centring waits for it
    auto first = coordinator->prepareToTerminate();
    first.start();
    executor.runUntilIdle();
    // Without this the second call would meet a finished release and prove nothing.
    ASSERT_FALSE(first.isFinished()) << "the windows are still being centred";
    EXPECT_TRUE(Access::hasReleaseTask(*coordinator));
    auto second = coordinator->prepareToTerminate();
    second.start();
    executor.runUntilIdle();
    // A finished second task does not mean that the windows are in place; only the first one waits
    // for the centring.
    EXPECT_TRUE(second.isFinished()) << "the second call returns at once";
    EXPECT_FALSE(first.isFinished());
    // Window 7 never lands where it is put, so the release can end only by giving up after some
    // time.
    settle(10);
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(*coordinator->terminating);
    EXPECT_FALSE(*coordinator->running);
    EXPECT_FALSE(*coordinator->stripRunning);
    EXPECT_FALSE(Access::hasReleaseTask(*coordinator));
}

TEST_F(ModeCoordinatorSwitchingTest, CollectRestartsASessionThatLostItsLease) {
    storeHomes({key(1, 101)});
    addWindow(7, {100, 100, 600, 500}, 101);
    started();
    ASSERT_TRUE(*coordinator->stripRunning);
    auto& authority = const_cast<ModeAuthority&>(coordinator->authority());
    // Takes away nothing but the lease; collect() has to notice the loss and start a session again
    // before it gathers window 7.
    authority.revoke(WorkspaceMode::strip);
    coordinator->collect();
    settle();
    EXPECT_TRUE(*coordinator->stripRunning);
    EXPECT_TRUE(coordinator->authority().lease(WorkspaceMode::strip));
    EXPECT_EQ(coordinator->stripControls->windowCount, 1);

    // A session that cannot start again says so.
    authority.revoke(WorkspaceMode::strip);
    // With no current desktop on either display, the restart has nowhere to put a strip. collect()
    // then reports this and stopRunning is visible as a cleared stripRunning.
    sim.display(1).currentSpace = 0;
    sim.display(2).currentSpace = 0;
    coordinator->collect();
    EXPECT_EQ(*coordinator->notice, "Лента пока недоступна. Проверьте рабочий стол и системный доступ.");
    EXPECT_FALSE(*coordinator->stripRunning);
}

TEST_F(ModeCoordinatorSwitchingTest, NavigateWithoutASelectedSessionGoesToTheIdleFallback) {
    storeHomes({key(1, 101)});
    started();
    coordinator->navigate(1);  // the session has no windows yet; nothing fails
    // Ends the session, so the next step has no strip to move and goes to the fallback, which must
    // not be set running by it.
    coordinator->finish();
    coordinator->navigate(1);
    EXPECT_FALSE(coordinator->fallbackStrip().isRunning());
}

}  // namespace
}  // namespace zorlan
