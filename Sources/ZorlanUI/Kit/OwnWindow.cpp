#include "ZorlanUI/Kit/OwnWindow.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLayout>
#include <QWindow>

#include <cmath>

#include "MacPlatform/OwnWindowContent.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanUI/Kit/InputEventFilter.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"
#include "ZorlanUI/Kit/ToolTips.hpp"

namespace zorlan::ui {

namespace {

OwnWindowHost* installedHost = nullptr;

QRect qtGeometry(const mac::Rect& frame) {
    return toQt(frame, primaryScreenTop()).toRect();
}

// The widgets inside `parent` as Accessibility elements, in their order: each shown widget with its object name as
// identifier and its frame in window-server coordinates (Qt's, offset by the window's place).
std::vector<mac::OwnWindowElement> ownWindowElements(const QWidget& parent, const QWidget& window,
                                                     const QPointF& windowOrigin) {
    std::vector<mac::OwnWindowElement> elements;
    for (QObject* object : parent.children()) {
        const auto* widget = qobject_cast<const QWidget*>(object);
        if (!widget || widget->isWindow() || !widget->isVisibleTo(&window)) continue;
        const QPointF origin = windowOrigin + QPointF(widget->mapTo(&window, QPoint(0, 0)));
        elements.push_back(mac::OwnWindowElement{
            .role = qobject_cast<const QAbstractButton*>(widget) ? "AXButton" : "AXGroup",
            .identifier = widget->objectName().toStdString(),
            .frame = mac::Rect{origin.x(), origin.y(), double(widget->width()), double(widget->height())},
            .children = ownWindowElements(*widget, window, windowOrigin),
        });
    }
    return elements;
}

}  // namespace

void OwnWindowHost::install(OwnWindowHost* host) {
    installedHost = host;
}

OwnWindowHost* OwnWindowHost::installed() {
    return installedHost;
}

OwnWindow::OwnWindow(QWidget& window, const mac::OwnWindowStyle& style)
    : window_(&window), platform_(mac::System::current().ownWindows()), number_(platform_.create(style)) {
    window.setWindowFlag(Qt::Window);
    window.setWindowFlag(Qt::WindowStaysOnTopHint, style.level > mac::kNormalWindowLevel);
    window.setWindowTitle(QString::fromStdString(style.title));
    // How the input filter knows the window for the program's own.
    window.setProperty(ownWindowNumberProperty, number_);
    if (OwnWindowHost* host = OwnWindowHost::installed(); host && host->host(window, number_)) host_ = host;
    // Drawn inside another picture, its widgets' tooltips are drawn there too.
    if (host_) showToolTipsInPictures();
    if (!host_) window.setGeometry(qtGeometry(style.frame));
    window.installEventFilter(this);
    qApp->installEventFilter(this);  // clicks land on the window's children
    platformEvents_ = platform_.observe(number_, [this](mac::OwnWindowEvent event) {
        follow();
        events_.emit(event);
    });
    // Accessibility clients see the window's widgets as they are when they ask.
    mac::OwnWindowContent::set(number_, [this]() -> std::vector<mac::OwnWindowElement> {
        if (!window_) return {};
        const QPointF origin = toQt(platform_.frame(number_), primaryScreenTop()).topLeft();
        return ownWindowElements(*window_, *window_, origin);
    });
}

OwnWindow::~OwnWindow() {
    mac::OwnWindowContent::remove(number_);
    platformEvents_.reset();
    qApp->removeEventFilter(this);
    if (window_) {
        window_->removeEventFilter(this);
        if (host_) host_->unhost(*window_);
    }
    // A window kept past its platform's life (a test's world torn down first) has nothing left to release.
    if (&mac::System::current().ownWindows() == &platform_) platform_.destroy(number_);
}

void OwnWindow::quietly(const std::function<void()>& change) {
    ++following_;
    change();
    --following_;
}

void OwnWindow::follow() {
    if (!window_ || host_) return;
    QWidget& window = *window_;
    quietly([&] {
        const QRect wanted = qtGeometry(platform_.frame(number_));
        if (window.geometry() != wanted) window.setGeometry(wanted);
        const double alpha = platform_.alpha(number_);
        // Qt keeps the opacity in 256 steps.
        if (std::abs(window.windowOpacity() - alpha) > 1.0 / 255) window.setWindowOpacity(alpha);
        if (window.windowState() & Qt::WindowMinimized)
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        // A minimised window is in the Dock, not on the screen.
        const bool visible = platform_.isVisible(number_);
        if (window.isVisible() != visible) window.setVisible(visible);
        if (visible && platform_.isKey(number_) && !(window.windowHandle() && window.windowHandle()->isActive()))
            window.activateWindow();
    });
}

void OwnWindow::setTitle(const std::string& title) {
    platform_.setTitle(number_, title);
    if (window_) window_->setWindowTitle(QString::fromStdString(title));
}

void OwnWindow::setLevel(int level) {
    platform_.setLevel(number_, level);
    if (!window_ || host_) return;
    // Changing a window's flags takes it off the screen; following the platform puts it back.
    quietly([&] { window_->setWindowFlag(Qt::WindowStaysOnTopHint, level > mac::kNormalWindowLevel); });
    follow();
}

void OwnWindow::setCollectionBehavior(std::uint64_t behavior) {
    platform_.setCollectionBehavior(number_, behavior);
}

void OwnWindow::setFrame(const mac::Rect& frame) {
    platform_.setFrame(number_, frame);
    follow();
}

void OwnWindow::setAlpha(double alpha) {
    platform_.setAlpha(number_, alpha);
    follow();
}

void OwnWindow::orderFront() {
    platform_.orderFront(number_);
    follow();
    if (window_ && !host_) quietly([&] { window_->raise(); });
}

void OwnWindow::orderFrontRegardless() {
    platform_.orderFrontRegardless(number_);
    follow();
    if (window_ && !host_) quietly([&] { window_->raise(); });
}

void OwnWindow::order(mac::WindowOrdering place, std::uint32_t relativeTo) {
    platform_.order(number_, place, relativeTo);
    follow();
    if (window_ && !host_ && place == mac::WindowOrdering::above) quietly([&] { window_->raise(); });
}

void OwnWindow::makeKeyAndOrderFront() {
    platform_.makeKeyAndOrderFront(number_);
    follow();
    if (window_ && !host_) quietly([&] { window_->raise(); });
}

void OwnWindow::orderOut() {
    platform_.orderOut(number_);
    follow();
}

void OwnWindow::miniaturize() {
    platform_.miniaturize(number_);
    follow();
}

void OwnWindow::deminiaturize() {
    platform_.deminiaturize(number_);
    follow();
}

void OwnWindow::close() {
    platform_.close(number_);
    follow();
}

void OwnWindow::tellPlatformFrame() {
    if (!window_) return;
    const QRect geometry = window_->geometry();
    if (geometry == qtGeometry(platform_.frame(number_))) return;
    platform_.setFrame(number_, fromQt(QRectF(geometry), primaryScreenTop()));
}

void OwnWindow::tellPlatformSize() {
    if (!window_) return;
    mac::Rect frame = platform_.frame(number_);
    const QSize size = window_->size();
    if (size.width() == frame.width && size.height() == frame.height) return;
    frame.y += frame.height - size.height();  // AppKit's y runs up: the top stays where it is
    frame.width = size.width();
    frame.height = size.height();
    platform_.setFrame(number_, frame);
}

void OwnWindow::clickedByUser() {
    const bool wasKey = platform_.isKey(number_);
    platform_.clickedByUser(number_);
    follow();
    if (window_ && !host_ && !wasKey && platform_.isKey(number_)) quietly([&] { window_->raise(); });
}

bool OwnWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && window_ && widget->window() == window_ && !widget->property(actsWithoutActivating).toBool())
            clickedByUser();
        return false;
    }
    if (watched != window_ || following_ > 0) return false;
    if (host_) {
        // A window sized by its content (a fixed-size layout) grows and shrinks with it, as a hosting view resizes
        // its window; the host places it at the platform frame, so the platform is told, the top left kept.
        if (event->type() == QEvent::Resize && window_->layout() &&
            window_->layout()->sizeConstraint() == QLayout::SetFixedSize)
            tellPlatformSize();
        return false;
    }
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            tellPlatformFrame();
            return false;
        case QEvent::Show:
            if (!platform_.isVisible(number_) && !platform_.isMiniaturized(number_)) orderFront();
            return false;
        case QEvent::Hide:
            if (platform_.isVisible(number_)) orderOut();
            return false;
        case QEvent::Close: {
            // The window decides first (it may refuse); a close it accepts closes the platform window.
            static_cast<QObject*>(window_.data())->event(event);
            if (event->isAccepted()) close();
            return true;
        }
        case QEvent::WindowStateChange:
            if ((window_->windowState() & Qt::WindowMinimized) && !platform_.isMiniaturized(number_)) {
                if (minimizeRequested)
                    minimizeRequested();
                else
                    platform_.miniaturize(number_);
                follow();
            }
            return false;
        default:
            return false;
    }
}

}  // namespace zorlan::ui
