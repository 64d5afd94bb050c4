/*
 * Puts one strip's minimap into a small panel that is built on demand, reused while the display
 * stays the same and torn down at the end of each completed hide. Snapshots, hover and drag
 * changes and the two setters feed one idle timer, which starts the fade-out unless something
 * keeps the panel up. visibilityEpoch_ ties a fade's completion to the hide that started it, so a
 * show in between wins. The view talks back through callbacks that reach the overlay by the weak
 * form of self_.
 */
#include "ZorlanUI/Strip/StripMinimapOverlay.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "MacPlatform/System.hpp"
#include "Zorlan/Modes/MinimapGeometry.hpp"
#include "Zorlan/Modes/StripOverlayGeometry.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"
#include "ZorlanUI/Strip/MinimapView.hpp"

namespace zorlan::ui {

namespace {

constexpr double cornerRadius = 12;

// hideDeadline_ is a point on this clock, so setting it and measuring the time left must both go
// through here.
double now() {
    return MainExecutor::current().clock().continuous();
}

}  // namespace

// The panel's content: the dark heads-up material with its tint, rounded, and the minimap over it.
class StripMinimapOverlay::Panel final : public QWidget {
public:
    // The translucent background lets the desktop show through outside the rounded corners that
    // paintEvent fills. The view is a child of the panel and dies with it, so view_ in the overlay
    // must be cleared whenever the panel goes.
    Panel() {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("strip-minimap-panel"));
        view = new MinimapView(this);
    }
    MinimapView* view = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override { view->setGeometry(rect()); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        // The heads-up window material, always active, then white 0.1 at 0.55 over it.
        painter.fillPath(shape, QColor(28, 28, 30, 224));
        painter.fillPath(shape, QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.55f));
    }
};

StripMinimapOverlay::StripMinimapOverlay() = default;

// The order matters: self_ goes first so that view callbacks find no overlay, then the timer and
// the fade, whose closures hold a plain this. own_ was built over the panel widget and is released
// before that widget is deleted.
StripMinimapOverlay::~StripMinimapOverlay() {
    self_.reset();
    cancelHideTimer();
    fade_.stop();
    own_.reset();
    delete panel_.data();
}

// Holding cancels a waiting timer through scheduleHide(); letting go starts a full hideDelay
// again, if nothing else keeps the panel up.
void StripMinimapOverlay::setHeld(bool held) {
    held_ = held;
    scheduleHide();
}

void StripMinimapOverlay::setAlwaysVisible(bool alwaysVisible) {
    alwaysVisible_ = alwaysVisible;
    scheduleHide();
}

void StripMinimapOverlay::create(const mac::ScreenRef& screen) {
    auto* panel = new Panel();
    panel_ = panel;
    view_ = panel->view;
    mac::OwnWindowStyle style;
    style.title = "";
    style.level = mac::kStatusWindowLevel;
    style.collectionBehavior =
        mac::kWindowCollectionTransient | mac::kWindowCollectionIgnoresCycle | mac::kWindowCollectionFullScreenNone;
    // Origin and width are provisional: show() sets the real frame from the number of tiles right
    // after this method.
    style.frame = {screen->frame.x, screen->frame.y, 200, MinimapGeometry::panelHeight};
    style.accessibilityElement = false;
    style.activatesOnClick = false;
    own_ = std::make_unique<OwnWindow>(*panel, style);

    // The view's callbacks hold the overlay weakly: a view waiting for its deferred deletion never reaches an
    // overlay that went.
    const std::weak_ptr<StripMinimapOverlay*> weak = self_;
    // The shared pointer owns just a pointer to the overlay, so locking it tells whether the
    // overlay still exists but does not extend its life.
    const auto with = [weak](auto&& act) {
        if (const auto self = weak.lock()) act(**self);
    };
    MinimapInteraction& view = view_->interaction();
    view.onSelect = [with](const WindowToken& token) {
        with([&](StripMinimapOverlay& overlay) {
            if (overlay.onSelect) overlay.onSelect(token);
        });
    };
    view.onMove = [with](const Uuid& source, const Uuid& target, const std::vector<Uuid>& expected, bool grouped) {
        with([&](StripMinimapOverlay& overlay) {
            if (overlay.onMove) overlay.onMove(source, target, expected, grouped);
        });
    };
    view.onDragChanged = [with] { with([](StripMinimapOverlay& overlay) { overlay.scheduleHide(); }); };
    // The panel is taken down before the handler runs, so a handler that calls show() builds a new
    // one instead of reusing the panel being left.
    view.onPanelMode = [with] {
        with([](StripMinimapOverlay& overlay) {
            overlay.hide(false);
            if (overlay.onPanelMode) overlay.onPanelMode();
        });
    };
    view.onSettings = [with] {
        with([](StripMinimapOverlay& overlay) {
            if (overlay.onSettings) overlay.onSettings();
        });
    };
    view.onScroll = [with](double points, bool ended, bool tracking) {
        with([&](StripMinimapOverlay& overlay) {
            if (overlay.onScroll) overlay.onScroll(points, ended, tracking);
        });
    };
    view.onHover = [with](bool inside) {
        with([&](StripMinimapOverlay& overlay) {
            // Set before scheduleHide(), because keptUp() reads it to decide between cancelling
            // and starting the timer.
            overlay.hovering_ = inside;
            if (inside)
                overlay.cancelHideTimer();
            else
                overlay.scheduleHide();
        });
    };
}

