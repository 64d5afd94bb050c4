/*
 * Decides which scroll-wheel events belong to a sidebar scroll area and keeps a platform event
 * monitor running only while its window can show. Show and parent-change events lead to
 * startMonitoring, which hooks both the monitor and the window; each monitored event then goes to
 * the subclass's receive, which can call scrollEventTarget to test it. The monitor token and the
 * watched window are set and cleared together, and stopMonitoring is the one path that also tells
 * the subclass.
 */
#include "ZorlanUI/Sidebar/ScrollEventGate.hpp"

#include <QDialog>
#include <QEvent>
#include <QScrollArea>
#include <QWindow>

#include "MacPlatform/System.hpp"
#include "ZorlanUI/Kit/InputEventFilter.hpp"
#include "ZorlanUI/Kit/PanelSheet.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"

namespace zorlan::ui {

bool showsSheet(const QWidget& window) {
    // children() lists direct children only, so a sheet counts when its parent is this window
    // itself, not a widget deeper inside it.
    for (const QObject* child : window.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && widget->isWindow() && widget->isVisible() &&
            (qobject_cast<const PanelSheet*>(widget) || widget->windowModality() == Qt::WindowModal))
            return true;
    }
    return false;
}

QScrollArea* scrollEventTarget(QWidget& observer, const mac::InputEvent& event) {
    QScrollArea* area = nullptr;
    for (QWidget* up = observer.parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea*>(up);
    if (!area) return nullptr;
    QWidget* window = observer.window();
    if (!window || window == &observer || !window->isVisible()) return nullptr;
    // Zero is refused before the comparison, so an event that names no window cannot match even if
    // the lookup for our own window yields 0 too.
    if (event.windowNumber == 0 || event.windowNumber != ownWindowNumber(window->windowHandle())) return nullptr;
    if (showsSheet(*window)) return nullptr;
    // Shown itself and every ancestor up to the window.
    if (!observer.isVisible()) return nullptr;
    if (!area->widget()) return nullptr;
    QWidget* clip = area->viewport();
    const QPointF global = toQt(event.location, primaryScreenTop());
    const QPointF local = clip->mapFromGlobal(global);
    // The viewport is tested rather than the content widget, whose rectangle can reach far beyond
    // what is scrolled into view.
    if (!QRectF(clip->rect()).contains(local)) return nullptr;
    return area;
}

ScrollWheelWatcher::ScrollWheelWatcher(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The wheel reaches the platform's local monitors only through the kit's filter.
    installInputEventFilter();
}

ScrollWheelWatcher::~ScrollWheelWatcher() {
    // Removes the monitor directly, without the hook: in a base destructor a virtual call no
    // longer reaches the subclass. A subclass that needs monitoringStopped calls stopMonitoring in
    // its own destructor.
    if (monitor_) mac::System::current().inputMonitors().removeMonitor(monitor_);
    monitor_ = 0;
}

void ScrollWheelWatcher::stopMonitoring() {
    // Read before the fields are cleared, so a call with nothing running stays silent and the hook
    // runs once per stop.
    const bool was = monitor_ != 0 || window_;
    if (monitor_) mac::System::current().inputMonitors().removeMonitor(monitor_);
    monitor_ = 0;
    if (window_) window_->removeEventFilter(this);
    window_ = nullptr;
    if (was) monitoringStopped();
}

void ScrollWheelWatcher::startMonitoring() {
    QWidget* window = this->window();
    // A widget without a parent is its own window, so there is no surrounding window to watch.
    if (window == this) {
        stopMonitoring();
        return;
    }
    // Repeated show events in the same window keep the running monitor; a move to another window
    // falls through and replaces it.
    if (monitor_ && window_ == window) return;
    stopMonitoring();
    window_ = window;
    window->installEventFilter(this);
    // The callback holds a guarded pointer, so an event arriving after the watcher has gone passes
    // on unchanged.
    const QPointer<ScrollWheelWatcher> self(this);
    monitor_ = mac::System::current().inputMonitors().addLocalMonitor(
        mac::eventMask(mac::InputEventType::scrollWheel),
        [self](const mac::InputEvent& event) -> std::optional<mac::InputEvent> {
            if (!self) return event;
            return self->receive(event);
        });
}

bool ScrollWheelWatcher::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Show:
            startMonitoring();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

bool ScrollWheelWatcher::eventFilter(QObject* watched, QEvent* event) {
    // Closing the window (which hides it) or hiding it stops the monitor; showing it again starts one anew.
    if (watched == window_ && (event->type() == QEvent::Close || event->type() == QEvent::Hide)) {
        // After the window's own handling: a close it refuses keeps the monitor.
        const QPointer<ScrollWheelWatcher> self(this);
        // Both pointers are guarded because the queued call runs later; a window destroyed by then
        // counts as closed.
        const QPointer<QWidget> window = window_;
        QMetaObject::invokeMethod(
            this,
            [self, window] {
                if (self && (!window || !window->isVisible())) self->stopMonitoring();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zorlan::ui
