/*
 * Runs one strip of windows on one display and Space: it scrolls the strip, moves the keyboard
 * focus, keeps a column pinned and publishes what the interface shows. A repeating tick pauses or
 * resumes the strip and then reconciles membership, while catalog events call in between ticks.
 * Navigation hands a target offset to animate, whose clock calls frame until the scroll settles
 * and focus is requested. Late callbacks reach the object through a shared relay; ticks, frames
 * and delayed tasks also compare a generation, so work from an earlier start is dropped. Call
 * start before configureWorkspace, because start clears what the latter sets.
 */
#include "ZorlanStripRuntime/StripModeRuntime.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanModeContracts/NativeScrollProjection.hpp"
#include "ZorlanStripCore/StripTypeOrdering.hpp"
#include "ZorlanStripRuntime/StripRuntimeOrdering.hpp"

namespace zorlan {

// Only the backend is made here. The executor, catalog, pump and animator are built on first use
// and survive a stop, so the references they hold to one another remain valid across restarts.
StripModeRuntime::StripModeRuntime(ModeAuthority& authority)
    : backend_(std::make_shared<MacWindowBackend>()), authority_(authority) {}

// Clearing the relay first makes pending tasks and clock callbacks that still hold a weak
// reference find no runtime instead of a destroyed one.
StripModeRuntime::~StripModeRuntime() {
    relay_->runtime = nullptr;
    // The timer belongs to the main executor; it is invalidated there, whichever thread lets the runtime go. Ticks
    // that fire before then find no runtime.
    if (cancelTimer_) MainExecutor::current().post(std::move(cancelTimer_));
}

// ---- Services ----

NativeWindowExecutor& StripModeRuntime::executor() {
    if (!executor_) executor_ = std::make_unique<NativeWindowExecutor>(backend_, authority_);
    return *executor_;
}

StripWindowCatalog& StripModeRuntime::catalog() {
    if (!catalog_) catalog_ = std::make_unique<StripWindowCatalog>(*backend_);
    return *catalog_;
}

StripFramePump& StripModeRuntime::pump() {
    // Building the pump builds the executor, and building the animator builds the pump, so asking
    // for the last one yields the whole chain, writing through a single executor.
    if (!pump_) pump_ = std::make_unique<StripFramePump>(executor(), authority_, pumpBudget);
    return *pump_;
}

StripScrollAnimator& StripModeRuntime::animator() {
    if (!animator_) animator_ = std::make_unique<StripScrollAnimator>(pump());
    return *animator_;
}

// ---- Settings ----

void StripModeRuntime::setGap(double gap) {
    // The gap is held in three places: the arrangement and the membership plan each have a copy,
    // and gap_ sizes the space beside a pinned column and is put into the fresh arrangement that
    // stop creates. They must change together, or spacing would differ from one layout to the
    // next. Frames already in windows_ are not moved here.
    gap_ = gap;
    arrangement_.gap = gap;
    membershipPlan_.gap = gap;
    minimapDirty_ = true;
}

void StripModeRuntime::setWindowTitles(std::unordered_map<WindowToken, std::string> titles) {
    // An unchanged map returns early, so the minimap tiles are not rebuilt for nothing.
    if (titles == windowTitles_) return;
    windowTitles_ = std::move(titles);
    minimapDirty_ = true;
}

// ---- Conditions ----

bool StripModeRuntime::ready() {
    // Asked afresh on each call, since the Accessibility permission can be withdrawn and the
    // session locked while the strip runs.
    return backend_->hasAccessibility() && backend_->sessionIsUnlocked();
}

// Input needs an armed strip with windows, no rule set waiting, and neither a pause nor an exit
// under way. These flags are tested first, and the system is asked only when they pass.
bool StripModeRuntime::acceptsInput() {
    if (!isRunning_ || !inputArmed_ || windows_.empty() || pendingPolicy_ || inputSuspended_ || exiting_) return false;
    if (!ready() || !context_ || !screen_) return false;
    // A chord typed while the pointer is on another screen belongs to that screen's strip.
    if (!screen_->frame.contains(mac::System::current().pointer().mouseLocation())) return false;
    // A hidden desktop fails here: its display shows another Space.
    return context_->isActive(backend_->displays());
}

// Unlike acceptsInput this ignores where the pointer is, so the indicator stays available while
// the user works on another display. A strip waiting for its Space to return is ruled out by
// workspaceSuspended_ before the displays are read.
bool StripModeRuntime::indicatorAvailable() {
    if (!isRunning_ || !inputArmed_ || workspaceSuspended_ || inputSuspended_ || exiting_ || pendingPolicy_)
        return false;
    if (windows_.empty() || !ready() || !context_) return false;
    return context_->isActive(backend_->displays());
}

// The right display number is not enough: with another Space in front on that display the answer
// is false.
bool StripModeRuntime::matches(const mac::Screen& screen) {
    if (!context_) return false;
    const auto number = mac::screenNumber(screen);
    if (!number || *number != context_->displayID) return false;
    return context_->isActive(backend_->displays());
}

// Gate shared by navigation, selection, focus following and the tab header. Any one of the four
// busy flags closes it, so these do not run in the middle of a collection, a resize, a rule change
// or an edit. An empty strip passes, so callers that need a window check for one themselves.
bool StripModeRuntime::arrangementAvailable() {
    if (!isRunning_ || !inputArmed_ || pendingPolicy_ || inputSuspended_ || exiting_ || !ready()) return false;
    if (isCollecting_ || isResizing_ || isApplyingPolicy_ || isArranging_ || !context_) return false;
    return context_->isActive(backend_->displays());
}

std::unordered_map<WindowToken, NativeWindowSnapshot> StripModeRuntime::windowSnapshots() {
    return StripRuntimeOrdering::stripScoped(catalog().snapshots(), scopeAdmission_, context_);
}

// ---- Lifecycle ----

bool StripModeRuntime::start(const ModeLease& lease, mac::ScreenRef screen,
                             std::optional<std::vector<StripCatalogProcess>> processes, ProcessProvider processProvider,
                             StripWindowPolicy policy) {
    // Every check comes before the stop: a refused restart must leave a running strip as it was.
    if (!ready() || lease.mode != WorkspaceMode::strip || !screen) return false;
    const auto displays = backend_->displays();
    if (displays.empty()) return false;
    const auto number = mac::screenNumber(*screen);
    if (!number) return false;
    const auto display =
        std::find_if(displays.begin(), displays.end(), [&](const NativeDisplay& each) { return each.id == *number; });
    // The context is tied to one Space, so a display that reports none, or reports 0, cannot host
    // a strip.
    if (display == displays.end() || !display->activeSpaceID || *display->activeSpaceID == 0) return false;
    const NativeDisplay chosen = *display;

    // The stop has to come before any field is set; done later it would erase the lease, screen
    // and context stored below.
    stop();
    lease_ = lease;
    screen_ = std::move(screen);
    suppliedProcesses_ = std::move(processes);
    processProvider_ = std::move(processProvider);
    policySession_ = StripWindowPolicySession(std::move(policy));
    // Later ticks check the displays against this context: a changed screen layout pauses the
    // strip, and another Space in front suspends it.
    context_ = NativePlacementContext{chosen.id, *chosen.activeSpaceID, chosen.usable, backend_->displays()};
    // The stop left membershipArmed_ and inputArmed_ false, so the started strip takes no input
    // and scheduleReconciliation declines until something arms them.
    isRunning_ = true;
    generation_ = Uuid::random();
    wireCatalog();

    MainExecutor& executor = MainExecutor::current();
    const std::weak_ptr<Relay> relay = relay_;
    // The tick carries the generation of this start. One already queued when the strip is stopped
    // and started again holds the old value and returns at once.
    const TimerId timer = executor.scheduleRepeating(tickInterval, [relay, generation = generation_] {
        const auto held = relay.lock();
        if (held && held->runtime) held->runtime->tick(generation);
    });
    timer_ = timer;
    // The closure captures the executor and the timer's id rather than this object, so the
    // destructor can move it out and have it run after the runtime is gone.
    cancelTimer_ = [&executor, timer] { executor.cancel(timer); };

    if (onStatus)
        onStatus(
            L("Лента включена на экране «%1$@». Нажмите «Разместить окна», чтобы начать.", screen_->localizedName));
    return true;
}

void StripModeRuntime::wireCatalog() {
    // Turns catalog events into strip actions: an invalidation goes to the pump, a suspension
    // pauses the strip, a focus change may move the selection, and new work schedules a delayed
    // pass. Each callback looks the runtime up at the moment it fires instead of capturing a
    // pointer to it.
    auto& catalog = this->catalog();
    const std::weak_ptr<Relay> relay = relay_;
    const auto runtime = [relay]() -> StripModeRuntime* {
        const auto held = relay.lock();
        return held ? held->runtime : nullptr;
    };
    catalog.onInvalidation = [runtime](const std::optional<WindowToken>& token) {
        if (auto* self = runtime()) self->pump().invalidate(token);
    };
    catalog.onSuspend = [runtime] {
        if (auto* self = runtime()) self->pause(L("Лента приостановлена. Вернитесь на рабочий стол и обновите окна."));
    };
    catalog.onFocusChanged = [runtime] {
        if (auto* self = runtime()) self->followFocusedGroupWindow();
    };
    catalog.onWorkAvailable = [runtime] {
        if (auto* self = runtime()) self->scheduleReconciliation();
    };
}

// Takes the strip out of service, also when it was not running. The running flag and the
// generation change before the timer and tasks are cancelled, so a callback that fires during the
// teardown is already out of date. Tasks are cancelled and their fields emptied, windows, context
// and layout state are dropped, and one publish at the end reports the result.
void StripModeRuntime::stop() {
    exiting_ = false;
    inputSuspended_ = false;
    exitOwned_.clear();
    currentProcesses_.clear();

    isRunning_ = false;
    generation_ = Uuid::random();
    gestureOffset_.reset();
    workspaceSuspended_ = false;

    if (cancelTimer_) cancelTimer_();
    cancelTimer_ = nullptr;
    timer_.reset();

    // A cancelled task left in its field would count as pending and hold back every later one.
    if (collectionTask_) collectionTask_->cancel();
    collectionTask_.reset();
    if (reconciliationTask_) reconciliationTask_->cancel();
    reconciliationTask_.reset();

    if (processMonitor_) processMonitor_->stop();
    processMonitor_.reset();
    processProvider_ = nullptr;
    suppliedProcesses_.reset();

    membershipArmed_ = false;
    appliedCatalogRevision_ = 0;
    membershipPlan_.reset({});

    if (resizeTask_) resizeTask_->cancel();
    resizeTask_.reset();
    isCollecting_ = false;
    isResizing_ = false;

    if (policyTask_) policyTask_->cancel();
    policyTask_.reset();
    isApplyingPolicy_ = false;
    inputArmed_ = false;
    policySession_ = StripWindowPolicySession();

    if (focusTask_) focusTask_->cancel();
    focusTask_.reset();
    clock_.stop();
    if (animator_) animator_->stop();
    gestureOffset_.reset();

    if (catalog_) catalog_->stop();
    backend_->forgetAll();

    windows_.clear();
    lease_.reset();
    context_.reset();
    screen_.reset();
    windowCount_ = 0;

    if (arrangementTask_) arrangementTask_->cancel();
    arrangementTask_.reset();
    isArranging_ = false;
    arrangement_ = StripArrangement();
    // A new arrangement does not know the configured gap, so it is put back here.
    arrangement_.gap = gap_;

    windowTitles_.clear();
    windowTypes_.clear();
    minimapDirty_ = true;

    restoration_ = StripLayoutRestoration();
    savedLayout_.reset();
    scopeAdmission_ = nullptr;
    // The backend outlives the run, so its mutation rule is cleared as well; the old closure would
    // otherwise go on judging windows by a former workspace.
    backend_->setScopeAllowsMutation(nullptr);
    scopeRetirement_ = nullptr;

    restorationBlocked_ = false;
    metadataRecovery_ = StripMetadataRecovery();
    restoredOverrides_.clear();
    pendingPolicy_.reset();
    nextPolicyAttempt_ = 0;
    resizeCapabilities_.clear();

    // With membershipArmed_ and inputArmed_ false this publish cannot report a saved layout, so
    // the emptied arrangement does not replace the stored one.
    publishControls();
}

void StripModeRuntime::configureWorkspace(std::optional<StripSavedLayout> saved,
                                          std::unordered_map<StripNativeLifetime, StripWindowOverride> overrides,
                                          Admission admits, Admission permits, Retirement retire) {
    restoration_.load(saved);
    // Besides feeding the restoration, the loaded layout becomes the baseline publishControls
    // compares with, so a strip that still matches it is not reported as changed.
    savedLayout_ = std::move(saved);
    scopeAdmission_ = std::move(admits);
    restoredOverrides_ = std::move(overrides);
    scopeRetirement_ = std::move(retire);
    const std::weak_ptr<Relay> relay = relay_;
    // The rule refuses by default: no runtime, no context or an empty permits function each answer
    // false.
    backend_->setScopeAllowsMutation([relay, permits = std::move(permits)](const NativeWindowSnapshot& snapshot) {
        const auto held = relay.lock();
        if (!held || !held->runtime || !held->runtime->context_) return false;
        return permits && permits(snapshot, *held->runtime->context_);
    });
}

// Ends a scroll, a gesture and a pending focus request without pausing: the suspension flags stay
// as they are and nothing is published, so a caller that needs the new state shown has to publish
// it.
void StripModeRuntime::cancelInputMotion() {
    if (focusTask_) focusTask_->cancel();
    focusTask_.reset();
    clock_.stop();
    if (animator_) animator_->stop();
    gestureOffset_.reset();
}

// ---- Supervision ----

void StripModeRuntime::tick(const Uuid& generation) {
    // Each tick goes through its gates in order: permissions and session, screen layout, Space,
    // then a queued rule set. A closed gate returns early, so membership and type ordering are
    // reached only by a strip whose Space is in front and whose pause has just been lifted or was
    // not there.
    if (!isRunning_ || generation != generation_) return;
    // Busy flags left behind by tasks that ended early are released before anything else; a flag
    // left standing would hold a queued rule set back through controls_.isBusy.
    releaseEndedArrangement();
    releaseEndedResize();
    if (!ready()) {
        pause(L("Управление окнами приостановлено."));
        return;
    }
    if (!context_) return;
    const auto displays = backend_->displays();
    if (!context_->matchesPhysicalTopology(displays)) {
        pause(L("Экраны изменились. Обновите окна для продолжения."));
        return;
    }
    // Another Space in front is a wait, not a pause: inputSuspended_ is left alone, so a strip
    // that was not paused resumes without inspecting its windows again. The message goes out once,
    // because later ticks return at the flag.
    if (!context_->isActive(displays)) {
        if (workspaceSuspended_) return;
        workspaceSuspended_ = true;
        gestureOffset_.reset();
        // The task keeps its field until it ends, so its own clean-up still finds it.
        if (focusTask_) focusTask_->cancel();
        clock_.stop();
        if (animator_) animator_->stop();
        if (onStatus) onStatus(L("Лента ждёт возвращения на свой рабочий стол."));
        publishControls();
        return;
    }

    // A queued rule set holds everything else back until one attempt to apply it succeeds.
    if (pendingPolicy_) {
        if (controls_.isBusy) return;
        const double now = Clock::current().uptime();
        if (now < nextPolicyAttempt_) return;
        // The next try is set before this one starts, so a failed attempt is repeated a second
        // later at the earliest: one made at uptime 100.0 allows the next from 101.0.
        nextPolicyAttempt_ = now + 1;
        const std::weak_ptr<Relay> relay = relay_;
        // Only the rule set this attempt applied is cleared: a newer one queued meanwhile still waits its turn.
        updatePolicy(*pendingPolicy_, nullptr, [relay, policy = *pendingPolicy_](bool committed) {
            const auto held = relay.lock();
            if (!committed || !held || !held->runtime) return;
            auto& pending = held->runtime->pendingPolicy_;
            if (pending && *pending == policy) pending.reset();
        });
        return;
    }

    // With the gates above passed, a pause ends here by itself, with no call from outside. A
    // catalog that is no longer running is started again with the last known processes.
    if (inputSuspended_) {
        inputSuspended_ = false;
        auto& catalog = this->catalog();
        if (!catalog.isRunning()) catalog.start(currentProcesses_, Clock::current().uptime(), false);
        // The windows may have moved or changed while the strip was paused.
        std::vector<WindowToken> tokens;
        tokens.reserve(windows_.size());
        for (const auto& window : windows_) tokens.push_back(window.identity.token);
        for (const auto& token : tokens) catalog.requestInspection(token);
    }
    if (workspaceSuspended_) {
        workspaceSuspended_ = false;
        if (onStatus) onStatus(L("Лента снова доступна. Порядок окон сохранён."));
        publishControls();
    }

    reconcileMembership();
    refreshRestorationMetadata();
    applyTypeOrderingIfNeeded();
    publishControls();
}

// Halts motion but leaves the timer running, so a later tick can lift the pause; windows,
// selection and arrangement are kept. onPaused is called once, when the pause begins, while the
// status is sent on each call, so a new reason replaces the old text. Ignored during an exit.
void StripModeRuntime::pause(const std::string& status) {
    if (exiting_) return;
    if (focusTask_) focusTask_->cancel();
    focusTask_.reset();
    clock_.stop();
    if (animator_) animator_->stop();
    gestureOffset_.reset();
    workspaceSuspended_ = true;
    if (!inputSuspended_) {
        inputSuspended_ = true;
        if (onPaused) onPaused();
    }
    if (onStatus) onStatus(status);
    publishControls();
}

// Makes the selection follow the keyboard focus inside columns of two or more windows, as when the
// user clicks another window of the group. Columns of one window are left out, so focusing such a
// window changes nothing here. A scroll, a gesture or a live focus request makes it give way,
// since each of these is still settling where the strip stands.
void StripModeRuntime::followFocusedGroupWindow() {
    if (!arrangementAvailable()) return;
    // A focus request cancelled before its first turn ends without running, so it never clears its field; once
    // ended it holds nothing back.
    const bool focusPending = focusTask_ && !focusTask_->isFinished();
    if (animator().isRunning() || focusPending || gestureOffset_) return;
    std::unordered_set<WindowToken> group;
    for (const auto& column : arrangement_.activeColumns())
        if (column.windows.size() >= 2) group.insert(column.windows.begin(), column.windows.end());
    if (group.empty()) return;
    std::vector<NativeWindowIdentity> candidates;
    for (const auto& window : windows_)
        if (group.contains(window.identity.token)) candidates.push_back(window.identity);
    const auto focused = backend_->focusedIdentity(candidates);
    if (!focused) return;
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const StripScrollWindow& window) { return window.identity == *focused; });
    if (found == windows_.end()) return;
    const auto index = static_cast<std::size_t>(found - windows_.begin());

    // Also when the window was selected already: its document may have changed with its title.
    selectedIndex_ = static_cast<int>(index);
    arrangement_.select(focused->token);
    minimapDirty_ = true;
    if (const auto title = backend_->windowTitle(*focused)) {
        auto titles = windowTitles_;
        titles[focused->token] = *title;
        setWindowTitles(std::move(titles));
        // Types are worked out after the new title is stored, because documentType is given that
        // title.
        updateWindowTypes(windows_);
    }
    // Passing true reads this window's metadata anew instead of reusing the hint on record, so a
    // document that changed with the focus is noticed.
    restoration_.record(restorationHints({windows_[index]}, true), {});
    publishControls();
}

