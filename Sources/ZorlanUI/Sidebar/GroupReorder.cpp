#include "ZorlanUI/Sidebar/GroupReorder.hpp"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {

void autoscrollFor(QWidget& view, const QPointF& screenPoint) {
    for (QWidget* parent = view.parentWidget(); parent; parent = parent->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(parent);
        if (!area) continue;
        QWidget* viewport = area->viewport();
        const double y = viewport->mapFromGlobal(screenPoint).y();
        QScrollBar* bar = area->verticalScrollBar();
        if (y < 0)
            bar->setValue(bar->value() + static_cast<int>(y));
        else if (y > viewport->height())
            bar->setValue(bar->value() + static_cast<int>(y - viewport->height()));
        return;
    }
}

// ---- InsertionBar ----

InsertionBar::InsertionBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleHidden(*this, true);
    setObjectName(QStringLiteral("insertion-bar"));
    hide();
}

void InsertionBar::placeAt(const QRect& area, bool bottom) {
    const int height = static_cast<int>(groupReorder::barHeight);
    setGeometry(area.left(), bottom ? area.bottom() + 1 - height : area.top(), area.width(), height);
    raise();
}

void InsertionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(ColourRole::accent));
    const double radius = groupReorder::barCornerRadius;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

// ---- GroupReorderView ----

GroupReorderView::GroupReorderView(DocumentGroup group, std::shared_ptr<GroupReorderActions> bound, QWidget* parent)
    : QWidget(parent), source(std::move(group)), actions(std::move(bound)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleHidden(*this, true);
    setObjectName(QStringLiteral("group-reorder-") + QString::fromStdString(source.rawValue()));
}

GroupReorderView::~GroupReorderView() {
    leaveWindow();
}

void GroupReorderView::resetCursorRects() {
    // While the button is held the platform leaves cursor rectangles alone: the closed hand stays.
    if (dragging_) return;
    if (dragAllowed)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void GroupReorderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Screen points kept as fine as the event's own position (Qt rounds the global position it hands widgets).
    startingPoint_ = mapToGlobal(event->position());
    dragging_ = false;
    event->accept();
}

void GroupReorderView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // The gate is asked at every move: the panel may have turned busy since the header was last drawn.
    if (!actions || !actions->canDrag()) return;
    if (!startingPoint_) return;
    const QPointF current = mapToGlobal(event->position());
    if (!dragging_) {
        // Still a click until the pointer is 4 points away; a refused start stays a click candidate and asks again.
        if (QLineF(*startingPoint_, current).length() < groupReorder::dragThreshold) return;
        if (!actions->begin(source)) return;
        dragging_ = true;
    }
    setCursor(Qt::ClosedHandCursor);
    autoscrollFor(*this, current);
    const GroupReorderView* over = target(current);
    actions->hover(over ? std::optional<DocumentGroup>(over->source) : std::nullopt);
}

void GroupReorderView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPointer<GroupReorderView> self(this);
    if (startingPoint_ && dragging_) {
        // A drag that the panel no longer holds for this header (the panel went, or another drag replaced it) only
        // resets the view; the actions tell.
        const GroupReorderView* over = target(mapToGlobal(event->position()));
        const std::optional<DocumentGroup> destination =
            over ? std::optional<DocumentGroup>(over->source) : std::nullopt;
        const auto bound = actions;
        if (bound) bound->drop(source, destination);
    } else if (startingPoint_ && rect().contains(event->position().toPoint())) {
        // A click; one released outside the header does nothing.
        if (const auto action = click) action();
    }
    if (!self) return;
    startingPoint_.reset();
    dragging_ = false;
    setCursor(Qt::ArrowCursor);
}

bool GroupReorderView::event(QEvent* event) {
    if (event->type() == QEvent::ParentAboutToChange || event->type() == QEvent::Hide) leaveWindow();
    return QWidget::event(event);
}

