#include <utility>

#include "MacPlatform/System.hpp"
#include "Zorlan/Controls/HostViewBuilder.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "Zorlan/Modes/ModeViewFactory.hpp"
#include "Zorlan/Panel/OwnApplication.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// The screen the own settings window centres on: the selected strip's display, else the one under the pointer; none
// leaves the window to the platform's centring.
mac::ScreenRef settingsWindowScreen(std::optional<std::uint32_t> stripDisplay) {
    const auto screens = mac::System::current().screens().screens();
    if (stripDisplay)
        for (const auto& each : screens)
            if (each && mac::screenNumber(*each) == stripDisplay) return each;
    const mac::Point pointer = mac::System::current().pointer().mouseLocation();
    for (const auto& each : screens)
        if (each && each->frame.contains(pointer)) return each;
    return nullptr;
}

}  // namespace

void ModeCoordinator::showSettings(bool accountSection, bool restoringPanelSelection) {
    if (onShowSettings) onShowSettings(accountSection, restoringPanelSelection);
    if (!*running) return;
    if (*mode == WorkspaceMode::panel) {
        installSettingsHeaders();
        const auto instance = panel_.manager().current();
        if (!instance) return;
        instance->showSettings(accountSection ? std::optional(SettingsSection::account) : std::nullopt);
        return;
    }

    // A new window every time: the old one is never reused.
    closeSettings();
    // Without views nothing is shown, so the pending help waits for a window that is.
    if (!views_) return;
    const bool help = !accountSection && openHelpNext_;
    openHelpNext_ = false;
    auto window = views_->makeSettingsWindow(shared_from_this(), accountSection, help);
    if (!window) return;
    const std::optional<std::uint32_t> stripDisplay = workspaces_ ? workspaces_->selectedDisplayID() : std::nullopt;
    if (const mac::ScreenRef target = settingsWindowScreen(stripDisplay)) {
        const mac::Rect frame = window->frame();
        window->setFrameOrigin(target->visibleFrame.midX() - frame.width * 0.5,
                               target->visibleFrame.midY() - frame.height * 0.5);
    } else {
        window->center();
    }
    settingsWindow_ = window;
    // Asked first: the program comes forward (where the platform lets it, as right after the person chose this from
    // its menu), and the window with it, in front of the active application's windows, as key.
    OwnApplication().activate();
    window->makeKeyAndOrderFront();
}

bool ModeCoordinator::settingsShown() const {
    return settingsWindow_ && settingsWindow_->isShown();
}

void ModeCoordinator::closeSettings() {
    if (!settingsWindow_) return;
    // Reset before closing: the window's own close may come back here.
    const auto window = std::exchange(settingsWindow_, nullptr);
    window->close();
}

void ModeCoordinator::installSettingsHeaders() {
    if (!views_) return;
    const std::weak_ptr<ModeCoordinator> weak = weak_from_this();
    for (const auto& [number, instance] : panel_.manager().controllers) {
        if (!instance) continue;
        instance->hostSettingsHeader = views_->makeModePicker(weak);
        const std::weak_ptr<WorkspaceController> panel = instance;
        // Asked at the press: a minimised panel's recorded desktop, else the one ordinary desktop its window is on;
        // none (the active desktop) for a window on several desktops, on none or on a full-screen one.
        instance->hostModeSwitch = views_->makeModeSwitch(weak, WorkspaceMode::panel,
                                                          [panel]() -> std::optional<std::uint64_t> {
                                                              const auto owner = panel.lock();
                                                              if (!owner) return std::nullopt;
                                                              return owner->workspaceSpaceID();
                                                          });
    }
}

void ModeCoordinator::setLaunchAtLogin(bool enabled) {
    mac::LoginItems& items = mac::System::current().loginItems();
    const bool changed = enabled ? items.registerMainApp() : items.unregisterMainApp();
    if (!changed) {
        setNotice(enabled ? "macOS не разрешила автозапуск. Проверьте Системные настройки → Основные → Объекты входа."
                          : "Не удалось выключить автозапуск. Проверьте Системные настройки → Основные → Объекты входа.");
    }
    const mac::LoginItemStatus status = items.status();
    launchAtLogin = status == mac::LoginItemStatus::enabled;
    if (enabled && status == mac::LoginItemStatus::requiresApproval) {
        setNotice("Разрешите Zorlan в Системных настройках → Основные → Объекты входа.");
        items.openSystemSettingsLoginItems();
    }
}

}  // namespace zorlan
