/*
 * Types and clicks with xdotool into a small window and checks which events the input filter hands
 * to a local monitor and which still arrive at the widget. Setup skips unless Qt runs on xcb and
 * xdotool is found; then it installs the filter, activates the window and registers a monitor that
 * records each event and swallows one chord. A test runs xdotool to its end, polls while the event
 * loop delivers the input, and compares the monitor's record with the widget's own.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Kit/InputEventFilter.hpp"

namespace zorlan::ui {
namespace {

// A widget that keeps the keys and clicks that reach it.
class Target final : public QWidget {
public:
    std::vector<int> keys;
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Real keyboard and mouse events from an X server (the test script runs these under Xvfb with the xcb platform):
// xdotool types into a small window of the program's own, and a local monitor sees what a Mac would show it.
class InputEventFilterRealInputTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    // Members are destroyed in reverse order, so this goes before the simulated Mac it refers to,
    // and the window, declared later, goes before both.
    mac::ScopedSystem installed{sim};
    std::unique_ptr<Target> window;
    std::vector<mac::InputEvent> seen;
    QString xdotool;

    void SetUp() override {
        // A skip here returns from SetUp and also keeps the test body from running, so the bodies
        // may rely on the window and on xdotool.
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server and the xcb platform (the test script runs it under xvfb-run), not \""
                         << QGuiApplication::platformName().toStdString() << "\"";
        xdotool = QStandardPaths::findExecutable("xdotool");
        if (xdotool.isEmpty()) GTEST_SKIP() << "needs xdotool to send real input";

        sim.addDisplay(1, {0, 0, 1280, 800}).addSpace(101);
        installInputEventFilter();
        window = std::make_unique<Target>();
        window->setProperty(ownWindowNumberProperty, sim.ownWindows().create({}));
        window->setGeometry(100, 100, 240, 160);
        window->setFocusPolicy(Qt::StrongFocus);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        // xdotool is given no window to type into, so its keys go to whichever window has the X
        // focus; without this wait they could miss the target.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->setFocus();
        sim.inputMonitors().addLocalMonitor(mac::anyEventMask, [this](const mac::InputEvent& event) {
            seen.push_back(event);
            // The strip's chord (⌃⌥⌘ and an arrow) is the program's; everything else goes on to the window.
            constexpr auto chord =
                mac::NSEventModifierFlagControl | mac::NSEventModifierFlagOption | mac::NSEventModifierFlagCommand;
            // The mask is compared after the AND because an arrow key carries further flags
            // (function and numeric pad), so plain equality would not match. Only the key down is
            // swallowed; the key up and the modifier changes pass on.
            const bool swallowed = event.type == mac::InputEventType::keyDown &&
                                   (event.modifierFlags & chord) == chord && event.keyCode == mac::kVK_LeftArrow;
            return swallowed ? std::nullopt : std::optional(event);
        });
    }

    void run(const QStringList& arguments) {
        // This blocks until xdotool exits, so the input it sent is handled only once waitFor runs
        // the event loop. A failed assertion returns from this helper alone, and the calling test
        // goes on.
        ASSERT_EQ(QProcess::execute(xdotool, arguments), 0) << arguments.join(' ').toStdString();
    }

    bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline) QTest::qWait(10);
        // Asked once more after the loop, so a condition met during the last 10 ms slice before
        // the deadline still counts.
        return done();
    }

    std::vector<mac::InputEvent> keyDowns() const {
        std::vector<mac::InputEvent> result;
        for (const auto& event : seen)
            if (event.type == mac::InputEventType::keyDown) result.push_back(event);
        return result;
    }
};

TEST_F(InputEventFilterRealInputTest, AKeyChordReachesTheLocalMonitorAndASwallowedKeyNeverTheWidget) {
    run({"key", "--clearmodifiers", "ctrl+alt+super+Left"});
    run({"key", "--clearmodifiers", "ctrl+alt+Left"});
    ASSERT_TRUE(waitFor([&] { return keyDowns().size() >= 2; }));

    const auto downs = keyDowns();
    EXPECT_EQ(downs[0].keyCode, mac::kVK_LeftArrow);
    EXPECT_EQ(downs[0].modifierFlags, mac::NSEventModifierFlagControl | mac::NSEventModifierFlagOption |
                                          mac::NSEventModifierFlagCommand | mac::NSEventModifierFlagFunction |
                                          mac::NSEventModifierFlagNumericPad);
    EXPECT_EQ(downs[1].keyCode, mac::kVK_LeftArrow);
    EXPECT_EQ(downs[1].modifierFlags, mac::NSEventModifierFlagControl | mac::NSEventModifierFlagOption |
                                          mac::NSEventModifierFlagFunction | mac::NSEventModifierFlagNumericPad);
    bool commandChanged = false;
    // The modifier keys are real presses too, so they arrive as flagsChanged events among the key
    // downs.
    for (const auto& event : seen)
        if (event.type == mac::InputEventType::flagsChanged && event.keyCode == mac::kVK_Command) commandChanged = true;
    EXPECT_TRUE(commandChanged) << "the Super key is ⌘";

    // The first chord was the program's; the second went on to the widget.
    ASSERT_TRUE(waitFor([&] { return !window->keys.empty() && window->keys.back() == Qt::Key_Left; }));
    // The widget also receives the modifier key presses, so only Left is counted: two were sent
    // and one was swallowed, which leaves one.
    EXPECT_EQ(std::count(window->keys.begin(), window->keys.end(), Qt::Key_Left), 1);
}

TEST_F(InputEventFilterRealInputTest, AClickOnTheWindowReachesTheLocalMonitorAtItsPlace) {
    const QPoint center = window->mapToGlobal(window->rect().center());
    run({"mousemove", QString::number(center.x()), QString::number(center.y()), "click", "1"});
    // The press reaches the widget only after the monitor has let it through, so once this holds
    // the record already contains the mouse down.
    ASSERT_TRUE(waitFor([&] { return window->presses == 1; }));
    const auto down = std::find_if(seen.begin(), seen.end(), [](const mac::InputEvent& event) {
        return event.type == mac::InputEventType::leftMouseDown;
    });
    ASSERT_NE(down, seen.end());
    // X and Qt count y downwards from the top, AppKit upwards from the bottom of the 800-point
    // display. With the window at 100, 100 its centre is 219, 179, so the monitor should see 219,
    // 621.
    EXPECT_EQ(down->location, (mac::Point{static_cast<double>(center.x()), 800.0 - center.y()}));
    EXPECT_EQ(down->clickCount, 1);
}

}  // namespace
}  // namespace zorlan::ui
