/*
 * Builds the texts, symbols and enabled states of both mode controls from a snapshot of the
 * coordinator, and carries presses back to it. Facts::of copies the values, view and modeSwitch
 * turn them into what is drawn, and choose and press post their call through a Target to the main
 * executor. observe tells the owner of a control when to take the next snapshot.
 */
#include "Zorlan/Modes/ModePicker.hpp"

#include <utility>

#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan::ModePicker {

// The values are copied, so a later change in the coordinator does not reach an existing Facts.
Facts Facts::of(const ModeCoordinator& coordinator) {
    return Facts{
        .mode = *coordinator.mode,
        .switching = *coordinator.switching,
        .terminating = *coordinator.terminating,
        .notice = *coordinator.notice,
        .launchAtLogin = *coordinator.launchAtLogin,
    };
}

Target Target::of(std::weak_ptr<ModeCoordinator> coordinator) {
    // The coordinator is locked at the call, not here, so a posted press that runs after it is
    // gone does nothing.
    return Target{
        .request =
            [coordinator](WorkspaceMode mode, std::optional<std::uint64_t> spaceID, bool openingSettings) {
                if (const auto live = coordinator.lock()) live->request(mode, spaceID, openingSettings);
            },
        .setLaunchAtLogin =
            [coordinator](bool enabled) {
                if (const auto live = coordinator.lock()) live->setLaunchAtLogin(enabled);
            },
    };
}

// Only `switching` disables the picker; a choice made while quitting is turned away by the
// coordinator's request. The shared sentence starts with a space inside its localization key,
// which separates it from the mode's own sentence.
View view(const Facts& facts) {
    return View{
        .title = L("Режим работы"),
        .options = {{{L("Панель"), "sidebar.right", WorkspaceMode::panel},
                     {L("Лента"), "rectangle.split.3x1", WorkspaceMode::strip}}},
        .selected = facts.mode,
        .pickerEnabled = !facts.switching,
        .description = (facts.mode == WorkspaceMode::strip ? L("Окна в горизонтальной ленте, без панели документов.")
                                                           : L("Панель документов и наборов.")) +
                       L(" Режим и настройки — свои у каждого рабочего стола; на других столах может работать другой "
                         "режим."),
        .launchTitle = L("Открывать Zorlan при входе в систему"),
        .launchAtLogin = facts.launchAtLogin,
        .notice = facts.notice,
    };
}

void choose(WorkspaceMode mode, const Target& target) {
    // request may close the settings window that holds this picker, hence the later turn. The
    // function is copied because `target` is only a reference and may not last until then.
    MainExecutor::current().post([request = target.request, mode] {
        if (request) request(mode, std::nullopt, true);
    });
}

void setLaunchAtLogin(bool enabled, const Target& target) {
    if (target.setLaunchAtLogin) target.setLaunchAtLogin(enabled);
}

Switch modeSwitch(const Facts& facts, WorkspaceMode current) {
    const auto segment = [current](WorkspaceMode mode, const char* symbol, std::string label) {
        // Compared with `current`, not with facts.mode: a panel's header passes panel, so its
        // panel segment stays selected even while the coordinator's mode is strip.
        const bool selected = mode == current;
        return Segment{
            .mode = mode,
            .symbol = symbol,
            .label = label,
            .selected = selected,
            .tooltip = selected ? L("Режим «%1$@»", label) : L("Переключить на «%1$@»", label),
            .identifier = "header-mode-" + std::string(toString(mode)),
        };
    };
    return Switch{
        .label = L("Режим работы"),
        .enabled = !facts.switching && !facts.terminating,
        .segments = {{segment(WorkspaceMode::strip, "rectangle.split.3x1", L("Лента")),
                      segment(WorkspaceMode::panel, "sidebar.right", L("Панель"))}},
    };
}

void press(const Segment& segment, const std::function<std::optional<std::uint64_t>()>& spaceID,
           const Target& target) {
    if (segment.selected) return;
    // The desktop is the one of the moment of the press, not of the turn the switch runs on.
    const std::optional<std::uint64_t> space = spaceID ? spaceID() : std::nullopt;
    // The desktop, mode and function are captured by value, since neither `segment` nor `target`
    // has to outlive the press.
    MainExecutor::current().post([request = target.request, mode = segment.mode, space] {
        if (request) request(mode, space, false);
    });
}

std::vector<Subscription> observe(const ModeCoordinator& coordinator, std::function<void()> changed) {
    std::vector<Subscription> subscriptions;
    // One generic callback fits signals of different types. It ignores the published value, so the
    // listener has to read the facts again.
    const auto later = [changed](const auto&) { changed(); };
    subscriptions.push_back(coordinator.mode.onChange(later));
    subscriptions.push_back(coordinator.switching.onChange(later));
    subscriptions.push_back(coordinator.terminating.onChange(later));
    subscriptions.push_back(coordinator.notice.onChange(later));
    subscriptions.push_back(coordinator.launchAtLogin.onChange(later));
    return subscriptions;
}

}  // namespace zorlan::ModePicker
