/*
 * Runs one strip runtime for each display and desktop it takes on, and keeps at most one of them
 * selected. Starting opens the strip for the given screen, then a repeating timer drives the
 * supervision pass: check the displays, retire misplaced strips, discover desktops, repair the
 * selection and choose the input target. Callbacks reach the workspace through a weakly held relay
 * and do nothing once it is gone. Stored layouts wait in pending_ until a strip is created for
 * their desktop, and changes a strip reports are stored and scheduled for saving.
 */
#include "ZorlanStripRuntime/StripWorkspaceRuntime.hpp"

#include <algorithm>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

// Both UUIDs are needed. Without a key, the stored layout and the stored enabled flag are not
// consulted for the desktop.
std::optional<StripWorkspaceKey> StripWorkspaceRuntime::Entry::key() const {
    if (!identity.displayUUID || !identity.spaceUUID) return std::nullopt;
    return StripWorkspaceKey{*identity.displayUUID, *identity.spaceUUID};
}

namespace {

// Uses only the numeric ids, so a desktop without UUIDs can still run a strip.
StripRuntimeScope scopeOf(const NativeWorkspaceIdentity& identity) {
    return {identity.displayID, identity.spaceID};
}

}  // namespace

StripWorkspaceRuntime::StripWorkspaceRuntime(ModeAuthority& authority, StripLayoutStore& store)
    : authority_(authority), store_(store) {
    for (const StripStoredWorkspace& workspace : store_.workspaces()) {
        pending_.insert_or_assign(workspace.key, workspace);
        // Serials rise in the store's order, so a later workspace gets the higher number.
        storedAt_[workspace.key] = storeSerial_++;
    }
}

StripWorkspaceRuntime::~StripWorkspaceRuntime() {
    // Clearing the pointer first turns the callbacks that still hold the relay into no-ops.
    relay_->workspace = nullptr;
    // The timer belongs to the main executor; it is cancelled there. Fires before then find no workspace.
    if (cancelTimer_) MainExecutor::current().post(std::move(cancelTimer_));
    if (saveTask_) saveTask_->cancel();
}

// ---- Lifecycle ----

bool StripWorkspaceRuntime::start(const ModeLease& lease, mac::ScreenRef screen, StripWindowPolicy policy,
                                  std::optional<std::vector<StripCatalogProcess>> processes,
                                  StripModeRuntime::ProcessProvider processProvider, bool discoverWorkspaces) {
    // Clears whatever an earlier run left, so starting again while running is allowed. The new
    // lease, policy and providers must be set after it, because stop resets several of them.
    stop();
    lease_ = lease;
    policy_ = std::move(policy);
    supplied_ = std::move(processes);
    provider_ = std::move(processProvider);
    discovering_ = discoverWorkspaces;
    running_ = true;
    epoch_ = Uuid::random();

    const auto displays = backend_.displays();
    topology_ = StripTopologyRecovery();
    // The displays present now become the baseline for later comparison. If they yield no
    // signature, the baseline is an empty list.
    topology_.accepted =
        StripTopologyRecovery::signature(displays).value_or(std::vector<StripTopologyRecovery::Display>{});

    // select refuses to work unless running_ is set, and create needs the lease, so both are in
    // place by now. A failure undoes the whole start through stop.
    if (!select(screen)) {
        stop();
        return false;
    }

    MainExecutor& executor = MainExecutor::current();
    const std::weak_ptr<Relay> relay = relay_;
    // The callback carries the epoch of this run. A tick left over from an earlier run finds a
    // different epoch and does nothing.
    const TimerId timer = executor.scheduleRepeating(supervisionInterval, [relay, epoch = epoch_] {
        const auto held = relay.lock();
        if (!held || !held->workspace) return;
        StripWorkspaceRuntime& self = *held->workspace;
        if (self.running_ && self.epoch_ == epoch) self.refresh(false);
    });
    timer_ = timer;
    // Keeps the executor and the timer id together, so the destructor can hand the cancellation
    // over as a single task.
    cancelTimer_ = [&executor, timer] { executor.cancel(timer); };

    if (onNotice) {
        if (store_.recoveredFromBackup())
            onNotice(
                L("Раскладка прочитана из резервной копии. Исходные файлы сохранены без изменений; "
                  "автоматическое сохранение недоступно."));
        else if (!store_.isUsable())
            onNotice(
                L("Файл раскладок повреждён или создан новой версией. Он сохранён без изменений; "
                  "автоматическое восстановление и сохранение недоступны."));
    }
    return true;
}

