#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "MacPlatform/InputMonitors.hpp"

class QScrollArea;

namespace zorlan::ui {

// Whether a window shows a sheet: one of its PanelSheets, or a window-modal dialog of its own, shown now.
bool showsSheet(const QWidget& window);

// The scroll area a scroll-wheel event over `observer` belongs to, when every window check holds: the observer sits
// inside a scroll area with content, in a visible window that is the event's and shows no sheet, the observer and
// its ancestors are shown, and the pointer is over the area's visible part. None otherwise.
QScrollArea* scrollEventTarget(QWidget& observer, const mac::InputEvent& event);

// An invisible view that watches the program's scroll-wheel events through a local monitor of the platform's input
// area while it is in a window: installed when it enters a window (again when it moves to another), removed when it
// leaves, its window closes or hides, or it goes. It never takes clicks. `receive` answers the event to pass on, or none to
// swallow it.
class ScrollWheelWatcher : public QWidget {
    Q_OBJECT

public:
    explicit ScrollWheelWatcher(QWidget* parent = nullptr);
    ~ScrollWheelWatcher() override;

    bool monitoring() const { return monitor_ != 0; }
    void stopMonitoring();

protected:
    virtual std::optional<mac::InputEvent> receive(const mac::InputEvent& event) = 0;
    // Told when monitoring stops; the default does nothing.
    virtual void monitoringStopped() {}
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startMonitoring();

    mac::InputMonitorToken monitor_ = 0;
    QPointer<QWidget> window_;
};

}  // namespace zorlan::ui
