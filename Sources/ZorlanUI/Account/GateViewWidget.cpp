/*
 * Puts the sign-in rows into a top-level window that can be shown again after closing. The factory
 * makes a window, whose constructor builds the content, sizes itself to it and then wraps itself
 * in an OwnWindow, through which it is later placed, shown and closed. Return is handled by the
 * window itself, which looks up the main button among the rows.
 */
#include "ZorlanUI/Account/GateViewWidget.hpp"

#include <QCloseEvent>
#include <QPointer>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "MacPlatform/System.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"
#include "ZorlanUI/Kit/WindowTitleBar.hpp"

namespace zorlan::ui {

// As in the settings section, rebuild() waits for the body because the rows function reads view_.
// With the width fixed, changing rows alter just the height.
SignInWidget::SignInWidget(AccountController& account, std::function<const void*()> window,
                           std::function<void()> quit, QWidget* parent)
    : AccountRowsView(account, Look::signIn, [this] { return view_.rows(); }, parent),
      view_{account, std::move(window), std::move(quit)} {
    setObjectName(QStringLiteral("gate-view"));
    setFixedWidth(contentWidth);
    rebuild();
}

// The title bar's close handler is handed over before ownWindow_ exists. It reads the member when
// called, so it must not run until the last line of this constructor has.
QtGateWindow::QtGateWindow(AccountController& account, std::function<void()> quit)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("gate-window"));
    // Closing only hides it: the next show brings the same window back.
    auto* layout =
        WindowTitleBar::dress(*this, QStringLiteral("Zorlan"), QStringLiteral("gate"), [this] { ownWindow_->close(); });
    // Ties the window to the layout's size hint, so it grows and shrinks as the rows are rebuilt.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The content names this window through a function, weakly: it answers none once the window is gone.
    const QPointer<QtGateWindow> self(this);
    content_ = new SignInWidget(
        account, [self]() -> const void* { return self ? static_cast<const void*>(self.data()) : nullptr; },
        std::move(quit), this);
    layout->addWidget(content_);
    resize(SignInWidget::contentWidth, 420);
    // Settles the real size before geometry() is read for the style's frame; the height of 420 is
    // a mere start.
    adjustSize();
    mac::OwnWindowStyle style;
    style.title = "Zorlan";
    style.frame = fromQt(QRectF(geometry()), primaryScreenTop());
    ownWindow_ = std::make_unique<OwnWindow>(*this, style);
}

// Defined here because the header only declares OwnWindow, and unique_ptr needs the complete type
// to delete it.
QtGateWindow::~QtGateWindow() = default;

// Centres on the first screen of the list. With no screen, or a null first one, the window stays
// where it is.
void QtGateWindow::center() {
    adjustSize();
    const auto screens = mac::System::current().screens().screens();
    if (screens.empty() || !screens.front()) return;
    const QSize size = sizeHint();
    ownWindow_->setFrame(ConfirmationWindow::centredFrame(size.width(), size.height(), screens.front()->visibleFrame));
}

void QtGateWindow::makeKeyAndOrderFront() {
    ownWindow_->makeKeyAndOrderFront();
}

void QtGateWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return presses the main button while it shows; during the sign-in it does nothing.
        event->accept();
        // Looked up by name on each key press, since a rebuild replaces the buttons. The name
        // comes from the row's identifier through connectAction().
        if (auto* main = content_->findChild<QPushButton*>(QStringLiteral("gate-sign-in")); main && main->isEnabled())
            main->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QtGateWindow::closeEvent(QCloseEvent* event) {
    // Kept when closed: the close button only hides it.
    QWidget::closeEvent(event);
}

std::function<std::shared_ptr<GateWindow>()> QtGateWindow::factory(AccountController& account,
                                                                    std::function<void()> quit) {
    // The controller is held by reference and must outlive the factory and its windows. Each call
    // copies `quit`, so the factory can be called again and gives a new window each time.
    return [&account, quit = std::move(quit)]() -> std::shared_ptr<GateWindow> {
        return std::make_shared<QtGateWindow>(account, quit);
    };
}

}  // namespace zorlan::ui