void StripWorkspaceRuntime::stop() {
    // The flush comes first, while the strips and their entries still exist.
    flush();
    running_ = false;
    armed_ = false;
    epoch_ = Uuid::random();
    setInputTarget(nullptr);
    if (cancelTimer_) cancelTimer_();
    cancelTimer_ = nullptr;
    timer_.reset();

    // The scopes are copied so that retire may change entries_ without disturbing an iteration
    // over it.
    std::vector<StripRuntimeScope> scopes;
    scopes.reserve(entries_.size());
    for (const auto& [scope, entry] : entries_) scopes.push_back(scope);
    for (const auto& scope : scopes) retire(scope);
    // Replaced only after the strips are retired, since their claim callbacks reach this same
    // object through the relay.
    claims_ = StripWorkspaceClaims();

    selectedScope_.reset();
    lease_.reset();
    seen_.clear();
    supplied_.reset();
    provider_ = nullptr;
    topology_ = StripTopologyRecovery();
    collectionGate_.attempted.clear();
    preferredRecoveryDisplay_.reset();
    collectedOnce_.clear();
    healAttempts_.clear();
    recoveryOverrides_.clear();
}

// Makes the desktop now shown on the screen the selected one, creating its strip if needed. The
// old selection stays when any step fails, and listeners hear only of a scope that differs from
// the current one.
bool StripWorkspaceRuntime::select(const mac::ScreenRef& screen) {
    if (!running_ || topology_.isSuspended || !screen) return false;
    const auto desktop = identity(*screen);
    if (!desktop) return false;
    const auto entry = create(*desktop, screen);
    if (!entry) return false;
    const StripRuntimeScope scope = scopeOf(*desktop);
    if (selectedScope_ != scope) {
        selectedScope_ = scope;
        if (onSelectionChanged) onSelectionChanged();
    }
    return true;
}

// ---- Desktops ----

bool StripWorkspaceRuntime::displaysChanging() {
    if (!running_) return false;
    if (topology_.isSuspended) return true;
    const auto displays = backend_.displays();
    const auto current = StripTopologyRecovery::signature(displays);
    // Displays that yield no signature count as changing, just like a signature that differs from
    // the accepted one.
    return !current || *current != topology_.accepted;
}

std::optional<NativeWorkspaceIdentity> StripWorkspaceRuntime::identity(const mac::Screen& screen) {
    const auto number = mac::screenNumber(screen);
    if (!number) return std::nullopt;
    const auto displays = backend_.displays();
    const auto display =
        std::find_if(displays.begin(), displays.end(), [&](const NativeDisplay& each) { return each.id == *number; });
    // A display that reports no active desktop gives no identity, so select and discover pass over
    // it.
    if (display == displays.end() || !display->activeSpaceID) return std::nullopt;
    const std::uint64_t space = *display->activeSpaceID;

    std::optional<NativeWorkspaceIdentity> match;
    int matches = 0;
    for (const NativeWorkspaceIdentity& workspace : backend_.workspaces()) {
        if (workspace.displayID != *number || workspace.spaceID != space) continue;
        ++matches;
        match = workspace;
    }
    // Without exactly one listing the UUIDs cannot be trusted: the desktop runs a strip but is never saved.
    if (matches == 1) return match;
    return NativeWorkspaceIdentity{*number, space, std::nullopt, std::nullopt};
}

std::vector<NativeWorkspaceIdentity> StripWorkspaceRuntime::workspaceIdentities(
    const std::unordered_set<std::uint64_t>& spaceIDs) {
    std::vector<NativeWorkspaceIdentity> result;
    for (const NativeWorkspaceIdentity& workspace : backend_.workspaces())
        if (spaceIDs.contains(workspace.spaceID)) result.push_back(workspace);
    return result;
}

