// Switching a desktop between the panel and the strip, starting and ending the strip session, gathering windows and
// publishing the selected strip's controls.
#include <limits>
#include <string>
#include <utility>

#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanModeContracts/WindowDiagnosticLog.hpp"

namespace zorlan {

// Switches one desktop at a time between the panel and the strip, and runs the single strip
// session that strip desktops share. A request passes its guards, renews the epoch and raises
// `switching`. The way to the strip then finishes within the same call, while the way to the panel
// is a coroutine that first waits for windows to be centred. The delayed gathering and the release
// hold the coordinator weakly and compare the epoch after waiting, so work from an older switch
// stops. activateStrip starts the session; after stopStrip, the callers here also revoke the strip
// authority.
StripModeRuntime& ModeCoordinator::selectedRuntime() {
    if (StripModeRuntime* selected = workspaces().selected()) return *selected;
    return fallbackStrip();
}

void ModeCoordinator::cancelPendingSwipe() {
    input_.cancelSwipeUntilLift();
}

// The stored mode follows from the desktops that are marked, not from the last choice: if one of
// two strip desktops goes back to the panel, strip is still stored. Callers therefore update the
// mark first.
void ModeCoordinator::commitModeSelection() {
    const WorkspaceMode stored = stripDesktopExists() ? WorkspaceMode::strip : WorkspaceMode::panel;
    if (!store_->commit(stored)) setNotice("Режим включён, но выбор не удалось сохранить.");
}

// ---- Requests ----

void ModeCoordinator::request(WorkspaceMode requested, std::optional<std::uint64_t> spaceID, bool openingSettings) {
    // A request made during a switch is dropped, not queued, so two switches never overlap.
    if (!*running || *terminating || *switching) return;
    const auto identity = desktop(spaceID);
    if (!identity) {
        setNotice("Не удалось определить рабочий стол. Откройте обычный рабочий стол и повторите.");
        return;
    }
    // Both sides true or both false means the desktop already has the requested mode. A panel
    // request on a desktop without the strip gives false == false and only refreshes.
    if (allowsStrip(*identity) == (requested == WorkspaceMode::strip)) {
        refreshCurrentMode();
        return;
    }
    // Checked before anything is closed or marked, so a strip that is not ready leaves the current
    // panel untouched.
    if (requested == WorkspaceMode::strip && !selectedRuntime().ready()) {
        setNotice(notReadyNotice);
        return;
    }

    automaticPlacement_ = ScopedTask();
    // A recollect still sleeping from an earlier switch carries the old value and gives up when it
    // compares.
    lifecycleEpoch_ = Uuid::random();
    switching = true;
    notice = std::nullopt;
    if (settingsWindow_) {
        settingsWindow_->close();
        settingsWindow_.reset();
    }

    if (requested == WorkspaceMode::strip) {
        switchToStrip(*identity, openingSettings);
        return;
    }
    cancelPendingSwipe();
    // The release goes on after this call returns, so `switching` stays raised until
    // releaseToPanel lowers it.
    releaseSwitch_ = spawn(releaseToPanel(weak_from_this(), *identity, lifecycleEpoch_, openingSettings),
                           "ModeCoordinator.releaseToPanel");
}

void ModeCoordinator::switchToStrip(const NativeWorkspaceIdentity& identity, bool openingSettings) {
    WorkspaceManager& manager = panel_.manager();
    if (const auto instance = manager.instance(identity.spaceID)) {
        // The panel closes before the desktop is marked. If it refuses, the desktop still belongs
        // to the panel and there is no mark to undo.
        if (!manager.closeForStrip(*instance)) {
            setNotice("Панель на этом столе занята. Повторите после завершения операции.");
            switching = false;
            return;
        }
    }
    // A failed save does not stop the switch; the person is only told that the choice lasts until
    // a restart.
    if (!markStrip(identity, true))
        setNotice("Не удалось сохранить выбор стола. До перезапуска здесь работает Лента.");

    // The session is started only for the first strip desktop; later ones join the running one. If
    // the start fails, the steps above are undone: the mark is removed and, while the display can
    // still be found, the panel is opened again.
    if (!*stripRunning && !activateStrip()) {
        markStrip(identity, false);
        if (const mac::ScreenRef target = screen(identity.displayID)) {
            manager.openPanel(identity.spaceID, target);
            installSettingsHeaders();
        }
        setNotice("Не удалось запустить ленту на этом рабочем столе. Панель восстановлена.");
        switching = false;
        return;
    }

    if (const mac::ScreenRef target = screen(identity.displayID)) {
        requestedStripDisplayID_ = identity.displayID;
        workspaces().select(target);
    }
    WindowDiagnosticLog::note("Strip", [&] {
        return "mode switch to strip display=" + std::to_string(identity.displayID) +
               " space=" + std::to_string(identity.spaceID);
    });
    recollection_ = spawn(recollect(weak_from_this(), identity, lifecycleEpoch_), "ModeCoordinator.recollect");
    if (!inputPreferences_->onboarded()) {
        // Raised before the showSettings call below, so the first switch to the strip opens the
        // help even when the request did not ask for settings.
        openHelpNext_ = true;
        (void)inputPreferences_->commitOnboarded();
        setNotice("Добро пожаловать в Ленту! Здесь — как ею пользоваться и все сочетания клавиш.");
    }
    commitModeSelection();
    // Must precede showSettings, which looks at the mode to choose between the panel's settings
    // and a separate window.
    mode = WorkspaceMode::strip;
    scheduleAutomaticPlacement();
    if (openingSettings || openHelpNext_) showSettings(false, false);
    switching = false;
}

Task<void> ModeCoordinator::recollect(std::weak_ptr<ModeCoordinator> owner, NativeWorkspaceIdentity identity,
                                      Uuid epoch) {
    // A cancelled sleep still goes on to the checks: they decide whether anything is left to do.
    const bool slept = co_await sleepFor(recollectionDelay);
    (void)slept;
    const auto self = owner.lock();
    // Everything may have changed during the sleep: another switch, a stopped session or a
    // quitting program each end the attempt.
    if (!self || self->lifecycleEpoch_ != epoch || !*self->running || !*self->stripRunning || *self->terminating)
        co_return;
    StripWorkspaceRuntime& workspaces = self->workspaces();
    const auto selected = workspaces.selectedIdentity();
    StripModeRuntime* runtime = workspaces.selected();
    if (!selected || selected->spaceID != identity.spaceID || !runtime) co_return;
    // A strip that already has a window, or is still working, is left alone; only a count of 0 on
    // an idle strip leads to a new gathering.
    if (runtime->controls().windowCount != 0 || runtime->controls().isBusy) co_return;
    const mac::ScreenRef target = self->screen(identity.displayID);
    if (!target) co_return;
    WindowDiagnosticLog::note("Strip", [&] {
        return "mode switch recollect display=" + std::to_string(identity.displayID) +
               " space=" + std::to_string(identity.spaceID);
    });
    self->cancelPendingSwipe();
    // Focus is not asked for while the settings window is shown, so gathering does not take it
    // from the person reading there.
    workspaces.collect(target, !self->settingsShown());
    self->updateWorkspaceControls();
}

Task<void> ModeCoordinator::releaseToPanel(std::weak_ptr<ModeCoordinator> owner, NativeWorkspaceIdentity identity,
                                           Uuid epoch, bool openingSettings) {
    Task<StripExitResult> centring;
    {
        // The strong reference ends with this block, before the wait, so the centring does not
        // keep the coordinator alive.
        const auto self = owner.lock();
        if (!self) co_return;
        centring = self->workspaces().centerForRelease(identity.spaceID);
    }
    const StripExitResult result = co_await std::move(centring);
    WindowDiagnosticLog::note("Strip", [&] {
        return "mode switch to panel centred=" + std::to_string(result.centered) +
               " unavailable=" + std::to_string(result.unavailable) +
               " unconfirmed=" + std::to_string(result.unconfirmed);
    });
    const auto self = owner.lock();
    if (!self) co_return;
    // Leaving here happens before the release and the unmarking, so the desktop keeps its strip;
    // `switching` must still be lowered or later requests would be dropped.
    if (self->lifecycleEpoch_ != epoch || !*self->running || *self->terminating) {
        self->switching = false;
        co_return;
    }
    self->workspaces().release(identity.spaceID);
    if (!self->markStrip(identity, false))
        self->setNotice("Не удалось сохранить выбор стола. До перезапуска здесь работает Панель.");
    // Asked after the unmarking, so this desktop no longer counts. With two strip desktops, the
    // first release keeps the session running and the second ends it.
    if (!self->stripDesktopExists()) {
        self->stopStrip();
        self->authority_.revoke(WorkspaceMode::strip);
    }
    WorkspaceManager& manager = self->panel_.manager();
    const mac::ScreenRef target = self->screen(identity.displayID);
    if (target && manager.openPanel(identity.spaceID, target)) {
        self->installSettingsHeaders();
        self->status = std::string();
        self->commitModeSelection();
        // Set only once the panel is open, because showSettings in panel mode works on the
        // manager's current panel.
        self->mode = WorkspaceMode::panel;
        if (openingSettings || self->openHelpNext_) self->showSettings(false, true);
        self->switching = false;
        co_return;
    }
    self->setNotice("Не удалось открыть панель на этом рабочем столе. Повторите переключение.");
    self->refreshCurrentMode();
    self->switching = false;
}

// ---- The strip session ----

bool ModeCoordinator::activateStrip() {
    const mac::ScreenRef target = preferredStripScreen();
    if (!target) return false;
    auto lease = authority_.grant(WorkspaceMode::strip, Clock::current().uptime(), std::numeric_limits<double>::max());
    // Nothing has been installed up to here, so both early returns have nothing to undo.
    if (!lease) return false;

    StripWorkspaceRuntime& runtime = workspaces();
    installWorkspaceCallbacks();
    startModifierMonitor();
    observeWake();
    // The callbacks are stored in the coordinator's own runtime; a strong capture could keep the
    // coordinator alive through itself. They are set before start so that events raised while
    // starting already reach it.
    const std::weak_ptr<ModeCoordinator> weak = weak_from_this();
    runtime.onFocusFrame = [weak](StripModeRuntime& strip, const std::optional<StripFocusFrame>& frame) {
        if (const auto self = weak.lock()) self->relayFocusFrame(strip, frame);
    };
    runtime.onMinimap = [weak](StripModeRuntime& strip, const StripMinimap& minimap) {
        if (const auto self = weak.lock()) self->relayMinimap(strip, minimap);
    };
    runtime.onSessionStarted = [weak](StripModeRuntime& strip, const NativeWorkspaceIdentity& identity) {
        if (const auto self = weak.lock()) self->sessionStarted(strip, identity);
    };
    // The old target only loses the swipe in progress; the router takes the settings of the new one once it is in.
    runtime.onInputTargetChanged = [weak] {
        if (const auto self = weak.lock()) self->cancelPendingSwipe();
    };
    runtime.onInputTargetReplaced = [weak] {
        if (const auto self = weak.lock()) self->applyInputSettings();
    };
    runtime.onRetired = [weak](StripModeRuntime& strip) {
        if (const auto self = weak.lock()) self->relayRetirement(strip);
    };
    runtime.onNotice = [weak](const std::string& text) {
        const auto self = weak.lock();
        if (!self) return;
        self->notice = text;
        self->updateWorkspaceControls();
    };

    if (!runtime.start(*lease, target, rulePreferences_->policy(), std::nullopt, nullptr, true)) {
        // The lease is given back because no session will use it; `stripRunning` has not been
        // raised yet.
        authority_.release(*lease);
        return false;
    }
    stripDisplayID = mac::screenNumber(*target);
    stripRunning = true;
    refreshGlow();
    // Refused input does not fail the start: the strip runs on with its buttons, and the repair
    // timer is started either way.
    if (!registerInput())
        setNotice("macOS не разрешила перехват ввода. Проверьте разрешение Zorlan «Универсальный доступ». Кнопки "
                  "перехода доступны.");
    startInputRepairTimer();
    return true;
}

void ModeCoordinator::stopStrip() {
    // Lowered first, so collectWindows and navigate, which test it, do nothing from here on.
    stripRunning = false;
    input_.stop();
    if (cancelInputRepairTimer_) {
        // Moved out and cleared before the call, so a cancellation that leads back here finds
        // nothing left to cancel.
        auto cancel = std::move(cancelInputRepairTimer_);
        cancelInputRepairTimer_ = nullptr;
        cancel();
    }
    inputRepairTimer_.reset();
    stopModifierMonitor();
    stopWakeObservers();
    for (auto& [owner, entry] : minimaps_) {
        StripMinimapSeam& overlay = *entry.first;
        if (overlay.held()) overlay.setHeld(false);
        overlay.hide(false);
    }
    minimaps_.clear();
    if (workspaces_) workspaces_->stop();
    indicator_->hideAll();
    glowing_.clear();
    decoration_->hideAll();
    // Comes last, so the published values are read from the stopped runtime.
    updateWorkspaceControls();
}

Task<StripExitResult> ModeCoordinator::centerBeforeStopping() {
    return centerForExit(weak_from_this());
}

Task<StripExitResult> ModeCoordinator::centerForExit(std::weak_ptr<ModeCoordinator> owner) {
    Task<StripExitResult> shared;
    bool made = false;
    {
        const auto self = owner.lock();
        if (!self) co_return StripExitResult{};
        // The first caller starts the centring and later callers await the same task, so two
        // overlapping calls centre the windows once and both get its result.
        if (!self->releaseTask_) {
            self->releaseTask_ = spawn(self->workspaces().centerForExit(), "ModeCoordinator.centerForExit");
            made = true;
        }
        shared = *self->releaseTask_;
    }
    const StripExitResult result = co_await std::move(shared);
    // Only the caller that made the task clears it, so one that merely joined cannot drop a newer
    // task.
    if (made)
        if (const auto self = owner.lock()) self->releaseTask_.reset();
    co_return result;
}

void ModeCoordinator::collectWindows(bool focus) {
    if (!*stripRunning || !*running || *terminating) return;
    if (!rulePreferences_->isUsable()) {
        setNotice(
            "Файл правил Ленты повреждён или создан новой версией. Он сохранён без изменений; размещение остановлено.");
        return;
    }
    automaticPlacement_ = ScopedTask();
    const mac::ScreenRef target = preferredStripScreen();
    if (!target) return;
    // `stripRunning` alone is not enough: the runtime may have stopped or the lease may be gone.
    // The session is then ended, its authority revoked and both are obtained afresh before windows
    // are gathered.
    if (!workspaces().isRunning() || !authority_.lease(WorkspaceMode::strip)) {
        stopStrip();
        authority_.revoke(WorkspaceMode::strip);
        if (!activateStrip()) {
            setNotice("Лента пока недоступна. Проверьте рабочий стол и системный доступ.");
            return;
        }
    }
    cancelPendingSwipe();
    workspaces().collect(target, focus);
    updateWorkspaceControls();
}

void ModeCoordinator::navigate(int offset) {
    if (!*stripRunning || *terminating) return;
    selectedRuntime().navigate(offset);
}

void ModeCoordinator::updateWorkspaceControls() {
    StripWorkspaceRuntime& runtime = workspaces();
    stripDisplayID = runtime.selectedDisplayID();
    const StripModeRuntime* selected = runtime.selected();
    // Without a selected strip, default controls are published, so values of the previous one do
    // not linger.
    stripControls = selected ? selected->controls() : StripRuntimeControls{};
    stripSessionCount = runtime.sessionCount();
    stripWorkspaceEnabled = runtime.selectedEnabled();
    // Needs both: working storage and a desktop that can be recognised again later.
    stripPersistenceAvailable = runtime.persistenceAvailable() && runtime.selectedPersistentIdentityAvailable();
    const auto ordinal = runtime.selectedDesktopOrdinal();
    stripScopeDescription =
        ordinal ? L("Рабочий стол %1$@", std::to_string(*ordinal)) : L("Обычный рабочий стол");
    publishDesktopSettings();
}

}  // namespace zorlan
