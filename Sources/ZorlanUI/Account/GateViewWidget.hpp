#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "Zorlan/Account/AccountViews.hpp"
#include "ZorlanUI/Account/AccountWidget.hpp"

namespace zorlan::ui {

class OwnWindow;

// The sign-in window's content, 440 points wide: the rows of the sign-in screen, centred; "Выйти из Zorlan" quits
// through the function the window was made with.
class SignInWidget final : public AccountRowsView {
    Q_OBJECT

public:
    static constexpr int contentWidth = 440;
    SignInWidget(AccountController& account, std::function<const void*()> window, std::function<void()> quit,
                 QWidget* parent = nullptr);

private:
    GateView view_;
};

// The sign-in window: titled "Zorlan", closable only, sized to its content and kept when closed, so the next show
// brings the same window back where it was. One of the program's own windows.
class QtGateWindow final : public QWidget, public GateWindow {
    Q_OBJECT

public:
    QtGateWindow(AccountController& account, std::function<void()> quit);
    ~QtGateWindow() override;

    void center() override;
    void makeKeyAndOrderFront() override;

    SignInWidget& content() const { return *content_; }
    OwnWindow& ownWindow() const { return *ownWindow_; }

    // The application's sign-in window controller over these windows.
    static std::function<std::shared_ptr<GateWindow>()> factory(AccountController& account,
                                                                std::function<void()> quit);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    SignInWidget* content_ = nullptr;
    std::unique_ptr<OwnWindow> ownWindow_;
};

}  // namespace zorlan::ui