// The stored switch is consulted first and can only forbid. A desktop with no stored entry is left
// to the allows callback, and without that callback it is allowed.
bool StripWorkspaceRuntime::allowed(const Entry& entry) const {
    if (const auto key = entry.key()) {
        const auto stored = pending_.find(*key);
        if (stored != pending_.end() && !stored->second.enabled) return false;
    }
    return !allows || allows(entry.identity);
}

mac::ScreenRef StripWorkspaceRuntime::screenNumbered(std::uint32_t displayID) {
    for (const mac::ScreenRef& screen : mac::System::current().screens().screens())
        if (mac::screenNumber(*screen) == displayID) return screen;
    return nullptr;
}

// ---- Settings ----

void StripWorkspaceRuntime::setFillHeight(bool fill) {
    fillHeight_ = fill;
    for (auto& [scope, entry] : entries_) entry.runtime->setFillHeight(fill);
}

void StripWorkspaceRuntime::setCentreMode(CentreMode mode) {
    centreMode_ = mode;
    for (auto& [scope, entry] : entries_) entry.runtime->setCentreMode(mode);
}

// ---- Published values ----

const StripWorkspaceRuntime::Entry* StripWorkspaceRuntime::selectedEntry() const {
    // The selected scope can name a desktop whose strip has been retired, so the lookup may find
    // nothing. The accessors built on this then answer null or none.
    if (!selectedScope_) return nullptr;
    const auto found = entries_.find(*selectedScope_);
    return found == entries_.end() ? nullptr : &found->second;
}

// The pointer is borrowed from the entry, so it must not be kept beyond a call that may retire the
// strip.
StripModeRuntime* StripWorkspaceRuntime::selected() const {
    const Entry* entry = selectedEntry();
    return entry ? entry->runtime.get() : nullptr;
}

std::optional<std::uint32_t> StripWorkspaceRuntime::selectedDisplayID() const {
    if (!selectedScope_) return std::nullopt;
    return selectedScope_->display;
}

std::optional<std::uint64_t> StripWorkspaceRuntime::selectedSpaceID() const {
    if (!selectedScope_) return std::nullopt;
    return selectedScope_->space;
}

std::optional<StripWorkspaceKey> StripWorkspaceRuntime::selectedKey() const {
    const Entry* entry = selectedEntry();
    return entry ? entry->key() : std::nullopt;
}

std::optional<NativeWorkspaceIdentity> StripWorkspaceRuntime::selectedIdentity() const {
    const Entry* entry = selectedEntry();
    if (!entry) return std::nullopt;
    return entry->identity;
}

// Counts from 1 among the desktops of the selected display, in listing order. If display 1 lists
// spaces 5 and 9 and display 2 lists 7, then 9 has ordinal 2 and 7 has ordinal 1.
std::optional<int> StripWorkspaceRuntime::selectedDesktopOrdinal() {
    if (!selectedScope_) return std::nullopt;
    int ordinal = 0;
    for (const NativeWorkspaceIdentity& workspace : backend_.workspaces()) {
        if (workspace.displayID != selectedScope_->display) continue;
        ++ordinal;
        if (workspace.spaceID == selectedScope_->space) return ordinal;
    }
    return std::nullopt;
}

bool StripWorkspaceRuntime::selectedEnabled() const {
    const Entry* entry = selectedEntry();
    // With no selected strip the answer is yes, so an absent selection does not read as a disabled
    // desktop.
    return !entry || allowed(*entry);
}

bool StripWorkspaceRuntime::persistenceAvailable() const {
    return store_.isUsable() && store_.writable() && !saveFailed_;
}

// ---- Creation ----

bool StripWorkspaceRuntime::holds(const StripRuntimeScope& scope, const StripModeRuntime* runtime) const {
    // Compares the runtime as well as the scope, because a desktop can get a new strip after its
    // old one was retired.
    const auto found = entries_.find(scope);
    return found != entries_.end() && found->second.runtime.get() == runtime;
}

