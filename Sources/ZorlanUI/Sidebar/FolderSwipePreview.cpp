/*
 * Shows the neighbouring folder sliding in while the card list is swiped sideways. make() takes a
 * snapshot of the tabs and the size, and the constructor lays an overlay with a still picture of
 * the list over its viewport. update() moves the picture along and builds a neighbour's preview
 * when it is first needed; finish() runs the slide to its end, has the controller select the
 * neighbour and takes the overlay down after a delay. Once settling_ or cancelled_ is set, further
 * updates are ignored, so each swipe needs a presentation of its own.
 */
#include "ZorlanUI/Sidebar/FolderSwipePreview.hpp"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "Zorlan/Controls/SidebarLayout.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/AnimationClock.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Sidebar/CardListView.hpp"
#include "ZorlanUI/Sidebar/ScrollEventGate.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

namespace zorlan::ui {

namespace {

// A plain child widget paints no background by itself, so the live list would show through beside
// the moving pictures.
void paintSwipeBackground(QWidget& widget) {
    widget.setAutoFillBackground(true);
    QPalette shade = widget.palette();
    shade.setColor(QPalette::Window, colour(ColourRole::windowBackground));
    widget.setPalette(shade);
}

// Rounds to the nearest whole point, 10.6 to 11 and -10.6 to -11, where a plain cast would cut
// both toward zero.
int swipePoints(double value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace

FolderSwipePresentation::Overlay::Overlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("folder-swipe-overlay"));
    setAccessibleHidden(*this, true);
    paintSwipeBackground(*this);
}

// A mouse event left ignored passes on to the parent. Accepting it and doing nothing keeps clicks
// during a swipe from the scroll area; the picture and the previews let the mouse through, so
// clicks on them end here too.
void FolderSwipePresentation::Overlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void FolderSwipePresentation::Overlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void FolderSwipePresentation::Overlay::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
void FolderSwipePresentation::Overlay::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}
void FolderSwipePresentation::Overlay::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

// Null means there is nothing to show: no controller, an empty viewport or no snapshot. finish()
// relies on weak_from_this(), which works only for an object held by a shared_ptr, so instances
// have to be made here.
std::shared_ptr<FolderSwipePresentation> FolderSwipePresentation::make(
    QScrollArea& scroll, SidebarView& sidebar, const std::shared_ptr<WorkspaceController>& controller) {
    if (!controller) return nullptr;
    QWidget* clip = scroll.viewport();
    if (clip->width() <= 0 || clip->height() <= 0) return nullptr;
    auto snapshot = FolderSwipeSnapshot::take(*controller, clip->width(), clip->height());
    if (!snapshot) return nullptr;
    return std::shared_ptr<FolderSwipePresentation>(
        new FolderSwipePresentation(scroll, sidebar, controller, std::move(*snapshot)));
}

FolderSwipePresentation::FolderSwipePresentation(QScrollArea& scroll, SidebarView& sidebar,
                                                 const std::shared_ptr<WorkspaceController>& controller,
                                                 FolderSwipeSnapshot snapshot)
    : scroll_(&scroll), sidebar_(&sidebar), controller_(controller), snapshot_(std::move(snapshot)) {
    QWidget* clip = scroll.viewport();
    // The list as it stands, pictured once.
    const QPixmap picture = clip->grab();
    // A child of the scroll area and not of the viewport, so scrolled content does not carry it
    // along, and the viewport's geometry is already in the right coordinates.
    overlay_ = new Overlay(&scroll);
    overlay_->setGeometry(clip->geometry());
    current_ = new QLabel(overlay_);
    current_->setObjectName(QStringLiteral("folder-swipe-current"));
    current_->setAttribute(Qt::WA_TransparentForMouseEvents);
    current_->setScaledContents(true);
    current_->setPixmap(picture);
    current_->setGeometry(0, 0, swipePoints(snapshot_.width), swipePoints(snapshot_.height));
    overlay_->show();
    overlay_->raise();
}

FolderSwipePresentation::~FolderSwipePresentation() {
    // An owner that simply lets go of the presentation still gets its overlay taken down.
    if (!cancelled_) cancel();
}

// Asked again at each step, because the controller is held only weakly and the tabs, the size or
// the window can change between two events of one swipe.
bool FolderSwipePresentation::valid() const {
    const auto panel = controller_.lock();
    if (!panel || !scroll_ || !sidebar_) return false;
    const QWidget* window = scroll_->window();
    if (!window || !window->isVisible() || showsSheet(*window)) return false;
    const QWidget* clip = scroll_->viewport();
    return snapshot_.stillHolds(*panel, clip->width(), clip->height());
}

