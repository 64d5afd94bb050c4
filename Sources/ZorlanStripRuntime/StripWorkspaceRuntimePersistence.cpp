// Remembering, retiring and saving strips, releasing a desktop and centring windows before the strips end.
#include <algorithm>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanStripRuntime/StripWorkspaceRuntime.hpp"

namespace zorlan {

namespace {

std::size_t windowCount(const StripSavedLayout& layout) {
    std::size_t count = 0;
    for (const auto& column : layout.columns) count += column.windows.size();
    return count;
}

}  // namespace

// ---- Remembering and retiring ----

void StripWorkspaceRuntime::storeLayout(const StripWorkspaceKey& key, const StripSavedLayout& layout,
                                        std::optional<bool> enabled) {
    const auto existing = pending_.find(key);
    // An explicit flag wins, then the stored one; a desktop not stored yet counts as enabled.
    const bool flag = enabled ? *enabled : existing == pending_.end() || existing->second.enabled;
    // A strip whose windows are all away publishes no columns: the desktop's arrangement stays stored for when they
    // come back, until a layout with columns takes its place.
    if (layout.columns.empty() && existing != pending_.end() && !existing->second.layout.columns.empty()) {
        existing->second.enabled = flag;
    } else {
        pending_.insert_or_assign(key, StripStoredWorkspace{key, layout, flag});
    }
    // Stamped even when only the flag changed, so `trimPending` treats the desktop as freshly
    // stored.
    storedAt_[key] = storeSerial_++;
}

// The overrides are taken before the key is checked, so a desktop without a persistent key still
// passes them on although its layout is not stored. A strip with no saved layout leaves the stored
// one untouched.
void StripWorkspaceRuntime::remember(const Entry& entry) {
    StripModeRuntime& runtime = *entry.runtime;
    // A merge is never cut short, so the table may end a little above the limit.
    if (recoveryOverrides_.size() <= recoveryOverrideLimit)
        for (auto& [lifetime, override] : runtime.lifetimeOverrides())
            recoveryOverrides_.insert_or_assign(lifetime, override);
    const auto key = entry.key();
    if (!key) return;
    const auto& layout = runtime.savedLayout();
    if (!layout) return;
    storeLayout(*key, *layout, std::nullopt);
}

// Takes the strip out of the table before any callback or `stop` runs, so code called from there
// no longer finds it. Nothing is saved here: callers store the layout first, and clear
// `selectedScope_` themselves.
void StripWorkspaceRuntime::retire(const StripRuntimeScope& scope) {
    const auto found = entries_.find(scope);
    if (found == entries_.end()) return;
    // This copy keeps the strip alive once its entry is erased.
    const std::shared_ptr<StripModeRuntime> runtime = found->second.runtime;
    entries_.erase(found);
    collectionGate_.attempted.erase(scope);
    // Done before `stop`, so the target's input motion is cancelled while the strip still runs.
    if (inputTarget_ == runtime) setInputTarget(nullptr);
    healAttempts_.erase(scope);
    if (onRetired) onRetired(*runtime);
    runtime->stop();
    claims_.release(scope);
    // A strip may be retired from inside one of its own callbacks: it goes on a later turn, not under its caller.
    MainExecutor::current().post([runtime] {});
}

// ---- Saving ----

void StripWorkspaceRuntime::trimPending() {
    // Desktops with a live strip are exempt from trimming, however old their stamp is.
    std::unordered_set<StripWorkspaceKey> live;
    for (const auto& [scope, entry] : entries_)
        if (const auto key = entry.key()) live.insert(*key);
    std::size_t windows = 0;
    for (const auto& [key, workspace] : pending_) windows += windowCount(workspace.layout);
    // Space UUIDs change when desktops are made anew, so stale entries pile up; without this the file would one day
    // break its limits and every later save would fail.
    while (pending_.size() > StripLayoutStore::maximumWorkspaces || windows > StripLayoutStore::maximumWindows) {
        const StripWorkspaceKey* oldest = nullptr;
        for (const auto& [key, workspace] : pending_) {
            if (live.contains(key)) continue;
            // A key without a stamp gets 0 here, the lowest value, so it ranks among the oldest.
            if (!oldest || storedAt_[key] < storedAt_[*oldest]) oldest = &key;
        }
        if (!oldest) return;  // the live desktops alone break the limits: the commit says so
        // Copied because `oldest` points into the map node that the erase below destroys.
        const StripWorkspaceKey key = *oldest;
        windows -= windowCount(pending_.at(key).layout);
        pending_.erase(key);
        storedAt_.erase(key);
    }
}

// Cancels the armed save first, since this write covers it, then refreshes `pending_` from the
// live strips. Trimming follows that refresh, so the limits are checked against the layouts about
// to be written.
void StripWorkspaceRuntime::flush() {
    if (saveTask_) saveTask_->cancel();
    saveTask_.reset();
    if (!persistenceAvailable()) return;
    std::vector<Entry> snapshot;
    snapshot.reserve(entries_.size());
    for (const auto& [scope, entry] : entries_) snapshot.push_back(entry);
    for (const Entry& entry : snapshot) remember(entry);
    trimPending();

    std::vector<StripStoredWorkspace> list;
    list.reserve(pending_.size());
    for (const auto& [key, workspace] : pending_) list.push_back(workspace);
    // The map has no fixed order; sorting by display, then Space, gives the same list for the same
    // desktops.
    std::sort(list.begin(), list.end(), [](const StripStoredWorkspace& a, const StripStoredWorkspace& b) {
        const std::string displayA = a.key.display.uuidString(), displayB = b.key.display.uuidString();
        if (displayA != displayB) return displayA < displayB;
        return a.key.space.uuidString() < b.key.space.uuidString();
    });
    // After a failed commit `pending_` keeps its layouts in memory.
    if (store_.commit(list)) return;
    saveFailed_ = true;
    if (onNotice)
        onNotice(
            L("Не удалось сохранить раскладки. Прежний файл сохранён; текущие ленты продолжают работать до выхода."));
}

void StripWorkspaceRuntime::scheduleSave() {
    // A change while a save is armed is written by that save: later changes never push it back.
    if (!persistenceAvailable() || saveTask_) return;
    saveTask_ = spawn(saveLater(relay_, epoch_), "strip layout save");
}

// Holds the relay weakly and no `this`, because the workspace may be gone when the sleep ends. A
// save armed under an earlier epoch must not write the state of a later one.
zorlan::Task<void> StripWorkspaceRuntime::saveLater(std::weak_ptr<Relay> relay, Uuid epoch) {
    const bool slept = co_await sleepFor(saveDelay);
    if (!slept) co_return;
    const auto held = relay.lock();
    if (!held || !held->workspace || isCancelled()) co_return;
    StripWorkspaceRuntime& self = *held->workspace;
    if (self.epoch_ != epoch) co_return;
    // Cleared before `flush`, which would otherwise cancel the very task it is running in.
    self.saveTask_.reset();
    self.flush();
}

// ---- Releasing a desktop ----

void StripWorkspaceRuntime::release(std::uint64_t spaceID) {
    // Scopes are gathered first because `retire` erases from the table being walked.
    std::vector<StripRuntimeScope> scopes;
    for (const auto& [scope, entry] : entries_)
        if (scope.space == spaceID) scopes.push_back(scope);
    for (const auto& scope : scopes) {
        // Looked up again each time: a callback during an earlier `retire` may have removed this
        // strip already.
        const auto found = entries_.find(scope);
        if (found == entries_.end()) continue;
        // Must come before `retire`, as the `flush` below remembers only strips still in the
        // table.
        remember(found->second);
        retire(scope);
        if (selectedScope_ == scope) selectedScope_.reset();
        collectedOnce_.erase(scope);
        seen_.erase(scope);
    }
    flush();
    // `retire` only clears the input target; this lets a remaining strip take it.
    updateInputTarget();
    if (onSelectionChanged) onSelectionChanged();
}

// ---- Centring ----

std::vector<std::weak_ptr<StripModeRuntime>> StripWorkspaceRuntime::stripsOf(std::optional<std::uint64_t> spaceID,
                                                                             bool byDisplay) const {
    // Strong pointers serve only while sorting. The result is weak, so a caller that waits between
    // strips does not keep retired ones alive.
    std::vector<std::pair<StripRuntimeScope, std::shared_ptr<StripModeRuntime>>> chosen;
    for (const auto& [scope, entry] : entries_)
        if (!spaceID || scope.space == *spaceID) chosen.emplace_back(scope, entry.runtime);
    // Groups the strips of one display: displays 2, 1, 2 become 1, 2, 2.
    if (byDisplay)
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const auto& a, const auto& b) { return a.first.display < b.first.display; });
    std::vector<std::weak_ptr<StripModeRuntime>> result;
    for (auto& [scope, runtime] : chosen) result.push_back(runtime);
    return result;
}

