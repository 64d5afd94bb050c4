#include "ZorlanUI/Cards/SharingViews.hpp"

#include <QComboBox>
#include <QMenu>
#include <QObject>
#include <QWidget>

#include <utility>

#include "Zorlan/Panel/WorkspacePanel.hpp"
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"
#include "ZorlanUI/Kit/QtWindowAccess.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {

namespace {

// A picker on the screen: a menu that deletes itself once it has closed and its chosen action has run.
class MenuPicker final : public SharingPicker {
public:
    explicit MenuPicker(QMenu* menu) : menu_(menu) {}
    ~MenuPicker() override = default;
    void close() override {
        if (menu_) menu_->close();
    }

private:
    QPointer<QMenu> menu_;
};

// A picker that could not be shown (the panel has no window): it closes at once.
class NoPicker final : public SharingPicker {
public:
    explicit NoPicker(std::function<void()> closed) : closed_(std::move(closed)) {}
    void close() override {
        if (auto closed = std::move(closed_)) closed();
    }

private:
    std::function<void()> closed_;
};

}  // namespace

std::shared_ptr<SharingPicker> QtSharingPresenter::showPicker(WorkspacePanel& panel, const mac::Rect& anchor,
                                                              MenuModel menu, std::function<void()> closed) {
    auto* access = dynamic_cast<QtWindowAccess*>(&panel);
    QWidget* window = access ? access->qtWindow() : nullptr;
    if (window == nullptr) {
        auto none = std::make_shared<NoPicker>(std::move(closed));
        none->close();
        return none;
    }
    // Under the anchor, as a picker opens from the lower edge of the button that asked for it.
    const QPoint point(qRound(anchor.x), qRound(anchor.y + anchor.height));
    QMenu* popUp = MenuPresenter::popUp(std::move(menu), *window, point);
    popUp->setObjectName("sharing-picker");
    // The menu goes after its chosen action ran, so a choice is known before the closing is.
    QObject::connect(popUp, &QObject::destroyed, [closed = std::move(closed)] {
        if (closed) closed();
    });
    return std::make_shared<MenuPicker>(popUp);
}

std::shared_ptr<MailChooserWindow> QtSharingPresenter::showMailChooser(
    const MailChooserContent& content, const mac::ScreenRef& screen,
    std::function<void(std::optional<std::size_t>)> completion) {
    auto chooser = std::make_shared<MailChooser>(content, std::move(completion));
    chooser->show(screen);
    return chooser;
}

MailChooser::MailChooser(const MailChooserContent& content,
                         std::function<void(std::optional<std::size_t>)> completion) {
    choice_ = new QComboBox;
    choice_->setObjectName("mail-client");
    choice_->setAccessibleName(QString::fromStdString(content.choiceLabel));
    choice_->setFixedSize(qRound(content.choiceWidth), qRound(content.choiceHeight));
    leaveScrollingToPage(*choice_);  // as a Mac's pop-up, a scroll passing over it never changes the application
    for (const std::string& item : content.items) choice_->addItem(QString::fromStdString(item));
    QPointer<QComboBox> choice = choice_;
    const std::size_t count = content.items.size();
    window_ = std::make_unique<ConfirmationWindow>(
        content.alert,
        [choice, count, completion = std::move(completion)](long response) {
            std::optional<std::size_t> chosen;
            if (response == PanelAlert::firstButtonResponse && choice) {
                const int index = choice->currentIndex();
                if (index >= 0 && static_cast<std::size_t>(index) < count) chosen = static_cast<std::size_t>(index);
            }
            if (completion) completion(chosen);
        },
        choice_);
}

// The session lets go of the chooser from inside the window's own answer: the window goes once that has returned.
MailChooser::~MailChooser() {
    if (!window_) return;
    window_->dismiss();
    window_.release()->deleteLater();
}

void MailChooser::show(const mac::ScreenRef& screen) {
    window_->showOn(screen);
    choice_->setFocus();
}

void MailChooser::dismiss() {
    window_->dismiss();
}

}  // namespace zorlan::ui
