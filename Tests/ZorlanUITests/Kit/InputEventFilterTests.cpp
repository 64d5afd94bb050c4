/*
 * Sends synthetic Qt input to a window and checks the Mac-style events the filter makes of it. An
 * event goes in at the QWindow and passes through the filter to the fixture's monitor, which
 * records it and then returns or swallows it; only what it returns goes on to the text field or
 * the button. The tests therefore look at both ends, the record for the translation and the
 * widgets for the outcome. Some also check that the simulated Mac's key times, modifier flags and
 * pressed buttons follow the same events.
 */
#include "ZorlanUI/Kit/InputEventFilter.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"

namespace zorlan::ui {
namespace {

// A small window of the program's own (a text field over a button) on a simulated Mac with one 1440 × 900 display;
// a local monitor keeps every event it is handed and swallows those `swallow` picks.
class InputEventFilterTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // The field and the button are children of the window, which deletes them. Their initialisers
    // use the window, so they must stay declared after it.
    QLineEdit* field = new QLineEdit(window.get());
    QPushButton* button = new QPushButton("Кнопка", window.get());
    std::uint32_t number = 0;
    std::vector<mac::InputEvent> seen;
    std::function<bool(const mac::InputEvent&)> swallow = [](const mac::InputEvent&) { return false; };

    InputEventFilterTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        number = sim.ownWindows().create({});
        installInputEventFilter();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(field);
        layout->addWidget(button);
        window->setProperty(ownWindowNumberProperty, number);
        window->setGeometry(120, 80, 240, 100);
        window->show();
        // An EXPECT, because gtest's fatal assertions return from the function and so cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        field->setFocus();
        testing::settle();
        sim.inputMonitors().addLocalMonitor(mac::anyEventMask, [this](const mac::InputEvent& event) {
            seen.push_back(event);
            // The record is made before the choice, so swallowed events are in it too. The member
            // is read at each event, so a test can replace the rule at any time after
            // construction.
            return swallow(event) ? std::nullopt : std::optional(event);
        });
    }

    // Input is sent to the QWindow, as the platform would send it, and Qt then finds the focused
    // field or the widget under the pointer. The handle exists only once the window has been
    // shown.
    QWindow* handle() { return window->windowHandle(); }

    std::vector<mac::InputEvent> ofType(mac::InputEventType type) const {
        std::vector<mac::InputEvent> result;
        for (const auto& event : seen)
            if (event.type == type) result.push_back(event);
        return result;
    }
};

TEST_F(InputEventFilterTest, KeysReachTheLocalMonitorsWithTheMacsKeyCodesAndModifiers) {
    // Arrow keys carry these two flags although no such modifier is held; F5 below carries only
    // the function flag.
    constexpr auto arrow = mac::NSEventModifierFlagFunction | mac::NSEventModifierFlagNumericPad;
    // A key code names the physical key and not the character: an exclamation mark typed with
    // Shift must come out as the code of the 1 key, with the character kept beside it. Arrows and
    // F5 are expected to give no characters, while Escape gives its control character.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::uint16_t keyCode;
        std::uint64_t flags;
        std::string characters;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, mac::kVK_ANSI_A, 0, "a"},
        {Qt::Key_Exclam, Qt::ShiftModifier, mac::kVK_ANSI_1, mac::NSEventModifierFlagShift, "!"},
        {Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier, mac::kVK_LeftArrow,
         mac::NSEventModifierFlagControl | mac::NSEventModifierFlagOption | arrow, ""},
        {Qt::Key_Right, Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier, mac::kVK_RightArrow,
         mac::NSEventModifierFlagControl | mac::NSEventModifierFlagCommand | mac::NSEventModifierFlagShift | arrow, ""},
        {Qt::Key_Escape, Qt::NoModifier, mac::kVK_Escape, 0, "\x1b"},
        {Qt::Key_F5, Qt::NoModifier, mac::kVK_F5, mac::NSEventModifierFlagFunction, ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.key);
        seen.clear();
        // For a case with modifiers this also presses and releases the modifier keys. Those arrive
        // as flagsChanged, so there is still exactly one key down and one key up to find.
        QTest::keyClick(handle(), each.key, each.modifiers);
        const auto downs = ofType(mac::InputEventType::keyDown);
        const auto ups = ofType(mac::InputEventType::keyUp);
        ASSERT_EQ(downs.size(), 1u);
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_EQ(downs[0].keyCode, each.keyCode);
        EXPECT_EQ(downs[0].modifierFlags, each.flags);
        EXPECT_EQ(downs[0].characters, each.characters);
        EXPECT_EQ(downs[0].windowNumber, number);
        EXPECT_EQ(ups[0].keyCode, each.keyCode);
    }
    EXPECT_EQ(field->text(), "a!");
    EXPECT_EQ(sim.inputEvents().secondsSinceLastEvent(mac::kCGEventKeyDown), 0) << "the same keys are the key times";
}

