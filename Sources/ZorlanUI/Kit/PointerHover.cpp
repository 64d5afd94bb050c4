/*
 * Checks the pointer's real position against a widget, and watches the application's events to
 * announce that a pop-up was hidden.
 */
#include "ZorlanUI/Kit/PointerHover.hpp"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>

namespace zorlan::ui {

bool pointerOver(const QWidget& widget) {
    return widget.isVisible() && widget.rect().contains(widget.mapFromGlobal(QCursor::pos()));
}

PopUpClosings::PopUpClosings() : QObject(qApp) {
    // A filter on the application object sees events before the objects they are meant for.
    qApp->installEventFilter(this);
}

PopUpClosings& PopUpClosings::instance() {
    // Made once, owned by the application, and gone with it.
    static PopUpClosings* const shared = new PopUpClosings();
    return *shared;
}

bool PopUpClosings::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
        Q_EMIT closed();
    // The event is only observed, so it goes on to its receiver.
    return false;
}

}  // namespace zorlan::ui
