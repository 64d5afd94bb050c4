/*
 * Shows an alert in a window of its own and reports one response through a completion. A button
 * press, by mouse or key, arrives through the view's answered signal in choose(); closing the
 * window by other means arrives in closeEvent(). Both take the completion out of the member before
 * calling it, so it runs at most once, and dismiss() drops it so that it does not run at all. The
 * window has to be built before showOn() places it, brings it forward and sets the focus.
 */
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/OwnApplication.hpp"
#include "ZorlanUI/Kit/AlertView.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"

namespace zorlan::ui {

ConfirmationWindow::ConfirmationWindow(const PanelAlert& alert, std::function<void(long response)> completion,
                                       QWidget* content, const std::string& title)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      completion_(std::move(completion)) {
    setObjectName(QStringLiteral("confirmation-window"));
    setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new AlertView(alert, content, this);
    layout->addWidget(view_);
    connect(view_, &AlertView::answered, this, &ConfirmationWindow::choose);
    // Laid out once now, so the window has its final size before it is placed.
    adjustSize();
    mac::OwnWindowStyle style;
    style.title = title;
    style.frame = fromQt(QRectF(geometry()), primaryScreenTop());
    ownWindow_ = std::make_unique<OwnWindow>(*this, style);
}

ConfirmationWindow::~ConfirmationWindow() = default;

// Centres the size in the visible area after cutting it to fit. In an area of 1000 by 600 at the
// origin, 260 by 200 lands at x 370, y 200; a height of 800 becomes 600 and starts at y 0.
mac::Rect ConfirmationWindow::centredFrame(double width, double height, const mac::Rect& visible) {
    const double w = std::min(width, visible.width);
    const double h = std::min(height, visible.height);
    return {visible.midX() - w / 2, visible.midY() - h / 2, w, h};
}

// A null screen falls back to the first one listed. With no screen at all the window keeps its
// position and takes its preferred size.
void ConfirmationWindow::showOn(const mac::ScreenRef& screen) {
    mac::ScreenRef target = screen;
    if (!target) {
        const auto screens = mac::System::current().screens().screens();
        if (!screens.empty()) target = screens.front();
    }
    const QSize size = sizeHint();
    if (target) {
        const mac::Rect frame = centredFrame(size.width(), size.height(), target->visibleFrame);
        // The widget is fixed to the size of the frame, which may have been cut to the screen, and
        // not to its own size hint.
        setFixedSize(toQt(frame, primaryScreenTop()).toRect().size());
        ownWindow_->setFrame(frame);
    } else {
        setFixedSize(size);
        ownWindow_->setFrame(fromQt(QRectF(geometry()), primaryScreenTop()));
    }
    // The platform puts it in front, key while the program is active; the widget follows. The program comes forward
    // with it, or another application's window could cover it and take the Return and Escape meant for it.
    ownWindow_->makeKeyAndOrderFront();
    OwnApplication().activate();
    view_->focusFirstResponder();
}

// Clears the completion before closing, as closeEvent() would otherwise report closedResponse.
void ConfirmationWindow::dismiss() {
    completion_ = nullptr;
    close();
}

void ConfirmationWindow::keyPressEvent(QKeyEvent* event) {
    // Return and Escape stop here even when no button has the key, so such an Escape leaves the
    // window open.
    if (view_->answerKeyPress(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConfirmationWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (auto completion = std::move(completion_)) {
        // A moved-from std::function has an unspecified state, so the member is emptied
        // explicitly.
        completion_ = nullptr;
        completion(PanelAlert::closedResponse);
    }
}

// The completion is taken before close(), because closeEvent() runs inside that call and would
// report closedResponse first. It is called once the window has closed; the second button gives
// firstButtonResponse + 1.
void ConfirmationWindow::choose(std::size_t button) {
    auto completion = std::move(completion_);
    completion_ = nullptr;
    close();
    if (completion) completion(PanelAlert::firstButtonResponse + static_cast<long>(button));
}

}  // namespace zorlan::ui
