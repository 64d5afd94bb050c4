/*
 * Shows one content widget in a popup window placed against an anchor widget. Presenting swaps the
 * content, sizes the window, places it and only then shows it, and hiding it by whatever route
 * ends in `closed`. The anchor and content are held by guarded pointers, which turn null when
 * those widgets are deleted.
 */
#include "ZorlanUI/Kit/Popover.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {

namespace {

constexpr double popoverCornerRadius = 10;
constexpr int popoverGap = 4;

}  // namespace

Popover::Popover(QWidget& anchor) : QWidget(&anchor, Qt::Popup | Qt::FramelessWindowHint), anchor_(&anchor) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void Popover::present(QWidget* content) {
    if (content_ && content_ != content) {
        layout()->removeWidget(content_);
        // Deletion waits for the event loop, so old content may itself be the caller that asks for
        // its replacement.
        content_->deleteLater();
    }
    content_ = content;
    if (content_) {
        content_->setParent(this);
        layout()->addWidget(content_);
    }
    adjustSize();
    place();
    show();
}

void Popover::dismiss() {
    if (isVisible()) hide();
}

void Popover::place() {
    if (!anchor_) return;
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    resize(size);
    const QRect anchor(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    // QRect's bottom is its last pixel row, hence the added 1: an anchor at y 100 with height 20
    // puts the popover at 124.
    QPoint origin(anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + popoverGap);
    if (const QScreen* screen = anchor_->screen()) {
        const QRect area = screen->availableGeometry();
        // It moves above only if it fits there whole; with too little room on both sides it stays
        // below.
        if (origin.y() + size.height() > area.bottom() && anchor.top() - popoverGap - size.height() >= area.top())
            origin.setY(anchor.top() - popoverGap - size.height());
        // On an area from 0 to 999, a popover 300 wide starts at 700 at most. The inner max keeps
        // the clamp's upper bound from falling below its lower one when the popover is wider than
        // the area.
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    }
    move(origin);
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), popoverCornerRadius, popoverCornerRadius);
    painter.fillPath(path, colour(ColourRole::windowBackground));
    painter.setPen(QPen(colour(Paint::of(ColourRole::primary, 0.15)), 1));
    painter.drawPath(path);
}

void Popover::mousePressEvent(QMouseEvent* event) {
    // A press on the anchor closes the popover and ends there: the anchor's own click would open it again.
    if (!rect().contains(event->position().toPoint()) && anchor_) {
        const QRect anchor(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
        if (anchor.contains(event->globalPosition().toPoint())) setAttribute(Qt::WA_NoMouseReplay);
    }
    // The base handler closes a popup pressed outside its rectangle, so the replay attribute has
    // to be set before this call.
    QWidget::mousePressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (closed) closed();
}

}  // namespace zorlan::ui
