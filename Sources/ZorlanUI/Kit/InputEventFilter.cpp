/*
 * Turns mouse, wheel and key events of the program's own windows into platform input events and
 * lets the platform decide whether Qt goes on with them. The application-wide filter picks out the
 * events arriving at a numbered QWindow, translates each, hands it to the input monitors and eats
 * the Qt event when nothing comes back. Translation also remembers the last press, so presses must
 * pass through it once each and in order for click counts to hold.
 */
#include "ZorlanUI/Kit/InputEventFilter.hpp"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"

namespace zorlan::ui {

namespace {

constexpr const char* filterName = "zorlanInputEventFilter";

// A property that is missing or does not convert to a number gives 0, which callers read as "not
// the program's own window".
std::uint32_t numberOf(const QObject& object) {
    const QVariant number = object.property(ownWindowNumberProperty);
    bool ok = false;
    const uint value = number.toUInt(&ok);
    return ok ? value : 0;
}

// The primary screen's top is asked for at each call, so a change of screens needs no notice here.
mac::Point appKitPoint(const QPointF& global) {
    return fromQt(global, primaryScreenTop());
}

// 0 left, 1 right, 2 middle, then Qt's extra buttons in their order.
std::int64_t buttonNumber(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 0;
        case Qt::RightButton:
            return 1;
        case Qt::MiddleButton:
            return 2;
        default:
            // Qt gives each button one bit, and the number is that bit's position: the back
            // button, 0x8 or 1 << 3, gives 3.
            for (std::int64_t number = 3; number < 32; ++number)
                if (button == Qt::MouseButton(1u << number)) return number;
            // Reached only when no single bit matches, as for Qt::NoButton.
            return 2;
    }
}

// Every number above 1 shares the "other" types here and in the two functions below; buttonNumber
// in the event tells those buttons apart.
mac::InputEventType pressType(std::int64_t button) {
    return button == 0   ? mac::InputEventType::leftMouseDown
           : button == 1 ? mac::InputEventType::rightMouseDown
                         : mac::InputEventType::otherMouseDown;
}

mac::InputEventType releaseType(std::int64_t button) {
    return button == 0   ? mac::InputEventType::leftMouseUp
           : button == 1 ? mac::InputEventType::rightMouseUp
                         : mac::InputEventType::otherMouseUp;
}

mac::InputEventType dragType(std::int64_t button) {
    return button == 0   ? mac::InputEventType::leftMouseDragged
           : button == 1 ? mac::InputEventType::rightMouseDragged
                         : mac::InputEventType::otherMouseDragged;
}

// The lowest button held, which a drag belongs to.
Qt::MouseButton firstButton(Qt::MouseButtons buttons) {
    // Qt's lowest bits are left, right, middle, so with left and right both held the drag is a
    // left one.
    for (int bit = 0; bit < 32; ++bit)
        if (buttons & Qt::MouseButton(1u << bit)) return Qt::MouseButton(1u << bit);
    return Qt::NoButton;
}

}  // namespace

std::uint32_t scrollPhaseOf(Qt::ScrollPhase phase) {
    switch (phase) {
        case Qt::ScrollBegin:
            return mac::NSEventPhaseBegan;
        case Qt::ScrollUpdate:
            return mac::NSEventPhaseChanged;
        case Qt::ScrollEnd:
            return mac::NSEventPhaseEnded;
        // Momentum lands here as well as no phase at all: translate reports it in a field of its
        // own.
        default:
            return 0;
    }
}

std::uint32_t ownWindowNumber(const QWindow* window) {
    if (!window) return 0;
    // The number may sit on the QWindow or on its top-level widget. The window is asked first, and
    // a 0 there falls through to the widgets.
    if (const std::uint32_t number = numberOf(*window)) return number;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window) return numberOf(*widget);
    return 0;
}

InputEventFilter::InputEventFilter(QObject* parent) : QObject(parent) {}

