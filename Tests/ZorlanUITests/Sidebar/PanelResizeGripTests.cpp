/*
 * Drives the side panel's resize strip with synthetic mouse events and accessibility steps, and
 * checks what becomes of the panel's width. Positions are screen points turned into grip
 * coordinates; the pointer's travel over the 1000-point screen becomes a change of fraction. Two
 * values are watched apart: the live fraction, which follows the pointer, and the stored one,
 * which a drag changes only on release. The instance's resizingPanel flag marks a running drag and
 * has to be false again once the drag ends, whether by release or by the grip's destruction.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

#include <memory>

#include "SidebarTestWorld.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Sidebar/PanelResizeGrip.hpp"

namespace zorlan::ui {
namespace {

using testing::sendMouse;
using zorlan::testing::accessibleRole;
using zorlan::testing::accessibleValue;
using zorlan::testing::performAccessibleAction;

// A panel on a 1000-point screen (display 5) at its right edge, 0.20 wide.
class PanelResizeGripTest : public testing::SidebarWorld {
public:
    PanelResizeGripTest() { sim.addDisplay(5, {6560, 0, 1000, 700}).addSpace(501); }
    void SetUp() override {
        startOn(4);
        instance->setPanelFraction(0.2);
        pump();
        // 0.2 of the 1000-point screen is 200 points. The drag sums in the tests rest on this
        // width, and a fatal failure in SetUp keeps the test body from running.
        ASSERT_DOUBLE_EQ(instance->panel->frame().width, 200);
    }
    PanelResizeGrip& grip() { return *sidebar().resizeGrip(); }
    // The grip's point at screen x `x`, half way down.
    QPointF at(double x) {
        // The panel's frame is read at each call, so a fixed screen x still maps to the right
        // local point after the panel has moved or widened.
        const double windowX = x - instance->panel->frame().x;
        const QPoint origin = grip().mapTo(&qtWindow(), QPoint(0, 0));
        return QPointF(windowX - origin.x(), 350);
    }
    // Reads through a fresh preferences object after a synchronize, so it shows what was saved and
    // not the instance's live value, which runs ahead of it during a drag.
    double stored() {
        defaults->synchronize();
        return WorkspacePreferences(*defaults).panelFraction();
    }
    void press(double x) { sendMouse(grip(), QEvent::MouseButtonPress, at(x)); }
    void moveTo(double x) { sendMouse(grip(), QEvent::MouseMove, at(x)); }
    void release(double x) { sendMouse(grip(), QEvent::MouseButtonRelease, at(x)); }
    // A press or release of the secondary button, the primary one held or not.
    void secondary(QEvent::Type type, double x, Qt::MouseButtons held) {
        const QPointF local = at(x);
        // `held` follows Qt's rule for buttons(): the state after the event, so a press includes
        // the right button and a release leaves it out.
        QMouseEvent event(type, local, local, grip().mapToGlobal(local), Qt::RightButton, held, Qt::NoModifier);
        QApplication::sendEvent(&grip(), &event);
    }
    double fraction() { return instance->preferences->panelFraction(); }
    // The splitter stepped as a screen reader steps it; false when it offers no such step.
    bool increment() { return performAccessibleAction(grip(), QAccessibleActionInterface::increaseAction()); }
    bool decrement() { return performAccessibleAction(grip(), QAccessibleActionInterface::decreaseAction()); }
};

TEST_F(PanelResizeGripTest, DraggingTheGripTowardsTheWorkAreaWidensThePanelAndSavesOnceAtTheEnd) {
    const double start = instance->panel->frame().x + 4;
    press(start);
    EXPECT_TRUE(*instance->resizingPanel);
    EXPECT_TRUE(grip().model().dragging());
    // 50 of 1000 points is 0.05, so 0.20 becomes 0.25. The next move is measured from the press,
    // not from this one: 100 points give 0.30, not 0.35.
    moveTo(start - 50);
    EXPECT_NEAR(fraction(), 0.25, 1e-9);
    moveTo(start - 100);
    EXPECT_NEAR(fraction(), 0.30, 1e-9);
    pump();
    EXPECT_DOUBLE_EQ(instance->panel->frame().width, 300);
    EXPECT_DOUBLE_EQ(stored(), 0.2);  // nothing saved during the drag

    // While dragging the bar is the accent colour; idle it is grey again.
    const QImage dragging = zorlan::testing::screenshot(grip(), "Sidebar", "grip-dragging");
    const QColor bar = dragging.pixelColor(4, dragging.height() / 2);
    EXPECT_GT(bar.blue(), bar.red() + 60);
    // Unclamped, this would ask for 0.2 + 5 = 5.2, and the move after it for -4.8; the fraction
    // stops at 0.5 and 0.15.
    moveTo(start - 5000);
    EXPECT_DOUBLE_EQ(fraction(), 0.5);
    moveTo(start + 5000);
    EXPECT_DOUBLE_EQ(fraction(), 0.15);
    // Coming back from beyond both limits gives 0.30 again, so clamping does not shift the point
    // the drag is measured from.
    moveTo(start - 100);
    release(start - 100);
    EXPECT_FALSE(*instance->resizingPanel);
    EXPECT_NEAR(stored(), 0.30, 1e-9);
    const QImage idle = zorlan::testing::screenshot(grip(), "Sidebar", "grip-idle");
    const QColor grey = idle.pixelColor(4, idle.height() / 2);
    EXPECT_LT(std::abs(grey.blue() - grey.red()), 12);
    // After the release the pointer moves the panel no more.
    moveTo(start - 200);
    EXPECT_NEAR(fraction(), 0.30, 1e-9);
}

TEST_F(PanelResizeGripTest, AStartWhileAnotherResizeRunsIsRefused) {
    // The flag is set as if another resize held it; the press must then leave the model idle, and
    // the move that follows changes nothing.
    instance->resizingPanel = true;
    const double start = instance->panel->frame().x + 4;
    press(start);
    EXPECT_FALSE(grip().model().dragging());
    moveTo(start - 100);
    EXPECT_DOUBLE_EQ(fraction(), 0.2);
}

TEST_F(PanelResizeGripTest, ABusyPanelShowsAFaintBarNoResizeCursorAndADisabledSplitter) {
    EXPECT_EQ(grip().cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(accessibleRole(grip()), QAccessible::Splitter);
    EXPECT_EQ(grip().model().bar(), Paint::of(ColourRole::secondary, 0.45));
    instance->collectingWindows = true;
    pump();
    EXPECT_EQ(grip().model().bar(), Paint::of(ColourRole::secondary, 0.2));
    // With the attribute cleared the grip has no cursor of its own, which is how Qt records an
    // unset cursor.
    EXPECT_FALSE(grip().testAttribute(Qt::WA_SetCursor));
    EXPECT_FALSE(grip().isEnabled());
    // The step is still offered and reports true, but the fraction checked below shows that it had
    // no effect while the panel is busy.
    EXPECT_TRUE(increment());
    pump();
    EXPECT_DOUBLE_EQ(fraction(), 0.2);
    press(instance->panel->frame().x + 4);
    EXPECT_FALSE(*instance->resizingPanel);
    instance->collectingWindows = false;
    pump();
    EXPECT_EQ(grip().cursor().shape(), Qt::SizeHorCursor);
    EXPECT_TRUE(grip().isEnabled());
}

TEST_F(PanelResizeGripTest, ADocumentOperationStartingMidDragLetsTheReleaseStillEndTheDrag) {
    const double start = instance->panel->frame().x + 4;
    press(start);
    // The panel turns busy while the button is down. A disabled QWidget ignores mouse events, so a
    // grip disabled at this moment would miss the release and leave resizingPanel set; it is found
    // disabled only after the drag has ended.
    instance->closingDocuments = true;
    pump();
    EXPECT_EQ(grip().model().bar(), Paint::of(ColourRole::accent, 0.2));
    release(start);
    EXPECT_FALSE(*instance->resizingPanel);
    EXPECT_FALSE(grip().isEnabled());
}

TEST_F(PanelResizeGripTest, TheSplitterReadsWholePercentagesAndEachStepIsSavedAtOnce) {
    instance->setPanelFraction(0.235);
    pump();
    // 23.5 is rounded up to 24. One step adds 0.01, giving 0.245, which reads as 25%.
    EXPECT_EQ(accessibleValue(grip()).toStdString(), "24%");
    EXPECT_TRUE(increment());
    pump();
    EXPECT_NEAR(fraction(), 0.245, 1e-9);
    EXPECT_NEAR(stored(), 0.245, 1e-9);
    EXPECT_EQ(accessibleValue(grip()).toStdString(), "25%");
    EXPECT_TRUE(decrement());
    pump();
    EXPECT_NEAR(stored(), 0.235, 1e-9);
    instance->setPanelFraction(0.5);
    pump();
    // At either limit a step still reports true, and the value stays where it is: 50% here, 15%
    // below.
    EXPECT_TRUE(increment());
    pump();
    EXPECT_EQ(accessibleValue(grip()).toStdString(), "50%");
    instance->setPanelFraction(0.15);
    pump();
    EXPECT_TRUE(decrement());
    pump();
    EXPECT_EQ(accessibleValue(grip()).toStdString(), "15%");
}

TEST_F(PanelResizeGripTest, OnlyThePrimaryButtonDragsTheGrip) {
    const double start = instance->panel->frame().x + 4;
    secondary(QEvent::MouseButtonPress, start, Qt::RightButton);
    EXPECT_FALSE(*instance->resizingPanel);
    // A move carries no button of its own, so the held right button appears only in the button
    // state.
    QMouseEvent move(QEvent::MouseMove, at(start - 100), at(start - 100), grip().mapToGlobal(at(start - 100)),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&grip(), &move);
    secondary(QEvent::MouseButtonRelease, start - 100, Qt::NoButton);
    EXPECT_DOUBLE_EQ(fraction(), 0.2);

    // The secondary button pressed and let go during a drag leaves the drag going.
    press(start);
    // The left button stays in the state throughout, so only the event's own button tells this
    // release from the one that ends the drag.
    secondary(QEvent::MouseButtonPress, start, Qt::LeftButton | Qt::RightButton);
    secondary(QEvent::MouseButtonRelease, start, Qt::LeftButton);
    EXPECT_TRUE(*instance->resizingPanel);
    moveTo(start - 50);
    EXPECT_NEAR(fraction(), 0.25, 1e-9);
    release(start - 50);
    EXPECT_FALSE(*instance->resizingPanel);
}

TEST_F(PanelResizeGripTest, TheGripLeavingItsWindowMidDragEndsTheDrag) {
    press(instance->panel->frame().x + 4);
    // Without a running drag the check after the delete would pass for nothing.
    ASSERT_TRUE(*instance->resizingPanel);
    // Deleting a child widget also takes it off its parent's list, so the window does not delete
    // it a second time.
    delete &grip();
    EXPECT_FALSE(*instance->resizingPanel);
}

TEST_F(PanelResizeGripTest, StartingADragEndsThePanelsPendingActivations) {
    const auto waitForever = []() -> Task<void> {
        const bool slept = co_await sleepFor(1e9);
        (void)slept;
    };
    instance->activationTask = spawn(waitForever());
    // Runs the task up to its sleep, so that it is truly pending when the press comes. The second
    // run lets the ended task finish before isRunning is read.
    executor.runUntilIdle();
    press(instance->panel->frame().x + 4);
    executor.runUntilIdle();
    EXPECT_FALSE(instance->activationTask.isRunning());
    release(instance->panel->frame().x + 4);
}

}  // namespace
}  // namespace zorlan::ui
