#include "ZorlanUI/Sidebar/PanelResizeGrip.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {

PanelResizeGrip::PanelResizeGrip(QWidget* parent) : QWidget(parent) {
    // Marked before anything is told to assistive technologies, so the first interface made is the splitter's.
    setAccessibleRole(*this, QAccessible::Splitter);
    setObjectName(QStringLiteral("panel-resize-grip"));
    setToolTip(QString::fromStdString(L("Перетащите край: ширина панели от 15% до 50%")));
    setAccessibleName(QString::fromStdString(L("Изменить ширину панели")));
    setFixedWidth(static_cast<int>(PanelResizeGripModel::width));
    setCursor(Qt::SizeHorCursor);
    refreshAccessibility();
}

PanelResizeGrip::~PanelResizeGrip() {
    // The grip going away mid-drag still ends the drag, so the panel saves its width and stops resizing.
    endDrag();
}

void PanelResizeGrip::setState(double fraction, PanelEdge edge, bool allowsResize) {
    model_.fraction = fraction;
    model_.edge = edge;
    if (model_.allowsResize != allowsResize) {
        model_.allowsResize = allowsResize;
        if (allowsResize)
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
        // A drag under way keeps its mouse, so its release still ends it and the panel stops resizing.
        setEnabled(allowsResize || model_.dragging());
        update();
    }
    refreshAccessibility();
}

void PanelResizeGrip::refreshAccessibility() {
    setAccessibleValue(*this, QString::fromStdString(model_.accessibilityValue()));
}

bool PanelResizeGrip::accessibilityIncrement() {
    if (model_.allowsResize)
        if (const auto change = onChange) change(model_.fraction + PanelResizeGripModel::accessibilityStep);
    return model_.allowsResize;
}

bool PanelResizeGrip::accessibilityDecrement() {
    if (model_.allowsResize)
        if (const auto change = onChange) change(model_.fraction - PanelResizeGripModel::accessibilityStep);
    return model_.allowsResize;
}

bool PanelResizeGrip::event(QEvent* event) {
    // Taken out of its window (reparented away) during a drag: the drag ends as on mouse-up.
    if (event->type() == QEvent::ParentAboutToChange) endDrag();
    return QWidget::event(event);
}

void PanelResizeGrip::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Only the primary button drags: a secondary press is no mouse-down of the grip.
    if (event->button() != Qt::LeftButton) return;
    if (!model_.allowsResize || !window() || !screenX || !screenWidth) return;
    const auto x = screenX(event->position().toPoint());
    const auto width = screenWidth();
    if (!x || !width) return;
    if (!onBegin || !onBegin()) return;
    model_.begin(*x, *width);
    update();
}

void PanelResizeGrip::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!model_.dragging() || !screenX) return;
    const auto x = screenX(event->position().toPoint());
    if (!x) return;
    const auto fraction = model_.drag(*x);
    if (fraction && onChange) {
        const auto change = onChange;
        change(*fraction);
    }
}

void PanelResizeGrip::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    endDrag();
}

void PanelResizeGrip::endDrag() {
    if (!model_.end()) return;
    setEnabled(model_.allowsResize);
    update();
    if (const auto end = onEnd) end();
}

void PanelResizeGrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QRectF bar(centre.x() - PanelResizeGripModel::barWidth / 2, centre.y() - PanelResizeGripModel::barHeight / 2,
                     PanelResizeGripModel::barWidth, PanelResizeGripModel::barHeight);
    QPainterPath path;
    path.addRoundedRect(bar, PanelResizeGripModel::barRadius, PanelResizeGripModel::barRadius);
    painter.fillPath(path, colour(model_.bar()));
}

}  // namespace zorlan::ui
