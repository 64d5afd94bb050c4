/*
 * Runs the panel-fitting part of a WorkspaceController against a simulated Mac with a manual
 * clock. The tests start an instance, change its preferences, its panel or the displays, call
 * fitPanel, chooseScreen or showPanel, and then read back the layout, the panel's frame and the
 * state the controller keeps between fits. That kept state is what links the tests: screenID,
 * learnt size limits, last requested frames, the settle time and the pending refresh. Time moves
 * only through the executor, so delays can be checked exactly.
 */
#include <gtest/gtest.h>

#include "WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

using FittingTest = PanelWorld;

// Feeds the same pair of sizes four times, with 1000 to 1003 as the last argument, which is enough
// for maximumWidth() to hold a value. The tests assert that value before relying on it, so a
// stricter learning rule would show up there.
WindowSizeConstraint learntMaximum() {
    WindowSizeConstraint constraint;
    for (int i = 0; i < 4; ++i) constraint.observe({500, 400}, {800, 600}, 1000 + i);
    return constraint;
}

TEST_F(FittingTest, StartDocksThePanelAtTheRightEdgeOfItsDisplay) {
    const auto instance = started();
    ASSERT_TRUE(instance->layout);
    // The panel fills the display's full height and ends at its right edge: 1224 + 216 = 1440.
    EXPECT_EQ(instance->layout->panel, (mac::Rect{1224, 0, 216, 900}));
    EXPECT_EQ(instance->panel->frame(), instance->layout->panel);
    EXPECT_EQ(*instance->screenName, sim.display(1).name);
    EXPECT_EQ(sim.window(instance->panel->windowNumber()).frame, (mac::Rect{1224, 0, 216, 900}));  // mirrored
    // The fit's own move is not a user's move: no pass is asked for (the settle time is the first pass's).
    EXPECT_FALSE(instance->refreshPending);
}

TEST_F(FittingTest, FittingAgainWithNothingChangedMovesNothingAndKeepsWhatWasLearnt) {
    const auto instance = started();
    instance->sizeConstraints[1] = learntMaximum();
    ASSERT_TRUE(instance->sizeConstraints[1].maximumWidth());
    // Seeded by hand so that the second fit has something to lose; a fit that wrongly saw a change
    // would empty this map.
    instance->lastRequestedFrame[1] = {0, 0, 800, 600};
    const auto writes = panelOf(*instance).frameWrites.size();

    instance->fitPanel(nullptr);
    EXPECT_EQ(panelOf(*instance).frameWrites.size(), writes);
    EXPECT_TRUE(instance->sizeConstraints[1].maximumWidth());
    EXPECT_EQ(instance->lastRequestedFrame.size(), 1u);
}

TEST_F(FittingTest, SwitchingTheEdgeMovesTheWorkAreaAndForgetsMaximums) {
    const auto instance = started();
    instance->sizeConstraints[1] = learntMaximum();
    instance->lastRequestedFrame[1] = {0, 0, 800, 600};
    const auto before = *instance->layout;

    instance->preferences.modify([](WorkspacePreferences& p) { p.panelEdge = PanelEdge::left; });
    instance->fitPanel(nullptr);
    // The panel keeps its width of 216 and changes sides, so the work area keeps its width and
    // shifts sideways.
    EXPECT_EQ(instance->layout->workArea.width, before.workArea.width);
    EXPECT_NE(instance->layout->workArea, before.workArea);
    // Sizes learnt in the old work area do not carry over to the new one, so both the maximums and
    // the requested frames are dropped.
    EXPECT_FALSE(instance->sizeConstraints[1].maximumWidth());
    EXPECT_TRUE(instance->lastRequestedFrame.empty());
    EXPECT_EQ(instance->panel->frame(), (mac::Rect{0, 0, 216, 900}));
}

TEST_F(FittingTest, TheDisplayUUIDIsStoredOnceForTheSameDisplay) {
    const auto file = folder.path() / "instance.json";
    // The file-backed store has to be in place before started(), because the instance writes
    // through the defaults it is given.
    defaults = UserDefaults::persisted("com.varnel.app.workspace.2", file);
    const auto instance = started();
    ASSERT_TRUE(defaults->synchronize());
    const auto uuid = defaults->string("panelDisplayUUID");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(*uuid, sim.display(1).uuid->uuidString());
    // Both counts are read after a synchronize, so a UUID stored again by the second fit would
    // make them differ.
    const auto writes = defaults->writeCount();

    instance->fitPanel(screen(0));
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(defaults->writeCount(), writes);
}

TEST_F(FittingTest, NoDisplayUUIDWithoutDocumentManagement) {
    started(false);
    EXPECT_FALSE(defaults->contains("panelDisplayUUID"));
}