void StripModeRuntime::scheduleReconciliation() {
    // One delayed pass stands for a whole burst of events: while a task is in the field, further
    // calls return without adding another.
    if (!isRunning_ || !membershipArmed_) return;
    // Events during a scroll are mostly the strip's own moves; the scroll schedules a pass when it ends.
    if (animator().isRunning() || reconciliationTask_) return;
    reconciliationTask_ = spawn(reconcileLater(relay_, generation_), "strip reconciliation");
}

StripModeRuntime::Task StripModeRuntime::reconcileLater(std::weak_ptr<Relay> relay, Uuid generation) {
    const bool slept = co_await sleepFor(reconciliationDelay);
    if (!slept) co_return;
    // The runtime may have been destroyed, stopped or started again during the sleep, so the
    // relay, the cancellation and the generation are checked before any field is touched.
    const auto held = relay.lock();
    if (!held || !held->runtime || isCancelled()) co_return;
    StripModeRuntime& runtime = *held->runtime;
    if (runtime.generation_ != generation) co_return;
    // The field is emptied before the pass, so that work found during it can schedule another one;
    // left filled, it would turn that request away.
    runtime.reconciliationTask_.reset();
    runtime.reconcileMembership();
}

void StripModeRuntime::releaseEndedArrangement() {
    // The task in the field is always the current one: stop and every new edit or restoration replace it. One that
    // has ended while the strip is still arranging was cancelled before it ran, so its clean-up never did.
    if (!isArranging_ || !arrangementTask_ || !arrangementTask_->isFinished()) return;
    arrangementTask_.reset();
    isArranging_ = false;
    publishControls();
}

