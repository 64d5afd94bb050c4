/*
 * Checks what the coordinator does with its views: the headers it puts on panels, the settings
 * windows it opens and where they stand, the focus around them, and the launch at login switch. A
 * recording factory is handed over in the fixture's constructor, before a coordinator is made, and
 * keeps each window and function it gives out for the tests to read. In panel mode settings are
 * shown by the panel itself, so no window is recorded. In strip mode each call to showSettings()
 * closes the old window and asks the factory for a new one.
 */
#include <gtest/gtest.h>

#include "MacPlatform/Simulated/SimulatedLoginItems.hpp"
#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"
#include "ModeCoordinatorWorld.hpp"
#include "Support/RecordingPanelSeams.hpp"
#include "Zorlan/Controls/HostViewBuilder.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"

namespace zorlan {
namespace {

// Records the views the coordinator asks for: its settings windows (510 × 528 with the title bar) and the builders
// of each panel's header.
class RecordingModeViews final : public ModeViewFactory {
public:
    // Keeps the arguments next to the window. Sharing ownership lets a test read the counts of a
    // window the coordinator has already closed and let go.
    struct Window {
        bool account = false;
        bool help = false;
        std::shared_ptr<testing::RecordingSettingsWindow> window;
    };
    // Empty on purpose: the tests check only that a panel received a builder, not what it builds.
    struct Builder final : HostViewBuilder {};

    std::vector<Window> windows;
    int pickers = 0;
    // Kept uncalled, so a test can ask for the desktop later, as a press of the switch would.
    std::vector<std::function<std::optional<std::uint64_t>()>> spaceFunctions;

    std::shared_ptr<SettingsWindow> makeSettingsWindow(const std::shared_ptr<ModeCoordinator>&, bool account,
                                                       bool help) override {
        auto window = std::make_shared<testing::RecordingSettingsWindow>();
        // Starts in the corner of display 1, with its centre at (255, 264), so a window the
        // coordinator failed to move would not pass the checks on display 2.
        window->currentFrame = {0, 0, 510, 528};
        window->screenFrame = {0, 0, 1440, 900};
        windows.push_back({account, help, window});
        return window;
    }
    std::shared_ptr<const HostViewBuilder> makeModePicker(std::weak_ptr<ModeCoordinator>) override {
        ++pickers;
        return std::make_shared<Builder>();
    }
    std::shared_ptr<const HostViewBuilder> makeModeSwitch(std::weak_ptr<ModeCoordinator>, WorkspaceMode current,
                                                          std::function<std::optional<std::uint64_t>()> spaceID) override {
        // The switch sits only in panel headers, so any other mode is a failure in whichever test
        // causes it.
        EXPECT_EQ(current, WorkspaceMode::panel);
        spaceFunctions.push_back(std::move(spaceID));
        return std::make_shared<Builder>();
    }
};

class ModeCoordinatorViewsTest : public ModeCoordinatorWorld {
protected:
    std::shared_ptr<RecordingModeViews> recorded = std::make_shared<RecordingModeViews>();
    // Runs before the test body, so make() and started() find the recording factory already in
    // place. The member above is initialised before this body runs.
    ModeCoordinatorViewsTest() { views = recorded; }

