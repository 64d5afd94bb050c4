// The strip session's wiring: the workspace runtime's callbacks, the input router and its repair, the modifier and
// mouse-up monitors and the recovery after the Mac wakes.
#include <ranges>
#include <string>
#include <utility>

#include "MacPlatform/System.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanCore/StripDocumentGrouping.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanModeContracts/WindowDiagnosticLog.hpp"

namespace zorlan {

namespace {

// The first value is the period of the repair timer, the second the shortest gap between two full
// registrations in repairInput, so about five ticks fall into one gap. The third is how long a
// recovery waits after a wake notice.
constexpr double modeInputRepairInterval = 0.2;
constexpr double modeInputRepairThrottle = 1.0;
constexpr double modeWakeDelay = 2.0;

}  // namespace

// The callbacks hold the coordinator weakly and do nothing once it is gone. Where they need the
// workspaces they test workspaces_ first, as a callback may come when it is empty.
void ModeCoordinator::installWorkspaceCallbacks() {
    StripWorkspaceRuntime& runtime = workspaces();
    const std::weak_ptr<ModeCoordinator> weak = weak_from_this();
    runtime.onStatus = [weak](StripModeRuntime& strip, const std::string& text) {
        const auto self = weak.lock();
        if (self && self->workspaces_ && self->workspaces_->selected() == &strip) self->status = text;
    };
    runtime.onControlsChanged = [weak](StripModeRuntime& strip, const StripRuntimeControls& controls) {
        const auto self = weak.lock();
        if (!self || !self->workspaces_) return;
        // The published controls mirror the selected strip alone. The relay below runs for the
        // other strips too, since each has its own minimap and tab header.
        if (self->workspaces_->selected() == &strip) {
            self->stripControls = controls;
            self->updateWorkspaceControls();
        }
        self->relayControls(strip, controls);
    };
    runtime.onSelectionChanged = [weak] {
        if (const auto self = weak.lock()) self->updateWorkspaceControls();
    };
    runtime.allows = [weak](const NativeWorkspaceIdentity& identity) {
        const auto self = weak.lock();
        // With the coordinator gone the answer is false, so no strip is allowed on any desktop.
        return self && self->allowsStrip(identity);
    };
}

// ---- Callbacks a running session adds ----

void ModeCoordinator::sessionStarted(StripModeRuntime& runtime, const NativeWorkspaceIdentity& identity) {
    // Has to come first: settings, the tab actions and the refreshGlow call at the end find the
    // strip through this table. A strip already in it gets its identity replaced.
    sessionDesktops_[&runtime] = identity;
    runtime.documentType = [](const std::optional<std::string>& bundleID, const std::optional<std::string>& document,
                              const std::string& title) {
        // The user's groups as they are now, read at every call.
        return StripDocumentGrouping::group(bundleID, document, title, *ApplicationGroupStore::shared().rules);
    };
    const std::weak_ptr<ModeCoordinator> weak = weak_from_this();
    const StripModeRuntime* key = &runtime;
    runtime.onTypeGroupOrderChanged = [weak, key, identity](const std::vector<std::string>& order) {
        const auto self = weak.lock();
        // The key is followed only after the table confirms that the strip still belongs to the
        // session.
        if (self && self->sessionDesktops_.contains(key)) self->saveTypeGroupOrder(*key, identity, order);
    };
    applyDesktopSettings(runtime, desktopPreferences().settings(desktopKey(identity), identity.spaceID));
    refreshGlow();
}

// ---- Input ----

bool ModeCoordinator::registerInput() {
    // The settings come from the strip that takes input, or from the selected desktop when there
    // is none.
    const StripModeRuntime* target = workspaces().inputTarget();
    const StripDesktopSettings chosen = target ? settings(target) : selectedDesktopSettings();
    // Remembered so that applyInputSettings can compare later settings with these and leave the
    // router alone when nothing differs.
    registeredInputSettings_ = chosen;
    input_.setBindings(StripKeyBindings(chosen.bindings));
    const std::weak_ptr<ModeCoordinator> weak = weak_from_this();
    // The first callback answers whether input is wanted at this moment, the second carries out an
    // action. Both look the target up when called, so another strip can become the target without
    // a new registration.
    return input_.start(
        chosen.fingers, chosen.shortcut,
        [weak] {
            const auto self = weak.lock();
            if (!self || !*self->stripRunning || !self->workspaces_) return false;
            StripModeRuntime* inputTarget = self->workspaces_->inputTarget();
            return inputTarget && inputTarget->acceptsInput();
        },
        [weak](const StripInputRouter::Action& action) {
            if (const auto self = weak.lock()) self->inputAction(action);
        });
}

// Stops the strip that holds the current swipe, if it still exists. The field is cleared before
// the strip is told, so a call coming back from there finds no owner, and the local pointer keeps
// the strip alive meanwhile.
void ModeCoordinator::endSwipeOwner() {
    const auto owner = inputSwipeOwner_.lock();
    inputSwipeOwner_.reset();
    if (owner) owner->cancelInputMotion();
}

// Works in two stages. The end and the cancelling of a swipe go to the strip that owns it, even
// when the session has stopped, so no motion is left hanging. The other actions need a running
// session and a current target.
void ModeCoordinator::inputAction(const StripInputRouter::Action& action) {
    using Kind = StripInputRouter::Action::Kind;
    switch (action.kind()) {
        case Kind::endSwipe: {
            const auto owner = inputSwipeOwner_.lock();
            inputSwipeOwner_.reset();
            if (!owner) return;
            // A strip that still takes input finishes its scroll normally; otherwise the motion is
            // broken off.
            if (*stripRunning && owner->acceptsInput())
                owner->endScrollGesture();
            else
                owner->cancelInputMotion();
            return;
        }
        case Kind::cancelSwipe:
            endSwipeOwner();
            return;
        default:
            break;
    }
    if (!*stripRunning || !workspaces_) return;
    // A shared pointer, because the swipe owner is remembered weakly from it and the strip must
    // outlive the action.
    const std::shared_ptr<StripModeRuntime> target = workspaces_->sharedInputTarget();
    if (!target) return;
    switch (action.kind()) {
        case Kind::navigate:
            endSwipeOwner();
            target->navigate(static_cast<int>(action.steps()));
            return;
        case Kind::command:
            endSwipeOwner();
            // An action without a command still ends the swipe above and then does nothing more.
            if (action.command()) target->perform(*action.command());
            return;
        case Kind::swipe: {
            const auto owner = inputSwipeOwner_.lock();
            if (owner && owner != target) {
                // The swipe moved to another strip: the first one stops, and the fingers count for nothing more.
                owner->cancelInputMotion();
                inputSwipeOwner_.reset();
                cancelPendingSwipe();
                return;
            }
            // Reached when there is no owner, when the former owner is gone or when it is this
            // same strip. From here on the end or the cancelling of the swipe goes to this target.
            inputSwipeOwner_ = target;
            target->scrollGesture(action.amount(), true);
            return;
        }
        default:
            return;
    }
}

// ---- Modifier keys and mouse-ups ----

void ModeCoordinator::startModifierMonitor() {
    // Clears earlier monitors first, so a second start does not make each event count twice.
    stopModifierMonitor();
    mac::InputMonitors& monitors = mac::System::current().inputMonitors();
    const std::weak_ptr<ModeCoordinator> weak = weak_from_this();
    const auto flagsChanged = mac::eventMask(mac::InputEventType::flagsChanged);
    const auto changed = [weak](const mac::InputEvent& event) {
        if (const auto self = weak.lock()) self->modifiersChanged(event.modifierFlags);
    };
    // In AppKit a global monitor sees events sent to other applications and a local one those of
    // this application, so modifier changes need both. The tokens are kept for removal, except 0.
    for (const mac::InputMonitorToken token :
         {monitors.addGlobalMonitor(flagsChanged, changed),
          monitors.addLocalMonitor(flagsChanged,
                                   [changed](const mac::InputEvent& event) -> std::optional<mac::InputEvent> {
                                       changed(event);
                                       // Handed back unchanged so that the application still
                                       // processes the key event.
                                       return event;
                                   }),
          monitors.addGlobalMonitor(mac::eventMask(mac::InputEventType::leftMouseUp), [weak](const mac::InputEvent&) {
              const auto self = weak.lock();
              if (!self || !self->relaying() || !self->workspaces_) return;
              const auto screens = mac::System::current().screens().screens();
              if (screens.empty()) return;
              const mac::Point location = mac::System::current().pointer().mouseLocation();
              // AppKit measures the pointer from the bottom of the first screen, and the flip
              // turns that into a distance from its top. With a top edge at 900, a pointer at y
              // 200 becomes 700.
              self->workspaces_->pointerReleased(location.x, screens.front()->frame.maxY() - location.y);
          })})
        if (token != 0) modifierMonitors_.push_back(token);
}

void ModeCoordinator::stopModifierMonitor() {
    mac::InputMonitors& monitors = mac::System::current().inputMonitors();
    for (const mac::InputMonitorToken token : modifierMonitors_) monitors.removeMonitor(token);
    modifierMonitors_.clear();
}

void ModeCoordinator::modifiersChanged(std::uint64_t flags) {
    const bool control = (flags & mac::NSEventModifierFlagControl) != 0;
    const bool command = (flags & mac::NSEventModifierFlagCommand) != 0;
    const bool option = (flags & mac::NSEventModifierFlagOption) != 0;
    const bool wantsOption = *navigationShortcut == StripNavigationShortcut::controlOptionCommand;
    // Option has to match the chosen shortcut exactly. With controlOptionCommand, Control and
    // Command alone are no chord; with another shortcut, adding Option breaks it. Other modifiers
    // are not looked at.
    const bool chord = control && command && option == wantsOption;
    StripModeRuntime* target = chord && relaying() && workspaces_ ? workspaces_->inputTarget() : nullptr;
    for (auto& [overlay, runtime] : minimaps_ | std::views::values) {
        // Without a chord the target is null and matches no strip, so this also releases an
        // overlay that was held before.
        const bool held = runtime == target;
        if (overlay->held() != held) overlay->setHeld(held);
    }
    if (target && target->acceptsInput()) {
        // May create the overlay of a strip that had none, which the loop above could not reach.
        // Doing it after the loop keeps the table unchanged while it is walked.
        StripMinimapSeam& overlay = minimap(*target);
        if (!overlay.held()) overlay.setHeld(true);
        target->refreshMinimap();
    }
}

// ---- Waking ----

void ModeCoordinator::observeWake() {
    // Old observers go first, so observing again does not double the recoveries. The four notices
    // share one handler, and each starts its own delayed recovery.
    stopWakeObservers();
    mac::System& system = mac::System::current();
    mac::NotificationCenter& workspaceCentre = system.workspace().notificationCenter();
    mac::NotificationCenter& distributed = system.distributedNotificationCenter();
    const std::weak_ptr<ModeCoordinator> weak = weak_from_this();
    const auto woke = [weak](const mac::Notification&) {
        const auto self = weak.lock();
        if (!self) return;
        // Finished recoveries are swept out at each new notice, which keeps the list from growing
        // with every wake.
        std::erase_if(self->wakeRecoveries_, [](const ScopedTask& task) { return task.isFinished(); });
        // The lambda captures nothing on purpose: parameters are copied into the coroutine and
        // survive the wait, while captures would live in a closure that is gone once the handler
        // returns.
        auto recovery = [](std::weak_ptr<ModeCoordinator> owner, Uuid epoch) -> Task<void> {
            const bool slept = co_await sleepFor(modeWakeDelay);
            if (!slept) co_return;
            const auto coordinator = owner.lock();
            // The epoch was taken when the notice came. If it differs after the wait, this
            // recovery belongs to an earlier state and is dropped.
            if (!coordinator || coordinator->lifecycleEpoch_ != epoch || !*coordinator->stripRunning ||
                !*coordinator->running || *coordinator->terminating)
                co_return;
            WindowDiagnosticLog::note("Strip", [] { return std::string("wake recovery"); });
            coordinator->workspaces().recoverAfterWake();
        };
        self->wakeRecoveries_.emplace_back(
            spawn(recovery(self, self->lifecycleEpoch_), "ModeCoordinator.recoverAfterWake"));
    };
    // Each token is stored with its centre, because the unlock notice comes from the distributed
    // centre and the other three from the workspace's, and a token must be removed where it was
    // added.
    for (const auto& [centre, name] :
         {std::pair{&workspaceCentre, mac::NSWorkspaceDidWakeNotification},
          std::pair{&workspaceCentre, mac::NSWorkspaceScreensDidWakeNotification},
          std::pair{&workspaceCentre, mac::NSWorkspaceSessionDidBecomeActiveNotification},
          std::pair{&distributed, mac::screenIsUnlockedNotification}})
        wakeObservers_.emplace_back(centre, centre->addObserver(name, woke));
}

void ModeCoordinator::stopWakeObservers() {
    for (const auto& [centre, token] : wakeObservers_) centre->removeObserver(token);
    wakeObservers_.clear();
}

// ---- Repairing the taps ----

void ModeCoordinator::startInputRepairTimer() {
    // The old cancel function is moved out and the field cleared before it is called, so it cannot
    // be run a second time from within.
    if (cancelInputRepairTimer_) {
        auto cancel = std::move(cancelInputRepairTimer_);
        cancelInputRepairTimer_ = nullptr;
        cancel();
    }
    MainExecutor& executor = MainExecutor::current();
    const TimerId timer = executor.scheduleRepeating(modeInputRepairInterval, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->repairInput();
    });
    inputRepairTimer_ = timer;
    cancelInputRepairTimer_ = [timer] {
        // The function keeps just the timer's id and may be called when no executor is current;
        // then it does nothing.
        if (MainExecutor::hasCurrent()) MainExecutor::current().cancel(timer);
    };
}

// Climbs from cheap to costly: healthy taps end the call at once, then disabled ones are renewed,
// and a full registration is the last resort.
void ModeCoordinator::repairInput() {
    if (*terminating) return;
    if (!selectedRuntime().ready()) return;
    if (input_.allTapsEnabled()) return;
    // While taps are off, the event that ends a gesture may not arrive, so the motion is stopped
    // here.
    if (workspaces_)
        if (StripModeRuntime* target = workspaces_->inputTarget()) target->cancelInputMotion();
    if (input_.renewDisabledRegistration()) return;
    const double now = Clock::current().uptime();
    // Just the full registration is throttled; the renewal above is tried at each tick that finds
    // a tap off. After an attempt at uptime 100, ticks up to 101 return here.
    if (now < nextInputRepair_) return;
    nextInputRepair_ = now + modeInputRepairThrottle;
    (void)registerInput();  // a failure was reported when the session started
}

}  // namespace zorlan