// ---- Scrolling ----

void StripModeRuntime::animate(double target, std::optional<double> start, bool focus, bool tracking) {
    // Moves the strip to a scroll offset, beginning at start or, without one, at the animator's
    // present position. A running scroll is retargeted and keeps its clock; otherwise a new one
    // begins. The focus argument decides whether the selected window is given the keyboard focus
    // on settling, and the latest call wins even for a scroll already under way.
    if (!lease_ || !context_ || !screen_) return;
    // The field keeps the cancelled task until it ends.
    if (focusTask_) focusTask_->cancel();
    focusOnSettle_ = focus;
    auto& animator = this->animator();
    const double now = Clock::current().uptime();
    if (animator.isRunning() && animator.retarget(target, now, tracking)) return;

    // A scroll that settled leaves its pump idle under this lease, knowing where every window stands; the next one
    // goes on from there, so windows that do not move are neither written nor read again. Window events and every
    // other writer of strip windows (which stop the animator first) make it forget what may no longer hold.
    auto& pump = this->pump();
    if (animator.isRunning() || pump.state() != StripPumpState::idle() || !pump.owns(*lease_)) animator.stop();
    // Pinned windows are placed outside the animator; the moving list below leaves them out, and
    // the narrowed viewport keeps the other windows off their band. The call may also drop a pin
    // whose column is gone, so pinnedTokens is asked only afterwards.
    placePinned(*context_, *lease_);
    const double from = start ? *start : animator.position();
    const auto pinned = pinnedTokens();
    NativePlacementContext scrolling = *context_;
    std::vector<StripScrollWindow> moving;
    if (pinned.empty()) {
        moving = windows_;
    } else {
        for (const auto& window : windows_)
            if (!pinned.contains(window.identity.token)) moving.push_back(window);
        scrolling.viewport = scrollViewport(*context_);
    }
    const bool reduceMotion = mac::System::current().workspace().accessibilityDisplayShouldReduceMotion();
    if (!animator.start(from, target, now, std::move(moving), std::move(scrolling), *lease_, reduceMotion, false,
                        tracking))
        return;

    publishControls();
    const std::weak_ptr<Relay> relay = relay_;
    // The callback carries copies of the context and the lease, so each frame uses the conditions
    // the scroll began under, even if the fields change meanwhile.
    clock_.start(screen_, [relay, generation = generation_, context = *context_, lease = *lease_](double uptime) {
        const auto held = relay.lock();
        if (!held || !held->runtime) return false;
        return held->runtime->frame(uptime, generation, context, lease);
    });
}