zorlan::Task<StripExitResult> StripWorkspaceRuntime::centerForRelease(std::uint64_t spaceID) {
    return centerForReleaseTask(relay_, spaceID);
}

zorlan::Task<StripExitResult> StripWorkspaceRuntime::centerForReleaseTask(std::weak_ptr<Relay> relay,
                                                                          std::uint64_t spaceID) {
    // One deadline is shared by all strips: if the first takes 3 s, 2 s remain for the others.
    const double deadline = Clock::current().continuous() + releaseCentringTime;
    StripExitResult sums;
    std::vector<std::weak_ptr<StripModeRuntime>> strips;
    {
        const auto held = relay.lock();
        if (!held || !held->workspace) co_return sums;
        strips = held->workspace->stripsOf(spaceID, false);
    }
    for (const auto& strip : strips) {
        // Checked anew for every strip, since the workspace may stop or go during the wait. `held`
        // keeps the relay alive, not the workspace behind it.
        const auto held = relay.lock();
        if (!held || !held->workspace || !held->workspace->running_ || isCancelled()) co_return sums;
        const auto runtime = strip.lock();
        if (!runtime) continue;
        const StripExitResult result = co_await runtime->centerForExit(deadline);
        sums += result;
    }
    co_return sums;
}

zorlan::Task<StripExitResult> StripWorkspaceRuntime::centerForExit() {
    return centerForExitTask(relay_);
}

