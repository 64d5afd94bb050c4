/*
 * Walks a list of document windows one at a time, asking a driver first to ready each document and
 * then to close it, and sorts the card ids into closed and left open. A failed step costs only its
 * own target, except a missing permission, which ends the batch and leaves the current and later
 * targets open. Cancellation is polled between steps, so a cancelled batch still returns what it
 * has done so far.
 */
#include "ZorlanCore/SaveCloseBatch.hpp"

#include <set>
#include <utility>

namespace zorlan {

std::string toString(SaveCloseFailure failure) {
    switch (failure) {
        case SaveCloseFailure::permissionRequired:
            return "permissionRequired";
        case SaveCloseFailure::saveFailed:
            return "saveFailed";
        case SaveCloseFailure::closeFailed:
            return "closeFailed";
    }
    return "closeFailed";
}

Task<SaveCloseOutcome<void>> SaveCloseDriver::prepareDiscarding(SaveCloseTarget) {
    co_return std::unexpected(SaveCloseError::of(SaveCloseFailure::closeFailed));
}

Task<SaveCloseOutcome<bool>> SaveCloseDriver::closeDiscarding(SaveCloseTarget) {
    co_return std::unexpected(SaveCloseError::of(SaveCloseFailure::closeFailed));
}

namespace {

// A driver whose wait was ended by the batch's cancellation has failed like any other: the batch goes on to its
// own cancellation check instead of unwinding.
template <typename T>
Task<SaveCloseOutcome<T>> settled(Task<SaveCloseOutcome<T>> step) {
    try {
        SaveCloseOutcome<T> outcome = co_await std::move(step);
        co_return outcome;
    } catch (const CancelledError&) {
        // An error of kind `cancelled` does not match permissionRequired, so run() files the
        // target under `remaining` and polls for cancellation before it starts another one.
        co_return std::unexpected(SaveCloseError::cancellation());
    }
}

// Whether the driver may be handed the target at all; `canOperate` is asked only after the plain checks pass.
bool isOperable(const SaveCloseTarget& target, DocumentCloseMode mode,
                const std::function<bool(const SaveCloseTarget&)>& canOperate) {
    const bool hasPath = target.path && target.path->starts_with('/');
    // Saving needs an absolute path, while discarding also takes a document known only by its
    // title. With the path "notes.txt" and the title "notes", saving refuses the target and
    // discarding goes on to the next checks.
    const bool namesDocument = hasPath || (mode == DocumentCloseMode::discarding && !target.title.empty());
    if (!namesDocument) return false;
    if (target.windowID == 0) return false;
    if (target.pid <= 0) return false;
    if (target.hasSheet) return false;
    return canOperate(target);
}

}  // namespace

Task<SaveCloseBatchResult> SaveCloseBatch::run(std::vector<SaveCloseTarget> targets, SaveCloseDriver& driver,
                                               DocumentCloseMode mode,
                                               std::function<bool(const SaveCloseTarget&)> canOperate,
                                               std::function<void(int done, int total)> progress) {
    std::vector<SaveCloseTarget> kept;
    std::set<std::uint64_t> seen;
    // The first target with an id wins and the order is kept: ids 4, 7, 4 become 4, 7, and the
    // total reported is 2.
    for (SaveCloseTarget& target : targets)
        if (seen.insert(target.id).second) kept.push_back(std::move(target));
    const int total = static_cast<int>(kept.size());

    SaveCloseBatchResult result;
    // Reported before any work, also for an empty list, which gives 0 of 0.
    progress(0, total);
    if (kept.empty()) co_return result;

    // Starts with the target at `from` itself, so the one in hand is listed too when the batch
    // ends on it.
    const auto leaveRest = [&](std::size_t from) {
        for (std::size_t j = from; j < kept.size(); ++j) result.remaining.push_back(kept[j].id);
    };

    for (std::size_t i = 0; i < kept.size(); ++i) {
        const SaveCloseTarget& target = kept[i];
        const int done = static_cast<int>(i) + 1;
        if (isCancelled()) {
            leaveRest(i);
            result.interrupted = true;
            co_return result;
        }
        if (!isOperable(target, mode, canOperate)) {
            result.remaining.push_back(target.id);
            progress(done, total);
            continue;
        }

        // Each step is made into a local before it is awaited: g++ 12 destroys a task temporary chosen in a
        // conditional expression twice.
        Task<SaveCloseOutcome<void>> prepareStep =
            mode == DocumentCloseMode::saving ? driver.prepare(target) : driver.prepareDiscarding(target);
        const SaveCloseOutcome<void> prepared = co_await settled(std::move(prepareStep));
        if (prepared) {
            // The prepare may have suspended for a while, so cancellation and `canOperate` are
            // asked again before anything is closed.
            if (isCancelled() || !canOperate(target)) {
                // A document the prepare has just saved stays open.
                result.remaining.push_back(target.id);
                if (isCancelled()) result.interrupted = true;
                progress(done, total);
                continue;
            }
            Task<SaveCloseOutcome<bool>> closeStep =
                mode == DocumentCloseMode::saving ? driver.closeSaving(target) : driver.closeDiscarding(target);
            const SaveCloseOutcome<bool> closed = co_await settled(std::move(closeStep));
            if (closed) {
                (*closed ? result.closed : result.remaining).push_back(target.id);
                progress(done, total);
                continue;
            }
            if (closed.error().is(SaveCloseFailure::permissionRequired)) {
                // The close was not confirmed, so this target counts as open along with the rest;
                // no further progress is reported.
                leaveRest(i);
                result.permissionRequired = true;
                co_return result;
            }
        } else if (prepared.error().is(SaveCloseFailure::permissionRequired)) {
            leaveRest(i);
            result.permissionRequired = true;
            co_return result;
        }
        // Reached when either step failed for a reason other than permission; the next target
        // still gets its turn.
        result.remaining.push_back(target.id);
        progress(done, total);
    }
    co_return result;
}

}  // namespace zorlan