// Advances the scroll by one step and returns true only while another is needed. After the step
// the minimap and the focus frame follow the new offset. The step can end the scroll in two ways:
// a halted pump, after which the windows are inspected again and no focus is requested, or a
// settled animator, after which the focus may be requested.
bool StripModeRuntime::frame(double uptime, const Uuid& generation, const NativePlacementContext& context,
                             const ModeLease& lease) {
    if (!isRunning_ || generation != generation_) return false;
    auto& animator = this->animator();
    if (!context.isActive(backend_->displays())) {
        // Pausing, if the strip must, is the catalog's call; the scroll just ends at the last frame written.
        animator.stop();
        gestureOffset_.reset();
        return false;
    }
    catalog().flushMotionEvents();
    // The flags are read after the flush, so a pause raised while events are delivered ends the
    // scroll before another step is written.
    if (inputSuspended_ || workspaceSuspended_) return false;
    if (!animator.isRunning()) return false;

    animator.tick(uptime);
    publishMinimap();
    publishFocus();

    if (pump().state().kind() == StripPumpState::Kind::halted) {
        std::vector<WindowToken> tokens;
        tokens.reserve(windows_.size());
        for (const auto& window : windows_) tokens.push_back(window.identity.token);
        for (const auto& token : tokens)
            if (catalog().snapshots().contains(token)) catalog().requestInspection(token);
        scheduleReconciliation();
        if (onStatus) onStatus(L("Окно изменилось. Лента проверяет состав и размеры."));
        return false;
    }
    if (animator.isRunning()) return true;

    // The animator is at rest by now, so this publish may report the layout and show the tab
    // header, both of which are held back during a scroll.
    publishControls();
    scheduleReconciliation();
    if (focusOnSettle_ && !gestureOffset_ && selectionInRange()) {
        // A new id marks this request as the current one; an earlier task that ends later sees a
        // different id and leaves focusTask_ alone.
        const Uuid requestID = Uuid::random();
        focusRequestID_ = requestID;
        focusTask_ = spawn(focusOnSettle(relay_, requestID, windows_[static_cast<std::size_t>(selectedIndex_)], context,
                                         lease, generation_),
                           "strip focus");
    }
    return false;
}

