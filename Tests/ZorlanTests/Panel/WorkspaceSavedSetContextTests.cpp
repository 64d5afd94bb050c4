/*
 * Exercises the two questions asked while a saved set is being opened: whether the panel is still
 * in the situation captured at the beginning, and which frame the opened windows should take. The
 * first compares a window number, a desktop and a frame with the present state; the second
 * converts the panel's work area to the window server's coordinates. Most cases change one
 * condition from a state known to pass, so a failure names its cause.
 */
#include <gtest/gtest.h>

#include <functional>

#include "WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

using SavedSetContextTest = PanelWorld;

TEST_F(SavedSetContextTest, AnOpeningStopsOnceThePanelsSituationChanges) {
    using Change = std::function<void(SavedSetContextTest&, WorkspaceController&)>;
    // Builds a change that shifts the panel sideways as a user's drag would. The two uses below
    // bracket the tolerance: a shift of 2 points still counts as the same place and 2.5 no longer
    // does.
    const auto move = [](double dx) {
        return [dx](SavedSetContextTest& world, WorkspaceController& instance) {
            auto frame = instance.panel->frame();
            frame.x += dx;
            world.panelOf(instance).moveByUser(frame);
        };
    };
    const struct {
        const char* name;
        Change change;
        bool valid;
    } cases[] = {
        {"nothing changed", [](auto&, auto&) {}, true},
        {"a saved set is being opened", [](auto&, auto& i) { i.openingSavedSet = true; }, true},
        {"moved by 2 points", move(2), true},
        {"moved by 2.5 points", move(2.5), false},
        {"minimised", [](auto&, auto& i) { i.panelMinimized = true; }, false},
        {"application hidden", [](auto&, auto& i) { i.applicationHidden = true; }, false},
        {"now on another desktop",
         [](auto& w, auto& i) {
             // The panel and the current desktop move together, so the panel is still on the
             // desktop in view. What no longer fits is the captured desktop 101.
             w.sim.window(i.panel->windowNumber()).spaces = {102};
             w.sim.setCurrentSpace(1, 102);
         },
         false},
        {"collecting windows", [](auto&, auto& i) { i.collectingWindows = true; }, false},
        {"closing documents", [](auto&, auto& i) { i.closingDocuments = true; }, false},
        {"requesting a close", [](auto&, auto& i) { i.requestingDocumentClose = true; }, false},
        {"resizing the panel", [](auto&, auto& i) { i.resizingPanel = true; }, false},
        {"session locked", [](auto& w, auto&) { w.sim.setScreenLocked(true); }, false},
        {"accessibility withdrawn", [](auto& w, auto&) { w.sim.setAccessibilityTrusted(false); }, false},
        {"desktop inactive", [](auto&, auto& i) { i.workspaceActive = false; }, false},
        {"desktop unavailable", [](auto&, auto& i) { i.workspaceAvailable = false; }, false},
        {"stopped", [](auto&, auto& i) { i.stop(); }, false},
        {"the manager refuses", [](auto& w, auto&) { w.owner->validation = false; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The simulated session and the owner outlive each case, so whatever the previous one
        // withdrew is given back before a new controller starts.
        sim.setScreenLocked(false).setAccessibilityTrusted(true).setCurrentSpace(1, 101);
        owner->validation = true;
        // A fresh controller for each case, since some changes, such as stopping, are not undone
        // here.
        const auto instance = started();
        const auto number = instance->panel->windowNumber();
        sim.window(number).spaces = {101};
        const auto frame = instance->panel->frame();
        // The unchanged situation has to pass first, or the refusals below would prove nothing.
        ASSERT_TRUE(instance->savedSetContextValid(number, 101, frame));

        c.change(*this, *instance);
        EXPECT_EQ(instance->savedSetContextValid(number, 101, frame), c.valid);
        // Also runs after the case that has already stopped the controller, so stop has to bear a
        // second call.
        instance->stop();
    }
}

TEST_F(SavedSetContextTest, TheCapturedDesktopMustStillDescribeThePanel) {
    const auto instance = started();
    const auto number = instance->panel->windowNumber();
    const auto frame = instance->panel->frame();
    const struct {
        const char* name;
        std::vector<std::uint64_t> now;
        // Empty stands for a panel that was on several desktops at the beginning. It matches only
        // as long as the panel is on several, and a captured 101 matches only while the panel is
        // on 101 alone.
        std::optional<std::uint64_t> captured;
        bool valid;
    } cases[] = {
        {"started on several, still on several", {101, 102}, std::nullopt, true},
        {"started on several, now on one", {101}, std::nullopt, false},
        {"started on one, now on several", {101, 102}, 101, false},
        {"started on one, still there", {101}, 101, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.window(number).spaces = c.now;
        EXPECT_EQ(instance->savedSetContextValid(number, c.captured, frame), c.valid);
    }
    // Another window's number never passes.
    EXPECT_FALSE(instance->savedSetContextValid(number + 1, 101, frame));
}

TEST_F(SavedSetContextTest, TheTargetFrameIsTheWorkAreaInWindowServerCoordinates) {
    EXPECT_EQ(make()->savedSetTargetFrame(), std::nullopt);  // no layout before the start

    // On display 2, which rises 180 points above the primary display's top edge, where the window server's
    // coordinates start.
    const auto instance = make();
    instance->start(screen(1), std::nullopt);
    executor.runUntilIdle();
    // The layout is read directly below, and reading an empty optional would be undefined.
    ASSERT_TRUE(instance->layout.has_value());
    const Rect area = instance->layout->workArea;
    ASSERT_EQ(area.maxY(), 1080);
    // The vertical axis is flipped. The area's top edge is at 1080 and the primary display's at
    // 1080 - 180 = 900, so the new y is 900 - 1080 = -180. The x, width and height stay as they
    // are.
    const Rect expected{area.x, -180, area.width, area.height};
    EXPECT_EQ(instance->savedSetTargetFrame(), expected);

    // The first four flags withhold the frame. The last two belong to preparing and opening a set,
    // when the frame is still wanted, so they leave it available. Each flag is cleared again
    // before the next case.
    const struct {
        const char* name;
        WorkspaceController::Published<bool> WorkspaceController::*flag;
        bool available;
    } cases[] = {
        {"collecting windows", &WorkspaceController::collectingWindows, false},
        {"closing documents", &WorkspaceController::closingDocuments, false},
        {"requesting a close", &WorkspaceController::requestingDocumentClose, false},
        {"resizing the panel", &WorkspaceController::resizingPanel, false},
        {"opening a saved set", &WorkspaceController::openingSavedSet, true},
        {"preparing selected files", &WorkspaceController::preparingSelectedFiles, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ((*instance).*c.flag) = true;
        EXPECT_EQ(instance->savedSetTargetFrame(), c.available ? std::optional(expected) : std::nullopt);
        ((*instance).*c.flag) = false;
    }
}

}  // namespace
}  // namespace zorlan
