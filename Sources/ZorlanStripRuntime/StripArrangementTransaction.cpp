/*
 * Moves and resizes a batch of windows one by one, reading each write back before going on. The
 * first `run` wraps the executor and backend in closures and awaits the second, which holds all
 * the logic. That one checks every target before the first write, then takes each window through
 * one or two steps: write, read back, judge, and perhaps wait and read again. All exits share one
 * result, whose write count decides whether an early end is a refusal or partial.
 */
#include "ZorlanStripRuntime/StripArrangementTransaction.hpp"

#include <cmath>
#include <unordered_set>
#include <utility>

#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanModeContracts/NativePlacementPolicy.hpp"
#include "ZorlanWindowPlatform/Strip/NativeWindowBackend.hpp"
#include "ZorlanWindowPlatform/Strip/NativeWindowExecutor.hpp"

namespace zorlan::StripArrangementTransaction {

namespace {

using Status = StripArrangementResult::Status;
using MutationKind = WindowMutationStatus::Kind;

// The bound is inclusive: 100 and 100.5 match, 100.6 does not. A NaN matches nothing.
bool within(double a, double b) {
    return std::fabs(a - b) <= tolerance;
}

bool sameSize(const StripRect& a, const StripRect& b) {
    return within(a.width, b.width) && within(a.height, b.height);
}

bool samePosition(const StripRect& a, const StripRect& b) {
    return within(a.x, b.x) && within(a.y, b.y);
}

// A window that keeps its size gets one step, its final frame. One that changes size gets a
// staging step before it.
struct Step {
    StripRect frame;
    bool staging = false;  // a position-only move at the window's current size
};

// How one read-back is judged.
enum class Verdict { confirmed, retry, failed };

// Confirmation needs both a good status and a frame that matches the step, so a completed
// read-back at another frame fails at once instead of being retried.
Verdict judge(const WindowMutationResult& read, const Step& step, const NativePlacementContext& context,
              bool acceptConstrainedSize) {
    const auto kind = read.status.kind();
    if ((kind == MutationKind::completed || kind == MutationKind::unchanged) && read.confirmedFrame &&
        samePosition(*read.confirmedFrame, step.frame) && sameSize(*read.confirmedFrame, step.frame))
        return Verdict::confirmed;
    // This status serves two cases. At the right position with another size, the frame can be
    // accepted, for example 780 wide where 800 was asked; in the remaining cases it means reading
    // again. Staging steps are kept out of the first case because they do not ask for a new size.
    const bool notConfirmed = read.status == WindowMutationStatus::rejected(WindowBlockReason::notConfirmed);
    // The application kept the window at a size of its own but at the right place: that size is accepted.
    if (!step.staging && acceptConstrainedSize && notConfirmed && read.confirmedFrame &&
        NativePlacementPolicy::allows(*read.confirmedFrame, context) && samePosition(*read.confirmedFrame, step.frame))
        return Verdict::confirmed;
    // Only these two rejections are worth another read-back. Any other outcome ends the run
    // without using up the attempts left.
    if (notConfirmed || read.status == WindowMutationStatus::rejected(WindowBlockReason::unavailable))
        return Verdict::retry;
    return Verdict::failed;
}

// A partial, unconfirmed write passes because the read-back that follows decides whether it
// arrived. Submitted moves always come back from `asMutation` in this form.
bool acceptableWrite(const WindowMutationStatus& status) {
    return status.kind() == MutationKind::completed || status.kind() == MutationKind::unchanged ||
           status == WindowMutationStatus::partial(WindowBlockReason::notConfirmed);
}

bool readingFits(const NativeWindowSnapshot& snapshot, const StripArrangementTarget& target,
                 const NativePlacementContext& context) {
    if (snapshot.identity != target.identity) return false;
    if (!snapshot.geometryIsCurrent || snapshot.blockReason) return false;
    if (!snapshot.spaceID || *snapshot.spaceID != context.spaceID) return false;
    if (!snapshot.positionWritable) return false;
    // The window must fit at its present size too, since staging moves it before resizing it.
    if (snapshot.frame.width > context.viewport.width || snapshot.frame.height > context.viewport.height) return false;
    // A window with a fixed size can still be moved, so it passes when its target asks for the
    // size it already has.
    return snapshot.sizeWritable || sameSize(snapshot.frame, target.frame);
}

// A submission only says that a move was sent, so the result carries no confirmed frame and the
// caller has to read the window back.
WindowMutationResult asMutation(const WindowFrameSubmission& submission) {
    using Kind = WindowFrameSubmissionStatus::Kind;
    WindowMutationStatus status = WindowMutationStatus::unchanged();
    switch (submission.status.kind()) {
        case Kind::submitted:
            status = WindowMutationStatus::partial(WindowBlockReason::notConfirmed);
            break;
        case Kind::unchanged:
            status = WindowMutationStatus::unchanged();
            break;
        case Kind::unknown:
            status = WindowMutationStatus::unknown(WindowBlockReason::nativeUnknown);
            break;
        case Kind::rejected:
            status = WindowMutationStatus::rejected(*submission.status.reason());
            break;
    }
    return {status, submission.attemptedWrites, std::nullopt};
}

}  // namespace

Task<StripArrangementResult> run(std::vector<StripArrangementTarget> targets, NativePlacementContext context,
                                 ModeLease lease, NativeWindowBackend& backend, NativeWindowExecutor& executor,
                                 IsCurrent isCurrent) {
    Inspect inspect = [&backend](const NativeWindowIdentity& identity) { return backend.inspect(identity); };
    Write place = [&executor, context, lease](const NativeWindowIdentity& identity, const StripRect& frame) {
        return executor.place(identity, frame, context, lease);
    };
    Write confirm = [&executor, context, lease](const NativeWindowIdentity& identity, const StripRect& frame) {
        return executor.confirmScrollFrame(identity, frame, context, lease);
    };
    Write moveOnly = [&executor, context, lease](const NativeWindowIdentity& identity, const StripRect& frame) {
        return asMutation(executor.submitScrollFrame(identity, frame, context, lease));
    };
    // The closures already hold their own copies of the context, so it can be moved here. This
    // frame stays suspended until the inner run ends.
    auto result = co_await run(std::move(targets), std::move(context), std::move(inspect), std::move(place),
                               std::move(confirm), std::move(moveOnly), true, std::move(isCurrent));
    co_return result;
}

Task<StripArrangementResult> run(std::vector<StripArrangementTarget> targets, NativePlacementContext context,
                                 Inspect inspect, Write place, Write confirm, std::optional<Write> moveOnly,
                                 bool acceptConstrainedSize, IsCurrent isCurrent) {
    Clock& clock = MainExecutor::current().clock();
    const double deadlineAt = clock.continuous() + deadline;
    StripArrangementResult result;
    // Tested again before each inspection, write and read-back, because other main-thread work can
    // run whenever the task is suspended. `isCurrent` is asked last, and not at all once the task
    // is cancelled or late.
    const auto gate = [&] { return !isCancelled() && clock.continuous() < deadlineAt && isCurrent(); };
    // Ending early: nothing written is a refusal; anything written is partial, and stays where it was written.
    const auto endedEarly = [&] {
        result.status = result.attemptedWrites == 0 ? Status::rejected : Status::partial;
        return result;
    };

    // Preparation: nothing is written until every window is known to be writable.
    if (!gate()) co_return endedEarly();
    if (targets.empty() || targets.size() > maximumTargets) co_return endedEarly();
    // Confirmed frames are keyed by token, so a repeated window would leave fewer entries than
    // targets and the run could not complete.
    std::unordered_set<WindowToken> tokens;
    tokens.reserve(targets.size());
    for (const auto& target : targets)
        if (!tokens.insert(target.identity.token).second) co_return endedEarly();
    for (const auto& target : targets)
        if (!target.identity.isValid() || !NativePlacementPolicy::allows(target.frame, context)) co_return endedEarly();
    // Runs parallel to `targets`: the size at an index later decides whether that window needs
    // staging.
    std::vector<StripRect> observed;
    observed.reserve(targets.size());
    for (const auto& target : targets) {
        if (!gate()) co_return endedEarly();
        const auto snapshot = inspect(target.identity);
        if (!snapshot || !readingFits(*snapshot, target, context)) co_return endedEarly();
        observed.push_back(snapshot->frame);
    }

    // A window whose size changes first moves, at its current size, to the viewport's top-left corner, so that
    // growing it in place can never push it off the strip's display.
    const StripRect staging{std::ceil(context.viewport.x), std::ceil(context.viewport.y), 0, 0};
    for (std::size_t index = 0; index < targets.size(); ++index) {
        const auto& target = targets[index];
        if (!gate()) co_return endedEarly();
        std::vector<Step> steps;
        if (!sameSize(observed[index], target.frame)) {
            // Only the corner comes from `staging`; the size is the one just observed. A viewport
            // starting at x 10.4 stages at 11, on a whole point inside its edge.
            const StripRect stage{staging.x, staging.y, observed[index].width, observed[index].height};
            if (!NativePlacementPolicy::allows(stage, context)) co_return endedEarly();
            steps.push_back({stage, true});
        }
        steps.push_back({target.frame, false});

        for (const auto& step : steps) {
            if (!gate()) co_return endedEarly();
            const auto written = step.staging && moveOnly ? (*moveOnly)(target.identity, step.frame)
                                                          : place(target.identity, step.frame);
            // Counted before the status is checked, so a failed write that was attempted ends the
            // run as partial, not as rejected.
            result.attemptedWrites += written.attemptedWrites;
            if (!acceptableWrite(written.status)) co_return endedEarly();

            std::optional<StripRect> confirmedFrame;
            for (int attempt = 1; attempt <= confirmations; ++attempt) {
                if (!gate()) co_return endedEarly();
                const auto read = confirm(target.identity, step.frame);
                const Verdict verdict = judge(read, step, context, acceptConstrainedSize);
                if (verdict == Verdict::confirmed) {
                    confirmedFrame = read.confirmedFrame;
                    break;
                }
                // The last attempt ends the run without sleeping: six read-backs have five pauses
                // of 0.02 seconds between them, about 0.1 seconds a step.
                if (verdict == Verdict::failed || attempt == confirmations) co_return endedEarly();
                const bool slept = co_await sleepFor(confirmInterval);
                if (!slept) co_return endedEarly();
            }
            // The loop is left only by a confirmed verdict or a return, so the frame is present
            // here. It is the frame read back, which may differ from the target when the
            // application chose its own size.
            if (!step.staging) result.confirmed[target.identity.token] = *confirmedFrame;
            co_await yieldNow();
        }
    }

    // The last yield may have let the strip change, so even a batch with every window confirmed
    // ends as partial if the gate has closed.
    if (!gate() || result.confirmed.size() != targets.size()) co_return endedEarly();
    result.status = Status::completed;
    co_return result;
}

}  // namespace zorlan::StripArrangementTransaction
