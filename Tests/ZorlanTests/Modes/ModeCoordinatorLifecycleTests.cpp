/*
 * Tests how a coordinator is made, started, finished and released, judged by its published values,
 * its leases, the manager's panel controllers and the files in the modes folder. Stored state has
 * to be written before make() or started(), because the coordinator takes it up from the files.
 * make() builds a coordinator without starting it, while started() leaves it started. Work is
 * queued on a simulated executor, so a result counts only after runUntilIdle() or settle() has run
 * it. The migration tests also release one coordinator and make another over the same files, which
 * stands for a second launch.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ModeCoordinatorWorld.hpp"
#include "StripPreferenceTestSupport.hpp"

namespace zorlan {
namespace {

using ModeCoordinatorLifecycleTest = ModeCoordinatorWorld;

// A selection file of another name gets companions made by appending to its full name, extension
// included, so Custom.json gives Custom.json.layouts.json. The standard selection file has the
// fixed names StripLayouts.json and StripHome.json instead.
TEST_F(ModeCoordinatorLifecycleTest, TheLayoutAndHomeFilesAreNamedAfterTheSelectionFile) {
    EXPECT_EQ(ModeCoordinator::layoutURLBeside(folder.path() / "Custom.json"), folder.path() / "Custom.json.layouts.json");
    EXPECT_EQ(ModeCoordinator::layoutURLBeside(selectionFile()), modes() / "StripLayouts.json");

    // The stores inside a made coordinator must follow the same naming as the static helper, or
    // layouts would be saved beside the wrong file.
    make(folder.path() / "Elsewhere" / "Custom.json");
    EXPECT_EQ(coordinator->layoutStore().url(), folder.path() / "Elsewhere" / "Custom.json.layouts.json");
    EXPECT_EQ(coordinator->homePreferences().url(), folder.path() / "Elsewhere" / "Custom.json.home.json");
    coordinator.reset();
    make();
    EXPECT_EQ(coordinator->layoutStore().url(), modes() / "StripLayouts.json");
    EXPECT_EQ(coordinator->homePreferences().url(), modes() / "StripHome.json");
}

TEST_F(ModeCoordinatorLifecycleTest, MakingOneWithoutItsRequiredInputsFails) {
    // Builds inputs with a real store, so that the null pointer under test is what makes the
    // factory throw.
    const auto inputs = [&](std::shared_ptr<WorkspaceManager> withManager,
                            std::shared_ptr<StripOverlayFactory> withOverlays) {
        ModeCoordinator::Inputs made;
        made.manager = std::move(withManager);
        made.overlays = std::move(withOverlays);
        made.store = std::make_unique<ModeSelectionStore>(selectionFile());
        return made;
    };
    EXPECT_THROW(ModeCoordinator::make(inputs(nullptr, overlays)), std::invalid_argument);
    EXPECT_THROW(ModeCoordinator::make(inputs(manager, nullptr)), std::invalid_argument);
}

TEST_F(ModeCoordinatorLifecycleTest, ConstructionPublishesTheStoredInputSettingsAndMovesNothing) {
    // The gap of 20 differs from the 12 that a session without stored settings shows, so a file
    // that was not read would be noticed.
    StripInputSettings input;
    input.fingers = StripSwipeFingers::four;
    input.shortcut = StripNavigationShortcut::controlCommand;
    input.centreMode = CentreMode::never;
    input.gap = 20;
    input.focusBorder = input.dimInactive = input.fillHeight = true;
    write(modes() / "StripInput.json", StripInputPreferences::encode(input));
    make();
    EXPECT_EQ(*coordinator->swipeFingers, StripSwipeFingers::four);
    EXPECT_EQ(*coordinator->navigationShortcut, StripNavigationShortcut::controlCommand);
    EXPECT_EQ(*coordinator->centreMode, CentreMode::never);
    EXPECT_EQ(*coordinator->stripGap, 20);
    EXPECT_TRUE(*coordinator->focusBorder && *coordinator->dimInactive && *coordinator->fillHeight);
    EXPECT_FALSE(*coordinator->running);
    EXPECT_TRUE(manager->controllers.empty());
    EXPECT_FALSE(coordinator->authority().activeLease());
}

TEST_F(ModeCoordinatorLifecycleTest, StartOpensThePanelOnceAndASecondStartChangesNothing) {
    // The first count is taken before started(), to show that starting adds observers. The second,
    // afterStart, is the one that another start() must leave as it is.
    auto& centre = sim.workspace().notificationCenter();
    const std::size_t observers = centre.observerCount();
    started();
    EXPECT_TRUE(*coordinator->running);
    ASSERT_TRUE(coordinator->panelLease());
    EXPECT_EQ(manager->controllers.size(), 1u);
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::panel);
    EXPECT_FALSE(*coordinator->stripRunning);
    const std::size_t afterStart = centre.observerCount();
    EXPECT_GT(afterStart, observers);
    // Both are copied by value, so a lease granted later cannot change what the checks below
    // compare with.
    const auto generation = coordinator->authority().generation();
    const auto lease = *coordinator->panelLease();

    coordinator->start();
    executor.runUntilIdle();
    EXPECT_EQ(centre.observerCount(), afterStart) << "no second Space observer";
    EXPECT_EQ(coordinator->authority().generation(), generation) << "no second lease";
    EXPECT_EQ(*coordinator->panelLease(), lease);
    EXPECT_EQ(manager->controllers.size(), 1u);
}

// Calls finish() before any start and then twice after one. The second call in a row must find
// nothing left to undo and leave the same stopped state.
TEST_F(ModeCoordinatorLifecycleTest, FinishIsHarmlessWithoutStartAndTwiceAndLetsStartRunAgain) {
    make();
    coordinator->finish();
    EXPECT_FALSE(*coordinator->running);
    started();
    const auto epoch = coordinator->lifecycleEpoch();
    coordinator->finish();
    coordinator->finish();
    executor.runUntilIdle();
    EXPECT_FALSE(*coordinator->running);
    EXPECT_FALSE(coordinator->observesSpaces());
    EXPECT_TRUE(coordinator->reservedStripSpaces().empty());
    EXPECT_FALSE(coordinator->authority().activeLease());
    EXPECT_NE(coordinator->lifecycleEpoch(), epoch);
    EXPECT_TRUE(manager->controllers.empty());

    // The same object is started again. A panel lease still held would end start(), as the next
    // test shows, so running can turn true only if finish() gave the lease up.
    coordinator->start();
    executor.runUntilIdle();
    EXPECT_TRUE(*coordinator->running) << "revoke withdrew the panel lease, so it is granted anew";
    EXPECT_EQ(manager->controllers.size(), 1u);
}

TEST_F(ModeCoordinatorLifecycleTest, APanelLeaseThatCannotBeGrantedEndsStartSilently) {
    make();
    // The cast allows the test to take the panel lease through a read-only accessor before the
    // coordinator asks for it. start() then cannot get its own lease and must give up without
    // opening a panel.
    auto& authority = const_cast<ModeAuthority&>(coordinator->authority());
    ASSERT_TRUE(authority.grant(WorkspaceMode::panel, 1, 1e9));
    coordinator->start();
    executor.runUntilIdle();
    EXPECT_FALSE(*coordinator->running);
    EXPECT_TRUE(manager->controllers.empty());
    // notice is an observable around an optional: the arrow reaches the optional, which is empty
    // when there is nothing to tell the user.
    EXPECT_FALSE(coordinator->notice->has_value());
}

TEST_F(ModeCoordinatorLifecycleTest, AReadOnlySelectionFileIsReportedAtStart) {
    // Text that is not JSON makes the file count as one that must not be overwritten. The
    // coordinator still runs, tells the user that the choice lasts only until a restart, and
    // leaves the bytes as they were.
    write(selectionFile(), "not json");
    started();
    EXPECT_TRUE(*coordinator->running);
    EXPECT_EQ(*coordinator->notice, "Файл выбора режима нельзя обновить. Выбор действует только до перезапуска.");
    EXPECT_EQ(testing::bytesOf(selectionFile()), "not json");
}

TEST_F(ModeCoordinatorLifecycleTest, OnAStripDesktopAtLaunchThePanelWaitsAndTheStripStarts) {
    // The panel's display is remembered as one no longer connected: the main screen, display 1, is used.
    UserDefaults::standard().set("panelDisplayUUID", Json("00000000-0000-0000-0000-0000000000AA"));
    storeHomes({key(1, 101)});
    started();
    EXPECT_TRUE(*coordinator->running);
    EXPECT_TRUE(manager->controllers.empty()) << "no panel on the strip desktop";
    // The manager is active although it has no controller: it is started but suspended, waiting
    // for a desktop where a panel may open.
    EXPECT_TRUE(manager->hostActive);
    EXPECT_TRUE(manager->managementSuspended);
    EXPECT_TRUE(*coordinator->stripRunning);
    EXPECT_EQ(*coordinator->stripDisplayID, 1u);
    EXPECT_TRUE(coordinator->authority().lease(WorkspaceMode::strip));
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::strip);
    EXPECT_TRUE(coordinator->reservedStripSpaces().contains(101));
    // The reservation is also entered in the manager's own registry, where the strip's desktop
    // counts as taken by a foreign occupant.
    EXPECT_EQ(manager->registry.occupant(101), WorkspaceRegistry::foreignOccupant);
}

TEST_F(ModeCoordinatorLifecycleTest, AStripDesktopElsewhereStartsBothThePanelAndTheStrip) {
    storeHomes({key(2, 201)});
    started();
    EXPECT_EQ(manager->controllers.size(), 1u);
    EXPECT_FALSE(manager->managementSuspended);
    EXPECT_TRUE(*coordinator->stripRunning);
    EXPECT_TRUE(coordinator->reservedStripSpaces().contains(201));
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::panel) << "the pointer is on display 1";
    sim.setMouseLocation({2000, 450});
    // Called directly, so the new pointer position is taken up without waiting for a tick.
    coordinator->refreshCurrentMode();
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::strip);

    // Desktop changes are followed: the mode of the desktop now in view is published.
    sim.setCurrentSpace(2, 202);
    executor.runUntilIdle();
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::panel);
    // Only 201 is stored as a strip home. That is why 202 gave the panel mode on the same display
    // with the pointer unmoved, and why going back gives the strip mode again.
    sim.setCurrentSpace(2, 201);
    executor.runUntilIdle();
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::strip);
}

TEST_F(ModeCoordinatorLifecycleTest, TheOldGlobalStripModeAdoptsThePanelDesktopsOnce) {
    write(selectionFile(), R"({"schemaVersion":1,"mode":"strip"})");
    // The manager is started by itself first, so that a panel is already open on desktop 101 when
    // the coordinator starts. The migration takes its desktops from such open panels.
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    ASSERT_EQ(manager->controllers.size(), 1u);
    make();
    coordinator->start();
    executor.runUntilIdle();
    // This flag marks the migration as done. It has to outlive the coordinator, or the next launch
    // would convert the old choice again.
    EXPECT_TRUE(coordinator->inputPreferences().perDesktopModes());
    EXPECT_EQ(coordinator->homePreferences().workspaces(), (StripWorkspaceKeySet{key(1, 101)}));
    EXPECT_TRUE(coordinator->liveHomeSpaceIDs().contains(101));

    // The next launch does not move anything again, even with the old choice still in the file.
    coordinator->finish();
    coordinator.reset();
    write(homeFile(), StripHomePreferences::encode({}));
    // The homes were emptied while the selection file still says strip. A second migration would
    // bring 101 back, so an empty set shows that the flag was honoured.
    started();
    EXPECT_TRUE(coordinator->homePreferences().workspaces().empty());
    EXPECT_TRUE(coordinator->liveHomeSpaceIDs().empty());
}

TEST_F(ModeCoordinatorLifecycleTest, TheOldGlobalStripModeWithoutPanelsAdoptsThePanelScreensDesktop) {
    write(selectionFile(), R"({"schemaVersion":1,"mode":"strip"})");
    // No panel is open here to take a desktop from, so the migration falls back to the desktop on
    // the panel's screen, which is 101.
    started();
    EXPECT_EQ(coordinator->homePreferences().workspaces(), (StripWorkspaceKeySet{key(1, 101)}));
    EXPECT_TRUE(manager->controllers.empty()) << "the panel screen's desktop became a strip desktop";
    EXPECT_TRUE(*coordinator->stripRunning);
}

TEST_F(ModeCoordinatorLifecycleTest, TheOldGlobalPanelModeClearsRecordedStripDesktopsOnce) {
    // With false the migration is still due at start, and the old global panel mode then wipes the
    // recorded home 201.
    storeHomes({key(2, 201)}, false);
    started();
    EXPECT_TRUE(coordinator->homePreferences().workspaces().empty());
    EXPECT_TRUE(coordinator->inputPreferences().perDesktopModes());
    EXPECT_FALSE(*coordinator->stripRunning);

    coordinator->finish();
    coordinator.reset();
    // The home is written again after the migration is done, so this time it must survive the
    // start.
    write(homeFile(), StripHomePreferences::encode({key(2, 201)}));
    started();
    EXPECT_EQ(coordinator->homePreferences().workspaces(), (StripWorkspaceKeySet{key(2, 201)}));
}

TEST_F(ModeCoordinatorLifecycleTest, ACoordinatorGoingRemovesTheURLHandlerOnlyWhileItIsItsOwn) {
    make();
    // A second owner keeps the first coordinator alive when make() replaces the fixture's pointer.
    auto earlier = coordinator;
    make();  // a later coordinator installs its own handler
    started();
    int settingsShown = 0;
    coordinator->onShowSettings = [&](bool, bool) { ++settingsShown; };
    settle(1);
    // Released after the later coordinator has installed its handler. In this order a removal that
    // did not check whose handler is installed would take away the wrong one.
    earlier.reset();
    settle();
    EXPECT_TRUE(sim.deliverGetURLEvent("zorlan://settings")) << "the later coordinator's handler stays installed";
    settle();
    EXPECT_EQ(settingsShown, 1);
    coordinator.reset();
    settle();
    EXPECT_FALSE(sim.deliverGetURLEvent("zorlan://settings")) << "the last coordinator takes its handler with it";
}

TEST_F(ModeCoordinatorLifecycleTest, ReleasingTheCoordinatorWithARunningStripLeavesNothingBehind) {
    storeHomes({key(1, 101)});
    addWindow(7, {100, 100, 600, 500}, 101);
    started();
    ASSERT_TRUE(*coordinator->stripRunning);
    coordinator->collect();
    settle();
    // Released while the strip runs, without finish(). The wait afterwards lets queued work run
    // with the coordinator already gone.
    coordinator.reset();
    settle(1);
    EXPECT_TRUE(std::filesystem::exists(modes() / "StripLayouts.json")) << "the strip's layout was saved as it went";
}

}  // namespace
}  // namespace zorlan
