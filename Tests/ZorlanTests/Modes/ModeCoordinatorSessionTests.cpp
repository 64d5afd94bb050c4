#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MacPlatform/InputMonitors.hpp"
#include "ModeCoordinatorWorld.hpp"
#include "Zorlan/Modes/AutomationURLReceiver.hpp"

namespace zorlan {
namespace {

const std::string inputRefusedNotice =
    "macOS не разрешила перехват ввода. Проверьте разрешение Zorlan «Универсальный доступ». Кнопки перехода "
    "доступны.";
const std::string desktopRefusedNotice =
    "Не удалось сохранить настройку этого рабочего стола. Прежнее значение сохранено.";

// A strip session on desktop 101 (display 1, where the pointer rests), with its windows.
class ModeCoordinatorSessionTest : public ModeCoordinatorWorld {
public:
    std::filesystem::path desktopsFile() const { return modes() / "StripDesktops.json"; }

    ModeCoordinator& stripOn(const StripWorkspaceKeySet& homes = {}) {
        addWindow(7, {100, 100, 500, 500}, 101);
        storeHomes(homes.empty() ? StripWorkspaceKeySet{key(1, 101)} : homes);
        started();
        settle(0.5);
        return *coordinator;
    }
    const StripInputRouter& router() { return Access::input(*coordinator); }
};

TEST_F(ModeCoordinatorSessionTest, RefusedInputKeepsTheSessionAndIsRetriedAtMostOncePerSecondWhileReady) {
    sim.setEventTapCreationFails(true);
    stripOn();
    EXPECT_TRUE(*coordinator->stripRunning);
    EXPECT_EQ(*coordinator->notice, inputRefusedNotice);
    EXPECT_EQ(sim.eventTapCount(), 0u);

    // The ticks of the first half second made their one attempt; the taps could be made now, but not yet retried.
    sim.setEventTapCreationFails(false);
    settle(0.3);
    EXPECT_EQ(sim.eventTapCount(), 0u);
    settle(1.0);
    EXPECT_EQ(sim.eventTapCount(), 2u);
    EXPECT_TRUE(router().allTapsEnabled());

    // A locked session is not ready: nothing is tried however long the taps are gone.
    sim.invalidateEventTapPorts();
    sim.setScreenLocked(true);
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
    settle(0.25);
    EXPECT_TRUE(router().allTapsEnabled());
    EXPECT_EQ(sim.eventTapCount(), 2u);
}

TEST_F(ModeCoordinatorSessionTest, TheRouterTakesTheSettingsOfTheDesktopThePointerMovesTo) {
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

    sim.setMouseLocation({700, 450});
    settle(0.5);
    EXPECT_EQ(router().fingers(), StripSwipeFingers::system);
    EXPECT_EQ(router().shortcut(), StripNavigationShortcut::controlOptionCommand);
}

TEST_F(ModeCoordinatorSessionTest, TheNavigationChordHoldsTheInputTargetsMinimapOnlyWithTheChosenModifiers) {
    stripOn();
    const std::uint64_t controlCommand = mac::NSEventModifierFlagControl | mac::NSEventModifierFlagCommand;
    const std::uint64_t all = controlCommand | mac::NSEventModifierFlagOption;

    Access::modifiersChanged(*coordinator, all);
    ASSERT_EQ(overlays->minimaps.size(), 1u);
    EXPECT_TRUE(overlays->minimaps[0]->held());
    Access::modifiersChanged(*coordinator, 0);
    EXPECT_FALSE(overlays->minimaps[0]->held());

    coordinator->setNavigationShortcut(StripNavigationShortcut::controlCommand);
    Access::modifiersChanged(*coordinator, all);
    EXPECT_FALSE(overlays->minimaps[0]->held()) << "option must be up for ⌃⌘";
    Access::modifiersChanged(*coordinator, controlCommand);
    EXPECT_TRUE(overlays->minimaps[0]->held());
}

TEST_F(ModeCoordinatorSessionTest, TheGapIsRoundedStoredAndRefusedAsTheSettingsAllow) {
    stripOn();
    ASSERT_EQ(*coordinator->stripGap, 12);
    const struct {
        double asked;
        double published;
    } cases[] = {
        {11.6, 12},  // rounds to the gap it has
        {12.5, 13},  {40.4, 40}, {-0.5, 40}, {39.6, 40}, {41, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        coordinator->setStripGap(c.asked);
        settle(1);  // the collection it starts ends before the next row
        EXPECT_EQ(*coordinator->stripGap, c.published);
        EXPECT_EQ(coordinator->desktopPreferences().settings(key(1, 101), 101).gap, c.published);
    }
    EXPECT_FALSE(coordinator->notice->has_value() && **coordinator->notice == desktopRefusedNotice);

    coordinator->request(WorkspaceMode::panel, 101, false);
    settle(6);
    ASSERT_FALSE(*coordinator->stripRunning);
    coordinator->setStripGap(20);
    EXPECT_EQ(coordinator->desktopPreferences().settings(key(1, 101), 101).gap, 40) << "no strip, no gap change";
}

TEST_F(ModeCoordinatorSessionTest, ARefusedStoreKeepsEveryValueAndSaysSo) {
    write(desktopsFile(), "{not json");
    stripOn();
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
    coordinator->notice = std::nullopt;
    EXPECT_FALSE(coordinator->setBinding(focusRight, *leftChord));
    EXPECT_FALSE(coordinator->notice->has_value());

    const StripKeyChord free{105, false};  // F13: nothing uses it
    ASSERT_TRUE(coordinator->setBinding(focusRight, free));
    EXPECT_FALSE(coordinator->desktopPreferences().settings(key(1, 101), 101).bindings.empty());
    ASSERT_TRUE(coordinator->setBinding(focusRight, *defaults.chord(focusRight)));
    EXPECT_TRUE(coordinator->desktopPreferences().settings(key(1, 101), 101).bindings.empty());
    EXPECT_EQ(router().bindings(), defaults);
}

TEST_F(ModeCoordinatorSessionTest, AFullDesktopsFileMakesRoomWithRowsOfDesktopsRemovedForGood) {
    // 256 rows: desktops of display 1 whose Spaces are gone, and one of a display not connected now.
    StripDesktopPreferences::Stored stored;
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
    EXPECT_EQ(now.size(), 2u);
    EXPECT_TRUE(now.contains(key(1, 101)));
    EXPECT_TRUE(now.contains(elsewhere)) << "its display may come back";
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
    sim.setCurrentSpace(1, 101);
    settle(1);

    StripGlowStyle off;
    off.enabled = false;
    coordinator->setGlow(off);
    EXPECT_TRUE(indicator.glows.empty());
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
    executor.advance(0.02);
    coordinator->performAutomation("zorlan://settings");
    EXPECT_EQ(settingsShown, 2);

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
    EXPECT_TRUE(sim.deliverGetURLEvent("zorlan://settings"));
    EXPECT_EQ(settingsShown, 4);
}

TEST(AutomationURLReceiverTest, PassesOnlyURLTextOfAtMost256Characters) {
    AutomationURLReceiver receiver;
    std::vector<std::string> handed;
    receiver.handle = [&](std::string_view url) { handed.emplace_back(url); };
    const std::string prefix = "zorlan://strip/";
    const std::string exact = prefix + std::string(256 - prefix.size(), 'a');
    // "é" as e and a combining accent: two code points, one character.
    std::string accented = prefix;
    while (accented.size() < 256 * 3) accented += "e\xCC\x81";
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
        receiver.receive(c.text);
        EXPECT_EQ(handed.size(), c.passed ? 1u : 0u) << (c.text ? c.text->substr(0, 40) : "none");
    }
}

}  // namespace
}  // namespace zorlan