TEST_F(InputEventFilterTest, ModifierKeysArriveAsModifierChanges) {
    QTest::keyClick(handle(), Qt::Key_Left, Qt::ControlModifier | Qt::MetaModifier);
    std::vector<std::pair<std::uint16_t, std::uint64_t>> changes;
    for (const auto& event : ofType(mac::InputEventType::flagsChanged))
        changes.emplace_back(event.keyCode, event.modifierFlags);
    constexpr auto control = mac::NSEventModifierFlagControl;
    constexpr auto command = mac::NSEventModifierFlagCommand;
    // Each change carries the flags as they stand after it. Control goes down, then Command joins
    // it; on release Command goes first and leaves Control, and the last change carries 0.
    EXPECT_EQ(changes, (std::vector<std::pair<std::uint16_t, std::uint64_t>>{
                           {mac::kVK_Control, control},
                           {mac::kVK_Command, control | command},
                           {mac::kVK_Command, control},
                           {mac::kVK_Control, 0},
                       }));
    EXPECT_EQ(sim.inputMonitors().modifierFlags(), 0u);
}

TEST_F(InputEventFilterTest, ASwallowedKeyNeverReachesTheWidget) {
    swallow = [](const mac::InputEvent& event) {
        return event.type == mac::InputEventType::keyDown && event.keyCode == mac::kVK_ANSI_B;
    };
    // The key is counted on from A, so "c" gives an offset of 2 and Key_C. The letter is also
    // passed as the event's text, which is what the field inserts.
    for (const char* letter : {"a", "b", "c"})
        QTest::sendKeyEvent(QTest::Click, handle(), Qt::Key(Qt::Key_A + (letter[0] - 'a')), letter, Qt::NoModifier);
    EXPECT_EQ(field->text(), "ac");
    // The monitor was handed all three letters although the field got two, so the missing one was
    // lost to swallowing and not to delivery.
    EXPECT_EQ(ofType(mac::InputEventType::keyDown).size(), 3u);
}

