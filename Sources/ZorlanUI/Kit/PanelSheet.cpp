#include "ZorlanUI/Kit/PanelSheet.hpp"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

#include "MacPlatform/OwnWindows.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanUI/Kit/InputEventFilter.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"

namespace zorlan::ui {

namespace {

// Bypassing the graphics proxy matters in the stand-in desktop: a window drawn in its picture would otherwise take
// the sheet in as a part of itself, drawn and reported at the wrong place and never the key window.
Qt::WindowFlags sheetFlags(const QWidget* window) {
    return window ? Qt::Window | Qt::FramelessWindowHint | Qt::BypassGraphicsProxyWidget
                  : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
}

// A text field made first responder has its whole text selected, so what is typed replaces a name put there to be
// changed. Qt selects a field's text only when Tab brings the focus to it.
void makeFirstResponder(QWidget* firstResponder) {
    if (!firstResponder) return;
    firstResponder->setFocus(Qt::OtherFocusReason);
    if (auto* field = qobject_cast<QLineEdit*>(firstResponder)) field->selectAll();
}

bool blockedOnTheWindow(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

}  // namespace

PanelSheet::PanelSheet(QWidget* window) : QDialog(window, sheetFlags(window)), window_(window) {
    // The window's modality is the sheet's own (its event filter), the same with or without a host drawing it.
    setWindowModality(window ? Qt::NonModal : Qt::ApplicationModal);
    if (!window) return;
    windowNumber_ = window->property(ownWindowNumberProperty).toUInt();
    // A hairline on the three free edges; the top joins the window.
    setContentsMargins(1, 0, 1, 1);
}

PanelSheet::~PanelSheet() {
    windowEvents_.reset();
    qApp->removeEventFilter(this);
}

mac::Rect PanelSheet::hangingFrame(double width, double height, const mac::Rect& window) {
    return {window.midX() - width / 2, window.maxY() - height, width, height};
}

int PanelSheet::widthAvailable() const {
    if (!window_) return 0;
    const QMargins edges = contentsMargins();
    return std::max(0, static_cast<int>(windowFrame().width) - edges.left() - edges.right());
}

mac::Rect PanelSheet::windowFrame() const {
    if (windowNumber_) return mac::System::current().ownWindows().frame(windowNumber_);
    return window_ ? fromQt(QRectF(window_->geometry()), primaryScreenTop()) : mac::Rect{};
}

void PanelSheet::present(QWidget* firstResponder) {
    if (!window_) {
        presented_ = true;
        show();
        makeFirstResponder(firstResponder);
        return;
    }
    adjustSize();
    const mac::Rect frame = hangingFrame(width(), height(), windowFrame());
    if (!own_) {
        mac::OwnWindowStyle style;
        style.title = windowTitle().toStdString();
        style.frame = frame;
        mac::OwnWindows& platform = mac::System::current().ownWindows();
        if (windowNumber_) {
            style.level = platform.style(windowNumber_).level;
            style.collectionBehavior = mac::kWindowCollectionTransient | mac::kWindowCollectionIgnoresCycle |
                                       mac::kWindowCollectionFullScreenNone;
            windowEvents_ = platform.observe(windowNumber_, [this](mac::OwnWindowEvent) {
                // Later, outside the platform call that reported it.
                QMetaObject::invokeMethod(this, &PanelSheet::followWindow, Qt::QueuedConnection);
            });
        }
        own_ = std::make_unique<OwnWindow>(*this, style);
        qApp->installEventFilter(this);
    } else {
        own_->setFrame(frame);
    }
    presented_ = true;
    own_->makeKeyAndOrderFront();
    makeFirstResponder(firstResponder);
}

void PanelSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (awayWithWindow_ || !presented_) return;
    presented_ = false;
    if (!own_) return;
    // Answered or taken away: the sheet leaves the screen (a host drawing it shows what the platform shows), and its
    // window has the keyboard again.
    mac::OwnWindows& platform = own_->platform();
    if (platform.isVisible(own_->number())) own_->orderOut();
    if (windowNumber_ && platform.isVisible(windowNumber_)) platform.makeKeyAndOrderFront(windowNumber_);
}

void PanelSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Later: a resize may come while the widget is following the platform, which then would not hear of it.
    if (own_ && presented_) QMetaObject::invokeMethod(this, &PanelSheet::refit, Qt::QueuedConnection);
}

void PanelSheet::refit() {
    if (!own_ || !presented_ || awayWithWindow_) return;
    const mac::Rect current = own_->platform().frame(own_->number());
    if (current.width == width() && current.height == height()) return;
    own_->setFrame(hangingFrame(width(), height(), windowFrame()));
}

void PanelSheet::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!window_) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    const QRect edge = rect().adjusted(0, -1, -1, -1);  // the top line falls outside: the window is there
    painter.drawRect(edge);
}

void PanelSheet::followWindow() {
    if (!presented_ || !own_ || !window_ || !windowNumber_) return;
    mac::OwnWindows& platform = own_->platform();
    const std::uint32_t sheet = own_->number();
    if (!platform.isVisible(windowNumber_)) {
        awayWithWindow_ = true;
        if (platform.isVisible(sheet)) own_->orderOut();
        return;
    }
    awayWithWindow_ = false;
    const mac::Rect current = platform.frame(sheet);
    const mac::Rect frame = hangingFrame(current.width, current.height, platform.frame(windowNumber_));
    if (!(frame == current)) own_->setFrame(frame);
    // The window given the keyboard hands it on to its sheet, as it does when the sheet comes back with it.
    if (!platform.isVisible(sheet) || platform.isKey(windowNumber_)) own_->makeKeyAndOrderFront();
}

bool PanelSheet::event(QEvent* event) {
    // Return and Escape belong to the sheet: a shortcut of its window (the panel's Escape, say) must not take them
    // first, as it would where the picture of a host counts both as one active window.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QDialog::event(event);
}

bool PanelSheet::eventFilter(QObject* watched, QEvent* event) {
    if (!presented_ || awayWithWindow_ || !blockedOnTheWindow(event->type())) return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || !window_ || widget->window() != window_) return false;
    if (event->type() == QEvent::MouseButtonPress && own_) own_->makeKeyAndOrderFront();
    return true;
}

}  // namespace zorlan::ui