    mac::Rect visibleFrame(std::uint32_t display) {
        for (const auto& screen : sim.screens().screens())
            if (mac::screenNumber(*screen) == display) return screen->visibleFrame;
        // An unknown display gives an empty frame, whose centre is (0, 0), and so a failed
        // comparison instead of a crash.
        return {};
    }
    // Comparing centres keeps the checks free of the window's own size.
    static mac::Point centre(const mac::Rect& frame) { return {frame.midX(), frame.midY()}; }
};

// The switch shows the status read back from the system, not the value asked for, so after a
// refused change it still tells the truth.
TEST_F(ModeCoordinatorViewsTest, LaunchAtLoginFollowsTheStatusReadAfterEachChange) {
    auto& items = sim.simulatedLoginItems();
    items.setStatus(mac::LoginItemStatus::enabled);
    make();
    EXPECT_TRUE(*coordinator->launchAtLogin) << "read at construction";

    const std::string offFailed =
        "Не удалось выключить автозапуск. Проверьте Системные настройки → Основные → Объекты входа.";
    // Only the next attempt fails; the same call further down goes through.
    items.failUnregistrations(1);
    coordinator->setLaunchAtLogin(false);
    EXPECT_TRUE(*coordinator->launchAtLogin) << "still enabled, as the status says";
    EXPECT_EQ(*coordinator->notice, offFailed);

    // Cleared by hand, so that the empty notice after the next call shows that a success sets
    // none.
    coordinator->notice = std::nullopt;
    coordinator->setLaunchAtLogin(false);
    EXPECT_FALSE(*coordinator->launchAtLogin);
    EXPECT_FALSE(coordinator->notice->has_value());

    items.failRegistrations(1);
    coordinator->setLaunchAtLogin(true);
    EXPECT_FALSE(*coordinator->launchAtLogin);
    EXPECT_EQ(*coordinator->notice,
              "macOS не разрешила автозапуск. Проверьте Системные настройки → Основные → Объекты входа.");

    // Registration is accepted but waits for the user's consent, so the switch stays off and the
    // system settings are opened once.
    items.setRequiresApproval(true);
    coordinator->setLaunchAtLogin(true);
    EXPECT_FALSE(*coordinator->launchAtLogin);
    EXPECT_EQ(*coordinator->notice, "Разрешите Zorlan в Системных настройках → Основные → Объекты входа.");
    EXPECT_EQ(items.settingsOpenCount(), 1u);

    items.setRequiresApproval(false);
    coordinator->setLaunchAtLogin(true);
    EXPECT_TRUE(*coordinator->launchAtLogin);
    // Still 1: a plain success must not open the system settings.
    EXPECT_EQ(items.settingsOpenCount(), 1u);
}

TEST_F(ModeCoordinatorViewsTest, ConstructionTakesOnlyAnEnabledItemAsOn) {
    // An item waiting for approval does not start at login yet, so it reads as off.
    sim.simulatedLoginItems().setStatus(mac::LoginItemStatus::requiresApproval);
    make();
    EXPECT_FALSE(*coordinator->launchAtLogin);
}

TEST_F(ModeCoordinatorViewsTest, PanelModeInstallsTheHeadersAndShowsTheCurrentInstancesSettings) {
    make();
    coordinator->showSettings(false, false);
    EXPECT_TRUE(recorded->windows.empty()) << "nothing before the start";

    started();
    ASSERT_EQ(manager->controllers.size(), 1u);
    EXPECT_TRUE(*at(1).hostSettingsHeader) << "installed at the start";
    EXPECT_TRUE(*at(1).hostModeSwitch);
    // Removed by hand to show that showSettings() puts the header back and does not rely on the
    // one from the start.
    at(1).hostSettingsHeader = nullptr;

    coordinator->showSettings(true, false);
    EXPECT_TRUE(*at(1).hostSettingsHeader) << "installed again";
    EXPECT_EQ(*at(1).settingsSection, SettingsSection::account);
    EXPECT_TRUE(at(1).settingsWindow);
    EXPECT_TRUE(recorded->windows.empty()) << "no window of the coordinator's own";

    // The section changes as if the user had moved on. A call without the account flag must leave
    // it alone and not fall back to the account.
    at(1).settingsSection = SettingsSection::opening;
    coordinator->showSettings(false, false);
    EXPECT_EQ(*at(1).settingsSection, SettingsSection::opening) << "the section shown last stays";
}

TEST_F(ModeCoordinatorViewsTest, TheSwitchAsksForThePanelsOwnDesktopAtThePress) {
    started();
    ASSERT_FALSE(recorded->spaceFunctions.empty());
    // The function is taken once and called again after each change below, which shows that it
    // looks at the panel at that moment and remembers nothing.
    const auto spaceOf = recorded->spaceFunctions.back();
    EXPECT_EQ(spaceOf(), std::optional<std::uint64_t>(101));
    putPanel(1, {104});
    // An empty answer leaves the choice to the coordinator, which then takes the active desktop.
    EXPECT_EQ(spaceOf(), std::nullopt) << "a full-screen desktop: the active desktop";
    putPanel(1, {101, 102});
    EXPECT_EQ(spaceOf(), std::nullopt) << "on several desktops";
    // Desktops 101 and 102 alone were ambiguous; the recorded desktop settles it.
    at(1).presentationSpaceID = 102;
    EXPECT_EQ(spaceOf(), std::optional<std::uint64_t>(102)) << "a minimised panel's recorded desktop";
}

TEST_F(ModeCoordinatorViewsTest, TheFirstSwitchToTheStripOpensTheHelpInANewWindowOnTheStripsDisplay) {
    // No homes are stored, so this counts as the first switch and the help is pending.
    started();
    coordinator->request(WorkspaceMode::strip, 201, false);
    ASSERT_EQ(*coordinator->mode, WorkspaceMode::strip);
    ASSERT_EQ(recorded->windows.size(), 1u) << "the pending help opens the settings";
    EXPECT_TRUE(recorded->windows[0].help);
    EXPECT_FALSE(coordinator->openHelpNext());

    // The pointer rests on display 1; the selected strip is on display 2.
    const auto& first = *recorded->windows[0].window;
    // A window placed by the pointer would be centred on display 1 instead.
    EXPECT_EQ(centre(first.currentFrame).x, centre(visibleFrame(2)).x);
    EXPECT_EQ(centre(first.currentFrame).y, centre(visibleFrame(2)).y);
    EXPECT_EQ(first.fronts, 1);

    coordinator->showSettings(false, false);
    ASSERT_EQ(recorded->windows.size(), 2u);
    EXPECT_EQ(recorded->windows[0].window->closes, 1) << "the old window is never reused";
    // The coordinator must hold the new window; the one it closed is kept alive only by the
    // record.
    EXPECT_EQ(coordinator->settingsWindow(), recorded->windows[1].window);
    EXPECT_FALSE(recorded->windows[1].help);

    coordinator->closeSettings();
    EXPECT_EQ(recorded->windows[1].window->closes, 1);
    EXPECT_FALSE(coordinator->settingsWindow());
}

// The gathering that follows a new strip session would bring its first window forward over the help the switch just
// opened; the help stays in front, with the program active, while the windows are still gathered.
TEST_F(ModeCoordinatorViewsTest, TheHelpOfTheFirstSwitchStaysInFrontOfTheWindowsTheStripGathers) {
    addWindow(7001, {100, 100, 600, 500}, 101);
    addWindow(7002, {300, 200, 600, 500}, 101);
    started();  // the program in front, as after a click on its panel's mode switch
    coordinator->request(WorkspaceMode::strip, 101, false);
    ASSERT_EQ(recorded->windows.size(), 1u);
    // Forty turns of 0.1 make 4 in all, so a late attempt to bring a gathered window forward would
    // show as well.
    for (int turn = 0; turn < 40; ++turn) settle(0.1);
    EXPECT_EQ(coordinator->stripControls->windowCount, 2) << "the windows are gathered all the same";
    EXPECT_EQ(sim.worldSnapshot().frontmostPID, sim.worldSnapshot().ownPID) << "the program stays active";
    EXPECT_EQ(recorded->windows[0].window->closes, 0);

    // Once the help is closed, a gathering brings the strip's first window forward again.
    coordinator->closeSettings();
    coordinator->collect();
    for (int turn = 0; turn < 20; ++turn) settle(0.1);
    // With no help to protect, the gathering gives the focus to the application that owns the
    // windows.
    EXPECT_EQ(sim.worldSnapshot().frontmostPID, textEdit);
}

// Behind the strip's active document, settings chosen from the program's menu come forward with the program active;
// the person's menu choice is what lets the program take the focus back.
TEST_F(ModeCoordinatorViewsTest, SettingsChosenFromTheMenuInTheStripComeForwardWithTheProgramActive) {
    addWindow(7001, {100, 100, 600, 500}, 101);
    started();
    coordinator->request(WorkspaceMode::strip, 101, false);
    // The help of the first switch would hold the focus, so it is closed to let the document come
    // forward.
    coordinator->closeSettings();
    coordinator->collect();
    for (int turn = 0; turn < 20; ++turn) settle(0.1);
    // If the program were already in front here, the check after showSettings() would pass without
    // proving anything.
    ASSERT_EQ(sim.worldSnapshot().frontmostPID, textEdit);

    // Has to come before showSettings(), since it is the person's action that allows the change of
    // focus.
    sim.interactWithApplication(sim.worldSnapshot().ownPID);  // «Настройки Zorlan…» in the status item's menu
    coordinator->showSettings(false, false);
    for (int turn = 0; turn < 20; ++turn) settle(0.1);
    EXPECT_EQ(sim.worldSnapshot().frontmostPID, sim.worldSnapshot().ownPID);
    // Two in all: the help window of the first switch at 0 and the one opened from the menu at 1.
    ASSERT_EQ(recorded->windows.size(), 2u);
    EXPECT_EQ(recorded->windows[1].window->fronts, 1);
    EXPECT_EQ(recorded->windows[1].window->closes, 0);
}

TEST_F(ModeCoordinatorViewsTest, WithoutASelectedStripTheWindowGoesToThePointersScreenElseThePlatformCentres) {
    started();
    // Set directly because a real switch would also select a strip, and its display would then
    // decide the place.
    coordinator->mode = WorkspaceMode::strip;  // as the active desktop reads before any strip is selected
    sim.setMouseLocation({2000, 500});
    coordinator->showSettings(false, false);
    ASSERT_EQ(recorded->windows.size(), 1u);
    EXPECT_EQ(centre(recorded->windows[0].window->currentFrame).x, centre(visibleFrame(2)).x);
    EXPECT_FALSE(recorded->windows[0].window->centred);

    // No screen contains this point, so there is no frame to centre in and the window's own
    // centring is used.
    sim.setMouseLocation({-5000, -5000});
    coordinator->showSettings(false, false);
    ASSERT_EQ(recorded->windows.size(), 2u);
    EXPECT_TRUE(recorded->windows[1].window->centred);
}

TEST_F(ModeCoordinatorViewsTest, TheAccountSectionWinsOverThePendingHelpWhichIsClearedAnyway) {
    started();
    coordinator->request(WorkspaceMode::strip, 101, false);
    ASSERT_EQ(recorded->windows.size(), 1u);
    coordinator->closeSettings();
    ASSERT_TRUE(recorded->windows[0].help);

    // A pending help that an account request meets.
    coordinator->request(WorkspaceMode::panel, 101, false);
    settle(6);
    ASSERT_EQ(*coordinator->mode, WorkspaceMode::panel);
    coordinator->mode = WorkspaceMode::strip;
    // The first switch has already used up the pending help, so it is raised again by hand, as is
    // the mode.
    Access::openHelpNext(*coordinator) = true;
    coordinator->showSettings(true, false);
    ASSERT_FALSE(recorded->windows.empty());
    EXPECT_TRUE(recorded->windows.back().account);
    EXPECT_FALSE(recorded->windows.back().help);
    // Cleared although the help was not shown; left set, it would turn a later plain request for
    // settings into the help.
    EXPECT_FALSE(coordinator->openHelpNext());
}

}  // namespace
}  // namespace zorlan