TEST_F(FittingTest, AMinimisedPanelWhoseDisplayWentFitsToWhatIsLeft) {
    // The cases run in order of preference. In the first, the frame lies on display 1 but the
    // reported screen is display 2, and the reported screen wins. In the second, x 1500 is past
    // display 1's right edge at 1440. In the third, no display holds the frame.
    const struct {
        const char* name;
        std::optional<std::size_t> reportedScreen;  // index, or none for no screen
        mac::Rect frame;
        // A display ID counted from 1, unlike reportedScreen, which is an index from 0: index 1 is
        // display 2.
        std::uint32_t chosen;
    } cases[] = {
        {"the window's display", 1, {0, 0, 200, 900}, 2},
        {"the display holding its frame", std::nullopt, {1500, 0, 200, 900}, 2},
        {"the first display", std::nullopt, {-5000, 0, 200, 900}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto instance = started();
        auto& panel = panelOf(*instance);
        panel.moveByUser(c.frame);
        panel.reportedScreen = c.reportedScreen ? screen(*c.reportedScreen) : nullptr;
        sim.window(panel.windowNumber()).minimized = true;  // behind the instance's back
        instance->panelMinimized = true;
        instance->screenID = 3;  // unplugged
        const auto writes = panel.frameWrites.size();

        instance->fitPanel(nullptr);
        EXPECT_EQ(instance->screenID, c.chosen);
        EXPECT_EQ(panel.frameWrites.size(), writes);  // a minimised window is not moved
        // The minimised panel takes no strip of the display, so the work area is the whole visible
        // frame.
        EXPECT_EQ(instance->layout->workArea, screen(c.chosen - 1)->visibleFrame);
        instance->stop();
    }
}

TEST_F(FittingTest, MovesByTheUserSettleAndAskForAPass) {
    // Passes read no windows, so the window discovery's own announcements after its scans ask for none.
    sim.setAccessibilityTrusted(false);
    const auto instance = started();
    auto& panel = panelOf(*instance);
    const double moved = uptime();
    panel.moveByUser({1000, 0, 216, 900});
    // The clock stands still between the two statements, so the settle time is exactly 0.6 s after
    // the move.
    EXPECT_DOUBLE_EQ(instance->settleUntil, moved + 0.6);
    // The pass is due 0.7 s after the move, just past the settle time: at 0.69 s there is still
    // one pass, and the next 0.01 s brings the second.
    executor.advance(0.69);
    EXPECT_EQ(passes(*instance), 1u);
    executor.advance(0.01);
    EXPECT_EQ(passes(*instance), 2u);

    // While the panel counts as minimised, a frame change is not taken as a user's move, so the
    // earlier settle time stays and no pass is asked for.
    instance->panelMinimized = true;
    panel.moveByUser({1100, 0, 216, 900});
    EXPECT_DOUBLE_EQ(instance->settleUntil, moved + 0.6);
    EXPECT_FALSE(instance->refreshPending);
}

TEST_F(FittingTest, ChoosingAnotherDisplayMovesThePanelUnlessItsDesktopIsTaken) {
    const auto instance = started();
    // A refusal by the owner must leave screenID as it was and explain itself in message.
    owner->screenFree = false;
    instance->chooseScreen(screen(1));
    EXPECT_EQ(instance->screenID, 1u);
    EXPECT_EQ(*instance->message,
              std::optional<std::string>(
                  "На рабочем столе этого экрана уже есть экземпляр Zorlan. Выберите свободный стол."));

    owner->screenFree = true;
    const double chosen = uptime();
    instance->chooseScreen(screen(1));
    EXPECT_EQ(instance->screenID, 2u);
    EXPECT_EQ(instance->panel->frame(), instance->layout->panel);
    EXPECT_EQ(instance->panel->screen(), screen(1));
    EXPECT_DOUBLE_EQ(instance->settleUntil, chosen + 0.6);
    EXPECT_TRUE(instance->refreshPending);
}

TEST_F(FittingTest, TheCloseButtonAsksTheManagerOnlyWhenIdle) {
    const auto instance = started();
    auto& panel = panelOf(*instance);
    instance->collectingWindows = true;
    // The press returns false in both states, so the button itself does not close the panel; when
    // idle, it hands the decision to the owner.
    EXPECT_FALSE(panel.pressCloseButton());
    EXPECT_EQ(owner->closeRequests, 0);
    instance->collectingWindows = false;
    EXPECT_FALSE(panel.pressCloseButton());
    EXPECT_EQ(owner->closeRequests, 1);
    EXPECT_TRUE(panel.isVisible());
}

TEST_F(FittingTest, ShowingThePanelRestoresUnhidesAndMakesItCurrent) {
    sim.setOperatingSystemVersion({13, 0, 0});  // the hidden program may bring itself forward again
    const auto instance = started();
    auto& panel = panelOf(*instance);
    panel.miniaturize();
    instance->panelMinimized = true;
    sim.setApplicationHidden(ownPID, true);

    // Starting already made the instance current, so the list is emptied to count from showPanel
    // alone.
    owner->currentIDs.clear();
    instance->showPanel();
    EXPECT_EQ(owner->currentIDs, std::vector<int>{2});
    EXPECT_FALSE(sim.application(ownPID).hidden);
    EXPECT_FALSE(panel.isMiniaturized());
    EXPECT_FALSE(*instance->panelMinimized);  // restored through the hook

    // The activation lands: the panel becomes key, which makes its instance current again.
    executor.runUntilIdle();
    EXPECT_TRUE(panel.isKey());
    EXPECT_EQ(owner->currentIDs, (std::vector<int>{2, 2}));
}

}  // namespace
}  // namespace zorlan
