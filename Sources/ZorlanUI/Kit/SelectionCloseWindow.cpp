/*
 * Wraps a confirmation window behind the Qt-free confirmation interface and turns its numeric
 * response into a yes or no. The factory hands out shared instances, so the last owner to let go
 * takes the window down.
 */
#include "ZorlanUI/Kit/SelectionCloseWindow.hpp"

#include <utility>

#include "ZorlanUI/Kit/ConfirmationWindow.hpp"

namespace zorlan::ui {

SelectionCloseWindow::SelectionCloseWindow(std::size_t count, std::function<void(bool confirmed)> completion)
    : window_(std::make_unique<ConfirmationWindow>(
          SelectionCloseConfirmation::alert(count),
          [completion = std::move(completion)](long response) {
              // Only the confirming response counts as yes; every other one reports false.
              if (completion) completion(response == SelectionCloseConfirmation::confirmResponse);
          },
          nullptr, SelectionCloseConfirmation::windowTitle)) {
    window_->setObjectName(QStringLiteral("selection-close-confirmation"));
}

SelectionCloseWindow::~SelectionCloseWindow() {
    if (!window_) return;
    // Dismissal comes first because the deletion below waits for a later turn of the event loop.
    // Releasing the pointer keeps it from deleting the window at once.
    window_->dismiss();
    window_.release()->deleteLater();
}

void SelectionCloseWindow::show(const mac::ScreenRef& screen) {
    window_->showOn(screen);
}

SelectionCloseConfirmationFactory SelectionCloseWindow::factory() {
    return [](std::size_t count, std::function<void(bool)> completion) -> std::shared_ptr<SelectionCloseConfirmation> {
        return std::make_shared<SelectionCloseWindow>(count, std::move(completion));
    };
}

}  // namespace zorlan::ui
