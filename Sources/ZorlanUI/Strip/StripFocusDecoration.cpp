/*
 * Maintains, for each owner, up to two click-through windows around a focused window: a ring
 * ordered just above it and a dimming sheet just below. update() creates, moves, reorders or drops
 * them to match its arguments, and hiding simply erases the owner's entry. Closing the platform
 * windows is left to Decoration's destructor, so every way of dropping a decoration ends there.
 */
#include "ZorlanUI/Strip/StripFocusDecoration.hpp"

#include <QPainter>
#include <QPainterPath>

#include "MacPlatform/System.hpp"
#include "Zorlan/Modes/StripOverlayGeometry.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Strip/OverlayColours.hpp"

namespace zorlan::ui {

BorderView::BorderView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("strip-focus-border"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The accent is read while painting, so a repaint is enough to pick up a new one.
    appearance_ = mac::System::current().appearance().observeChanges([this] { QWidget::update(); });
}

void BorderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so moving the path in by half the width keeps the ring
    // inside the widget: a width of 4 would need an inset of 2.
    const double inset = focusRingWidth / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), focusRingRadius, focusRingRadius);
    painter.strokePath(path, QPen(accentColour(), focusRingWidth));
}

DimView::DimView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("strip-dimming"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DimView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, static_cast<float>(dimmingAlpha)));
}

StripFocusDecoration::Decoration::~Decoration() {
    if (window) {
        window->orderOut();
        window->close();
    }
    // The window was built around the view, so it has to go first, whatever the order of the
    // members.
    window.reset();
}

StripFocusDecoration::StripFocusDecoration() = default;

StripFocusDecoration::~StripFocusDecoration() {
    hideAll();
}

// Takes ownership of the view and wraps it in a window that accepts neither input nor focus. The
// flags are set before OwnWindow is constructed on the view.
std::unique_ptr<StripFocusDecoration::Decoration> StripFocusDecoration::make(std::unique_ptr<QWidget> view) {
    auto decoration = std::make_unique<Decoration>();
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus);
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    mac::OwnWindowStyle style;
    style.level = mac::kNormalWindowLevel;
    style.collectionBehavior =
        mac::kWindowCollectionTransient | mac::kWindowCollectionIgnoresCycle | mac::kWindowCollectionFullScreenNone;
    style.accessibilityElement = false;
    style.activatesOnClick = false;
    style.ignoresMouseEvents = true;
    decoration->window = std::make_unique<OwnWindow>(*view, style);
    // Moving the pointer leaves the widget at the same address, so the window's reference to it
    // stays good.
    decoration->view = std::move(view);
    return decoration;
}

void StripFocusDecoration::update(StripOverlayOwner owner, const std::optional<StripFocusFrame>& frame, bool border,
                                  bool dim) {
    Pair& pair = pairs_[owner];
    if (!frame || (!border && !dim)) {
        // Erases the entry that `pair` refers to, so the reference must not be used afterwards;
        // both early exits return at once.
        hide(owner);
        return;
    }
    const std::vector<mac::ScreenRef> screens = mac::System::current().screens().screens();
    const mac::ScreenRef screen = screenForDisplay(screens, frame->displayID);
    if (!screen) {
        hide(owner);
        return;
    }
    // A screen was found above, so the list is not empty and front() is valid.
    const double primaryTop = screens.front()->frame.maxY();
    if (border) {
        if (!pair.border) pair.border = make(std::make_unique<BorderView>());
        pair.border->window->setFrame(focusRingFrame(frame->frame, primaryTop));
        // Ordering is repeated on each update, since the focused window may be a different one
        // while the decoration is reused.
        pair.border->window->order(mac::WindowOrdering::above, frame->windowID);
    } else {
        pair.border.reset();
    }
    if (dim) {
        if (!pair.dim) pair.dim = make(std::make_unique<DimView>());
        OwnWindow& window = *pair.dim->window;
        // The sheet covers the whole screen, so its frame is set only when the screen differs from
        // where it already is.
        if (!(window.platform().frame(window.number()) == screen->frame)) window.setFrame(screen->frame);
        window.order(mac::WindowOrdering::below, frame->windowID);
    } else {
        pair.dim.reset();
    }
}

void StripFocusDecoration::hide(StripOverlayOwner owner) {
    pairs_.erase(owner);
}

void StripFocusDecoration::hideAll() {
    pairs_.clear();
}

OwnWindow* StripFocusDecoration::border(StripOverlayOwner owner) const {
    // Uses find() because operator[] would add an empty entry for an owner that was merely asked
    // about.
    const auto found = pairs_.find(owner);
    return found == pairs_.end() || !found->second.border ? nullptr : found->second.border->window.get();
}

OwnWindow* StripFocusDecoration::dim(StripOverlayOwner owner) const {
    const auto found = pairs_.find(owner);
    return found == pairs_.end() || !found->second.dim ? nullptr : found->second.dim->window.get();
}

}  // namespace zorlan::ui
