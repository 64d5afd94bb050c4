// Collecting the ordinary windows of the strip's display and desktop into the strip.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanModeContracts/WindowDiagnosticLog.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntime/StripRuntimeOrdering.hpp"
#include "ZorlanStripRuntime/StripWindowSizing.hpp"

namespace zorlan {

namespace {

constexpr std::size_t maximumCollected = 512;  // candidates placed, and windows looked at for fitting
// The settle loop ends at whichever comes first: no pending invalidations, the deadline, or this
// many passes. The count still bounds the loop when each pass returns quickly.
constexpr int maximumSettlePasses = 512;
constexpr double settleDeadline = 5;  // seconds on the continuous clock
// Handed to each catalog pass of the settle loop as its budget, so that a long read comes back
// between slices to yield, test the deadline and notice a stop.
constexpr double settleBudget = 0.016;
constexpr const char* diagnosticCategory = "Strip";

// A diagnostic number: the value truncated toward zero. Values no 64-bit integer holds are written as they are
// ("nan", "inf", "-inf") or at the integer's limit, so a line never carries undefined arithmetic.
std::string whole(double value) {
    // NaN has to go first: it fails every comparison below and would reach the integer cast, which
    // is undefined for it. Ordinary values lose their fraction, so 12.9 gives "12" and -0.5 gives
    // "0".
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // The literal has no exact double and rounds up to 2^63, one more than the largest int64. That
    // is why the test below is `>=`: a value equal to the limit already cannot be cast.
    constexpr double limit = 9223372036854775807.0;  // 2^63, the first value beyond the range
    if (value >= limit) return std::to_string(std::numeric_limits<std::int64_t>::max());
    if (value <= -limit) return std::to_string(std::numeric_limits<std::int64_t>::min());
    return std::to_string(static_cast<std::int64_t>(value));
}

std::string frameText(const StripRect& frame) {
    return whole(frame.x) + "," + whole(frame.y) + "," + whole(frame.width) + "x" + whole(frame.height);
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

std::string blockText(const std::optional<WindowBlockReason>& reason) {
    return reason ? std::string(toString(*reason)) : std::string("none");
}

// The window's space comes first, then the strip's: "7/9" is a window on another space, "nil/9"
// one whose space is not known.
std::string spaceText(const std::optional<std::uint64_t>& space, std::uint64_t contextSpace) {
    return (space ? std::to_string(*space) : std::string("nil")) + "/" + std::to_string(contextSpace);
}

}  // namespace

// Gathers what the policy needs for one window: the bundle identifier of its process, the override
// for its token and whether it is fixed in size. An unknown process, or one without an identifier,
// leaves the bundle empty and the policy still decides. Overrides are keyed by window token, so
// two windows of one application can get different answers.
StripAppDisposition StripModeRuntime::disposition(const NativeWindowSnapshot& snapshot) const {
    std::optional<std::string_view> bundle;
    if (const auto process = policySession_.processes().find(snapshot.identity.processID);
        process != policySession_.processes().end() && process->second.bundleIdentifier)
        bundle = *process->second.bundleIdentifier;
    std::optional<StripWindowOverride> override;
    if (const auto found = policySession_.overrides().find(snapshot.identity.token);
        found != policySession_.overrides().end())
        override = found->second;
    return policySession_.policy().disposition(bundle, override,
                                               policySession_.fixedSize().contains(snapshot.identity.token));
}

// ---- Starting a collection ----

void StripModeRuntime::collect(bool focus) {
    releaseEndedArrangement();
    if (!isRunning_ || exiting_ || isCollecting_ || isResizing_ || isApplyingPolicy_ || isArranging_) return;
    // Cancelling is cooperative: the earlier coroutine leaves at its next `stale()` check. One can
    // still be finishing here, because a collection clears `isCollecting_` before it publishes and
    // starts the scroll.
    if (collectionTask_) collectionTask_->cancel();
    restorationBlocked_ = false;
    metadataRecovery_ = StripMetadataRecovery();
    // Set before the spawn, so that a second call, even one made from inside `publishControls()`,
    // stops at the guard above instead of starting another collection.
    isCollecting_ = true;
    publishControls();
    // The coroutine gets the weak relay and the present generation instead of `this`. After each
    // suspension it can then tell whether the runtime still exists and is still in the same run.
    collectionTask_ = spawn(collect(relay_, generation_, focus), "strip collection");
}

// Runs in phases: stop what moves windows, read the applications, let the catalog settle, fit and
// order the candidates, place them, restore or adopt a layout, then arm membership and input.
// Between phases, and after callbacks and suspensions, it calls `stale()` and leaves if the run
// has ended. The strip's old windows are gone from the start of the clearing phase, so an early
// exit leaves whatever has been collected so far and membership unarmed.
StripModeRuntime::Task StripModeRuntime::collect(std::weak_ptr<Relay> relay, Uuid expected, bool focus) {
    const auto runtime = [&relay]() -> StripModeRuntime* {
        const auto held = relay.lock();
        return held ? held->runtime : nullptr;
    };
    // Every way out ends here: the busy flag is this collection's to clear only while its generation runs; a stop
    // or a new start owns it otherwise.
    struct Ending {
        // Both members refer to the coroutine's own frame. They stay valid in the destructor
        // because `ending` is declared after `runtime` and is therefore destroyed before it.
        const decltype(runtime)& runtimeOf;
        const Uuid& expected;
        ~Ending() {
            StripModeRuntime* self = runtimeOf();
            // The runtime is looked up anew here, since the coroutine can end after the object it
            // started with is gone.
            if (!self || self->generation_ != expected) return;
            self->isCollecting_ = false;
            self->publishControls();
        }
    };

    StripModeRuntime* self = runtime();
    if (!self) co_return;
    const Ending ending{runtime, expected};
    // Also re-reads `self`: a callback may have let the runtime go.
    const auto stale = [&] {
        self = runtime();
        return !self || isCancelled() || !self->isRunning_ || self->generation_ != expected;
    };
    const auto report = [&](const std::string& text) {
        if (self->onStatus) self->onStatus(text);
    };

    // Entry.
    if (stale() || !self->lease_ || !self->context_) co_return;
    // A copy, so that every later step measures against the same display, space and viewport even
    // if `context_` changes while the coroutine is suspended.
    const NativePlacementContext context = *self->context_;

    // Stop and clear.
    if (self->focusTask_) self->focusTask_->cancel();
    self->focusTask_.reset();
    self->clock_.stop();
    self->animator().stop();
    self->gestureOffset_.reset();
    if (self->reconciliationTask_) self->reconciliationTask_->cancel();
    self->reconciliationTask_.reset();
    self->membershipArmed_ = false;
    if (self->processMonitor_) self->processMonitor_->stop();
    self->processMonitor_.reset();
    // The old list is kept for two uses: its order decides the order of returning windows, and its
    // tokens tell a returning window from a new one.
    const std::vector<StripScrollWindow> before = std::move(self->windows_);
    std::unordered_map<WindowToken, int> previous;
    for (std::size_t i = 0; i < before.size(); ++i) previous.emplace(before[i].identity.token, static_cast<int>(i));
    self->windows_.clear();
    self->minimapDirty_ = true;
    self->resizeCapabilities_.clear();
    self->selectedIndex_ = 0;
    report(L("Читаем окна текущего экрана…"));
    // `report` calls out to `onStatus`, which may stop or release the runtime, so the state is
    // checked again before it is used.
    if (stale()) co_return;

    // Running applications.
    StripProcessMonitor::Provider provider = self->processProvider_;
    // Without an injected provider, the list comes from the runtime's supplied processes if there
    // are any, otherwise from the system. The choice is made at each call, and the weak relay
    // keeps the monitor from holding on to the runtime.
    if (!provider)
        provider = [relay] {
            const auto held = relay.lock();
            if (held && held->runtime && held->runtime->suppliedProcesses_) return *held->runtime->suppliedProcesses_;
            return StripProcessMonitor::runningApplications();
        };
    auto monitor = std::make_unique<StripProcessMonitor>(std::move(provider));
    monitor->onWorkAvailable = [relay] {
        const auto held = relay.lock();
        if (held && held->runtime) held->runtime->scheduleReconciliation();
    };
    monitor->start();
    self->processMonitor_ = std::move(monitor);
    auto listed = self->processMonitor_->reconcile(Clock::current().uptime());
    // A monitor that returns no list is treated as one with no applications: the collection goes
    // on and can end with an empty strip.
    const std::vector<StripCatalogProcess> processes = listed ? std::move(*listed) : std::vector<StripCatalogProcess>{};

    // Start the catalog without its own poll: the process monitor and the membership passes drive it.
    auto& catalog = self->catalog();
    // Too many processes count as a failure like a refused start, and `start` is then not called
    // at all. The strip stays empty with membership unarmed, and `Ending` clears the busy flag.
    if (processes.size() > StripWindowCatalog::maximumProcesses ||
        !catalog.start(processes, Clock::current().uptime(), false)) {
        report(L("Не удалось прочитать окна. Попробуйте обновить список."));
        co_return;
    }
    // Taken over only once the catalog has accepted the list, so that the catalog,
    // `currentProcesses_` and the policy session work from the same applications.
    self->currentProcesses_ = processes;
    self->policySession_.updateProcesses(processes);

    // Let the catalog read every application's windows, in slices, for a bounded time. What is not read by then
    // joins later through membership.
    const double deadline = Clock::current().continuous() + settleDeadline;
    for (int pass = 0; pass < maximumSettlePasses; ++pass) {
        if (Clock::current().continuous() >= deadline) break;
        if (stale()) co_return;
        // The catalog is fetched through `self` on each pass, because `stale()` has just re-read
        // that pointer after the last yield.
        self->catalog().reconcile(Clock::current().uptime(), settleBudget, false);
        if (self->catalog().pendingInvalidations() == 0) break;
        co_await yieldNow();
    }
    if (stale()) co_return;

    // Overrides and rules. The overrides are matched against everything the catalog has read, so the choices made
    // in the desktop's previous strip survive even for windows outside this strip's scope.
    self->policySession_.restoreOverrides(self->restoredOverrides_, self->catalog().snapshots());
    // The saved overrides are used once; a later collection must not match them again over choices
    // made since.
    self->restoredOverrides_.clear();
    self->policySession_.record(self->windowSnapshots(), context);

    // Fit oversized windows.
    Snapshots scope = self->windowSnapshots();
    // The lease was checked on entry, but the settle loop has suspended since then and it may have
    // been given up. Without one, windows are collected at their present size.
    if (self->lease_) {
        std::vector<NativeWindowSnapshot> values;
        values.reserve(scope.size());
        for (const auto& [token, snapshot] : scope) values.push_back(snapshot);
        // The snapshots read after the move replace the earlier ones, so the skip log and the
        // eligibility test below judge a fitted window by its new frame.
        for (auto& [token, fresh] : self->fitOversized(values, context, *self->lease_))
            scope.insert_or_assign(token, std::move(fresh));
    }
    if (stale()) co_return;

    self->logCollectionSkips(scope, processes, context, previous);

    // Candidates, in strip order: windows that were in the strip keep their order and come first, new ones follow
    // from left to right.
    std::vector<NativeWindowSnapshot> candidates;
    for (const auto& [token, snapshot] : scope) {
        if (self->disposition(snapshot) != StripAppDisposition::managed) continue;
        // Windows that were already in the strip are tested as members, others as admissions;
        // `eligible` is told which case it has.
        const bool admission = !previous.contains(token);
        if (StripMembershipPlan::eligible(snapshot, context, admission, false)) candidates.push_back(snapshot);
    }
    candidates = StripRuntimeOrdering::collectionOrder(std::move(candidates), before);
    // Cutting after the sort makes the excess fall off the end: with 520 candidates the last 8 in
    // strip order go, so new windows are dropped before returning ones. They are not counted in
    // `skipped`.
    if (candidates.size() > maximumCollected) candidates.resize(maximumCollected);

    // Place each window one gap after the last, at its own size, as it reads now.
    double nextX = context.viewport.x;
    int skipped = 0;
    for (const auto& candidate : candidates) {
        if (stale()) co_return;
        // Read again because the loop yields between windows: one may have closed, moved or become
        // blocked since its snapshot. A window without a usable frame is counted and leaves
        // `nextX` alone, so no hole appears in the strip.
        const auto fresh = self->backend_->inspect(candidate.identity);
        std::optional<StripRect> frame;
        if (fresh && fresh->geometryIsCurrent && !fresh->blockReason)
            frame = StripWindowSizing::collectionFrame(fresh->frame, nextX, context.viewport, false);
        if (!frame) {
            ++skipped;
            continue;
        }
        const auto& token = candidate.identity.token;
        self->windows_.push_back({candidate.identity, *frame});
        self->minimapDirty_ = true;
        self->exitOwned_[token] = candidate.identity;
        self->resizeCapabilities_[token] = fresh->sizeWritable;
        // Read before the yield, as `self` may be gone after it. The line after the yield uses
        // locals only, and the next pass calls `stale()` before touching the runtime again.
        const double gap = self->gap_;
        co_await yieldNow();
        nextX += frame->width + gap;
    }
    if (stale()) co_return;

    // Restore the desktop's saved layout onto these windows, or adopt them as they stand.
    const std::optional<WindowToken> selected =
        self->windows_.empty() ? std::nullopt : std::optional<WindowToken>(self->windows_.front().identity.token);
    const auto hints = self->restorationHints(self->windows_, true);
    // Receives the generation as well, so the restoration can be tied to this run. `self` must not
    // be used after the await until `stale()` has re-read it.
    auto restoring = restoreLayout(relay, self->windows_, expected, std::nullopt, hints);
    const RestorationResult outcome = co_await std::move(restoring);
    // A failed restoration ends the collection before the arming steps, so neither membership nor
    // input is armed from here.
    if (outcome == RestorationResult::failed || stale()) co_return;
    self->restoration_.record(hints, {});
    if (outcome == RestorationResult::skipped) {
        // A copy, so that the second attempt gets the same windows whatever the first one did to
        // `windows_`.
        const std::vector<StripScrollWindow> collected = self->windows_;
        if (!self->adoptArrangement(collected, {}, selected)) {
            // The old arrangement cannot take these windows: start from a fresh one rather than leave them out.
            self->arrangement_ = StripArrangement();
            // The fresh arrangement does not know the strip's gap, and the frames above were
            // spaced with it, so it is set before the windows are adopted.
            self->arrangement_.gap = self->gap_;
            self->minimapDirty_ = true;
            self->adoptArrangement(collected, {}, selected);
        }
    }

    // Arm.
    self->windowCount_ = static_cast<int>(self->windows_.size());
    // The membership plan and the applied revision are brought level with the collected windows
    // before `membershipArmed_` is set. Armed earlier, a pass could compare the catalog with a
    // stale baseline.
    self->membershipPlan_.reset(self->windows_);
    self->appliedCatalogRevision_ = self->catalog().revision();
    self->policySession_.forget(self->catalog().takeRetirements());
    self->membershipArmed_ = true;
    self->inputArmed_ = true;
    WindowDiagnosticLog::note(diagnosticCategory, [&] {
        return "collect done display=" + std::to_string(context.displayID) +
               " space=" + std::to_string(context.spaceID) + " windows=" + std::to_string(self->windows_.size()) +
               " skipped=" + std::to_string(skipped);
    });

    const std::string count = std::to_string(self->windows_.size());
    if (self->windows_.empty())
        report(L("Лента ждёт новых обычных окон на этом экране."));
    else if (skipped == 0)
        report(L("Окон в ленте: %1$@.", count));
    else
        report(L("Окон в ленте: %1$@. Пропущено недоступных: %2$@.", count, std::to_string(skipped)));
    if (stale()) co_return;

    // The strip is settled and no longer busy: this publication also hands its layout to the saver, before the
    // scroll starts.
    self->isCollecting_ = false;
    self->publishControls();
    if (stale()) co_return;
    // `focus` is the caller's wish, passed through from `collect(bool)`. An empty strip has no
    // selected window to scroll to.
    if (!self->windows_.empty()) self->animate(self->target(self->selectedIndex_), std::nullopt, focus, false);
}

// ---- Fitting ----

StripModeRuntime::Snapshots StripModeRuntime::fitOversized(const std::vector<NativeWindowSnapshot>& snapshots,
                                                           const NativePlacementContext& context,
                                                           const ModeLease& lease) {
    // Holds only windows that were moved and then read back under the same identity. For all
    // others the caller keeps the snapshot it already has.
    Snapshots fitted;
    const StripRect& viewport = context.viewport;
    const std::size_t count = std::min(snapshots.size(), maximumCollected);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& snapshot = snapshots[i];
        // No target means there is nothing to fit, and the window is left as it is.
        const auto target = StripWindowSizing::collectionTarget(snapshot.frame, viewport, fillHeight_);
        if (!target) continue;
        // Fitting changes both position and size, so both must be writable. The geometry must also
        // be current, because the decision rests on the frame in the snapshot.
        if (!snapshot.identity.isValid() || !snapshot.geometryIsCurrent || snapshot.blockReason ||
            !snapshot.positionWritable || !snapshot.sizeWritable || snapshot.spaceID != context.spaceID)
            continue;
        if (disposition(snapshot) != StripAppDisposition::managed) continue;
        // Only a window the user sees over the strip's viewport is pulled into it.
        const double centre = snapshot.frame.x + snapshot.frame.width * 0.5;
        // Both edges count as inside. With a viewport from 0 to 1440, a window at 1000 that is
        // 1000 wide has its centre at 1500 and is left alone. The negated form also turns away a
        // centre that is NaN.
        if (!(centre >= viewport.x && centre <= viewport.x + viewport.width)) continue;
        const auto placed = executor().place(snapshot.identity, *target, context, lease);
        if (placed.status.kind() != WindowMutationStatus::Kind::completed) continue;
        // The frame is read back instead of assuming `target`, since an application may settle on
        // a somewhat different size.
        const auto fresh = backend_->inspect(snapshot.identity);
        if (fresh && fresh->identity == snapshot.identity) fitted.insert_or_assign(snapshot.identity.token, *fresh);
    }
    return fitted;
}

// ---- Diagnostics ----

void StripModeRuntime::logCollectionSkips(const Snapshots& snapshots, const std::vector<StripCatalogProcess>& processes,
                                          const NativePlacementContext& context,
                                          const std::unordered_map<WindowToken, int>& previous) {
    // Leaves early when nobody listens, so that a normal collection does not pay for sorting and
    // building these lines.
    if (!WindowDiagnosticLog::sink()) return;
    const auto write = [](std::string line) { WindowDiagnosticLog::note(diagnosticCategory, [&] { return line; }); };

    const auto names = StripRuntimeOrdering::applicationLabels(processes);
    const auto nameOf = [&](std::int32_t processID) {
        const auto found = names.find(processID);
        return found != names.end() ? found->second : std::string("?");
    };
    const auto& catalog = this->catalog();
    const auto& failed = catalog.failedProcesses();

    for (const std::int32_t processID : failed)  // ascending
        write("collect skip app=" + nameOf(processID) + " reason=discovery-failed");

    // Applications with a window in the strip's scope are covered by the per-window loop at the
    // end; this set leaves the ones with none.
    std::unordered_set<std::int32_t> seen;
    for (const auto& [token, snapshot] : snapshots) seen.insert(snapshot.identity.processID);
    for (const auto& process : processes) {
        if (seen.contains(process.processID) || failed.contains(process.processID)) continue;
        const auto raw = StripRuntimeOrdering::windowsOfProcess(catalog.snapshots(), process.processID);
        const std::string name = nameOf(process.processID);
        // "windows=0 catalog=3" says that the catalog knows three windows of the application but
        // none of them is in the strip's scope. The raw lines after it show the state of each.
        write("collect app=" + name + " windows=0 catalog=" + std::to_string(raw.size()));
        for (const auto& snapshot : raw)
            write("collect raw app=" + name + " window=" + std::to_string(snapshot.identity.windowID) +
                  " block=" + blockText(snapshot.blockReason) + " current=" + flag(snapshot.geometryIsCurrent) +
                  " space=" + spaceText(snapshot.spaceID, context.spaceID) +
                  " movable=" + flag(snapshot.positionWritable) + " frame=" + frameText(snapshot.frame));
    }

    for (const auto& snapshot : StripRuntimeOrdering::byWindowNumber(snapshots)) {
        const auto verdict = disposition(snapshot);
        const bool admission = !previous.contains(snapshot.identity.token);
        // The same test that picks candidates in `collect`. The two have to change together, or
        // the log would name collected windows as skipped.
        if (verdict == StripAppDisposition::managed &&
            StripMembershipPlan::eligible(snapshot, context, admission, false))
            continue;
        write("collect skip app=" + nameOf(snapshot.identity.processID) +
              " window=" + std::to_string(snapshot.identity.windowID) + " block=" + blockText(snapshot.blockReason) +
              " current=" + flag(snapshot.geometryIsCurrent) + " disposition=" + std::string(toString(verdict)) +
              " space=" + spaceText(snapshot.spaceID, context.spaceID) + " movable=" + flag(snapshot.positionWritable) +
              " resizable=" + flag(snapshot.sizeWritable) + " frame=" + frameText(snapshot.frame) +
              " viewport=" + frameText(context.viewport));
    }
}

}  // namespace zorlan