// Supervision and input end first, so no timed pass interferes with the centring. The save comes
// before any window moves and thus records the arrangement as it was.
zorlan::Task<StripExitResult> StripWorkspaceRuntime::centerForExitTask(std::weak_ptr<Relay> relay) {
    StripExitResult sums;
    std::vector<std::weak_ptr<StripModeRuntime>> strips;
    {
        const auto held = relay.lock();
        if (!held || !held->workspace) co_return sums;
        StripWorkspaceRuntime& self = *held->workspace;
        if (self.cancelTimer_) self.cancelTimer_();
        self.cancelTimer_ = nullptr;
        self.timer_.reset();
        self.setInputTarget(nullptr);
        self.flush();
        strips = self.stripsOf(std::nullopt, true);
    }
    // Started after the save, so time spent writing does not shorten the centring.
    const double deadline = Clock::current().continuous() + exitCentringTime;
    for (const auto& strip : strips) {
        const auto held = relay.lock();
        if (!held || !held->workspace || !held->workspace->running_ || isCancelled()) co_return sums;
        // No further strip is started past the deadline; the sums then cover only the strips
        // already handled.
        if (Clock::current().continuous() >= deadline) co_return sums;
        const auto runtime = strip.lock();
        if (!runtime) continue;
        const StripExitResult result = co_await runtime->centerForExit(deadline);
        sums += result;
    }
    co_return sums;
}

// ---- Switching a desktop's strip off and on ----

zorlan::Task<void> StripWorkspaceRuntime::setSelectedEnabled(bool enabled) {
    return setSelectedEnabledTask(relay_, enabled);
}

// Copies the scope, key and a weak strip before waiting, because the entry pointer may dangle
// afterwards. Everything is checked again after the wait, and without a key or persistence nothing
// happens.
zorlan::Task<void> StripWorkspaceRuntime::setSelectedEnabledTask(std::weak_ptr<Relay> relay, bool enabled) {
    StripRuntimeScope scope;
    StripWorkspaceKey key;
    std::weak_ptr<StripModeRuntime> strip;
    {
        const auto held = relay.lock();
        if (!held || !held->workspace) co_return;
        StripWorkspaceRuntime& self = *held->workspace;
        const Entry* entry = self.selectedEntry();
        if (!entry) co_return;
        const auto entryKey = entry->key();
        if (!entryKey || !self.persistenceAvailable()) co_return;
        scope = *self.selectedScope_;
        key = *entryKey;
        strip = entry->runtime;
    }
    if (!enabled) {
        // Its windows go back to the desktop first; the strip's own limit bounds the wait.
        if (const auto runtime = strip.lock()) co_await runtime->centerForExit(std::nullopt);
    }
    const auto held = relay.lock();
    if (!held || !held->workspace) co_return;
    StripWorkspaceRuntime& self = *held->workspace;
    if (!self.running_) co_return;
    const auto runtime = strip.lock();
    // The scope may by now hold a different strip, which must not be retired in place of this one.
    if (!runtime || !self.holds(scope, runtime.get())) co_return;

    // Prefers the strip's own layout, then the stored one. With neither, an empty layout is stored
    // so that the flag is still recorded.
    StripSavedLayout layout;
    if (runtime->savedLayout())
        layout = *runtime->savedLayout();
    else if (const auto stored = self.pending_.find(key); stored != self.pending_.end())
        layout = stored->second.layout;
    // The flag is passed explicitly here, as `remember` would keep the old one.
    self.storeLayout(key, layout, enabled);
    self.retire(scope);
    self.selectedScope_.reset();
    self.flush();

    // `enabled` is tested last on purpose: the desktop is selected again in both cases, but
    // windows are collected only when switching on.
    if (const auto screen = screenNumbered(scope.display); screen && self.select(screen) && enabled) {
        if (self.selectedScope_) self.collectionGate_.attempted.insert(*self.selectedScope_);
        if (StripModeRuntime* selected = self.selected()) selected->collect(false);
    }
    self.updateInputTarget();
    if (self.onSelectionChanged) self.onSelectionChanged();
}

}  // namespace zorlan