std::optional<StripWorkspaceRuntime::Entry> StripWorkspaceRuntime::create(const NativeWorkspaceIdentity& identity,
                                                                          const mac::ScreenRef& screen) {
    const StripRuntimeScope scope = scopeOf(identity);
    // An existing strip is returned before the lease and the limit are checked, so a full set of
    // strips blocks only new ones. The returned copy shares the runtime with the stored entry.
    if (const auto found = entries_.find(scope); found != entries_.end()) return found->second;
    if (!lease_ || entries_.size() >= maximumStrips) return std::nullopt;

    auto runtime = std::make_shared<StripModeRuntime>(authority_);
    // Only a runtime that started is entered, so a failed start leaves entries_ unchanged.
    if (!runtime->start(*lease_, screen, supplied_, provider_, policy_)) return std::nullopt;
    const Entry entry{identity, runtime};
    entries_.insert_or_assign(scope, entry);

    std::optional<StripSavedLayout> saved;
    if (const auto key = entry.key())
        if (const auto stored = pending_.find(*key); stored != pending_.end()) saved = stored->second.layout;

    const std::weak_ptr<Relay> relay = relay_;
    // Looks the register up anew on each call. Once the workspace is gone it gives null, and both
    // the admission and the permission callback then answer no.
    const auto claims = [relay]() -> StripWorkspaceClaims* {
        const auto held = relay.lock();
        return held && held->workspace ? &held->workspace->claims_ : nullptr;
    };
    runtime->configureWorkspace(
        saved, recoveryOverrides_,
        [claims](const NativeWindowSnapshot& snapshot, const NativePlacementContext& context) {
            auto* register_ = claims();
            return register_ && register_->admits(snapshot, context);
        },
        [claims](const NativeWindowSnapshot& snapshot, const NativePlacementContext& context) {
            auto* register_ = claims();
            return register_ && register_->permits(snapshot, context);
        },
        [claims](const WindowToken& token, const NativePlacementContext& context) {
            if (auto* register_ = claims()) register_->forget(token, context);
        });
    // The entry must already be in entries_ here, because each wired callback checks holds and
    // would otherwise drop its output.
    wire(scope, entry);
    if (onSessionStarted) onSessionStarted(*runtime, identity);

    const auto key = entry.key();
    // Weak, because the runtime stores the callback below itself; a shared pointer there would
    // keep the strip alive forever.
    const std::weak_ptr<StripModeRuntime> strip = runtime;
    // Set after configureWorkspace, so this hook does not write back a layout change reported
    // while the saved layout is being applied. Without a key it does nothing.
    runtime->onSavedLayoutChanged = [relay, strip, scope, key](const StripSavedLayout& layout) {
        const auto held = relay.lock();
        const auto self = strip.lock();
        if (!held || !held->workspace || !self || !key) return;
        StripWorkspaceRuntime& workspace = *held->workspace;
        if (!workspace.holds(scope, self.get())) return;
        workspace.storeLayout(*key, layout, std::nullopt);
        workspace.scheduleSave();
    };
    return entry;
}