// Requests the keyboard focus for the window a scroll settled on. The runtime is looked up again
// after the wait, because it can be destroyed or started again while the request is under way. The
// window, context and lease are taken by value, so they stay valid for the life of the coroutine
// whatever happens to windows_.
StripModeRuntime::Task StripModeRuntime::focusOnSettle(std::weak_ptr<Relay> relay, Uuid requestID,
                                                       StripScrollWindow window, NativePlacementContext context,
                                                       ModeLease lease, Uuid generation) {
    const auto runtime = [&relay]() -> StripModeRuntime* {
        const auto held = relay.lock();
        return held ? held->runtime : nullptr;
    };
    const auto current = [&](const StripModeRuntime& self) {
        return !isCancelled() && self.isRunning_ && self.generation_ == generation;
    };
    // Whatever way the request ends (a cancelled wait unwinds through here too), it leaves the shared fields only
    // while it is still the current request, and the selection then follows the window macOS really focused.
    struct Finish {
        const decltype(runtime)& runtimeOf;
        const Uuid& requestID;
        const Uuid& generation;
        ~Finish() {
            StripModeRuntime* self = runtimeOf();
            if (!self || self->focusRequestID_ != requestID) return;
            // The field is cleared before the focus is followed: followFocusedGroupWindow gives up
            // while focusTask_ holds an unfinished task, and this one is still running.
            self->focusTask_.reset();
            self->focusRequestID_.reset();
            if (!isCancelled() && self->generation_ == generation) self->followFocusedGroupWindow();
        }
    };

    StripModeRuntime* self = runtime();
    if (!self) co_return;
    // Made before the first check, so that a request already out of date when it starts still
    // clears its field.
    const Finish finish{runtime, requestID, generation};
    if (!current(*self)) co_return;
    const WindowMutationResult result = co_await self->executor().focus(window.identity, context, lease);
    self = runtime();
    if (!self || !current(*self)) co_return;
    const auto kind = result.status.kind();
    // A window that already had the focus is no failure.
    if (kind != WindowMutationStatus::Kind::completed && kind != WindowMutationStatus::Kind::unchanged &&
        self->onStatus)
        self->onStatus(L("Окно размещено; macOS не подтвердила фокус. Выберите его мышью или обновите окна."));
}

// Puts the windows of the pinned column into their band, each centred by its own width and kept at
// its own height and y. pinnedPlaced_ remembers the frames reached, so a window already there is
// not written again with each new scroll. A placement that fails is not recorded and is therefore
// tried again next time.
void StripModeRuntime::placePinned(const NativePlacementContext& context, const ModeLease& lease) {
    if (!pin_) return;
    const auto pinned = pinnedTokens();
    // The pinned column left the strip: the pin goes with it, before anything asks for its band.
    if (pinned.empty()) {
        pin_.reset();
        pinnedPlaced_.clear();
        return;
    }
    if (scrollViewport(context) == context.viewport) return;
    const double band = pinnedWidth();
    const double bandX =
        pin_->side == PinSide::left ? context.viewport.x : context.viewport.x + context.viewport.width - band;
    for (const auto& window : windows_) {
        if (!pinned.contains(window.identity.token)) continue;
        const StripRect& at = window.frameAtZeroOffset;
        // A 300-point window in a 400-point band that starts at 0 goes to x 50; rounding puts it
        // on a whole point.
        const StripRect frame{std::round(bandX + (band - at.width) * 0.5), at.y, at.width, at.height};
        const auto placed = pinnedPlaced_.find(window.identity.token);
        if (placed != pinnedPlaced_.end() && placed->second == frame) continue;
        const auto result = executor().place(window.identity, frame, context, lease);
        const auto kind = result.status.kind();
        if (kind == WindowMutationStatus::Kind::completed || kind == WindowMutationStatus::Kind::unchanged)
            pinnedPlaced_[window.identity.token] = frame;
    }
}

// ---- Navigation ----

std::vector<int> StripModeRuntime::columnStops() const {
    // Gives one index into windows_ per active column, that of the column's selected window. A
    // column whose selected window is not in windows_ is skipped, so a position in this list can
    // differ from the column's position in the arrangement.
    std::vector<int> stops;
    for (const auto& column : arrangement_.activeColumns())
        if (const auto index = StripRuntimeOrdering::indexOf(windows_, column.selected))
            stops.push_back(static_cast<int>(*index));
    return stops;
}

// Steps the selection by columns, not by windows, and stops at the first and last column rather
// than wrapping round. An offset of 0 keeps the selection and scrolls back to it, which also asks
// for its focus.
void StripModeRuntime::navigate(int offset) {
    if (!arrangementAvailable() || windows_.empty() || !context_) return;
    gestureOffset_.reset();
    const auto stops = columnStops();
    if (stops.empty()) return;
    int targetIndex = selectedIndex_;
    if (offset != 0) {
        // The step is bounded before it is added to base, so a huge offset cannot overflow the
        // sum.
        const int step = std::clamp(offset, -navigationLimit, navigationLimit);
        const auto columnOf = [&](int index) -> std::optional<Uuid> {
            if (index < 0 || index >= static_cast<int>(windows_.size())) return std::nullopt;
            const auto column = arrangement_.column(windows_[static_cast<std::size_t>(index)].identity.token);
            return column ? std::optional<Uuid>(column->id) : std::nullopt;
        };
        const auto selectedColumn = columnOf(selectedIndex_);
        // A selection in no column counts from the first column.
        int base = 0;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            if (columnOf(stops[i]) == selectedColumn) {
                base = static_cast<int>(i);
                break;
            }
        }
        const int last = static_cast<int>(stops.size()) - 1;
        // With stops 0, 2 and 5 and window 2 selected, base is 1: a step of 1 selects window 5, a
        // step of 4 is clamped to the same window, and a step of -3 selects window 0.
        targetIndex = stops[static_cast<std::size_t>(std::clamp(base + step, 0, last))];
    }
    selectedIndex_ = targetIndex;
    if (selectionInRange()) {
        arrangement_.select(windows_[static_cast<std::size_t>(selectedIndex_)].identity.token);
        minimapDirty_ = true;
    }
    publishControls();
    animate(target(selectedIndex_), std::nullopt, true, false);
    // Called here as well as from the frames, because animate can return without starting a scroll
    // and the selected tile has changed all the same.
    publishMinimap();
}

// Selects a window by token and scrolls to its column; a token outside the strip is ignored. The
// gesture offset is dropped before target is computed, since currentOffset would otherwise prefer
// it to the animator's position.
void StripModeRuntime::selectWindow(const WindowToken& token) {
    if (!arrangementAvailable()) return;
    const auto found = StripRuntimeOrdering::indexOf(windows_, token);
    if (!found) return;
    const int index = static_cast<int>(*found);
    selectedIndex_ = index;
    arrangement_.select(token);
    minimapDirty_ = true;
    gestureOffset_.reset();
    publishControls();
    animate(target(index), std::nullopt, true, false);
}

// The index counts the entries of columnStops, and one outside them does nothing.
void StripModeRuntime::focusColumn(int index) {
    const auto stops = columnStops();
    if (index < 0 || index >= static_cast<int>(stops.size())) return;
    selectWindow(windows_[static_cast<std::size_t>(stops[static_cast<std::size_t>(index)])].identity.token);
}

// ---- Identity hints and types ----

