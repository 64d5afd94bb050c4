#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Modes/ModeSettings.hpp"
#include "Zorlan/Modes/ModeViewFactory.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanUI/Kit/TurnRedraw.hpp"
#include "ZorlanUI/Kit/WindowTitleBar.hpp"
#include "ZorlanUI/Settings/OwnSettingsWindow.hpp"
#include "ZorlanUI/Settings/StripHelpView.hpp"

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace zorlan {
class AccountController;
class ModeCoordinator;
}  // namespace zorlan

namespace zorlan::ui {

class OwnWindow;
class SegmentedControl;

// The section "Общие" drawn from its items (ModeSettings::general). Its widgets are made once per shape of the list:
// a publication that changes only texts, values and states updates them in place; one that adds or removes an item
// (a group shown or hidden, another issue, another screen) makes them anew.
class ModeSettingsGeneralView final : public QWidget {
    Q_OBJECT

public:
    ModeSettingsGeneralView(const std::shared_ptr<ModeCoordinator>& coordinator, QWidget* parent = nullptr);

    // Draws the items for these facts and issues (none until the Mac check has answered).
    void present(const ModeSettings::Facts& facts, const std::optional<std::vector<StripMacSetup::Issue>>& issues);
    // The widget of an item, by its key ("7", "6a", …); null when it is not shown.
    QWidget* item(const std::string& key) const;
    // How many times the widgets were made.
    int builds() const { return builds_; }
    // "Проверить ещё раз".
    std::function<void()> checkAgain;

private:
    void rebuild();
    QWidget* make(const ModeSettings::Item& item);
    void update(const ModeSettings::Item& item, QWidget& widget);
    const ModeSettings::Item* current(const std::string& key) const;

    std::weak_ptr<ModeCoordinator> coordinator_;
    ModeSettings::Target target_;
    std::vector<ModeSettings::Item> items_;
    std::vector<std::string> shape_;
    std::map<std::string, QWidget*> widgets_;
    StripRuntimeControls controls_;
    QVBoxLayout* layout_ = nullptr;
    int builds_ = 0;
};

// The whole content of the coordinator's own settings window: the section picker ("Общие", "Раскладка", "Окна",
// "Справка", "Аккаунт"; no identifier), the chosen section in a scroll view and "Готово". 510 × 500 points with a
// 22-point margin. In strip mode the Mac is checked each time it comes on screen, and on "Проверить ещё раз".
class ModeSettingsView final : public QWidget {
    Q_OBJECT

public:
    ModeSettingsView(const std::shared_ptr<ModeCoordinator>& coordinator, AccountController* account,
                     ModeSettings::SectionFlags flags, QWidget* parent = nullptr);
    ~ModeSettingsView() override;

    static constexpr int contentWidth = 510;
    static constexpr int contentHeight = 500;

    const ModeSettings::SectionFlags& flags() const { return flags_; }
    void chooseSection(int number);
    SegmentedControl* picker() const { return picker_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QAbstractButton* doneButton() const { return done_; }
    // The general section while it is shown.
    ModeSettingsGeneralView* general() const { return general_; }
    // The last answer of the Mac check; none before the first.
    const std::optional<std::vector<StripMacSetup::Issue>>& setupIssues() const { return setupIssues_; }
    void setSetupIssues(std::optional<std::vector<StripMacSetup::Issue>> issues);
    // Runs the Mac check; its answer arrives on a later turn.
    void checkMac();
    // Draws the general section from the coordinator now.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSection();
    void scheduleRefresh();
    // "Готово" and the account section's own: the coordinator closes the window on the next turn.
    void closeWindow();

    std::weak_ptr<ModeCoordinator> coordinator_;
    AccountController* account_ = nullptr;
    ModeSettings::SectionFlags flags_;
    std::optional<std::vector<StripMacSetup::Issue>> setupIssues_;
    SegmentedControl* picker_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QAbstractButton* done_ = nullptr;
    QPointer<ModeSettingsGeneralView> general_;
    QPointer<StripHelpView> help_;
    std::vector<Subscription> subscriptions_;
    TurnRedraw redraw_{[this] { refresh(); }};
    ScopedTask macCheck_;
};

// The coordinator's own settings window: "Настройки Zorlan" in a 28-point title bar with its close button (no
// minimise), over the mode and strip settings; closable, not resizable, managed and never full screen, kept when
// closed. One of the program's own windows. Return presses "Готово" (a text field's own Return stays its own).
class ModeSettingsWindow final : public OwnSettingsWindow {
    Q_OBJECT

public:
    static constexpr int titleBarHeight = WindowTitleBar::height;

    ModeSettingsWindow(const std::shared_ptr<ModeCoordinator>& coordinator, AccountController* account,
                       ModeSettings::SectionFlags flags);
    ~ModeSettingsWindow() override;

    ModeSettingsView& content() const { return *content_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ModeSettingsView* content_ = nullptr;
};

// What the application hands the coordinator: its settings window over the given account, and the builders of the
// panels' mode picker and mode switch.
class QtModeViewFactory final : public ModeViewFactory {
public:
    // `account` may be null: the account section then stays empty. It must outlive every window made.
    explicit QtModeViewFactory(AccountController* account) : account_(account) {}

    std::shared_ptr<SettingsWindow> makeSettingsWindow(const std::shared_ptr<ModeCoordinator>& coordinator,
                                                       bool accountSection, bool helpSection) override;
    std::shared_ptr<const HostViewBuilder> makeModePicker(std::weak_ptr<ModeCoordinator> coordinator) override;
    std::shared_ptr<const HostViewBuilder> makeModeSwitch(
        std::weak_ptr<ModeCoordinator> coordinator, WorkspaceMode current,
        std::function<std::optional<std::uint64_t>()> spaceID) override;

private:
    AccountController* account_ = nullptr;
};

}  // namespace zorlan::ui