// Only a press changes the click state, so translating the same press twice would count as two
// clicks.
std::optional<mac::InputEvent> InputEventFilter::translate(const QEvent& event, std::uint32_t windowNumber) {
    mac::InputEvent result;
    result.windowNumber = windowNumber;
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto& mouse = static_cast<const QMouseEvent&>(event);
            result.location = appKitPoint(mouse.globalPosition());
            result.modifierFlags = mac::modifierFlagsForQtModifiers(mouse.modifiers().toInt());
            if (event.type() == QEvent::MouseMove) {
                // Qt reports no button of its own for a move, so the drag's button comes from the
                // set still held.
                const Qt::MouseButton held = firstButton(mouse.buttons());
                result.buttonNumber = held == Qt::NoButton ? 0 : buttonNumber(held);
                result.type = held == Qt::NoButton ? mac::InputEventType::mouseMoved : dragType(result.buttonNumber);
                return result;
            }
            result.buttonNumber = buttonNumber(mouse.button());
            if (event.type() == QEvent::MouseButtonPress) {
                const auto* hints = QGuiApplication::styleHints();
                // The timer has never started before the first press, so its validity is tested
                // before its elapsed time is read.
                const bool again =
                    lastPress_.isValid() && lastPressButton_ == mouse.button() &&
                    lastPress_.elapsed() <= hints->mouseDoubleClickInterval() &&
                    QLineF(lastPressAt_, mouse.globalPosition()).length() <= hints->mouseDoubleClickDistance();
                clickCount_ = again ? clickCount_ + 1 : 1;
                // Time and place restart at each press, so a press is measured against the one
                // just before it, not the first of the series. With an interval of 400 ms, presses
                // at 0, 300 and 600 ms in one place count 1, 2, 3.
                lastPress_.start();
                lastPressAt_ = mouse.globalPosition();
                lastPressButton_ = mouse.button();
                result.type = pressType(result.buttonNumber);
            } else {
                result.type = releaseType(result.buttonNumber);
            }
            // A release carries the count of the latest press, however long the button was held.
            result.clickCount = clickCount_;
            return result;
        }
        case QEvent::Wheel: {
            const auto& wheel = static_cast<const QWheelEvent&>(event);
            result.type = mac::InputEventType::scrollWheel;
            result.location = appKitPoint(wheel.globalPosition());
            result.modifierFlags = mac::modifierFlagsForQtModifiers(wheel.modifiers().toInt());
            // Trackpads report points; wheels report eighths of a degree, 120 to a line. Only a precise device has
            // gesture phases, and the event ending its gesture carries no points at all.
            result.hasPreciseScrollingDeltas = !wheel.pixelDelta().isNull() || wheel.phase() != Qt::NoScrollPhase;
            // A wheel turned by 240 gives 2.0 lines, while a pixel delta passes unchanged. An
            // ending gesture without pixels counts as precise through its phase and gives 0.
            const QPointF delta =
                result.hasPreciseScrollingDeltas ? QPointF(wheel.pixelDelta()) : QPointF(wheel.angleDelta()) / 120.0;
            result.scrollingDeltaX = delta.x();
            result.scrollingDeltaY = delta.y();
            // One event fills either momentumPhase or phase; the other keeps its default.
            if (wheel.phase() == Qt::ScrollMomentum)
                result.momentumPhase = mac::NSEventPhaseChanged;
            else
                result.phase = scrollPhaseOf(wheel.phase());
            return result;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto& key = static_cast<const QKeyEvent&>(event);
            const bool press = event.type() == QEvent::KeyPress;
            const auto keyCode = mac::keyCodeForQtKey(key.key(), key.modifiers().toInt());
            if (!keyCode) return std::nullopt;
            // A Qt key event has no position, so the pointer's current one stands in.
            result.location = appKitPoint(QCursor::pos());
            result.keyCode = *keyCode;
            std::uint64_t flags = mac::modifierFlagsForQtModifiers(key.modifiers().toInt());
            // A modifier key changes the modifiers; which way Qt counts the key itself in differs by platform.
            if (const std::uint64_t modifier = mac::modifierFlagForQtKey(key.key())) {
                result.type = mac::InputEventType::flagsChanged;
                // The key's own bit is forced either way: releasing Shift with Control held leaves
                // Control alone, whether or not Qt still counts Shift.
                result.modifierFlags = press ? flags | modifier : flags & ~modifier;
                return result;
            }
            result.type = press ? mac::InputEventType::keyDown : mac::InputEventType::keyUp;
            result.modifierFlags = flags | mac::intrinsicModifierFlags(*keyCode);
            result.characters = key.text().toStdString();
            result.isRepeat = key.isAutoRepeat();
            return result;
        }
        default:
            return std::nullopt;
    }
}

bool InputEventFilter::eventFilter(QObject* watched, QEvent* event) {
    // An application filter is called for every object's events, so other types leave before any
    // window lookup.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            break;
        default:
            return false;
    }
    // A window's events pass here first and again for each widget they reach: the window's turn alone counts.
    const auto* window = qobject_cast<QWindow*>(watched);
    // A widget as receiver gives 0 here and passes on.
    const std::uint32_t number = window ? ownWindowNumber(window) : 0;
    if (number == 0) return false;
    const std::optional<mac::InputEvent> translated = translate(*event, number);
    if (!translated) return false;
    // An empty answer means the event was swallowed, and true stops Qt's delivery.
    return !mac::System::current().inputMonitors().dispatchToOwnWindow(*translated).has_value();
}

InputEventFilter& installInputEventFilter() {
    // A second filter would hand every event over twice, so the name is looked up among the
    // application's direct children first.
    if (auto* installed = qApp->findChild<InputEventFilter*>(filterName, Qt::FindDirectChildrenOnly)) return *installed;
    // The application owns the filter, so the returned reference is good for as long as the
    // application object lives.
    auto* filter = new InputEventFilter(qApp);
    filter->setObjectName(filterName);
    qApp->installEventFilter(filter);
    return *filter;
}

}  // namespace zorlan::ui