GroupReorderView* GroupReorderView::target(const QPointF& screenPoint) const {
    QWidget* top = window();
    if (!top) return nullptr;
    QWidget* hit = top->childAt(top->mapFromGlobal(screenPoint).toPoint());
    GroupReorderView* found = nullptr;
    for (QWidget* each = hit; each && !found; each = each->parentWidget())
        found = qobject_cast<GroupReorderView*>(each);
    if (!found || found == this || found->source == source) return nullptr;
    return found;
}

void GroupReorderView::leaveWindow() {
    if (!dragging_) return;
    if (actions) actions->cancel();
    dragging_ = false;
    startingPoint_.reset();
}

// ---- GroupReorderSurface ----

GroupReorderView* GroupReorderSurface::makeView(QWidget* parent) const {
    auto* view = new GroupReorderView(source, actions, parent);
    update(*view);
    return view;
}

void GroupReorderSurface::update(GroupReorderView& view) const {
    view.source = source;
    view.actions = actions;
    view.click = click;
    view.applicationDrop = applicationDrop;
    view.applicationDropHighlight = applicationDropHighlight;
    view.resetCursorRects();
}

// ---- GroupReorderModifier ----

GroupReorderModifier::GroupReorderModifier(QWidget* content, GroupReorderSurface surface, QWidget* parent)
    : QWidget(parent), content_(content), surface_(std::move(surface)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    watch(*content_);
    bar_ = new InsertionBar(this);
    view_ = surface_.makeView(this);
    setSurface(surface_);
}

GroupReorderModifier::~GroupReorderModifier() = default;

void GroupReorderModifier::setSurface(GroupReorderSurface surface) {
    surface_ = std::move(surface);
    render();
    surface_.update(*view_);
}

void GroupReorderModifier::setModel(const GroupReorderModel& model) {
    const bool gateChanged = model.dragAllowed != model_.dragAllowed;
    model_ = model;
    render();
    // The cursor is worked out again when the gate opens or closes; after a drop the arrow stays until then.
    if (gateChanged) view_->resetCursorRects();
}

double GroupReorderModifier::contentOpacity() const {
    return model_.dimmed ? groupReorder::draggedOpacity : 1.0;
}

bool GroupReorderModifier::showsBar() const {
    return !bar_->isHidden();
}

QSize GroupReorderModifier::sizeHint() const {
    return content_->sizeHint();
}

QSize GroupReorderModifier::minimumSizeHint() const {
    return content_->minimumSizeHint();
}

void GroupReorderModifier::render() {
    update();
    barAtBottom_ = model_.barAtBottom;
    bar_->setVisible(model_.showsBar);
    view_->dragAllowed = model_.dragAllowed;
    place();
}

void GroupReorderModifier::place() {
    bar_->placeAt(rect(), barAtBottom_);
    view_->setGeometry(rect());
    view_->raise();
}

void GroupReorderModifier::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void GroupReorderModifier::watch(QObject& object) {
    object.installEventFilter(this);
    for (QObject* child : object.children())
        if (child->isWidgetType()) watch(*child);
}

bool GroupReorderModifier::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType()) watch(*child);
        return false;
    }
    // While dimmed the content is drawn only through the modifier's painter. The content draws no background of its
    // own, so whatever part of it is drawn again has the modifier drawn again beneath it first.
    return event->type() == QEvent::Paint && model_.dimmed && !paintingContent_;
}

void GroupReorderModifier::paintEvent(QPaintEvent*) {
    if (!model_.dimmed || !content_->isVisible()) return;
    QPainter painter(this);
    painter.setOpacity(groupReorder::draggedOpacity);
    // A painter that is not opaque draws the content (its children included) through a picture of it, at the
    // painter's opacity, in a window and in a picture alike.
    paintingContent_ = true;
    content_->render(&painter, content_->pos(), QRegion(), QWidget::DrawChildren);
    paintingContent_ = false;
}

}  // namespace zorlan::ui
