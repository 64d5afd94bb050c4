#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Zorlan/Controls/FooterModel.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanUI/Kit/TurnRedraw.hpp"

namespace zorlan {
class AccountController;
}

namespace zorlan::ui {

class PictureView;
class TextBlock;

// The account the side panels' badges show. The application hands in its one account controller when it makes the
// panels' environment; without one (tests that do not ask for it) the panels show no badge.
void setSidebarAccount(std::function<std::shared_ptr<AccountController>()> source);
std::shared_ptr<AccountController> sidebarAccount();

// The signed-in account's e-mail in the footer, with an offline mark while the service cannot be reached; a click
// runs `open`. While no one is signed in there is nothing here, not even an accessibility element. It follows the
// account's publications a turn after each.
class AccountBadge final : public QWidget {
    Q_OBJECT

public:
    AccountBadge(std::weak_ptr<AccountController> account, std::function<void()> open, QWidget* parent = nullptr);

    void render();
    const AccountBadgeModel& model() const { return model_; }
    // The button while someone is signed in.
    QAbstractButton* button() const { return button_; }
    QWidget* offlineMark() const;

private:
    void scheduleRender();

    std::weak_ptr<AccountController> account_;
    std::function<void()> open_;
    AccountBadgeModel model_;
    QPointer<QAbstractButton> button_;
    PictureView* offline_ = nullptr;
    TextBlock* email_ = nullptr;
    std::vector<Subscription> subscriptions_;
    TurnRedraw redraw_{[this] { render(); }};
};

}  // namespace zorlan::ui