StripLayoutRestoration::Hints StripModeRuntime::restorationHints(const std::vector<StripScrollWindow>& windows,
                                                                 bool refresh) {
    // Collects the identity facts the layout restoration works with. Without refresh a known hint
    // is reused and the backend is not asked. A window whose metadata cannot be read is left out,
    // so the result can hold fewer entries than there are windows.
    StripLayoutRestoration::Hints hints;
    for (const auto& window : windows) {
        const auto& token = window.identity.token;
        if (!refresh) {
            if (const auto known = restoration_.hints.find(token); known != restoration_.hints.end()) {
                hints.insert_or_assign(token, known->second);
                continue;
            }
        }
        const auto metadata = backend_->restorationMetadata(window.identity);
        if (!metadata) continue;
        hints.insert_or_assign(token,
                               StripWindowHint{metadata->application, metadata->bundleIdentifier, metadata->document,
                                               metadata->identifier, metadata->boot, window.identity.processID,
                                               window.identity.processStartedAt, window.identity.windowID});
        // Applications often name a window's document a moment after the window appears: read it again soon.
        if (!metadata->document) metadataRecovery_.begin(token, Clock::current().uptime());
    }
    return hints;
}

// Works out each window's type from its bundle, document and title. A hint's bundle identifier
// wins over the one found through the process id, and a missing title is passed as an empty
// string. Only a type that is new or differs from the recorded one marks the minimap and asks for
// type ordering, so repeated calls with the same facts do not reorder the columns.
void StripModeRuntime::updateWindowTypes(const std::vector<StripScrollWindow>& windows) {
    const auto bundleOf = StripRuntimeOrdering::bundleIdentifiers(currentProcesses_);
    for (const auto& window : windows) {
        const auto& token = window.identity.token;
        std::string type;
        if (documentType) {
            const auto hint = restoration_.hints.find(token);
            const bool hinted = hint != restoration_.hints.end();
            std::optional<std::string> bundle;
            if (hinted && hint->second.bundleIdentifier) {
                bundle = hint->second.bundleIdentifier;
            } else if (const auto process = bundleOf.find(window.identity.processID); process != bundleOf.end()) {
                bundle = process->second;
            }
            const std::optional<std::string> document = hinted ? hint->second.document : std::nullopt;
            const auto title = windowTitles_.find(token);
            type = documentType(bundle, document, title != windowTitles_.end() ? title->second : std::string());
        } else {
            type = std::string(StripTypeOrdering::applications);
        }
        const auto known = windowTypes_.find(token);
        if (known != windowTypes_.end() && known->second == type) continue;
        windowTypes_.insert_or_assign(token, std::move(type));
        minimapDirty_ = true;
        needsTypeOrdering_ = true;
    }
}

// ---- Selection, offsets and the scroll viewport ----

std::optional<WindowToken> StripModeRuntime::selectedToken() const {
    if (!selectionInRange()) return std::nullopt;
    return windows_[static_cast<std::size_t>(selectedIndex_)].identity.token;
}

// Gives the width of the widest strip window in the same column, so that a column is scrolled as
// one block whichever of its windows is selected. A window outside any column counts by its own
// width. The index is not checked here and must be valid.
double StripModeRuntime::columnWidth(int index) const {
    const auto& window = windows_[static_cast<std::size_t>(index)];
    const auto column = arrangement_.column(window.identity.token);
    if (!column) return window.frameAtZeroOffset.width;
    bool found = false;
    double widest = 0;
    for (const auto& other : windows_) {
        if (std::find(column->windows.begin(), column->windows.end(), other.identity.token) == column->windows.end())
            continue;
        widest = found ? std::max(widest, other.frameAtZeroOffset.width) : other.frameAtZeroOffset.width;
        found = true;
    }
    return found ? widest : window.frameAtZeroOffset.width;
}

// Gives the scroll offset that centres a column, or 0 for a bad index. With a viewport from 0 to
// 1000 and a window at 1200 whose column is 400 wide, it is 1200 - 0.5 * 600 = 900, which shows
// the column from 300 to 700. A column wider than the viewport overhangs equally on both sides.
double StripModeRuntime::offset(int index) const {
    if (!context_ || index < 0 || index >= static_cast<int>(windows_.size())) return 0;
    const double x = windows_[static_cast<std::size_t>(index)].frameAtZeroOffset.x;
    const StripRect viewport = scrollViewport(*context_);
    return (x - viewport.x) - 0.5 * (viewport.width - columnWidth(index));
}

// A gesture in progress decides the offset; the animator's position counts only without one.
double StripModeRuntime::currentOffset() {
    return gestureOffset_ ? *gestureOffset_ : animator().position();
}

// Gives the offset that brings a window's column into view under the current centring mode. For a
// pinned column and for the never and free modes the answer depends on where the strip stands now,
// so the same index can give different targets at different times.
double StripModeRuntime::target(int index) {
    if (!context_ || index < 0 || index >= static_cast<int>(windows_.size())) return 0;
    const auto& window = windows_[static_cast<std::size_t>(index)];
    // A pinned column stands still, so selecting it never scrolls.
    if (pinnedTokens().contains(window.identity.token)) return currentOffset();
    const StripRect viewport = scrollViewport(*context_);
    const double x = window.frameAtZeroOffset.x;
    const double width = columnWidth(index);
    switch (centreMode_) {
        case CentreMode::always:
            return offset(index);
        case CentreMode::overflow: {
            // With a viewport from 0 to 1000, windows that span 100 to 900 fit and give a target
            // of 100; windows that span 100 to 1300 do not fit, so the column is centred instead.
            double minX = std::numeric_limits<double>::infinity();
            double maxRight = -std::numeric_limits<double>::infinity();
            for (const auto& other : windows_) {
                minX = std::min(minX, other.frameAtZeroOffset.x);
                maxRight = std::max(maxRight, other.frameAtZeroOffset.maxX());
            }
            // A strip that fits whole stays aligned with the viewport's left edge.
            return viewport.width >= maxRight - minX ? minX - viewport.x : offset(index);
        }
        case CentreMode::never:
        case CentreMode::free: {
            // Scrolls just far enough to show the whole column. With a viewport from 0 to 1000 and
            // a 400-wide column at 1200, offsets from 600 to 1200 show it: from 0 the strip goes
            // to 600, at 800 it stays, and from 1300 it goes back to 1200. A column at least as
            // wide as the viewport is aligned by its left edge.
            const double current = currentOffset();
            const double left = x - viewport.x;
            if (width >= viewport.width || current > left) return left;
            return std::max(x + width - (viewport.x + viewport.width), current);
        }
    }
    return offset(index);
}

// The pin names a single window, yet the whole column around it counts as pinned. Tokens are
// limited to windows_, so the set is empty without a pin and also when the pinned column has left
// the strip; placePinned takes the second case as the sign to drop the pin.
std::unordered_set<WindowToken> StripModeRuntime::pinnedTokens() const {
    std::unordered_set<WindowToken> tokens;
    if (!pin_) return tokens;
    const auto column = arrangement_.column(pin_->token);
    if (!column) return tokens;
    for (const auto& window : windows_)
        if (std::find(column->windows.begin(), column->windows.end(), window.identity.token) != column->windows.end())
            tokens.insert(window.identity.token);
    return tokens;
}

