/*
 * Runs strip sessions in simulated time and checks input capture, settings kept per desktop,
 * placement, overlays, wake recovery and automation URLs. stripOn() gives most tests their start:
 * window 7 on desktop 101, the strip homes stored and the coordinator started. A test then changes
 * the simulated system or calls the coordinator, and moves the clock with settle() or
 * executor.advance(), since much of the work happens on ticks and after delays. Settings files
 * have to be written before stripOn(), because the coordinator loads them. Access reaches inner
 * hooks, which lets a test feed in a swipe or a modifier change directly. The last test checks the
 * URL filter without a coordinator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MacPlatform/InputMonitors.hpp"
#include "ModeCoordinatorWorld.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Modes/AutomationURLReceiver.hpp"
#include "ZorlanFoundation/Signal.hpp"

namespace zorlan {
namespace {

// Says that macOS did not allow input capture, asks the user to check the Accessibility
// permission, and adds that the navigation buttons still work. The tests compare the whole text,
// so a change of wording has to be made in both places.
const std::string inputRefusedNotice =
    "macOS не разрешила перехват ввода. Проверьте разрешение Zorlan «Универсальный доступ». Кнопки перехода "
    "доступны.";
// Says that this desktop's setting could not be saved and that the earlier value is kept.
const std::string desktopRefusedNotice =
    "Не удалось сохранить настройку этого рабочего стола. Прежнее значение сохранено.";

// A strip session on desktop 101 (display 1, where the pointer rests), with its windows.
class ModeCoordinatorSessionTest : public ModeCoordinatorWorld {
public:
    std::filesystem::path desktopsFile() const { return modes() / "StripDesktops.json"; }

    // Starts a session whose window and homes are in place before the coordinator looks for them.
    // Given homes replace the default instead of adding to it, so a caller that still wants 101
    // must list it. The half second lets the first ticks run, and the tests below count their
    // times from its end. The returned reference is valid until the coordinator is reset.
    ModeCoordinator& stripOn(const StripWorkspaceKeySet& homes = {}) {
        addWindow(7, {100, 100, 500, 500}, 101);
        storeHomes(homes.empty() ? StripWorkspaceKeySet{key(1, 101)} : homes);
        started();
        settle(0.5);
        return *coordinator;
    }
    const StripInputRouter& router() { return Access::input(*coordinator); }
    double uptime() { return executor.clock().uptime(); }

    // Records the uptime at which the selected strip starts each collection: its controls turn busy.
    std::vector<double> collectionStarts;
    // Records only the change from idle to busy, so further updates during a collection add
    // nothing, and one already under way at the call is not counted. The coordinator must exist by
    // then, and the caller keeps the Subscription while it wants starts recorded.
    Subscription watchCollections() {
        // The last state sits behind a shared pointer because the callback is not mutable and
        // could not change a captured bool. Copies of the callback then share one state.
        auto busy = std::make_shared<bool>(coordinator->stripControls->isBusy);
        return coordinator->stripControls.onChange([this, busy](const StripRuntimeControls& controls) {
            if (controls.isBusy && !*busy) collectionStarts.push_back(uptime());
            *busy = controls.isBusy;
        });
    }
    // Counts entries equal to the whole line; a longer message that merely contains it does not
    // count.
    int logCount(const std::string& line) const {
        return static_cast<int>(std::ranges::count(diagnostics, line));
    }
};

TEST_F(ModeCoordinatorSessionTest, RefusedInputKeepsTheSessionAndIsRetriedAtMostOncePerSecondWhileReady) {
    // Set before the start, so that the session's first attempt to make its taps is the one
    // refused.
    sim.setEventTapCreationFails(true);
    stripOn();
    EXPECT_TRUE(*coordinator->stripRunning);
    EXPECT_EQ(*coordinator->notice, inputRefusedNotice);
    EXPECT_EQ(sim.eventTapCount(), 0u);

    // The ticks of the first half second made their one attempt; the taps could be made now, but not yet retried.
    sim.setEventTapCreationFails(false);
    settle(0.3);
    EXPECT_EQ(sim.eventTapCount(), 0u);
    // The refused attempt fell within the first 0.5 s. At 0.8 s the one-second wait is therefore
    // still running, and at 1.8 s it is over whichever tick made the attempt. A full set is two
    // taps.
    settle(1.0);
    EXPECT_EQ(sim.eventTapCount(), 2u);
    EXPECT_TRUE(router().allTapsEnabled());

    // A locked session is not ready: nothing is tried however long the taps are gone.
    sim.invalidateEventTapPorts();
    sim.setScreenLocked(true);
    // Two seconds is longer than the retry wait, so the lock must be what keeps the taps away.
    // After the unlock 0.3 s is enough, because no recent attempt has to be waited out.
    settle(2.0);
    EXPECT_FALSE(router().allTapsEnabled());
    sim.setScreenLocked(false);
    settle(0.3);
    EXPECT_TRUE(router().allTapsEnabled());
}

TEST_F(ModeCoordinatorSessionTest, ATapTheSystemSwitchedOffIsRenewedWithoutMakingTapsAgain) {
    stripOn();
    ASSERT_TRUE(router().allTapsEnabled());
    sim.disableEventTaps(mac::InputEventType::tapDisabledByTimeout, false);
    EXPECT_FALSE(router().allTapsEnabled());
    // A quarter of a second is less than the one-second retry wait, so renewing a switched-off tap
    // must not be held back by that limit.
    settle(0.25);
    EXPECT_TRUE(router().allTapsEnabled());
    EXPECT_EQ(sim.eventTapCount(), 2u);
}

TEST_F(ModeCoordinatorSessionTest, TheRouterTakesTheSettingsOfTheDesktopThePointerMovesTo) {
    // Only desktop 201 gets a stored row. Desktop 101 has none and shows the defaults, which makes
    // the two easy to tell apart in the router.
    StripDesktopPreferences::Stored stored;
    StripDesktopSettings second;
    second.fingers = StripSwipeFingers::four;
    second.shortcut = StripNavigationShortcut::controlCommand;
    stored[key(2, 201)] = second;
    write(desktopsFile(), StripDesktopPreferences::encode(stored));
    addWindow(8, {1500, 100, 500, 500}, 201);
    stripOn({key(1, 101), key(2, 201)});
    EXPECT_EQ(router().fingers(), StripSwipeFingers::system);

    sim.setMouseLocation({2000, 450});
    settle(0.5);
    EXPECT_EQ(router().fingers(), StripSwipeFingers::four);
    EXPECT_EQ(router().shortcut(), StripNavigationShortcut::controlCommand);

    // Going back matters as much as going there: the four fingers and the shortcut of 201 must not
    // stay in the router when the pointer returns to a desktop without a row.
    sim.setMouseLocation({700, 450});
    settle(0.5);
    EXPECT_EQ(router().fingers(), StripSwipeFingers::system);
    EXPECT_EQ(router().shortcut(), StripNavigationShortcut::controlOptionCommand);
}

TEST_F(ModeCoordinatorSessionTest, TheNavigationChordHoldsTheInputTargetsMinimapOnlyWithTheChosenModifiers) {
    stripOn();
    const std::uint64_t controlCommand = mac::NSEventModifierFlagControl | mac::NSEventModifierFlagCommand;
    const std::uint64_t all = controlCommand | mac::NSEventModifierFlagOption;

    // The hook is called directly, so the test depends on no event tap. All three modifiers
    // together are the default shortcut.
    Access::modifiersChanged(*coordinator, all);
    ASSERT_EQ(overlays->minimaps.size(), 1u);
    EXPECT_TRUE(overlays->minimaps[0]->held());
    Access::modifiersChanged(*coordinator, 0);
    EXPECT_FALSE(overlays->minimaps[0]->held());

    // With ⌃⌘ chosen, the three modifiers held before contain the shortcut but do not equal it.
    // The match must be exact, or one shortcut would also answer to the other's chord.
    coordinator->setNavigationShortcut(StripNavigationShortcut::controlCommand);
    Access::modifiersChanged(*coordinator, all);
    EXPECT_FALSE(overlays->minimaps[0]->held()) << "option must be up for ⌃⌘";
    Access::modifiersChanged(*coordinator, controlCommand);
    EXPECT_TRUE(overlays->minimaps[0]->held());
}

TEST_F(ModeCoordinatorSessionTest, TheGapIsRoundedStoredAndRefusedAsTheSettingsAllow) {
    stripOn();
    ASSERT_EQ(*coordinator->stripGap, 12);
    // The rows build on each other, as each starts from the gap the last one left. 12.5 rounds up
    // to 13, and 40.4 rounds down to 40, which is allowed while 41 is not. 39.6 also gives 40, but
    // that is already set, so nothing is collected. -0.5 is refused and not taken as 0.
    const struct {
        double asked;
        double published;
        bool collects;  // a stored gap reaches the strip with the next collection
    } cases[] = {
        {11.6, 12, false},  // rounds to the gap it has
        {12.5, 13, true},   {40.4, 40, true}, {-0.5, 40, false}, {39.6, 40, false}, {41, 40, false},
    };
    const Subscription watch = watchCollections();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        collectionStarts.clear();
        coordinator->setStripGap(c.asked);
        settle(1);  // the collection it starts ends before the next row
        EXPECT_EQ(*coordinator->stripGap, c.published);
        EXPECT_EQ(coordinator->desktopPreferences().settings(key(1, 101), 101).gap, c.published);
        EXPECT_EQ(collectionStarts.size(), c.collects ? 1u : 0u);
    }
    // A number out of range is not a failed save, so the notice about saving must not appear.
    // has_value() is asked first because an empty optional must not be dereferenced.
    EXPECT_FALSE(coordinator->notice->has_value() && **coordinator->notice == desktopRefusedNotice);

    coordinator->request(WorkspaceMode::panel, 101, false);
    settle(6);
    ASSERT_FALSE(*coordinator->stripRunning);
    // 20 is within the allowed range, so it is the missing strip that keeps the stored gap at 40.
    coordinator->setStripGap(20);
    EXPECT_EQ(coordinator->desktopPreferences().settings(key(1, 101), 101).gap, 40) << "no strip, no gap change";
}

TEST_F(ModeCoordinatorSessionTest, ARefusedStoreKeepsEveryValueAndSaysSo) {
    write(desktopsFile(), "{not json");
    stripOn();
    // The malformed file leaves the store unable to save. A setting is published only once it is
    // stored, so fillHeight stays false here, and the gap below stays at 12 instead of showing a
    // value that would be lost.
    coordinator->setFillHeight(true);
    EXPECT_EQ(*coordinator->notice, desktopRefusedNotice);
    EXPECT_FALSE(*coordinator->fillHeight);
    coordinator->setStripGap(20);
    EXPECT_EQ(*coordinator->stripGap, 12);
}

TEST_F(ModeCoordinatorSessionTest, ABindingIsRefusedForAChordInUseAndItsOwnDefaultRemovesTheOverride) {
    stripOn();
    const StripKeyBindings defaults;
    const auto focusRight = StripKeyCommand::focus(1);
    const auto focusLeft = StripKeyCommand::focus(-1);
    const auto leftChord = defaults.chord(focusLeft);
    ASSERT_TRUE(leftChord.has_value());
    // Cleared first, so that a notice raised by the refused binding would be seen. The caller
    // learns of the refusal from the return value alone.
    coordinator->notice = std::nullopt;
    EXPECT_FALSE(coordinator->setBinding(focusRight, *leftChord));
    EXPECT_FALSE(coordinator->notice->has_value());

    const StripKeyChord free{105, false};  // F13: nothing uses it
    ASSERT_TRUE(coordinator->setBinding(focusRight, free));
    EXPECT_FALSE(coordinator->desktopPreferences().settings(key(1, 101), 101).bindings.empty());
    // Choosing the default chord drops the stored entry instead of saving one equal to the
    // default. The desktop's bindings are empty again and the router is back to the default set.
    ASSERT_TRUE(coordinator->setBinding(focusRight, *defaults.chord(focusRight)));
    EXPECT_TRUE(coordinator->desktopPreferences().settings(key(1, 101), 101).bindings.empty());
    EXPECT_EQ(router().bindings(), defaults);
}

TEST_F(ModeCoordinatorSessionTest, AFullDesktopsFileMakesRoomWithRowsOfDesktopsRemovedForGood) {
    // 256 rows: desktops of display 1 whose Spaces are gone, and one of a display not connected now.
    StripDesktopPreferences::Stored stored;
    // Neither UUID belongs to a simulated display, so nothing can show that this desktop was
    // removed for good.
    const StripWorkspaceKey elsewhere{Uuid::random(), Uuid::random()};
    stored[elsewhere] = {};
    while (stored.size() < StripDesktopPreferences::maximumRows) stored[{*sim.display(1).uuid, Uuid::random()}] = {};
    write(desktopsFile(), StripDesktopPreferences::encode(stored));
    stripOn();

    coordinator->notice = std::nullopt;
    coordinator->setFillHeight(true);
    EXPECT_FALSE(coordinator->notice->has_value());
    EXPECT_TRUE(*coordinator->fillHeight);
    const auto& now = coordinator->desktopPreferences().stored();
    // Of the 256 rows, the 255 for vanished Spaces of the connected display 1 are dropped. The row
    // of the absent display stays and the new one for 101 joins it, which makes 2.
    EXPECT_EQ(now.size(), 2u);
    EXPECT_TRUE(now.contains(key(1, 101)));
    EXPECT_TRUE(now.contains(elsewhere)) << "its display may come back";
}

TEST_F(ModeCoordinatorSessionTest, AFullDesktopsFileKeepsTheRowsOfDesktopsTheListLeavesOutForAMoment) {
    // 256 rows: display 2's live desktop 201 and 255 desktops of display 1 whose Spaces are gone.
    StripDesktopPreferences::Stored stored;
    StripDesktopSettings tight;
    // A gap other than the default of 12, so the check at the end can tell the kept row from one
    // made anew.
    tight.gap = 2;
    stored[key(2, 201)] = tight;
    while (stored.size() < StripDesktopPreferences::maximumRows) stored[{*sim.display(1).uuid, Uuid::random()}] = {};
    write(desktopsFile(), StripDesktopPreferences::encode(stored));
    stripOn();

    // A display change in between: display 2's desktops are not listed for the moment.
    const std::string display = sim.display(2).uuid->uuidString();
    // Only the list of managed Spaces loses display 2. The simulated display itself stays, as
    // happens for a moment while displays are being rearranged.
    sim.editManagedDisplays([display](mac::Value& list) {
        std::erase_if(*list.asArray(), [&](const mac::Value& entry) {
            // string() gives a pointer that may be null, so an entry without an identifier is kept
            // and not compared.
            const std::string* identifier = entry.asDictionary()->string("Display Identifier");
            return identifier && *identifier == display;
        });
    });
    // No time passes between the edit and this call, so room has to be made while the list is
    // incomplete.
    coordinator->setFillHeight(true);
    EXPECT_TRUE(*coordinator->fillHeight);
    const auto& now = coordinator->desktopPreferences().stored();
    // The 255 rows of display 1 go and the row for 101 is added. Desktop 201 must be the other one
    // left: its display is missing from the list, which does not prove that the desktop is gone.
    EXPECT_EQ(now.size(), 2u);
    ASSERT_TRUE(now.contains(key(2, 201)));
    EXPECT_EQ(now.at(key(2, 201)).gap, 2);
}

TEST_F(ModeCoordinatorSessionTest, TheGlowFollowsItsDesktopsStyle) {
    stripOn();
    auto& indicator = *overlays->screenIndicators.at(0);
    ASSERT_EQ(indicator.glows.size(), 1u);
    EXPECT_EQ(indicator.glows.begin()->second.displayID, 1u);

    sim.setCurrentSpace(1, 102);
    sim.workspace().notificationCenter().post({mac::NSWorkspaceActiveSpaceDidChangeNotification, nullptr, {}});
    settle();
    EXPECT_EQ(indicator.glows.size(), 1u) << "kept after a Space switch";
    // Desktop 101 is brought back into view first, so that the style is changed with the strip's
    // own desktop showing.
    sim.setCurrentSpace(1, 101);
    settle(1);

    StripGlowStyle off;
    off.enabled = false;
    coordinator->setGlow(off);
    EXPECT_TRUE(indicator.glows.empty());
    // The published style is the normalized one, so it is compared with off.normalized() and not
    // with the value passed in.
    EXPECT_EQ(*coordinator->glowStyle, off.normalized());
}

TEST_F(ModeCoordinatorSessionTest, AutomationURLsAreThrottledAndUnparsableOnesDoNotCount) {
    started();
    int settingsShown = 0;
    coordinator->onShowSettings = [&](bool, bool) { ++settingsShown; };
    settle(1);
    coordinator->performAutomation("zorlan://settings");
    executor.advance(0.03);
    coordinator->performAutomation("zorlan://settings");
    EXPECT_EQ(settingsShown, 1);
    // This call comes 0.05 s after the first but only 0.02 s after the dropped one. It is
    // accepted, so a dropped URL does not restart the interval.
    executor.advance(0.02);
    coordinator->performAutomation("zorlan://settings");
    EXPECT_EQ(settingsShown, 2);

    // The interval is allowed to pass first, so the unknown URL is not dropped for its timing. The
    // valid one 0.01 s later gets through only because a URL that cannot be parsed leaves the
    // interval alone.
    executor.advance(0.05);
    coordinator->performAutomation("zorlan://nonsense");
    executor.advance(0.01);
    coordinator->performAutomation("zorlan://settings");
    EXPECT_EQ(settingsShown, 3);

    // A key URL with no strip is dropped, but counts against the interval.
    executor.advance(0.05);
    coordinator->performAutomation("zorlan://strip/next");
    executor.advance(0.01);
    coordinator->performAutomation("zorlan://settings");
    EXPECT_EQ(settingsShown, 3);

    // Through the platform's get-URL event.
    executor.advance(0.05);
    // The last counted URL was 0.06 s ago, so this one is not throttled. The count is checked
    // without running the executor, which means the handler acts within the delivery.
    EXPECT_TRUE(sim.deliverGetURLEvent("zorlan://settings"));
    EXPECT_EQ(settingsShown, 4);
}

TEST_F(ModeCoordinatorSessionTest, ASwipeBelongsToTheStripItBeganOn) {
    using Action = StripInputRouter::Action;
    using Strip = StripModeRuntimeTestAccess;
    // Each desktop gets two windows, so that both strips have a column to move to.
    addWindow(8, {700, 100, 500, 500}, 101);
    addWindow(9, {1500, 100, 500, 500}, 201);
    addWindow(10, {2100, 100, 500, 500}, 201);
    stripOn({key(1, 101), key(2, 201)});
    StripModeRuntime* first = coordinator->workspaces().inputTarget();
    ASSERT_NE(first, nullptr);
    first->navigate(-1);  // on its first column, so that a swipe to the right has room
    settle(1);
    Access::inputAction(*coordinator, Action::swipe(0.05));
    EXPECT_TRUE(Strip::gestureOffset(*first).has_value());

    // The pointer reaches the other display mid-swipe: the first strip stops and the next delta goes nowhere.
    sim.setMouseLocation({2000, 450});
    settle(0.5);
    StripModeRuntime* second = coordinator->workspaces().inputTarget();
    ASSERT_TRUE(second && second != first);
    // Put on its first column like the other strip, so that a missing offset below cannot be
    // explained by a lack of room.
    second->navigate(-1);
    settle(1);
    // This delta still belongs to the swipe begun on the first strip. It ends that gesture and is
    // dropped, since passing it on would move a strip that the user never began to swipe.
    Access::inputAction(*coordinator, Action::swipe(0.05));
    EXPECT_FALSE(Strip::gestureOffset(*first).has_value());
    EXPECT_FALSE(Strip::gestureOffset(*second).has_value());

    // The next swipe starts afresh on the second; its end after the session stopped only stops it.
    Access::inputAction(*coordinator, Action::swipe(0.05));
    ASSERT_TRUE(Strip::gestureOffset(*second).has_value());
    // The flag is set by hand to look like a session that has stopped, while both strips stay in
    // place to be examined. It is set back right after the end of the swipe.
    coordinator->stripRunning = false;
    Access::inputAction(*coordinator, Action::endSwipe());
    coordinator->stripRunning = true;
    EXPECT_FALSE(Strip::gestureOffset(*second).has_value());
    EXPECT_FALSE(Strip::animator(*second).isRunning()) << "no settling spring: the swipe was cancelled";
}

TEST_F(ModeCoordinatorSessionTest, TheMinimapsScrollEndsAsAGestureEnds) {
    addWindow(8, {700, 100, 500, 500}, 101);
    stripOn();
    StripModeRuntime* strip = coordinator->workspaces().selected();
    ASSERT_NE(strip, nullptr);
    strip->navigate(-1);
    settle(1);
    ASSERT_EQ(overlays->minimaps.size(), 1u);
    auto& minimap = *overlays->minimaps[0];
    // Scrolling in the minimap drives the same gesture as a swipe: this call opens it, and the
    // next, with no distance, closes it. The offset has to be gone at once, as no time is run in
    // between.
    minimap.onScroll(300, false, true);
    EXPECT_TRUE(StripModeRuntimeTestAccess::gestureOffset(*strip).has_value());
    minimap.onScroll(0, true, false);
    EXPECT_FALSE(StripModeRuntimeTestAccess::gestureOffset(*strip).has_value());
}

TEST_F(ModeCoordinatorSessionTest, DisablingOneDesktopsGlowLeavesTheOthers) {
    addWindow(8, {1500, 100, 500, 500}, 201);
    stripOn({key(1, 101), key(2, 201)});
    auto& indicator = *overlays->screenIndicators.at(0);
    // One screen indicator holds the glows of both displays, so removing one must not clear the
    // whole set.
    ASSERT_EQ(indicator.glows.size(), 2u);
    // setGlow() acts on the desktop of the chosen strip, so this choice decides that the glow of
    // display 1 goes and that of display 2 stays.
    coordinator->chooseStripDisplay(1);
    StripGlowStyle off;
    off.enabled = false;
    coordinator->setGlow(off);
    ASSERT_EQ(indicator.glows.size(), 1u);
    EXPECT_EQ(indicator.glows.begin()->second.displayID, 2u);
}

TEST_F(ModeCoordinatorSessionTest, EveryWakeSignalRecoversTwoSecondsLaterUnlessANewEpochBegan) {
    stripOn();
    const std::string recovery = "Strip: wake recovery";
    sim.wakeFromSleep();  // did-wake, then screens-did-wake
    executor.advance(0.5);
    sim.unlockScreen();
    // Each signal has its own two-second delay. The two at 0 s fall due at 2 s and the unlock at
    // 0.5 s falls due at 2.5 s, so the log holds 0 entries at 1.95 s, 2 at 2.05 s and 3 at 2.55 s.
    executor.advance(1.45);
    EXPECT_EQ(logCount(recovery), 0);
    executor.advance(0.1);
    EXPECT_EQ(logCount(recovery), 2);
    executor.advance(0.5);
    EXPECT_EQ(logCount(recovery), 3);

    // A switch in between starts a new epoch: the pending recoveries are given up, the session goes on.
    diagnostics.clear();
    sim.wakeFromSleep().activateSession();
    executor.advance(0.5);
    coordinator->request(WorkspaceMode::strip, 201, false);
    ASSERT_TRUE(*coordinator->stripRunning);
    // This reaches 3.5 s after the wake, when every two-second delay has run out. Zero entries
    // then mean that the recoveries were given up and are not merely late.
    settle(3);
    EXPECT_EQ(logCount(recovery), 0);

    // Without a session nobody listens.
    coordinator->finish();
    sim.wakeFromSleep();
    settle(3);
    EXPECT_EQ(logCount(recovery), 0);
}

TEST_F(ModeCoordinatorSessionTest, AutomaticPlacementCollectsOnceAfterTheLastSchedule) {
    stripOn();
    // Lets the placement scheduled by the start itself finish, so that it is not recorded as one
    // of this test's collections.
    settle(2);
    const Subscription watch = watchCollections();
    const double first = uptime();
    // The first call would fall due at 0.1 s, but the second at 0.05 s replaces it. One collection
    // starts at 0.05 + 0.1 = 0.15 s, instead of two at 0.1 s and 0.15 s.
    Access::scheduleAutomaticPlacement(*coordinator);
    executor.advance(0.05);
    Access::scheduleAutomaticPlacement(*coordinator);
    settle(2);
    ASSERT_EQ(collectionStarts.size(), 1u);
    EXPECT_NEAR(collectionStarts[0] - first, 0.15, 1e-6) << "0.1 s after the second";

    // A switch to the panel before it falls due: no collection at all.
    diagnostics.clear();
    Access::scheduleAutomaticPlacement(*coordinator);
    executor.advance(0.05);
    // Comes at 0.05 s, before the delay of 0.1 s is over. The six seconds after it give the switch
    // time to end and a late collection time to appear in the log.
    coordinator->request(WorkspaceMode::panel, 101, false);
    settle(6);
    EXPECT_FALSE(*coordinator->stripRunning);
    EXPECT_FALSE(logged("Strip: collect done"));
}

TEST_F(ModeCoordinatorSessionTest, AutomaticPlacementWaitsUpToTwentyPollsForTheApplications) {
    // The first look comes after the usual 0.1 s and the next ones 0.1 s apart. TextEdit back at
    // 1.05 s is therefore seen at 1.1 s. If it never comes, twenty waits end at 0.1 + 20 × 0.1 =
    // 2.1 s and the collection goes ahead anyway.
    const struct {
        const char* name;
        std::optional<double> applicationsAt;  // when TextEdit is reported again; none: never
        double collectedAt;
    } cases[] = {
        {"after a second", 1.05, 1.1},  // the next poll sees it
        {"never", std::nullopt, 2.1},
    };
    sim.terminateApplication(ownPID);  // not reported yet either
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeHomes({key(1, 101)});
        // Done for each row, because the first row brings TextEdit back.
        sim.terminateApplication(textEdit);
        executor.runUntilIdle();
        // make() and start() are called apart, not through stripOn(), so that the watch is in
        // place before the start and `began` is the exact moment of it.
        make();
        collectionStarts.clear();
        const Subscription watch = watchCollections();
        const double began = uptime();
        coordinator->start();  // a strip desktop: the session starts and schedules the placement
        executor.runUntilIdle();
        ASSERT_TRUE(*coordinator->stripRunning);
        if (c.applicationsAt) {
            executor.advance(*c.applicationsAt);
            sim.addApplication(textEdit, "com.apple.TextEdit", "TextEdit");
        }
        settle(3);
        ASSERT_EQ(collectionStarts.size(), 1u);
        EXPECT_NEAR(collectionStarts[0] - began, c.collectedAt, 1e-6);
        coordinator.reset();
        executor.runUntilIdle();
    }
}

TEST_F(ModeCoordinatorSessionTest, AMouseUpDropsADraggedStripWindowWhereThePointerIs) {
    addWindow(8, {700, 100, 500, 500}, 101);
    stripOn();
    settle(1);
    ASSERT_LT(sim.window(7).frame.x, sim.window(8).frame.x);
    const mac::Rect left = sim.window(7).frame;
    const mac::Rect dragged = sim.window(8).frame;
    // Moves window 8 to the left and down, as a drag by the user would, before the button is
    // released.
    sim.setWindowFrame(8, {dragged.x - 300, dragged.y + 40, dragged.width, dragged.height});

    // Over the left half of window 7, near its top: the relay turns AppKit's upward y into a top-left one.
    const double height = mac::System::current().screens().screens().front()->frame.maxY();
    // A quarter of the way across window 7 and 20 points below its top. AppKit measures y upwards
    // from the bottom of the first screen, so the top-left y is subtracted from that screen's
    // height.
    const mac::Point over{left.x + left.width * 0.25, height - (left.y + 20)};
    // Checks the test itself: if the point lay inside window 7 even without the conversion, the
    // drop would succeed with the relay's flip missing.
    ASSERT_TRUE(over.y < left.y || over.y > left.maxY()) << "unflipped, the point would miss window 7";
    sim.setMouseLocation(over);
    sim.click(over);
    settle(1);
    // Window 8 began to the right of 7. A drop on the left half of 7 puts it in front, so the
    // order is now reversed.
    EXPECT_LT(sim.window(8).frame.x, sim.window(7).frame.x);
}

TEST_F(ModeCoordinatorSessionTest, RetiringAStripRemovesItsOverlaysInOrder) {
    stripOn();
    StripModeRuntime* runtime = coordinator->workspaces().selected();
    ASSERT_NE(runtime, nullptr);
    ASSERT_EQ(overlays->screenIndicators.at(0)->glows.size(), 1u);
    ASSERT_EQ(overlays->minimaps.size(), 1u);
    ASSERT_EQ(overlays->tabHeaders.size(), 1u);
    std::vector<std::string> seen;
    overlays->calls.clear();
    // Notes at the moment of each overlay call whether the session still has a desktop for this
    // strip. The final state alone would not show that order.
    overlays->onCall = [&](const std::string& call) {
        seen.push_back(call + (Access::hasSessionDesktop(*coordinator, *runtime) ? " with desktop" : ""));
    };
    coordinator->workspaces().release(101);
    // The callback refers to locals of this test, so it is removed before later overlay calls,
    // such as those at teardown, could use them after they are gone.
    overlays->onCall = nullptr;
    // The minimap, glow and decoration are hidden while the desktop is still recorded. The tab
    // header is cleared only after that record is gone.
    const std::vector<std::string> expected = {"minimap hide with desktop", "glow hide with desktop", "decoration hide with desktop",
                                               "tab header cleared"};
    ASSERT_GE(seen.size(), expected.size());
    // Only the beginning is compared, because further overlay calls may follow the four that
    // matter here.
    EXPECT_EQ(std::vector(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    EXPECT_TRUE(overlays->screenIndicators.at(0)->glows.empty());
}

TEST_F(ModeCoordinatorSessionTest, ThePanelButtonOfTheMinimapSwitchesOnTheNextTurn) {
    stripOn();
    ASSERT_EQ(overlays->minimaps.size(), 1u);
    ASSERT_TRUE(overlays->minimaps[0]->onPanelMode);
    overlays->minimaps[0]->onPanelMode();
    // The click only queues the switch. Retiring a strip also hides its minimap, which must not
    // happen while that minimap is still running its own callback.
    EXPECT_FALSE(*coordinator->switching) << "not while the overlay handles its event";
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::strip);
    executor.runUntilIdle();
    // One idle run may leave the switch under way or already complete, so either state is
    // accepted. The six seconds below bring it to its end.
    EXPECT_TRUE(*coordinator->switching || *coordinator->mode == WorkspaceMode::panel);
    settle(6);
    EXPECT_EQ(*coordinator->mode, WorkspaceMode::panel);
    EXPECT_FALSE(Access::allowsStrip(*coordinator, identity(1, 101)));
}

TEST_F(ModeCoordinatorSessionTest, FloatingTheSelectedWindowWaitsForNoSwitch) {
    stripOn();
    ASSERT_EQ(coordinator->stripControls->windowCount, 1);
    // The flag is set by hand to stand for a switch in progress. A call made meanwhile must leave
    // the window in the strip; the same call afterwards takes it out, and the count falls from 1
    // to 0.
    coordinator->switching = true;
    coordinator->floatSelectedWindow();
    settle(1);
    EXPECT_EQ(coordinator->stripControls->windowCount, 1);
    coordinator->switching = false;
    coordinator->floatSelectedWindow();
    settle(1);
    EXPECT_EQ(coordinator->stripControls->windowCount, 0);
}

TEST_F(ModeCoordinatorSessionTest, AFailedRuleChangeSaysSoAndAnUnusableRulesFileEndsTheSession) {
    // Says that the rule could not be applied, that the earlier file is kept, and that the user
    // should check the window and try again. Both rows expect this same text.
    const std::string failedNotice =
        "Не удалось применить правило. Прежний файл сохранён; проверьте доступность окна и повторите.";
    const struct {
        const char* name;
        bool replaceWithFolder;  // else another program writes its own rules
        bool stopped;
    } cases[] = {
        {"the file cannot be read", true, false},
        {"another program changed the file", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty folder, so the directory left in place of the rules file
        // by the first row cannot affect the second.
        std::filesystem::remove_all(modes());
        stripOn();
        ASSERT_TRUE(*coordinator->stripRunning);
        const auto rules = modes() / "StripRules.json";
        if (c.replaceWithFolder)
            std::filesystem::create_directories(rules);
        else
            write(rules, "{\"rules\":[]}");
        // The session started before the file was changed, so the coordinator meets the change
        // only now. A file it cannot read costs just this rule, but rules written by another
        // program end the session and its strip lease.
        coordinator->setAppDisposition("com.apple.TextEdit", StripAppDisposition::floating);
        settle(1);
        EXPECT_EQ(*coordinator->notice, failedNotice);
        EXPECT_EQ(*coordinator->stripRunning, !c.stopped);
        EXPECT_EQ(coordinator->authority().lease(WorkspaceMode::strip).has_value(), !c.stopped);
        // A failed change must not be published, so the policy is still the default one in both
        // rows.
        EXPECT_EQ(*coordinator->windowPolicy, StripWindowPolicy());
        if (!c.replaceWithFolder) {
            std::ifstream file(rules);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "{\"rules\":[]}") << "kept as written";
        }
        coordinator.reset();
        executor.runUntilIdle();
        // stripOn() adds window 7 in every round, so it has to be removed before the next.
        sim.removeWindow(7);
    }
}

TEST_F(ModeCoordinatorSessionTest, TheNextWindowURLMovesTheInputTargetElseTheSelectedStrip) {
    addWindow(8, {700, 100, 500, 500}, 101);
    addWindow(9, {1500, 100, 500, 500}, 201);
    addWindow(10, {2100, 100, 500, 500}, 201);
    stripOn({key(1, 101), key(2, 201)});
    // Makes the selected strip differ from the input target: display 1 is chosen while the pointer
    // goes to display 2. With both on one strip the test could not tell which of them the URL
    // moves.
    coordinator->chooseStripDisplay(1);
    sim.setMouseLocation({2000, 450});
    settle(1);
    StripWorkspaceRuntime& strips = coordinator->workspaces();
    StripModeRuntime* first = strips.selected();
    StripModeRuntime* second = strips.inputTarget();
    ASSERT_TRUE(first && second && first != second);
    // Both strips go to their first of two columns, so either could move on. An index that stays
    // the same then shows that the strip was not addressed.
    first->navigate(-1);
    second->navigate(-1);
    settle(1);
    const int firstAt = first->controls().selectedIndex;
    const int secondAt = second->controls().selectedIndex;

    coordinator->performAutomation("zorlan://strip/next");
    settle(1);
    EXPECT_EQ(second->controls().selectedIndex, secondAt + 1) << "the input target";
    EXPECT_EQ(first->controls().selectedIndex, firstAt);
}

TEST_F(ModeCoordinatorSessionTest, APreviewPDFWindowIsOfTheTypePDF) {
    stripOn();
    StripModeRuntime* runtime = coordinator->workspaces().selected();
    // The hook is checked before use, since it is a callable that has to be set.
    ASSERT_TRUE(runtime && runtime->documentType);
    // The title has no extension, so the type has to come from the application or the file URL.
    EXPECT_EQ(runtime->documentType(std::string("com.apple.Preview"), std::string("file:///a/scan.pdf"), "scan"),
              "pdf");
}

TEST(AutomationURLReceiverTest, PassesOnlyURLTextOfAtMost256Characters) {
    AutomationURLReceiver receiver;
    std::vector<std::string> handed;
    // The text arrives as a view, which may not outlast the call, so it is copied into a string.
    receiver.handle = [&](std::string_view url) { handed.emplace_back(url); };
    const std::string prefix = "zorlan://strip/";
    const std::string exact = prefix + std::string(256 - prefix.size(), 'a');
    // "é" as e and a combining accent: two code points, one character.
    std::string accented = prefix;
    while (accented.size() < 256 * 3) accented += "e\xCC\x81";
    // The accented text grows from 15 to 768 bytes in steps of 3, which makes 15 + 251 = 266
    // characters, over the limit. The shorter one keeps 200 of the accented letters: 215
    // characters but 415 code points, so it passes only when a letter and its accent count as one.
    const struct {
        std::optional<std::string> text;
        bool passed;
    } cases[] = {
        {exact, true},
        {exact + "a", false},
        {accented, false},
        {prefix + accented.substr(prefix.size(), 200 * 3), true},  // 600 bytes, 215 characters
        {std::nullopt, false},
        {"", false},
        {"zorlan://strip/ next", false},
        {"zorlan://strip/next\n", false},
        {"zorlan://strip/next", true},
    };
    for (const auto& c : cases) {
        handed.clear();
        // The text need not be a known command: the long run of a's is handed on, so parsing is
        // left to the handler. White space is refused, even a single line feed at the end, and so
        // is missing or empty text.
        receiver.receive(c.text);
        EXPECT_EQ(handed.size(), c.passed ? 1u : 0u) << (c.text ? c.text->substr(0, 40) : "none");
    }
}

}  // namespace
}  // namespace zorlan
