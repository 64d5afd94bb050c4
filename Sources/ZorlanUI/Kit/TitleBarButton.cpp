/*
 * Paints a round title-bar button by hand. The constructor fixes its size and turns on hover
 * repaints, and each paint reads the kind, the enabled state, the press and the pointer afresh, so
 * no state of its look is kept here.
 */
#include "ZorlanUI/Kit/TitleBarButton.hpp"

#include <QPainter>

#include "ZorlanUI/Kit/OwnWindow.hpp"

namespace zorlan::ui {

TitleBarButton::TitleBarButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // Makes Qt repaint the button when the pointer enters or leaves; without it the sign could lag
    // behind the pointer.
    setAttribute(Qt::WA_Hover);
    setProperty(OwnWindow::actsWithoutActivating, true);
}

void TitleBarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 14-point side less 1.5 at each end gives 11, and half of the 0.75 pen on each side makes
    // 11.75, so the edge is not clipped.
    const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const bool closes = kind_ == Kind::close;
    const QColor fill = !isEnabled() ? QColor(0xDD, 0xDD, 0xDD)
                        : closes     ? QColor(0xFF, 0x5F, 0x57)
                                     : QColor(0xFE, 0xBC, 0x2E);
    const QColor edge = !isEnabled() ? QColor(0xC4, 0xC4, 0xC4)
                        : closes     ? QColor(0xE0, 0x44, 0x3E)
                                     : QColor(0xDE, 0xA1, 0x23);
    painter.setPen(QPen(edge, 0.75));
    painter.setBrush(isDown() ? fill.darker(115) : fill);
    painter.drawEllipse(circle);
    if (!isEnabled() || !underMouse()) return;
    painter.setPen(QPen(QColor(0, 0, 0, 150), 1.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre = circle.center();
    if (closes) {
        painter.drawLine(centre + QPointF(-2.5, -2.5), centre + QPointF(2.5, 2.5));
        painter.drawLine(centre + QPointF(-2.5, 2.5), centre + QPointF(2.5, -2.5));
    } else {
        painter.drawLine(centre + QPointF(-3, 0), centre + QPointF(3, 0));
    }
}

}  // namespace zorlan::ui
