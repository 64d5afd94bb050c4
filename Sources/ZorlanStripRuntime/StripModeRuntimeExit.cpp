// Giving the strip's windows back to the desktop when the strip ends.
#include <algorithm>

#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntime/StripRuntimeOrdering.hpp"

namespace zorlan {

namespace {

// An application quit or a mode switch waits at most this long for one strip.
constexpr double exitLimit = 8;
constexpr int exitConfirmations = 5;
constexpr double exitConfirmationInterval = 0.02;

zorlan::Task<StripExitResult> nothingCentred() {
    co_return StripExitResult{};
}

}  // namespace

zorlan::Task<StripExitResult> StripModeRuntime::centerForExit(std::optional<double> deadline) {
    // A second call while the first runs counts nothing and leaves the first alone.
    if (exiting_ || !isRunning_ || !lease_ || !context_) return nothingCentred();

    // From here on every other activity of the strip stops, until `stop()`.
    exiting_ = true;
    inputArmed_ = false;
    if (cancelTimer_) cancelTimer_();
    cancelTimer_ = nullptr;
    timer_.reset();
    if (focusTask_) focusTask_->cancel();
    clock_.stop();
    if (animator_) animator_->stop();
    gestureOffset_.reset();
    for (auto* task : {&collectionTask_, &reconciliationTask_, &resizeTask_, &policyTask_, &arrangementTask_})
        if (*task) (*task)->cancel();
    if (processMonitor_) processMonitor_->stop();

    const double limit = Clock::current().continuous() + exitLimit;
    const double until = deadline ? std::min(*deadline, limit) : limit;
    return exitTask(relay_, generation_, until, StripRuntimeOrdering::exitOrder(exitOwned_), *context_, *lease_);
}

zorlan::Task<StripExitResult> StripModeRuntime::exitTask(std::weak_ptr<Relay> relay, Uuid generation, double deadline,
                                                         std::vector<NativeWindowIdentity> order,
                                                         NativePlacementContext context, ModeLease lease) {
    const auto runtime = [&relay]() -> StripModeRuntime* {
        const auto held = relay.lock();
        return held ? held->runtime : nullptr;
    };
    // Checked before every window and before every confirmation read. An added, removed or changed display leaves
    // the viewport meaningless.
    const auto current = [&](StripModeRuntime& self) {
        return !isCancelled() && self.isRunning_ && self.generation_ == generation && self.ready() &&
               context.matchesPhysicalTopology(self.backend_->displays()) &&
               Clock::current().continuous() < deadline;
    };

    StripExitResult result;
    for (const auto& identity : order) {
        StripModeRuntime* self = runtime();
        if (!self || !current(*self)) break;
        if (dispositionUnder(self->policySession_, identity) != StripAppDisposition::managed) continue;

        const auto snapshot = self->backend_->inspect(identity);
        const auto frame = snapshot ? StripExitPlacement::centered(*snapshot, context) : std::nullopt;
        if (!frame) {
            ++result.unavailable;
            continue;
        }
        using Submitted = WindowFrameSubmissionStatus::Kind;
        const auto submission = self->executor().releaseToDesktop(identity, *frame, context, lease);
        if (submission.status.kind() != Submitted::submitted && submission.status.kind() != Submitted::unchanged) {
            ++result.unconfirmed;
            continue;
        }

        bool centred = false;
        for (int attempt = 0; attempt < exitConfirmations; ++attempt) {
            self = runtime();
            if (!self || !current(*self)) break;
            if (self->executor().confirmDesktopRelease(identity, *frame, context, lease)) {
                centred = true;
                break;
            }
            // A sleep cut short goes straight on: the check above ends the window.
            co_await sleepFor(exitConfirmationInterval);
        }
        ++(centred ? result.centered : result.unconfirmed);
        co_await yieldNow();
    }
    co_return result;
}

}  // namespace zorlan
