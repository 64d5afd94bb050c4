/*
 * Turns raw mouse events on an application row into a drop on a group header. A press stores the
 * origin, moves past the threshold start the drag and light the header under the pointer, and a
 * release calls that header's drop callback with the bundle identifier. Both moves and the drop
 * first ask the reorder gate, and every way out puts the light off through the same highlight
 * step.
 */
#include "ZorlanUI/Settings/ApplicationGroupDragView.hpp"

#include <QLineF>
#include <QMouseEvent>

#include "Zorlan/Controls/GroupReorderRules.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Sidebar/GroupReorder.hpp"

namespace zorlan::ui {

namespace {

constexpr double applicationDragThreshold = 4;

}  // namespace

ApplicationGroupDragView::ApplicationGroupDragView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleHidden(*this, true);
    setObjectName(QStringLiteral("application-group-drag"));
    // The open hand over an application row, always.
    setCursor(Qt::OpenHandCursor);
}

ApplicationGroupDragView::~ApplicationGroupDragView() {
    highlight(nullptr);
}

GroupReorderView* ApplicationGroupDragView::headerAt(const QPointF& windowPoint) const {
    QWidget* top = window();
    // Takes window coordinates, as scenePosition gives them. The deepest child there is often a
    // label or an overlay, so the walk climbs its parents; a point outside the window finds no
    // child and so no header.
    if (!top) return nullptr;
    // Only headers in this row's own window; a tracking view without an application drop is passed over.
    for (QWidget* each = top->childAt(windowPoint.toPoint()); each; each = each->parentWidget()) {
        auto* header = qobject_cast<GroupReorderView*>(each);
        if (header && header->applicationDrop) return header;
    }
    return nullptr;
}

void ApplicationGroupDragView::highlight(GroupReorderView* header) {
    if (header == destination_.data()) return;
    // The pointer reads null once a header has been destroyed, for instance by a rebuild of the
    // list, so a dead header is not called.
    if (GroupReorderView* previous = destination_.data())
        if (const auto light = previous->applicationDropHighlight) light(false);
    destination_ = header;
    if (header)
        if (const auto light = header->applicationDropHighlight) light(true);
}

void ApplicationGroupDragView::reset() {
    highlight(nullptr);
    origin_.reset();
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
}

void ApplicationGroupDragView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    origin_ = event->scenePosition();
    dragging_ = false;
}

void ApplicationGroupDragView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!origin_) return;
    const auto panel = controller.lock();
    // A move refused by the gate changes nothing: the origin stays, and a later move can go on
    // with the drag.
    if (!groupReorder::gateHolds(panel.get())) return;
    const QPointF point = event->scenePosition();
    if (!dragging_) {
        // Moving by (2, 3) is about 3.6 and starts nothing; (3, 3) is about 4.2 and does. Once
        // started, the drag goes on even if the pointer comes back to the origin.
        dragging_ = QLineF(*origin_, point).length() >= applicationDragThreshold;
        if (!dragging_) return;
    }
    setCursor(Qt::ClosedHandCursor);
    autoscrollFor(*this, event->globalPosition());
    highlight(headerAt(point));
}

void ApplicationGroupDragView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    // The drop runs the header's owner's code, which may destroy this view; the members are
    // touched afterwards only if it still exists.
    const QPointer<ApplicationGroupDragView> self(this);
    const auto panel = controller.lock();
    if (dragging_ && groupReorder::gateHolds(panel.get())) {
        if (GroupReorderView* header = headerAt(event->scenePosition())) {
            // The owner answers whether it took the application and reports a refusal itself.
            const auto drop = header->applicationDrop;
            (void)drop(bundleID);
        }
    }
    if (!self) return;
    reset();
}

bool ApplicationGroupDragView::event(QEvent* event) {
    // Leaving its window (or being hidden with its page) ends a drag: no header stays lit.
    if (event->type() == QEvent::ParentAboutToChange || event->type() == QEvent::Hide) {
        reset();
    }
    return QWidget::event(event);
}

ApplicationGroupDragView* ApplicationGroupDragSurface::makeView(QWidget* parent) const {
    auto* view = new ApplicationGroupDragView(parent);
    update(*view);
    return view;
}

void ApplicationGroupDragSurface::update(ApplicationGroupDragView& view) const {
    view.bundleID = bundleID;
    view.controller = controller;
}

}  // namespace zorlan::ui