// Builds the preview on first use and returns the same one while it lives, so a swipe that turns
// back finds both sides ready. The index has to lie within the snapshot's tabs.
QWidget* FolderSwipePresentation::neighbour(std::size_t index) {
    if (const auto found = neighbours_.find(index); found != neighbours_.end() && found->second)
        return found->second;
    auto* area = new QScrollArea(overlay_);
    area->setObjectName(QStringLiteral("folder-swipe-neighbour-") + QString::number(index));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setAttribute(Qt::WA_TransparentForMouseEvents);
    area->setFocusPolicy(Qt::NoFocus);
    paintSwipeBackground(*area);
    area->viewport()->setAutoFillBackground(false);
    setAccessibleHidden(*area, true);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sidebar_->folderSwipePreview(snapshot_.tabs[index], snapshot_.width));
    // Keeps a preview shorter than the viewport at the top instead of letting it spread over the
    // height.
    layout->addStretch(1);
    area->setWidget(content);
    const double x = folderSwipeMotion::base(snapshot_.index, index, snapshot_.width);
    area->setGeometry(swipePoints(x), 0, swipePoints(snapshot_.width), swipePoints(snapshot_.height));
    area->stackUnder(current_);
    area->show();
    // Lays the content out now and not on a later turn, so the preview is in place when it is
    // first painted.
    layout->activate();
    neighbours_[index] = area;
    return area;
}

void FolderSwipePresentation::place(double offset) {
    // Kept so that finish() can start its slide from where the last update left the pictures.
    offset_ = offset;
    if (current_) current_->move(swipePoints(offset), 0);
    for (const auto& [index, view] : neighbours_)
        if (view) view->move(swipePoints(folderSwipeMotion::base(snapshot_.index, index, snapshot_.width) + offset), 0);
}

void FolderSwipePresentation::update(double translation) {
    if (settling_ || cancelled_) return;
    if (!valid() || !overlay_) {
        cancel();
        return;
    }
    // Without a neighbour on that side nothing is built, but the picture still moves by what
    // offset() gives for that case.
    const auto target = folderSwipeMotion::target(snapshot_.index, snapshot_.tabs.size(), translation);
    if (target) neighbour(*target);
    place(folderSwipeMotion::offset(translation, snapshot_.width, target.has_value()));
}

void FolderSwipePresentation::finish(std::optional<FolderSwipeGesture::Direction> direction,
                                     std::function<void()> completion) {
    // With nothing left to slide, the completion runs at once.
    if (settling_ || cancelled_ || !overlay_) {
        if (completion) completion();
        return;
    }
    settling_ = true;
    // If the workspace changed during the swipe the target is dropped, and the picture slides back
    // without a selection.
    const auto target = valid() ? snapshot_.neighbour(direction) : std::nullopt;
    pendingTarget_ = target;
    // place() puts a neighbour at its base plus the offset, so minus the base brings it to 0: for
    // a base of 300 the offset ends at -300, with the neighbour at 0 and the old picture at -300.
    const double end = target ? -folderSwipeMotion::base(snapshot_.index, *target, snapshot_.width) : 0;
    const std::weak_ptr<FolderSwipePresentation> weak = weak_from_this();
    const auto done = [weak, target, completion = std::move(completion)] {
        // The slide's end comes back on the main executor, after the animation's own turn.
        MainExecutor::current().post([weak, target, completion] {
            if (const auto self = weak.lock()) self->finished(target, completion);
        });
    };
    // With reduced motion the pictures jump to the end, but the selection still goes through
    // done() and so comes on a later turn, as after a slide.
    if (mac::System::current().workspace().accessibilityDisplayShouldReduceMotion()) {
        place(end);
        done();
        return;
    }
    auto* animation = new QVariantAnimation(overlay_);
    animation->setStartValue(offset_);
    animation->setEndValue(end);
    animation->setDuration(animationMilliseconds(folderSwipeMotion::duration));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QVariantAnimation::valueChanged, overlay_, [weak](const QVariant& value) {
        if (const auto self = weak.lock()) self->place(value.toDouble());
    });
    QObject::connect(animation, &QVariantAnimation::finished, overlay_, done);
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FolderSwipePresentation::finished(std::optional<std::size_t> target, std::function<void()> completion) {
    if (cancelled_) return;
    // A pending target cleared in the meantime means completeImmediately() has taken over the
    // selection, so it is not repeated here.
    if (target && pendingTarget_ == target && valid())
        if (const auto panel = controller_.lock()) panel->selectSavedSet(snapshot_.tabs[*target], true);
    const std::weak_ptr<FolderSwipePresentation> weak = weak_from_this();
    // The overlay covers the list for this delay while the selection takes effect. The completion
    // is held by the timer itself and runs even if the presentation has gone by then.
    MainExecutor::current().schedule(folderSwipeMotion::teardownDelay, [weak, completion] {
        if (const auto self = weak.lock()) self->cancel();
        if (completion) completion();
    });
}

// Can be called repeatedly. The flag goes up first, so a slide's end already posted to the
// executor finds it and selects nothing. The picture and the previews are children of the overlay
// and are destroyed with it, so their pointers are only cleared.
void FolderSwipePresentation::cancel() {
    cancelled_ = true;
    pendingTarget_.reset();
    if (animation_) animation_->stop();
    if (overlay_) {
        overlay_->hide();
        overlay_->deleteLater();
    }
    overlay_ = nullptr;
    current_ = nullptr;
    neighbours_.clear();
}

// Cuts a slide short: a target chosen by finish() is selected at once, and without one this only
// cancels. The pending target is cleared before the selection, so a call coming back in meanwhile
// finds nothing to repeat.
void FolderSwipePresentation::completeImmediately() {
    if (pendingTarget_ && valid()) {
        const std::size_t target = *pendingTarget_;
        pendingTarget_.reset();
        if (const auto panel = controller_.lock()) panel->selectSavedSet(snapshot_.tabs[target], true);
    }
    cancel();
}

}  // namespace zorlan::ui