// The result is 0 when nothing is pinned, which scrollViewport reads as no band to reserve.
double StripModeRuntime::pinnedWidth() const {
    const auto tokens = pinnedTokens();
    double widest = 0;
    for (const auto& window : windows_)
        if (tokens.contains(window.identity.token)) widest = std::max(widest, window.frameAtZeroOffset.width);
    return widest;
}

// Gives the part of the viewport left for the scrolling columns. Where enough room remains, a
// pinned column 300 wide with a gap of 12 takes 312 points, so a width of 1440 becomes 1128. A
// left pin also moves the start right by 312, while a right pin leaves it in place.
StripRect StripModeRuntime::scrollViewport(const NativePlacementContext& context) const {
    StripRect viewport = context.viewport;
    if (!pin_) return viewport;
    const double width = pinnedWidth();
    // The negated comparisons below also send a NaN reserve to the plain viewport.
    const double reserve = width + gap_;
    // A pin never squeezes the scrolling part below a usable width.
    if (!(width > 0) || !(viewport.width - reserve >= leastScrollViewportWidth)) return viewport;
    viewport.width -= reserve;
    if (pin_->side == PinSide::left) viewport.x += reserve;
    return viewport;
}

// Builds the layout on request, without the conditions publishControls sets for reporting one;
// there is none when the arrangement has no columns.
std::optional<StripSavedLayout> StripModeRuntime::currentSavedLayout() const {
    if (arrangement_.columns().empty()) return std::nullopt;
    return arrangement_.savedLayout(restoration_.ids, restoration_.hints, selectedToken(),
                                    context_ ? std::optional<StripRect>(context_->viewport) : std::nullopt);
}

// Gives the frame a window was confirmed to have, or none when it should not be shown. A partial
// result counts if its reason is notConfirmed and a valid frame came back with it. A frame that
// sticks out of the viewport on any side is rejected whole, not clipped.
std::optional<StripRect> StripModeRuntime::previewFrame(const WindowMutationResult& result, const StripRect& viewport) {
    using Kind = WindowMutationStatus::Kind;
    const auto kind = result.status.kind();
    const bool shown = kind == Kind::completed || kind == Kind::unchanged ||
                       (kind == Kind::partial && result.status.reason() == WindowBlockReason::notConfirmed);
    if (!shown || !result.confirmedFrame || !result.confirmedFrame->isValid()) return std::nullopt;
    const StripRect& frame = *result.confirmedFrame;
    if (frame.x < viewport.x || frame.y < viewport.y || frame.maxX() > viewport.maxX() ||
        frame.maxY() > viewport.maxY())
        return std::nullopt;
    return frame;
}

// ---- Published state ----

void StripModeRuntime::publishControls() {
    // Gathers the controls and notifies only on a change, so it can be called after each step
    // without repeating itself to the listener. The layout is considered second, because it
    // depends on the busy flag just stored in controls_, and the focus frame is brought up to date
    // last.
    StripRuntimeControls next;
    if (selectionInRange()) {
        const auto& window = windows_[static_cast<std::size_t>(selectedIndex_)];
        const auto capability = resizeCapabilities_.find(window.identity.token);
        next.selection = StripWidthSelection{window.identity.token, window.frameAtZeroOffset.width,
                                             capability != resizeCapabilities_.end() && capability->second};
    }
    next.isBusy = isCollecting_ || isResizing_ || isApplyingPolicy_ || isArranging_;
    next.windowCount = windowCount_;
    next.selectedIndex = selectedIndex_;
    if (context_) next.floatingWindows = policySession_.floating(windowSnapshots(), *context_);
    next.columns = columnControls();
    next.arrangementAvailable = arrangementAvailable();
    next.tabHeader = tabHeader();
    // controls_ is replaced before the callback runs, so a handler that leads to another publish
    // is compared with the new value and does not set off an endless round.
    if (next != controls_) {
        controls_ = std::move(next);
        if (onControlsChanged) onControlsChanged(controls_);
    }

    // The saved layout only describes a settled, healthy strip: saving while it is busy, scrolling or blocked from
    // restoration would overwrite the stored arrangement with a passing or a wrong one.
    if (membershipArmed_ && inputArmed_ && !restorationBlocked_ && !controls_.isBusy && !animator().isRunning() &&
        !exiting_) {
        auto layout = arrangement_.savedLayout(restoration_.ids, restoration_.hints, selectedToken(),
                                               context_ ? std::optional<StripRect>(context_->viewport) : std::nullopt);
        // savedLayout_ holds the layout last loaded or reported, and an equal one is not reported
        // again.
        if (layout && !(savedLayout_ && *savedLayout_ == *layout)) {
            savedLayout_ = std::move(layout);
            if (onSavedLayoutChanged) onSavedLayoutChanged(*savedLayout_);
        }
    }

    publishFocus();
}

std::vector<StripColumnControl> StripModeRuntime::columnControls() const {
    std::vector<StripColumnControl> controls;
    for (const auto& column : arrangement_.activeColumns()) {
        StripColumnControl control{column.id, column.presentation, column.selected, {}};
        control.windows.reserve(column.windows.size());
        for (const auto& token : column.windows) {
            // A window without a known title is listed under a generic localized name; its token
            // still tells it apart.
            const auto title = windowTitles_.find(token);
            control.windows.push_back(
                {token, title != windowTitles_.end() ? title->second : L("Окно"), arrangement_.heightWeight(token)});
        }
        controls.push_back(std::move(control));
    }
    return controls;
}

// Describes the bar above the selected column, or gives none. It needs a tabbed column of at least
// two windows and a strip at rest, because the bar's place is worked out from the settled offset
// and not updated by the frames of a scroll.
std::optional<StripTabHeader> StripModeRuntime::tabHeader() {
    if (!arrangementAvailable() || animator().isRunning() || gestureOffset_ || !context_) return std::nullopt;
    const auto token = selectedToken();
    if (!token) return std::nullopt;
    auto columns = columnControls();
    const auto column = std::find_if(columns.begin(), columns.end(), [&](const StripColumnControl& control) {
        return std::any_of(control.windows.begin(), control.windows.end(),
                           [&](const StripColumnWindowControl& window) { return window.token == *token; });
    });
    if (column == columns.end() || column->presentation != ColumnPresentation::tabs || column->windows.size() < 2)
        return std::nullopt;
    const auto inColumn = [&](const WindowToken& candidate) {
        return std::any_of(column->windows.begin(), column->windows.end(),
                           [&](const StripColumnWindowControl& window) { return window.token == candidate; });
    };
    const auto selectedAt = StripRuntimeOrdering::indexOf(windows_, *token);
    if (!selectedAt) return std::nullopt;
    const StripScrollWindow& selected = windows_[*selectedAt];

    // The bar shows only while the user works in this column or in the program's own panels.
    auto& workspace = mac::System::current().workspace();
    const auto front = workspace.frontmostApplication();
    if (!front) return std::nullopt;
    const std::int32_t frontPID = front->processIdentifier();
    const bool frontOwnsColumn = std::any_of(windows_.begin(), windows_.end(), [&](const StripScrollWindow& window) {
        return window.identity.processID == frontPID && inColumn(window.identity.token);
    });
    if (frontPID != workspace.ownProcessIdentifier() && !frontOwnsColumn) return std::nullopt;

    const StripRect& viewport = context_->viewport;
    double width = 0;
    for (const auto& window : windows_)
        if (inColumn(window.identity.token)) width = std::max(width, window.frameAtZeroOffset.width);
    // A column wider than the viewport gets a bar as wide as the viewport. The negated test that
    // follows drops a bar that is too narrow, and a NaN width with it.
    width = std::min(width, viewport.width);
    if (!(width >= leastTabHeaderWidth)) return std::nullopt;
    // The bar follows the selected window but stays inside the viewport. For a viewport from 0 to
    // 1000 and a width of 400, a window shown at 900 gives x 600, and one shown at -50 gives 0.
    const double x = std::min(viewport.x + viewport.width - width,
                              std::max(viewport.x, selected.frameAtZeroOffset.x - animator().position()));
    return StripTabHeader{std::move(*column), StripRect{x, viewport.y, width, tabHeaderHeight}};
}

