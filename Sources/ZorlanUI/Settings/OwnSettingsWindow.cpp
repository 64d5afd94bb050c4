/*
 * Carries out the operations of a settings window through the `OwnWindow` made for the widget. The
 * constructor leaves `ownWindow_` null; a subclass calls `becomeOwnWindow` once its content is
 * laid out. Every other operation may dereference that pointer unchecked, so this call has to come
 * first.
 */
#include "ZorlanUI/Settings/OwnSettingsWindow.hpp"

#include "MacPlatform/System.hpp"
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"

namespace zorlan::ui {

OwnSettingsWindow::OwnSettingsWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {}

OwnSettingsWindow::~OwnSettingsWindow() = default;

void OwnSettingsWindow::becomeOwnWindow(const mac::OwnWindowStyle& style) {
    ownWindow_ = std::make_unique<OwnWindow>(*this, style);
}

mac::Rect OwnSettingsWindow::frame() const {
    return ownWindow_->platform().frame(ownWindow_->number());
}

void OwnSettingsWindow::setFrameOrigin(double x, double y) {
    mac::Rect frame = this->frame();
    frame.x = x;
    frame.y = y;
    ownWindow_->setFrame(frame);
}

void OwnSettingsWindow::center() {
    const auto screens = mac::System::current().screens().screens();
    // With no screen to centre on, the window stays where it is. Otherwise it keeps its size and
    // is placed by the first screen's visible frame.
    if (screens.empty() || !screens.front()) return;
    const mac::Rect frame = this->frame();
    ownWindow_->setFrame(ConfirmationWindow::centredFrame(frame.width, frame.height, screens.front()->visibleFrame));
}

void OwnSettingsWindow::makeKeyAndOrderFront() {
    ownWindow_->makeKeyAndOrderFront();
}

void OwnSettingsWindow::close() {
    ownWindow_->close();
}

bool OwnSettingsWindow::isShown() const {
    return ownWindow_->platform().isVisible(ownWindow_->number());
}

}  // namespace zorlan::ui
