#pragma once

#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "Zorlan/Finder/DocumentSharingSystem.hpp"

class QComboBox;
class QMenu;

namespace zorlan::ui {

class ConfirmationWindow;

// The sharing picker as a menu popped up under the button it was asked from, and the mail chooser as a window of
// its own holding the list of mail applications. Main thread.
class QtSharingPresenter final : public SharingPresenter {
public:
    std::shared_ptr<SharingPicker> showPicker(WorkspacePanel& panel, const mac::Rect& anchor, MenuModel menu,
                                              std::function<void()> closed) override;
    std::shared_ptr<MailChooserWindow> showMailChooser(
        const MailChooserContent& content, const mac::ScreenRef& screen,
        std::function<void(std::optional<std::size_t>)> completion) override;
};

// The mail chooser: the alert's texts and buttons over a pop-up of the applications. "Копировать и открыть" (or
// Return) answers the pop-up's item, "Отмена", Escape or the close button answer none. It is never run modally.
class MailChooser final : public MailChooserWindow {
public:
    MailChooser(const MailChooserContent& content, std::function<void(std::optional<std::size_t>)> completion);
    ~MailChooser() override;

    void show(const mac::ScreenRef& screen);
    void dismiss() override;

    ConfirmationWindow& window() const { return *window_; }
    QComboBox& choice() const { return *choice_; }

private:
    std::unique_ptr<ConfirmationWindow> window_;
    QComboBox* choice_ = nullptr;
};

}  // namespace zorlan::ui