TEST_F(InputEventFilterTest, ClicksArriveInAppKitCoordinatesAndASwallowedPressClicksNothing) {
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // A click on a QWindow takes a position relative to that window, so the button's centre is
    // mapped out of the button's own coordinates first.
    const QPoint inWindow = button->mapTo(window.get(), button->rect().center());
    QTest::mouseClick(handle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    testing::settle();
    EXPECT_EQ(clicks, 1);
    const auto downs = ofType(mac::InputEventType::leftMouseDown);
    ASSERT_EQ(downs.size(), 1u);
    // The display's height of 900 is needed to turn y over, as AppKit counts it from the bottom: a
    // global y of 130 would become 770.
    EXPECT_EQ(downs[0].location, fromQt(QPointF(window->mapToGlobal(inWindow)), 900));
    EXPECT_EQ(downs[0].windowNumber, number);
    EXPECT_EQ(downs[0].clickCount, 1);
    EXPECT_EQ(ofType(mac::InputEventType::leftMouseUp).size(), 1u);
    EXPECT_EQ(sim.pointer().pressedMouseButtons(), 0u);

    swallow = [](const mac::InputEvent& event) { return event.type == mac::InputEventType::leftMouseDown; };
    // The 600 ms delay is longer than Qt's usual double-click interval of 400 ms, so this press
    // counts as a new single click.
    QTest::mouseClick(handle(), Qt::LeftButton, Qt::NoModifier, inWindow, 600);
    testing::settle();
    // The release was not swallowed, but a button that never saw the press does not report a
    // click, so the count stays at 1.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ofType(mac::InputEventType::leftMouseDown).size(), 2u);
}

TEST_F(InputEventFilterTest, TheWheelArrivesWithPointsOrLinesAndItsPhase) {
    const QPointF at(20, 20);
    // With a scroll phase the deltas are the pixels, and the angles are left aside: -12 stays -12
    // whatever the -96 beside it says. Without one, the angle counts in lines, 120 to a notch, so
    // 240 gives 2. Coasting fills momentumPhase and leaves phase at 0, and the closing event stays
    // precise even though it has no pixels.
    const struct {
        const char* name;
        QPoint pixels;
        QPoint angle;
        Qt::ScrollPhase phase;
        bool precise;
        double deltaX, deltaY;
        std::uint32_t phaseBits, momentumBits;
    } cases[] = {
        {"a trackpad swipe starting", {-12, 0}, {-96, 0}, Qt::ScrollBegin, true, -12, 0, mac::NSEventPhaseBegan, 0},
        {"a trackpad swipe going on", {-3, 1}, {-24, 8}, Qt::ScrollUpdate, true, -3, 1, mac::NSEventPhaseChanged, 0},
        {"coasting after it", {-2, 0}, {-16, 0}, Qt::ScrollMomentum, true, -2, 0, 0, mac::NSEventPhaseChanged},
        {"the swipe ending, without points", {}, {}, Qt::ScrollEnd, true, 0, 0, mac::NSEventPhaseEnded, 0},
        {"two notches of a wheel", {}, {0, 240}, Qt::NoScrollPhase, false, 0, 2, 0, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        seen.clear();
        QWheelEvent wheel(at, window->mapToGlobal(at), each.pixels, each.angle, Qt::NoButton, Qt::NoModifier,
                          each.phase, false);
        // sendEvent delivers before it returns, so the event can live on the stack and the record
        // can be read straight away.
        QCoreApplication::sendEvent(handle(), &wheel);
        const auto scrolls = ofType(mac::InputEventType::scrollWheel);
        ASSERT_EQ(scrolls.size(), 1u);
        EXPECT_EQ(scrolls[0].hasPreciseScrollingDeltas, each.precise);
        EXPECT_EQ(scrolls[0].scrollingDeltaX, each.deltaX);
        EXPECT_EQ(scrolls[0].scrollingDeltaY, each.deltaY);
        EXPECT_EQ(scrolls[0].phase, each.phaseBits);
        EXPECT_EQ(scrolls[0].momentumPhase, each.momentumBits);
        EXPECT_EQ(scrolls[0].location, fromQt(window->mapToGlobal(at), 900));
    }
}

TEST_F(InputEventFilterTest, AWindowWithoutANumberIsNotTheProgramsOwn) {
    QWidget other;
    auto* otherField = new QLineEdit(&other);
    other.setGeometry(400, 80, 200, 60);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    otherField->setFocus();
    // Everything would be swallowed if the filter handed it over, so the letter appearing in the
    // field shows that this window's keys go past the monitors.
    swallow = [](const mac::InputEvent&) { return true; };
    QTest::sendKeyEvent(QTest::Click, other.windowHandle(), Qt::Key_A, "a", Qt::NoModifier);
    EXPECT_EQ(otherField->text(), "a");
    EXPECT_TRUE(seen.empty());
    // Infinity means that no key down has been noted at all: keys typed into such a window do not
    // touch the key times either.
    EXPECT_EQ(sim.inputEvents().secondsSinceLastEvent(mac::kCGEventKeyDown), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace zorlan::ui