void StripWorkspaceRuntime::wire(const StripRuntimeScope& scope, const Entry& entry) {
    const std::weak_ptr<Relay> relay = relay_;
    const std::weak_ptr<StripModeRuntime> strip = entry.runtime;
    // Runs `forward` only while both ends live and the strip is still its desktop's entry: late outputs of a
    // retired strip reach nobody.
    const auto relayed = [relay, strip, scope](auto forward) {
        return [relay, strip, scope, forward](const auto&... values) {
            const auto held = relay.lock();
            const auto self = strip.lock();
            if (!held || !held->workspace || !self || !held->workspace->holds(scope, self.get())) return;
            forward(*held->workspace, *self, values...);
        };
    };
    StripModeRuntime& runtime = *entry.runtime;
    runtime.onStatus = relayed([](StripWorkspaceRuntime& workspace, StripModeRuntime& self, const std::string& text) {
        if (workspace.onStatus) workspace.onStatus(self, text);
    });
    runtime.onControlsChanged =
        relayed([](StripWorkspaceRuntime& workspace, StripModeRuntime& self, const StripRuntimeControls& controls) {
            // A strip that has just collected, under the pointer, takes the chord typed right then: waiting for the
            // next pass to choose it would let that chord go to the front application. Only while the passes run
            // (not once the exit centring stopped them) and the displays are steady; a target that still takes
            // input stays until the pass.
            const auto& target = workspace.inputTarget_;
            if (workspace.running_ && workspace.timer_ && !workspace.topology_.isSuspended && target.get() != &self &&
                !(target && target->acceptsInput()) && self.acceptsInput())
                workspace.updateInputTarget();
            if (workspace.onControlsChanged) workspace.onControlsChanged(self, controls);
        });
    runtime.onPaused = relayed([](StripWorkspaceRuntime& workspace, StripModeRuntime& self) {
        // A pause is passed on only when it concerns the strip that currently takes input.
        if (workspace.inputTarget_.get() == &self && workspace.onInputTargetChanged) workspace.onInputTargetChanged();
    });
    // A strip created after a settings change gets the current values here; the setters themselves
    // reach only strips that already exist.
    runtime.setCentreMode(centreMode_);
    runtime.setFillHeight(fillHeight_);
    runtime.onFocusFrame = relayed(
        [](StripWorkspaceRuntime& workspace, StripModeRuntime& self, const std::optional<StripFocusFrame>& frame) {
            if (workspace.onFocusFrame) workspace.onFocusFrame(self, frame);
        });
    runtime.onMinimap =
        relayed([](StripWorkspaceRuntime& workspace, StripModeRuntime& self, const StripMinimap& minimap) {
            if (workspace.onMinimap) workspace.onMinimap(self, minimap);
        });
}

// ---- The supervision pass ----

void StripWorkspaceRuntime::refresh(bool createImmediately) {
    // Without accessibility access or with a locked session the pass stops here. The input target
    // is dropped, but the strips stay in place for a later pass.
    if (!running_ || !backend_.hasAccessibility() || !backend_.sessionIsUnlocked()) {
        setInputTarget(nullptr);
        return;
    }
    const std::vector<NativeDisplay> displays = backend_.displays();
    const double now = Clock::current().uptime();

    // Settling and suspending end the pass. Recovery picks a selection and then goes on with the
    // remaining steps, so discovery and healing can follow at once.
    switch (topology_.observe(displays, now)) {
        case StripTopologyRecovery::Action::settling:
            return;
        case StripTopologyRecovery::Action::suspend:
            tearDown();
            return;
        case StripTopologyRecovery::Action::recover:
            recoverSelection();
            break;
        case StripTopologyRecovery::Action::steady:
            break;
    }

    std::vector<StripRuntimeScope> misplaced;
    for (const auto& [scope, entry] : entries_) {
        const auto& context = entry.runtime->placementContext();
        // A strip with no placement context, or with one that no longer fits the displays, is
        // retired. If discovery is on, its desktop can get a fresh strip later in the same pass.
        if (!context || !context->matchesPhysicalTopology(displays)) misplaced.push_back(scope);
    }
    for (const auto& scope : misplaced) {
        const auto found = entries_.find(scope);
        if (found == entries_.end()) continue;
        // The entry is handed to remember while it still exists; after retire there would be
        // nothing left to take from it.
        remember(found->second);
        retire(scope);
    }

    // Discovery runs before the selection is repaired, so the selection can land on a strip made
    // in this pass. The input target is chosen last, when the set of strips is settled.
    if (discovering_ && armed_) discover(now, createImmediately);
    keepSelection(displays);
    heal(now, displays);
    updateInputTarget();
}

