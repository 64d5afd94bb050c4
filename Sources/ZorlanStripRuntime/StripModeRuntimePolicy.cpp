// Live changes of the window rules: new application rules, floating the selected window, a floating window
// rejoining, and the rule sets queued for this strip.
#include <exception>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"

namespace zorlan {

namespace {

// Why a policy change stopped short of installing its rules: a window could not be put back, or the caller's commit
// failed. It carries nothing; it never leaves the change.
struct PolicyChangeFailure {};

const char* const policyAppliedText =
    "Настройки окон применены. Плавающие и исключённые окна не двигаются при прокрутке.";
const char* const policySkippedText =
    "Настройки применены. Недоступные окна не перемещались; выберите их через меню приложения.";
const char* const policyFailedText =
    "Изменение не подтверждено. Часть окон могла вернуться на экран; прежние правила сохранены.";

constexpr int releaseConfirmations = 8;
constexpr double confirmationInterval = 0.02;
constexpr int settlePasses = 512;
constexpr double settleLimit = 5;
constexpr double policySettleBudget = 0.016;

}  // namespace

struct StripModeRuntime::PolicyChange {
    Uuid generation;
    std::vector<StripScrollWindow> leaving;  // in strip order
    NativePlacementContext context;
    std::optional<WindowToken> strictRelease;
    ModeLease lease;
    PolicyCommit commit;
    StripWindowPolicySession session;
    std::unordered_set<WindowToken> changed;
    PolicyCompletion completion;
    std::uint64_t serial = 0;
};

StripAppDisposition StripModeRuntime::dispositionUnder(const StripWindowPolicySession& session,
                                                       const NativeWindowIdentity& identity) {
    std::optional<std::string_view> bundle;
    if (const auto process = session.processes().find(identity.processID);
        process != session.processes().end() && process->second.bundleIdentifier)
        bundle = *process->second.bundleIdentifier;
    std::optional<StripWindowOverride> override;
    if (const auto found = session.overrides().find(identity.token); found != session.overrides().end())
        override = found->second;
    return session.policy().disposition(bundle, override, session.fixedSize().contains(identity.token));
}

// ---- Entries ----

void StripModeRuntime::updatePolicy(StripWindowPolicy policy, PolicyCommit commit, PolicyCompletion completion) {
    StripWindowPolicySession copy = policySession_;
    copy.setPolicy(std::move(policy), windowSnapshots());
    performPolicyChange(std::move(copy), std::nullopt, std::move(commit), std::move(completion));
}

void StripModeRuntime::floatSelectedWindow() {
    if (!selectionInRange()) return;
    const NativeWindowIdentity identity = windows_[static_cast<std::size_t>(selectedIndex_)].identity;
    StripWindowPolicySession copy = policySession_;
    if (!copy.setOverride(identity, StripWindowOverride::floating)) return;  // its application is excluded
    performPolicyChange(std::move(copy), identity.token, nullptr, nullptr);
}

void StripModeRuntime::rejoinFloatingWindow(const WindowToken& token) {
    const auto snapshots = windowSnapshots();
    const auto found = snapshots.find(token);
    if (found == snapshots.end()) return;
    const NativeWindowIdentity& identity = found->second.identity;
    if (dispositionUnder(policySession_, identity) != StripAppDisposition::floating) return;
    StripWindowPolicySession copy = policySession_;
    if (!copy.setOverride(identity, StripWindowOverride::managed)) return;
    performPolicyChange(std::move(copy), std::nullopt, nullptr, nullptr);
}

void StripModeRuntime::queuePolicy(StripWindowPolicy policy) {
    pendingPolicy_ = std::move(policy);
    nextPolicyAttempt_ = 0;
    cancelInputMotion();
    // The handles stay: each task's own ending frees its busy flag.
    for (auto* task : {&resizeTask_, &arrangementTask_, &collectionTask_})
        if (*task) (*task)->cancel();
    // A collection cancelled before its first turn never runs that ending: the strip would stay busy and the queued
    // rules would wait for ever.
    if (collectionTask_ && !collectionTask_->isStarted()) {
        collectionTask_.reset();
        isCollecting_ = false;
    }
    if (onPaused) onPaused();
    publishControls();
}

StripWindowPolicySession::LifetimeOverrides StripModeRuntime::lifetimeOverrides() const {
    if (pendingPolicy_ || !catalog_) return {};
    return policySession_.lifetimeOverrides(catalog_->snapshots());
}

void StripModeRuntime::toggleFloating() {
    if (!context_) return;
    const auto snapshots = windowSnapshots();
    const auto listed = policySession_.floating(snapshots, *context_);
    std::vector<NativeWindowIdentity> identities;
    for (const auto& window : listed)
        if (const auto found = snapshots.find(window.token); found != snapshots.end())
            identities.push_back(found->second.identity);
    if (const auto focused = backend_->focusedIdentity(identities)) {
        for (const auto& window : listed) {
            if (window.token != focused->token) continue;
            if (window.canRejoin) return rejoinFloatingWindow(window.token);
            break;
        }
    }
    floatSelectedWindow();
}

// ---- The change ----

void StripModeRuntime::performPolicyChange(StripWindowPolicySession session, std::optional<WindowToken> strictRelease,
                                           PolicyCommit commit, PolicyCompletion completion) {
    const auto refuse = [&] {
        if (completion) completion(false);
    };
    if (!isRunning_ || exiting_ || !ready()) return refuse();
    if (isCollecting_ || isResizing_ || isApplyingPolicy_ || isArranging_) return refuse();
    if (!lease_ || !context_ || !context_->isActive(backend_->displays())) return refuse();

    auto change = std::make_shared<PolicyChange>();
    change->generation = generation_;
    change->context = *context_;
    change->strictRelease = std::move(strictRelease);
    change->lease = *lease_;
    change->commit = std::move(commit);
    change->completion = std::move(completion);
    for (const auto& [token, snapshot] : windowSnapshots())
        if (dispositionUnder(policySession_, snapshot.identity) != dispositionUnder(session, snapshot.identity))
            change->changed.insert(token);
    for (const auto& window : windows_)
        if (dispositionUnder(session, window.identity) != StripAppDisposition::managed)
            change->leaving.push_back(window);
    change->session = std::move(session);
    change->serial = ++policyChangeSerial_;

    isApplyingPolicy_ = true;
    publishControls();
    cancelInputMotion();
    if (reconciliationTask_) reconciliationTask_->cancel();
    reconciliationTask_.reset();
    policyTask_ = spawn(policyChangeTask(relay_, std::move(change)), "strip policy change");
}

StripModeRuntime::Task StripModeRuntime::policyChangeTask(std::weak_ptr<Relay> relay,
                                                          std::shared_ptr<PolicyChange> change) {
    const auto runtime = [&relay]() -> StripModeRuntime* {
        const auto held = relay.lock();
        return held ? held->runtime : nullptr;
    };
    // However the change ends, the busy flag goes with it, but only while the strip is the one the change began on
    // and no later change owns the flag: a completion may already have started the next one.
    struct Release {
        const decltype(runtime)& runtimeOf;
        const PolicyChange& change;
        ~Release() {
            StripModeRuntime* self = runtimeOf();
            if (!self || self->generation_ != change.generation || self->policyChangeSerial_ != change.serial) return;
            self->isApplyingPolicy_ = false;
            self->publishControls();
        }
    };

    StripModeRuntime* self = runtime();
    if (!self) co_return;
    const Release release{runtime, *change};
    const auto checks = [&](bool withContext) {
        self = runtime();
        if (!self || isCancelled() || self->generation_ != change->generation || !self->isRunning_) return false;
        return !withContext || change->context.isActive(self->backend_->displays());
    };
    // Set by the release and the commit steps when the change cannot go on; it only selects the failure path below.
    std::optional<PolicyChangeFailure> failure;

    // Windows leave the strip first, each put back on the desktop and confirmed there.
    std::size_t moved = 0;
    for (const auto& window : change->leaving) {
        if (!checks(true)) co_return;
        std::optional<StripRect> frame;
        if (const auto snapshot = self->backend_->inspect(window.identity))
            frame = self->policySession_.releaseFrame(*snapshot, change->context);
        if (!frame) {
            if (change->strictRelease == window.identity.token) {
                failure = PolicyChangeFailure{};
                break;
            }
            continue;  // left where it stands; it still leaves the strip at the reconciliation below
        }
        using Submitted = WindowFrameSubmissionStatus::Kind;
        const auto submission =
            self->executor().submitScrollFrame(window.identity, *frame, change->context, change->lease);
        if (submission.status.kind() != Submitted::submitted && submission.status.kind() != Submitted::unchanged) {
            failure = PolicyChangeFailure{};
            break;
        }
        bool confirmed = false;
        for (int attempt = 0; attempt < releaseConfirmations; ++attempt) {
            if (!checks(false)) co_return;
            const auto result =
                self->executor().confirmScrollFrame(window.identity, *frame, change->context, change->lease);
            const auto kind = result.status.kind();
            if (kind == WindowMutationStatus::Kind::completed) {
                confirmed = true;
                break;
            }
            const auto reason = result.status.reason();
            const bool pending =
                kind == WindowMutationStatus::Kind::rejected &&
                (reason == WindowBlockReason::notConfirmed || reason == WindowBlockReason::unavailable);
            if (!pending) break;
            const bool slept = co_await sleepFor(confirmationInterval);
            if (!slept) break;  // cancelled: the failure path reports nothing then
        }
        if (!confirmed) {
            failure = PolicyChangeFailure{};
            break;
        }
        ++moved;
        co_await yieldNow();
    }

    // Commit, then install.
    if (!failure) {
        if (!checks(true)) co_return;
        bool committed = true;
        if (change->commit) {
            try {
                committed = change->commit();
            } catch (const std::exception&) {
                committed = false;
            }
        }
        if (!committed) failure = PolicyChangeFailure{};
    }
    if (failure) {
        // Nothing was installed: the previous rules stay. A change that was cancelled or outlived its strip says
        // nothing.
        self = runtime();
        if (!self || isCancelled() || self->generation_ != change->generation || !self->isRunning_) co_return;
        if (self->onStatus) self->onStatus(L(policyFailedText));
        if (change->completion) change->completion(false);
        co_return;
    }
    // The commit is the caller's code: the strip it ran against may be gone.
    if (!checks(false)) co_return;
    self->policySession_ = std::move(change->session);
    auto& catalog = self->catalog();
    for (const auto& token : change->changed) catalog.requestInspection(token);

    // Settle: the catalog reads the changed windows afresh, so that one reconciliation rebuilds the strip.
    const double deadline = Clock::current().continuous() + settleLimit;
    for (int pass = 0;; ++pass) {
        if (!checks(false)) co_return;
        if (pass == settlePasses || Clock::current().continuous() >= deadline) break;
        auto& settling = self->catalog();
        settling.reconcile(Clock::current().uptime(), policySettleBudget, false);
        if (!settling.hasImmediateWork(false)) break;
        co_await yieldNow();
    }

    // The next reconciliation must not take its nothing-new shortcut.
    self->appliedCatalogRevision_ = std::numeric_limits<std::uint64_t>::max();
    self->isApplyingPolicy_ = false;
    self->reconcileMembership();
    self = runtime();
    if (!self) co_return;
    self->publishControls();
    self = runtime();
    if (!self) co_return;
    if (self->onStatus) self->onStatus(L(moved == change->leaving.size() ? policyAppliedText : policySkippedText));
    // The tick's completion clears the queued rule set, which the controls must show; `release` publishes again.
    if (change->completion) change->completion(true);
}

}  // namespace zorlan
