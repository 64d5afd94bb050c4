#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>

#include <cstdint>
#include <optional>

#include "MacPlatform/InputMonitors.hpp"

class QEvent;
class QWindow;

namespace zorlan::ui {

// The property that makes a top-level widget (or its QWindow) one of the program's own windows: its platform window
// number, an unsigned 32-bit number other than 0. The own-window adapter sets it when it registers the window with
// the platform; what carries no number is not the program's own window as far as input goes (a menu, a dialog of
// Qt's own).
inline constexpr const char* ownWindowNumberProperty = "zorlanWindowNumber";

// The platform number of a Qt window that is one of the program's own; 0 for any other.
std::uint32_t ownWindowNumber(const QWindow* window);

// The Mac's phase of a wheel event (mac::NSEventPhase...) for Qt's; 0 for none.
std::uint32_t scrollPhaseOf(Qt::ScrollPhase phase);

// What the user does in the program's own windows, handed to the installed platform as the Mac hands it round
// (mac::InputMonitors::dispatchToOwnWindow: taps, then the local monitors) before the window gets it; when
// something swallows it, the Qt event is eaten and no widget sees it. Mouse buttons, moves and drags, the wheel,
// keys and modifier changes count; locations cross into AppKit coordinates (PlatformGeometry) and keys into the
// Mac's key codes (mac::keyCodeForQtKey), so a monitor sees what it would see on a Mac. A key the Mac has no code
// for passes untouched. A monitor's changes to an event do not reach the widget: the Qt event goes on as it came.
//
// One filter for the application, on the events that reach a window before its widgets (so every event is handed
// over once, however far it propagates). Main thread.
class InputEventFilter final : public QObject {
    Q_OBJECT
public:
    explicit InputEventFilter(QObject* parent = nullptr);

    // The platform event for a Qt event in the window numbered `windowNumber`; none for the events monitors do not
    // see and for keys without a Mac key code.
    std::optional<mac::InputEvent> translate(const QEvent& event, std::uint32_t windowNumber);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Consecutive presses of one button close together in time and place count as one multiple click.
    QElapsedTimer lastPress_;
    QPointF lastPressAt_;
    Qt::MouseButton lastPressButton_ = Qt::NoButton;
    std::int64_t clickCount_ = 0;
};

// Installs the application's one filter (again: the one already installed); needs a QApplication.
InputEventFilter& installInputEventFilter();

}  // namespace zorlan::ui