void StripWorkspaceRuntime::tearDown() {
    const Entry* entry = selectedEntry();
    // Noted before the strips go, since the selected entry is its source; recoverSelection reads
    // it once the displays are steady again.
    preferredRecoveryDisplay_ = entry ? entry->identity.displayUUID : std::nullopt;
    setInputTarget(nullptr);
    std::vector<StripRuntimeScope> scopes;
    for (const auto& [scope, each] : entries_) scopes.push_back(scope);
    for (const auto& scope : scopes) {
        const auto found = entries_.find(scope);
        if (found == entries_.end()) continue;
        remember(found->second);
        retire(scope);
    }
    selectedScope_.reset();
    seen_.clear();
    // Comes after the loop so that it also covers what remember has just taken from the strips.
    flush();
    if (onSelectionChanged) onSelectionChanged();
}

// Chooses a screen by comparing display UUIDs with the one noted at teardown, then by the
// pointer's position, and finally takes the first screen listed. First-seen times are dropped, so
// discovery delays start over.
void StripWorkspaceRuntime::recoverSelection() {
    seen_.clear();
    const auto screens = mac::System::current().screens().screens();
    mac::ScreenRef chosen;
    for (const mac::ScreenRef& screen : screens) {
        const auto desktop = identity(*screen);
        const std::optional<Uuid> uuid = desktop ? desktop->displayUUID : std::nullopt;
        if (uuid == preferredRecoveryDisplay_) {
            chosen = screen;
            break;
        }
    }
    if (!chosen) {
        const mac::Point pointer = mac::System::current().pointer().mouseLocation();
        for (const mac::ScreenRef& screen : screens)
            if (screen->frame.contains(pointer)) {
                chosen = screen;
                break;
            }
    }
    if (!chosen && !screens.empty()) chosen = screens.front();
    if (chosen) select(chosen);
    preferredRecoveryDisplay_.reset();
    // Listeners are told here even when no screen was found or select failed, cases in which
    // select itself stays silent.
    if (onSelectionChanged) onSelectionChanged();
}

void StripWorkspaceRuntime::discover(double now, bool createImmediately) {
    std::unordered_set<StripRuntimeScope> live;
    for (const mac::ScreenRef& screen : mac::System::current().screens().screens()) {
        const auto desktop = identity(*screen);
        if (!desktop) continue;
        const StripRuntimeScope scope = scopeOf(*desktop);
        live.insert(scope);
        // try_emplace keeps the first time recorded: a desktop first seen at 100 still has since
        // 100 when now is 103, so 3 is compared with the delay.
        const double since = seen_.try_emplace(scope, now).first->second;
        if (!createImmediately && now - since < discoveryDelay) continue;
        // This check precedes create, so a desktop the callback refuses gets no strip here. One
        // switched off in its stored entry still gets a strip, but is not collected below.
        if (allows && !allows(*desktop)) continue;
        const auto entry = create(*desktop, screen);
        if (!entry || entry->runtime->hasCollected()) continue;
        // The insert succeeds once per scope, which limits automatic collection to one attempt. It
        // is evaluated after allowed, so a disabled desktop does not use up its attempt.
        if (allowed(*entry) && collectionGate_.attempted.insert(scope).second) entry->runtime->collect(false);
    }
    // A desktop no longer shown loses its first-seen time and has to wait out the full delay when
    // it returns.
    std::erase_if(seen_, [&](const auto& item) { return !live.contains(item.first); });
}

void StripWorkspaceRuntime::keepSelection(const std::vector<NativeDisplay>& displays) {
    const auto screens = mac::System::current().screens().screens();
    if (selectedScope_) {
        const Entry* entry = selectedEntry();
        if (entry) {
            const auto& context = entry->runtime->placementContext();
            // Nothing changes while the selected strip's desktop is still the active one.
            if (context && context->isActive(displays)) return;
        }
        // Stays on the same display and follows it to the desktop now shown there. If the display
        // has no screen, the old selection is kept for this pass.
        if (const auto screen = screenNumbered(selectedScope_->display)) select(screen);
        return;
    }
    // With nothing selected, the first screen whose desktop can be identified is tried. The pass
    // stops there even if select fails, and a later one tries again.
    for (const mac::ScreenRef& screen : screens) {
        if (!identity(*screen)) continue;
        select(screen);
        return;
    }
}

}  // namespace zorlan