// An empty snapshot or an unknown display returns early and leaves a panel that is already up as
// it is, with its timer running.
void StripMinimapOverlay::show(const StripMinimap& minimap) {
    if (minimap.tiles.empty()) return;
    const mac::ScreenRef screen = screenForDisplay(mac::System::current().screens().screens(), minimap.displayID);
    if (!screen) return;
    // A panel belongs to one display. For another one the old panel is removed without a fade,
    // since a fading one would still occupy own_ and view_.
    if (!(displayID_ == minimap.displayID && own_)) {
        hide(false);
        create(screen);
        displayID_ = minimap.displayID;
        if (!own_ || !view_) return;
    }
    // Makes the completion of a fade-out still under way a no-op in finishHide().
    visibilityEpoch_ = Uuid::random();
    view_->setModel(minimap);
    const Rect frame = MinimapGeometry::panelFrame(minimap.tiles.size(), screen->visibleFrame);
    mac::OwnWindows& platform = own_->platform();
    if (!(platform.frame(own_->number()) == frame)) own_->setFrame(frame);
    // Alpha is zeroed before ordering front, so a new panel does not flash at full strength. A
    // panel caught fading out, say at 0.4, is still visible, skips this and is faded back to 1
    // from the check below.
    if (!platform.isVisible(own_->number())) {
        own_->setAlpha(0);
        own_->orderFrontRegardless();
    }
    if (platform.alpha(own_->number()) < 1) fade_.start(*own_, 1, fadeInDuration);
    scheduleHide();
}

void StripMinimapOverlay::hide(bool animated) {
    cancelHideTimer();
    if (!own_) return;
    // A flag left true would make keptUp() hold the next panel up with no pointer over it.
    hovering_ = false;
    if (view_) view_->interaction().cancelDrag();
    // Cancelling a drag can report through onDragChanged, which calls scheduleHide() and may have
    // set a timer again.
    cancelHideTimer();
    visibilityEpoch_ = Uuid::random();
    const Uuid epoch = visibilityEpoch_;
    QWidget* panel = panel_;
    if (!animated) {
        fade_.stop();
        finishHide(epoch, panel);
        return;
    }
    // The fade belongs to this overlay and stops with it, so its completion never reaches a destroyed one.
    fade_.start(*own_, 0, fadeOutDuration, [this, epoch, panel] { finishHide(epoch, panel); });
}

bool StripMinimapOverlay::visible() const {
    return own_ && own_->platform().isVisible(own_->number());
}

void StripMinimapOverlay::finishHide(const Uuid& epoch, QWidget* panel) {
    // A show during the fade renewed the epoch: the panel stays.
    if (visibilityEpoch_ != epoch || !own_) return;
    own_->orderOut();
    own_->close();
    // The fields are cleared only while they still describe the panel this hide began with.
    if (panel_ != panel) return;
    fade_.stop();
    own_.reset();
    view_ = nullptr;
    displayID_.reset();
    // The view may be the one whose press asked for this (the panel half of the switch): it goes once the press is
    // over.
    if (panel_) {
        panel_->hide();
        panel_->deleteLater();
    }
    panel_ = nullptr;
}

// The drag is read live from the view, while the other three conditions are flags kept by the
// overlay.
bool StripMinimapOverlay::keptUp() const {
    const bool dragging = view_ && view_->interaction().drag().has_value();
    return alwaysVisible_ || held_ || hovering_ || dragging;
}

void StripMinimapOverlay::cancelHideTimer() {
    // Without a current executor there is nothing to cancel the timer on, and just the id is
    // dropped.
    if (hideTimer_ && MainExecutor::hasCurrent()) MainExecutor::current().cancel(*hideTimer_);
    hideTimer_.reset();
}

void StripMinimapOverlay::scheduleHide() {
    if (!own_ || keptUp()) {
        cancelHideTimer();
        return;
    }
    hideDeadline_ = now() + hideDelay;
    // A timer already waiting sees the later deadline when it fires.
    if (hideTimer_) return;
    hideTimer_ = MainExecutor::current().schedule(hideDelay, [this] { hideDue(); });
}

// Activity moves the deadline, not the timer. With a timer set at 10.0 for 10.9 and activity at
// 10.5, the deadline becomes 11.4; the firing at 10.9 finds 0.5 s left and waits that long again.
void StripMinimapOverlay::hideDue() {
    hideTimer_.reset();
    const double left = hideDeadline_ - now();
    if (left > 0) {
        hideTimer_ = MainExecutor::current().schedule(left, [this] { hideDue(); });
        return;
    }
    if (!keptUp()) hide(true);
}

}  // namespace zorlan::ui
