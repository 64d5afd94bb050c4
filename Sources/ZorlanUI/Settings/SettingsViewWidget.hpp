#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "Zorlan/Controls/SettingsModel.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanUI/Settings/OwnSettingsWindow.hpp"

class QScrollArea;

namespace zorlan {
class AccountController;
class WorkspaceController;
}  // namespace zorlan

namespace zorlan::ui {

class OwnWindow;
class SegmentedControl;

// The root of a panel instance's settings window: the section picker over the chosen section in a scroll view,
// 470 points wide and as tall as the main screen allows (at most 650). The section lives on the panel
// (`settingsSection`), so the picker follows `showSettings(section)` and the window reopens where it was left; each
// section is built anew when it is chosen and drawn again, a turn later, whenever the panel publishes a change.
class SettingsViewWidget final : public QWidget {
    Q_OBJECT

public:
    SettingsViewWidget(const std::shared_ptr<WorkspaceController>& controller, AccountController& account,
                       QWidget* parent = nullptr);
    ~SettingsViewWidget() override;

    SegmentedControl* picker() const { return picker_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The content of the section shown.
    QWidget* section() const;
    SettingsSection shownSection() const { return shown_; }
    // The program resigned active.
    void applicationResignedActive();
    // Draws the section shown from the panel's state now.
    void refresh();

private:
    void show(SettingsSection section);
    void scheduleRefresh();

    std::weak_ptr<WorkspaceController> controller_;
    AccountController& account_;
    SegmentedControl* picker_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    SettingsSection shown_ = SettingsSection::general;
    bool pending_ = false;
    std::vector<Subscription> subscriptions_;
};

// The settings window of a panel instance: titled "Настройки Zorlan", closable, at level 4 above the floating side
// panel, its content the instance's settings view at that view's size; kept when closed. One of the program's own
// windows. Return presses the shown section's "Готово".
class QtSettingsWindow final : public OwnSettingsWindow {
    Q_OBJECT

public:
    QtSettingsWindow(const std::shared_ptr<WorkspaceController>& controller, AccountController& account,
                     const SettingsWindowConfiguration& configuration);
    ~QtSettingsWindow() override;

    SettingsViewWidget& content() const { return *content_; }

    // The panel's factory of these windows, over the given account.
    static std::function<std::shared_ptr<SettingsWindow>(WorkspaceController&, const SettingsWindowConfiguration&)>
    factory(AccountController& account);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    SettingsViewWidget* content_ = nullptr;
};

}  // namespace zorlan::ui