// Tiles are rebuilt only when minimapDirty_ is set; in between, scroll frames reuse them and just
// the visible part moves. Code that alters the windows, titles, types, selection or columns
// therefore has to set the flag, or stale tiles are sent.
void StripModeRuntime::publishMinimap() {
    if (!onMinimap || !context_ || windows_.empty()) return;
    if (minimapDirty_) {
        const auto columns = arrangement_.activeColumns();
        std::unordered_map<WindowToken, Uuid> columnOf;
        for (const auto& column : columns)
            for (const auto& token : column.windows) columnOf.emplace(token, column.id);
        // Windows of no active column are left out: no tile uses them.
        std::unordered_map<Uuid, std::vector<const StripScrollWindow*>> byColumn;
        for (const auto& window : windows_)
            if (const auto found = columnOf.find(window.identity.token); found != columnOf.end())
                byColumn[found->second].push_back(&window);
        const auto categories = StripTypeOrdering::categories(arrangement_.columns(), windowTypes_);
        std::optional<Uuid> selectedColumn;
        if (const auto token = selectedToken())
            if (const auto found = columnOf.find(*token); found != columnOf.end()) selectedColumn = found->second;
        // Tile positions count from the leftmost window, which need not be the first in windows_.
        // With an origin of 100, a column at 512 that is 400 wide gets x 412 and pushes the end to
        // 812.
        minimapOrigin_ = windows_.front().frameAtZeroOffset.x;
        for (const auto& window : windows_) minimapOrigin_ = std::min(minimapOrigin_, window.frameAtZeroOffset.x);

        minimapTiles_.clear();
        minimapEnd_ = 0;
        for (const auto& column : columns) {
            const auto group = byColumn.find(column.id);
            if (group == byColumn.end() || group->second.empty()) continue;
            const auto& members = group->second;
            const auto chosen = std::find_if(members.begin(), members.end(), [&](const StripScrollWindow* window) {
                return window->identity.token == column.selected;
            });
            const StripScrollWindow& representative = chosen != members.end() ? **chosen : *members.front();
            double width = 0;
            for (const auto* window : members) width = std::max(width, window->frameAtZeroOffset.width);
            const auto category = categories.find(column.id);
            const auto title = windowTitles_.find(representative.identity.token);
            StripMinimap::Tile tile{
                column.id,
                representative.identity.token,
                category != categories.end() ? category->second : std::string(StripTypeOrdering::applications),
                title != windowTitles_.end() ? title->second : std::string(),
                // The column's left edge is its first strip window's, whichever window represents it.
                members.front()->frameAtZeroOffset.x - minimapOrigin_,
                width,
                representative.identity.processID,
                selectedColumn == column.id,
                static_cast<int>(members.size()),
            };
            minimapEnd_ = std::max(minimapEnd_, tile.x + tile.width);
            minimapTiles_.push_back(std::move(tile));
        }
        minimapDirty_ = false;
    }
    // Without a tile that reaches past 0 nothing is sent. Otherwise the visible part is given from
    // the same origin as the tiles: a viewport edge of 100, an offset of 900 and an origin of 100
    // give 900.
    if (!(minimapEnd_ > 0)) return;
    onMinimap(StripMinimap{context_->displayID, minimapTiles_, minimapEnd_,
                           scrollViewport(*context_).x + animator().position() - minimapOrigin_,
                           context_->viewport.width, groupsByType_});
}

// Reports where the selected window now stands, or none when the strip is not running, suspended,
// exiting or without a valid selection, or when the window reaches beyond the sides of the
// viewport. A window in pinnedPlaced_ is reported at its recorded frame, because the scroll offset
// does not apply to it.
void StripModeRuntime::publishFocus() {
    if (!onFocusFrame) return;
    std::optional<StripFocusFrame> frame;
    if (isRunning_ && membershipArmed_ && !workspaceSuspended_ && !exiting_ && context_ && selectionInRange()) {
        const auto& window = windows_[static_cast<std::size_t>(selectedIndex_)];
        if (const auto pinned = pinnedPlaced_.find(window.identity.token); pinned != pinnedPlaced_.end()) {
            frame = StripFocusFrame{context_->displayID, window.identity.windowID, pinned->second};
        } else {
            StripRect rect = window.frameAtZeroOffset;
            // Frames in windows_ hold for offset 0, so the scroll is subtracted: a window at 1200
            // with an offset of 900 stands at 300.
            rect.x -= animator().position();
            NativePlacementContext scrolling = *context_;
            scrolling.viewport = scrollViewport(*context_);
            const auto projected = NativeScrollProjection::frame(rect, scrolling, false);
            // The projection uses the narrowed scrolling part, while this test uses the whole
            // viewport and looks at the left and right sides only; the tolerance lets a slight
            // overhang pass.
            const StripRect& viewport = context_->viewport;
            if (projected && projected->x >= viewport.x - focusFrameTolerance &&
                projected->maxX() <= viewport.maxX() + focusFrameTolerance)
                frame = StripFocusFrame{context_->displayID, window.identity.windowID, *projected};
        }
    }
    // lastFocusFrame_ has two levels: an empty outer one means nothing was reported yet, while a
    // held none means that none was reported. With a single level the first report of none would
    // be skipped.
    if (lastFocusFrame_ && *lastFocusFrame_ == frame) return;
    lastFocusFrame_ = frame;
    onFocusFrame(frame);
}

// Emptying the outer level makes the next publish go out even when the frame, or its absence, is
// unchanged.
void StripModeRuntime::republishFocus() {
    lastFocusFrame_.reset();
    publishFocus();
}

}  // namespace zorlan
