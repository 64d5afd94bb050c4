#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "Zorlan/Account/AccountViews.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanUI/Kit/TurnRedraw.hpp"

class QVBoxLayout;

namespace zorlan::ui {

// Draws the rows of an account screen and builds them again, a turn later, whenever the account controller
// publishes (a button may be what the user just pressed). Two looks: the settings' section, leading-aligned, and the
// sign-in window's, centred.
class AccountRowsView : public QWidget {
    Q_OBJECT

public:
    enum class Look { section, signIn };

    AccountRowsView(AccountController& account, Look look, std::function<std::vector<AccountViewRow>()> rows,
                    QWidget* parent = nullptr);

    // Builds the rows now.
    void rebuild();
    const std::vector<AccountViewRow>& shown() const { return shown_; }

private:
    void scheduleRebuild();
    QWidget* make(std::size_t& index);

    AccountController& account_;
    Look look_;
    std::function<std::vector<AccountViewRow>()> rows_;
    std::vector<AccountViewRow> shown_;
    QVBoxLayout* layout_ = nullptr;
    TurnRedraw redraw_{[this] { rebuild(); }};
    std::vector<Subscription> subscriptions_;
};

// The account section of the settings; it asks the controller to refresh a signed-in status whenever it comes on
// screen.
class AccountWidget final : public AccountRowsView {
    Q_OBJECT

public:
    AccountWidget(AccountController& account, std::function<void()> done, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    AccountView view_;
};

}  // namespace zorlan::ui
