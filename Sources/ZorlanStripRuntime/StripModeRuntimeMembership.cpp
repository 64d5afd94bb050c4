// Following the desktop: windows that open, close, change desktop or outgrow the viewport, and documents named late.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntime/StripRuntimeOrdering.hpp"
#include "ZorlanStripRuntime/StripWindowSizing.hpp"

namespace zorlan {

namespace {

// Handed to the catalog for each membership pass. Work that does not fit is picked up by the
// further pass that `closing` schedules.
constexpr double membershipBudget = 0.006;

}  // namespace

// Works in stages: guards, a catalog reading, departures, fitting of oversized newcomers, the
// membership plan, then adoption and a scroll. The order matters, because the plan must see
// neither closed windows nor stale suppression.
void StripModeRuntime::reconcileMembership() {
    if (!membershipArmed_ || pendingPolicy_ || !isRunning_ || exiting_ || !ready()) return;
    // One structural change at a time. A policy change therefore clears `isApplyingPolicy_` before
    // it calls this method directly; otherwise its closing reconciliation would return here.
    if (isCollecting_ || isResizing_ || isApplyingPolicy_ || isArranging_ || !context_) return;
    if (!context_->isActive(backend_->displays())) return;

    auto& animator = this->animator();
    auto& catalog = this->catalog();
    // The events of a scroll are the strip's own moves: membership waits until it has settled.
    if (animator.isRunning()) {
        catalog.flushMotionEvents();
        return;
    }
    // The user may be dragging a window; the release asks for a pass again.
    if (mac::System::current().pointer().pressedMouseButtons() & 1u) {
        // Bit 0 is the left button. `pointerReleased` clears this flag and schedules the pass,
        // even when the release turns out not to be a drag.
        pointerDeferred_ = true;
        return;
    }

    const double now = Clock::current().uptime();
    if (processMonitor_) {
        // The strip and its policy session take the new process list only when the catalog
        // accepted it, so the three keep to the same list.
        if (auto list = processMonitor_->reconcile(now); list && catalog.updateProcesses(*list)) {
            currentProcesses_ = *list;
            policySession_.updateProcesses(*list);
        }
    }
    catalog.reconcile(now, membershipBudget, animator.isRunning());
    // The catalog's callbacks may have stopped the strip or disarmed it.
    if (!isRunning_ || !membershipArmed_) return;

    // Used by the exits that leave the strip settled. The exits for a scheduled restoration or a
    // refused adoption skip it, as does a strip that was stopped or disarmed.
    const auto closing = [&] {
        if (catalog.hasImmediateWork(animator.isRunning())) scheduleReconciliation();
    };
    // Nothing new since the last applied revision. A policy change sets the applied value to the
    // largest integer to get past this test, since new rules can alter membership without a new
    // revision.
    if (appliedCatalogRevision_ == catalog.revision()) {
        closing();
        return;
    }

    // Departures, each taken exactly once.
    appliedCatalogRevision_ = catalog.revision();
    // The revision is stored before the work is done, so a pass that returns early further down is
    // not repeated for the same revision. Every holder of per-window state must therefore hear of
    // these departures now.
    const std::unordered_set<WindowToken> retired = catalog.takeRetirements();
    policySession_.forget(retired);
    metadataRecovery_.forget(retired);
    for (const auto& token : retired) {
        windowTypes_.erase(token);
        minimapDirty_ = true;
        if (scopeRetirement_) scopeRetirement_(token, *context_);
        // `exitOwned_` supplies the list of windows centred at exit. Only closed windows are
        // dropped here; one that merely leaves the strip stays listed, and the exit checks its
        // disposition again.
        exitOwned_.erase(token);
    }
    // A closed document's saved slot waits for the document to open again.
    for (const auto& [departed, placeholder] : restoration_.retire(retired))
        if (arrangement_.deactivate(departed, placeholder)) minimapDirty_ = true;
    if (!retired.empty()) {
        std::vector<StripArrangementItem> items;
        for (const auto& window : windows_) {
            const auto& token = window.identity.token;
            if (retired.contains(token)) continue;
            // A window with no recorded capability counts as not resizable.
            const auto capability = resizeCapabilities_.find(token);
            items.push_back(
                {token, window.frameAtZeroOffset, capability != resizeCapabilities_.end() && capability->second});
        }
        // On a copy: a refused synchronisation leaves the arrangement as it was.
        StripArrangement synchronized = arrangement_;
        if (synchronized.synchronize(items, retired, selectedToken())) {
            arrangement_ = std::move(synchronized);
            minimapDirty_ = true;
        }
    }
    for (const auto& token : retired) oversizeAttempted_.erase(token);

    // Newcomers too large for the viewport get one fitting each for as long as they live, then a fresh reading
    // from which a later pass decides whether they join.
    if (!animator.isRunning() && lease_) {
        std::vector<NativeWindowSnapshot> oversized;
        std::unordered_set<WindowToken> members;
        for (const auto& window : windows_) members.insert(window.identity.token);
        for (const auto& [token, snapshot] : windowSnapshots()) {
            if (members.contains(token) || oversizeAttempted_.contains(token)) continue;
            if (StripWindowSizing::collectionTarget(snapshot.frame, context_->viewport, fillHeight_))
                oversized.push_back(snapshot);
        }
        if (!oversized.empty()) {
            // Marked before the fitting, so a window that refuses its new size is not tried again
            // on every pass.
            for (const auto& snapshot : oversized) oversizeAttempted_.insert(snapshot.identity.token);
            const auto fitted = fitOversized(oversized, *context_, *lease_);
            for (const auto& [token, fresh] : fitted) catalog.requestInspection(token);
        }
    }

    policySession_.record(windowSnapshots(), *context_);
    const Snapshots snapshots = windowSnapshots();
    // Windows the catalog knows but `windowSnapshots` leaves out are added to the suppressed set,
    // so the plan is told of them too.
    auto suppressed = policySession_.suppressed(snapshots);
    for (const auto& [token, snapshot] : catalog.snapshots())
        if (!snapshots.contains(token)) suppressed.insert(token);
    const auto candidates = membershipPlan_.focusCandidates(snapshots, *context_, suppressed);
    const std::optional<NativeWindowIdentity> focused =
        candidates.empty() ? std::nullopt : backend_->focusedIdentity(candidates);

    const auto change =
        membershipPlan_.reconcile(snapshots, retired, windows_, selectedIndex_, focused, *context_, suppressed);
    if (!change) {
        publishControls();
        closing();
        return;
    }

    // Copied before adoption replaces the row. The comparison and the scroll correction below both
    // need the old state.
    const std::vector<StripScrollWindow> previousWindows = windows_;
    const int previousIndex = selectedIndex_;
    const std::optional<WindowToken> previousSelection = selectedToken();
    std::optional<WindowToken> selection;
    // An index outside the new row, as with an empty one, leaves the selection unset.
    if (change->selectedIndex >= 0 && change->selectedIndex < static_cast<int>(change->windows.size()))
        selection = change->windows[static_cast<std::size_t>(change->selectedIndex)].identity.token;
    restoration_.record({}, retired);
    // A null set means every snapshot. A stale or blocked reading keeps the capability recorded
    // earlier. It runs once before adoption and again, for strip members only, after the map has
    // been trimmed to the row.
    const auto refreshCapabilities = [&](const std::unordered_set<WindowToken>* only) {
        for (const auto& [token, snapshot] : snapshots) {
            if (only && !only->contains(token)) continue;
            if (snapshot.geometryIsCurrent && !snapshot.blockReason) resizeCapabilities_[token] = snapshot.sizeWritable;
        }
    };
    refreshCapabilities(nullptr);

    // Once a restoration is scheduled this pass neither adopts the planned row nor scrolls.
    if (scheduleRestoration(change->windows, selection, std::nullopt)) return;
    if (!adoptArrangement(change->windows, retired, selection)) {
        // The strip no longer follows the desktop nor takes input until the user collects again.
        inputArmed_ = false;
        membershipArmed_ = false;
        publishControls();
        if (onStatus)
            onStatus(
                L("Размеры группы изменились и больше не помещаются. Нажмите «Разместить окна», чтобы обновить "
                  "ряд."));
        return;
    }

    std::unordered_set<WindowToken> stripTokens;
    for (const auto& window : windows_) {
        exitOwned_[window.identity.token] = window.identity;
        stripTokens.insert(window.identity.token);
    }
    windowCount_ = static_cast<int>(windows_.size());
    resizeCapabilities_ = StripRuntimeOrdering::survivingResizeCapabilities(resizeCapabilities_, windows_);
    refreshCapabilities(&stripTokens);
    // The row and selection came out the same, so a scroll in progress or a pending focus is left
    // alone.
    if (windows_ == previousWindows && selectedIndex_ == previousIndex) {
        publishControls();
        closing();
        return;
    }

    // Keep the previously selected window where it stood on screen, then scroll from there.
    const auto xOf = [](const std::vector<StripScrollWindow>& list,
                        const std::optional<WindowToken>& token) -> std::optional<double> {
        if (!token) return std::nullopt;
        const auto found = StripRuntimeOrdering::indexOf(list, *token);
        if (!found) return std::nullopt;
        return list[*found].frameAtZeroOffset.x;
    };
    const auto oldX = xOf(previousWindows, previousSelection);
    const auto newX = xOf(windows_, previousSelection);
    // A window stands on screen at its x minus the scroll position. If it moves from 800 to 1200
    // while the position is 500, the shift is 400 and the start 900: it stays at 300. If it is
    // missing from either row, the shift is 0.
    const double shift = oldX && newX ? *newX - *oldX : 0;
    const double start = animator.position() + shift;

    if (focusTask_) focusTask_->cancel();
    focusTask_.reset();
    clock_.stop();
    animator.stop();
    publishControls();
    if (onStatus) onStatus(L("Окон в ленте: %1$@. Состав обновляется автоматически.", std::to_string(windowCount_)));
    if (windows_.empty()) {
        gestureOffset_.reset();
    } else {
        // Unless the strip follows focus, the goal is the start held between the first and last
        // offsets. With offsets 0 and 2000, a start of 2300 gives 2000 and one of -50 gives 0.
        const int last = static_cast<int>(windows_.size()) - 1;
        // std::max keeps `start` when it is not a number, and std::min then keeps the last window's offset.
        const double goal =
            change->followsFocus ? target(selectedIndex_) : std::min(offset(last), std::max(start, offset(0)));
        // A gesture under way must continue from the new goal, as its old offset belongs to the
        // previous row.
        if (gestureOffset_) gestureOffset_ = goal;
        animate(goal, start, false, false);
    }
    publishControls();
    closing();
}

// Looks again for documents of strip windows that had none when last read, and either schedules a
// restoration with them or just records them.
void StripModeRuntime::refreshRestorationMetadata() {
    if (!membershipArmed_ || !inputArmed_ || restorationBlocked_ || controls_.isBusy || animator().isRunning() ||
        exiting_ || !ready() || !context_ || !context_->isActive(backend_->displays()) || windows_.empty())
        return;

    std::unordered_set<WindowToken> eligible;
    for (const auto& window : windows_) {
        const auto hint = restoration_.hints.find(window.identity.token);
        // A window qualifies with no hint at all or with a hint that names no document.
        if (hint == restoration_.hints.end() || !hint->second.document) eligible.insert(window.identity.token);
    }
    const auto due = metadataRecovery_.due(Clock::current().uptime(), eligible);
    if (due.empty()) return;
    std::vector<StripScrollWindow> rereading;
    for (const auto& window : windows_)
        if (std::find(due.begin(), due.end(), window.identity.token) != due.end()) rereading.push_back(window);

    const auto found = StripRuntimeOrdering::documentHints(restorationHints(rereading, true));
    if (found.empty()) return;
    // The new documents are merged into the hints of the whole row, so the restoration weighs all
    // windows and not just those read again.
    const auto all = StripRuntimeOrdering::mergedHints(restorationHints(windows_, false), found);
    if (scheduleRestoration(windows_, selectedToken(), all)) return;
    // Reached only when no restoration was scheduled. The empty set says that no window has
    // closed.
    restoration_.record(found, {});
    updateWindowTypes(windows_);
}

}  // namespace zorlan
