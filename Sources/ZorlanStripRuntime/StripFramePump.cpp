/*
 * Turns lists of wanted window frames into a limited number of native calls per tick. `submit`
 * checks a list as a whole, then merges it into `pending_`, one entry per window, with `order_` as
 * the queue; `tick` takes entries from the front and hands each to `write`, `confirm` or `check`,
 * which finish it, queue it again or halt. What these learn goes into `lastSubmitted_`,
 * `confirmedFrames_` and `unheard_`, from which the next `submit` decides what it can skip.
 * `begin` has to come before `submit`, and a halted pump needs `stop` before another `begin`.
 */
#include "ZorlanStripRuntime/StripFramePump.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanModeContracts/NativePlacementPolicy.hpp"
#include "ZorlanModeContracts/NativeScrollProjection.hpp"
#include "ZorlanWindowPlatform/Strip/NativeWindowExecutor.hpp"

namespace zorlan {

namespace {

// Infinity gives 0.008, not the maximum; 0.05 becomes 0.016 and 0 becomes 0.001. NaN has to be
// caught first because `std::clamp` would pass it through, and the budget test in `tickInFrame`
// would then end each tick after one request.
double clampedBudget(double budget) {
    if (!std::isfinite(budget)) return StripFramePump::fallbackBudget;
    return std::clamp(budget, StripFramePump::minimumBudget, StripFramePump::maximumBudget);
}

// Whole points, halves away from zero, so that later comparisons with earlier targets are exact.
StripRect rounded(const StripRect& frame) {
    return {std::round(frame.x), std::round(frame.y), std::round(frame.width), std::round(frame.height)};
}

WindowBlockReason blockReason(ModeAuthorityError error) {
    switch (error) {
        case ModeAuthorityError::invalidTime:
            return WindowBlockReason::invalidTime;
        case ModeAuthorityError::expired:
            return WindowBlockReason::expired;
        case ModeAuthorityError::busy:
        case ModeAuthorityError::staleLease:
            break;
    }
    return WindowBlockReason::staleLease;
}

}  // namespace

StripFramePump::StripFramePump(NativeWindowExecutor& executor, ModeAuthority& authority, double budget)
    : StripFramePump(Closures{
                         [] { return Clock::current().uptime(); },
                         [&authority](const ModeLease& lease, double now) -> std::optional<WindowBlockReason> {
                             const auto valid = authority.validate(lease, WorkspaceMode::strip, now);
                             if (valid) return std::nullopt;
                             return blockReason(valid.error());
                         },
                         [&executor](const StripFrameTarget& target, const NativePlacementContext& context,
                                     const ModeLease& lease) {
                             return executor.submitScrollFrame(target.identity, target.frame, context, lease);
                         },
                         [&executor](const StripFrameTarget& target, const NativePlacementContext& context,
                                     const ModeLease& lease) {
                             return executor.confirmScrollFrame(target.identity, target.frame, context, lease);
                         },
                         [&executor](const std::function<void()>& body) { executor.frameScoped(body); },
                     },
                     budget) {}

StripFramePump::StripFramePump(Closures closures, double budget)
    : closures_(std::move(closures)), budget_(clampedBudget(budget)) {}

// `false` has two meanings: a pump that is not stopped stays exactly as it was, while a refused
// lease leaves it halted with the reason. There is nothing to clear here, since a stopped pump has
// empty queues and memory.
bool StripFramePump::begin(const ModeLease& lease) {
    if (state_ != StripPumpState::stopped()) return false;
    if (const auto reason = closures_.validate(lease, closures_.uptime())) {
        halt(*reason);
        return false;
    }
    lease_ = lease;
    state_ = StripPumpState::idle();
    return true;
}

bool StripFramePump::owns(const ModeLease& lease) const {
    return lease_ && *lease_ == lease;
}

// Dropping the lease is what ends the loop in `tickInFrame`, so code that runs after a halt must
// not dereference `lease_`. Queue and beliefs go together: after a refused or unclear write,
// nothing remembered can justify skipping a later one.
void StripFramePump::halt(WindowBlockReason reason) {
    pending_.clear();
    order_.clear();
    lastSubmitted_.clear();
    confirmedFrames_.clear();
    readRecoveries_.clear();
    unheard_.clear();
    lease_.reset();
    state_ = StripPumpState::halted(reason);
}

void StripFramePump::stop() {
    lease_.reset();
    pending_.clear();
    order_.clear();
    lastSubmitted_.clear();
    readRecoveries_.clear();
    confirmedFrames_.clear();
    unheard_.clear();
    lastContext_.reset();
    state_ = StripPumpState::stopped();
}

// Returns `false` without a halt only when the pump is not running; the other refusals halt it.
// The checks on the list come before the merge, so no entry is queued from a list that fails
// halfway.
bool StripFramePump::submit(const std::vector<StripFrameTarget>& targets, const NativePlacementContext& context,
                            bool settling) {
    if (!lease_) return false;
    const auto kind = state_.kind();
    if (kind != StripPumpState::Kind::moving && kind != StripPumpState::Kind::settling &&
        kind != StripPumpState::Kind::idle)
        return false;
    if (const auto reason = closures_.validate(*lease_, closures_.uptime())) {
        halt(*reason);
        return false;
    }
    if (targets.size() > maximumTargets) {
        halt(WindowBlockReason::unsafePlacement);
        return false;
    }
    // Window → its target's index; doubles as the duplicate check.
    std::unordered_map<WindowToken, std::size_t> named;
    named.reserve(targets.size());
    for (std::size_t index = 0; index < targets.size(); ++index) {
        if (!named.emplace(targets[index].identity.token, index).second) {
            halt(WindowBlockReason::unsafePlacement);
            return false;
        }
    }
    std::vector<StripFrameTarget> admitted;
    admitted.reserve(targets.size());
    for (const auto& target : targets) {
        StripFrameTarget whole{target.identity, rounded(target.frame)};
        if (!whole.identity.isValid() || !NativePlacementPolicy::allows(whole.frame, context)) {
            halt(WindowBlockReason::unsafePlacement);
            return false;
        }
        admitted.push_back(std::move(whole));
    }

    // Frames written for other displays or another desktop say nothing about where the windows stand now.
    if (!lastContext_ || *lastContext_ != context) {
        // Has to run before `lastContext_` is replaced. Readings it queues in a settling pump then
        // carry the old context, so the loop below overwrites them with new entries; with the new
        // context they could match the first test there, and the windows would only be read, not
        // written.
        invalidate(std::nullopt);
        lastContext_ = context;
    }

    // Windows no longer in the list are dropped altogether.
    std::erase_if(pending_, [&](const auto& item) { return !named.contains(item.first); });
    std::erase_if(lastSubmitted_, [&](const auto& item) { return !named.contains(item.first); });
    std::erase_if(confirmedFrames_, [&](const auto& item) { return !named.contains(item.first); });
    std::erase_if(unheard_, [&](const auto& item) { return !named.contains(item.first); });
    std::erase_if(order_, [&](const WindowToken& token) { return !named.contains(token); });
    // A recovery outlives a change of frame, but not of identity or context. A scroll that
    // re-targets an unreadable window on every frame thus cannot reset its failure count or
    // deadline.
    std::erase_if(readRecoveries_, [&](const auto& item) {
        const auto found = named.find(item.first);
        return found == named.end() || targets[found->second].identity != item.second.identity ||
               item.second.context != context;
    });

    for (auto& target : admitted) {
        const WindowToken token = target.identity.token;
        const auto existing = pending_.find(token);
        // A settling write already sent for this very frame keeps waiting for its confirmation.
        if (existing != pending_.end() && existing->second.receiptDeadline && existing->second.target == target &&
            existing->second.context == context)
            continue;
        // A window that already has this frame needs no write; while settling, only once it was also confirmed
        // there and nothing was written to it or reported about it since.
        const auto written = lastSubmitted_.find(token);
        if (written != lastSubmitted_.end() && written->second == target) {
            const auto confirmed = confirmedFrames_.find(token);
            // Ordinary frames trust the last write; a settling one also needs the confirmation, or
            // the window is written again and read back.
            if (!settling || (confirmed != confirmedFrames_.end() && confirmed->second == target.frame)) {
                if (!settling && unheard_.contains(token)) {
                    // Believed in place but not heard from in this scroll: read once, written back if moved.
                    Pending reading{std::move(target), context, false, std::nullopt, true};
                    if (existing == pending_.end()) {
                        order_.push_back(token);
                        pending_.emplace(token, std::move(reading));
                    } else {
                        existing->second = std::move(reading);
                    }
                    continue;
                }
                // A queued target that was never sent is obsolete here: with x 100 written and 120
                // still waiting, a new target of 100 drops the 120. The token leaves `order_`
                // after the loop.
                if (existing != pending_.end()) pending_.erase(existing);
                continue;
            }
        }
        // Between operations `order_` holds exactly the keys of `pending_`: a window without an entry is not in
        // it, and a window re-targeted before its write keeps its place.
        Pending entry{std::move(target), context, settling, std::nullopt};
        if (existing == pending_.end()) {
            order_.push_back(token);
            pending_.emplace(token, std::move(entry));
        } else {
            existing->second = std::move(entry);
        }
        // Without this, a window confirmed at x 100, moved to 120 and back to 100 would match its
        // old confirmation, and the settling submission would skip the read-back.
        if (!settling) confirmedFrames_.erase(token);
    }
    std::erase_if(order_, [&](const WindowToken& token) { return !pending_.contains(token); });
    // Readings come after every write, the windows unheard the longest first.
    const auto rank = [&](const WindowToken& token) -> std::uint64_t {
        // Writes rank 0. A reading ranks one above the number of the `recheck` since which its
        // window is unheard, so 3 gives 4 and goes before 5, which gives 6.
        const auto found = pending_.find(token);
        if (found == pending_.end() || !found->second.check) return 0;
        const auto unheard = unheard_.find(token);
        return 1 + (unheard == unheard_.end() ? rechecks_ : unheard->second);
    };
    if (!std::is_sorted(order_.begin(), order_.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); }))
        std::stable_sort(order_.begin(), order_.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });

    // Readings have `settle` unset, so they too make the pump `moving`. The difference matters to
    // `invalidate`, which queues read-backs only while `settling`.
    if (pending_.empty())
        state_ = StripPumpState::idle();
    else if (std::any_of(pending_.begin(), pending_.end(), [](const auto& item) { return !item.second.settle; }))
        state_ = StripPumpState::moving();
    else
        state_ = StripPumpState::settling();
    return true;
}

void StripFramePump::invalidate(const std::optional<WindowToken>& token) {
    std::vector<WindowToken> windows;
    if (token) {
        windows.push_back(*token);
    } else {
        windows.reserve(lastSubmitted_.size());
        for (const auto& item : lastSubmitted_) windows.push_back(item.first);
    }
    // In any other state nothing is queued here; the next submission that names the window finds
    // no last write and queues one.
    const bool rereading = state_ == StripPumpState::settling() && lastContext_;
    for (const auto& window : windows) {
        const auto written = lastSubmitted_.find(window);
        // A settled window that something may have moved is read back and confirmed again, not rewritten.
        if (rereading && confirmedFrames_.contains(window) && written != lastSubmitted_.end()) {
            // With `receiptDeadline` already set, `tickInFrame` sends the entry to `confirm` and
            // not to `write`. The deadline counts from now: at 5.00 it is 5.25.
            Pending entry{written->second, *lastContext_, true, closures_.uptime() + receiptWindow};
            const auto [slot, added] = pending_.insert_or_assign(window, std::move(entry));
            if (added) order_.push_back(window);
        }
        if (written != lastSubmitted_.end()) lastSubmitted_.erase(written);
        confirmedFrames_.erase(window);
    }
    if (!token) {
        lastSubmitted_.clear();
        confirmedFrames_.clear();
        unheard_.clear();
    } else {
        unheard_.erase(*token);
    }
}

// Queues nothing itself; the next ordinary `submit` turns the marks into readings. `emplace`
// leaves older marks alone, so a window unheard since call 3 keeps the 3 in call 4 and is read
// sooner.
void StripFramePump::recheck() {
    ++rechecks_;
    for (const auto& item : lastSubmitted_) unheard_.emplace(item.first, rechecks_);
}

StripPumpTick StripFramePump::tick() {
    StripPumpTick figures;
    // `figures` is captured by reference, so `frameScope` has to run its argument before it
    // returns.
    closures_.frameScope([&] { figures = tickInFrame(); });
    return figures;
}

StripPumpTick StripFramePump::tickInFrame() {
    const double start = closures_.uptime();
    TickCounts counts;
    std::vector<WindowToken> served;
    served.reserve(std::min<std::size_t>(order_.size(), maximumRequests));

    if (lease_) {
        if (const auto reason = closures_.validate(*lease_, start)) halt(*reason);
    }
    if (isCancelled()) halt(WindowBlockReason::cancelled);

    // Needed on each tick because `requeue` appends wherever the window stands. It can put a
    // reading in view ahead of a write out of view.
    servePlainSightFirst();

    // A halt clears the lease and so ends the loop.
    while (lease_) {
        if (order_.empty() || counts.requests >= maximumRequests) break;
        // The first request is always served, so a tick makes progress even when the clock jumped.
        if (counts.requests > 0 && !(budget_ > closures_.uptime() - start)) break;
        // A copy, since `pop_front` below would leave a reference dangling.
        const WindowToken token = order_.front();
        // Everything from here on was re-queued in this tick.
        if (std::find(served.begin(), served.end(), token) != served.end()) break;
        order_.pop_front();
        served.push_back(token);

        const auto found = pending_.find(token);
        if (found == pending_.end()) continue;
        // The entry leaves `pending_` before it is served, so a handler that returns without
        // `requeue` has finished it.
        Pending entry = std::move(found->second);
        pending_.erase(found);

        // Asked again before each request, as the lease can run out during a tick that began with
        // a valid one.
        if (const auto reason = closures_.validate(*lease_, closures_.uptime())) {
            halt(*reason);
            break;
        }
        if (const auto recovery = readRecoveries_.find(token); recovery != readRecoveries_.end()) {
            const double now = closures_.uptime();
            if (now >= recovery->second.deadline) {
                halt(WindowBlockReason::unavailable);
                break;
            }
            if (now < recovery->second.nextReadAt) {
                // Goes back uncounted, so waiting windows use up none of the 64 requests; `served`
                // stops the loop from circling over them.
                requeue(std::move(entry), token);
                continue;
            }
        }
        ++counts.requests;
        // A settling entry without `receiptDeadline` has not been sent yet and goes to `write`,
        // which sets the deadline; later ticks then send it to `confirm`.
        if (entry.check)
            check(std::move(entry), token, counts);
        else if (entry.settle && entry.receiptDeadline)
            confirm(std::move(entry), token, counts);
        else
            write(std::move(entry), token, counts);
    }

    // A halt empties `pending_` too, so the state is tested first to keep the halt's reason.
    if (pending_.empty() && (state_ == StripPumpState::moving() || state_ == StripPumpState::settling()))
        state_ = StripPumpState::idle();
    return StripPumpTick{counts.requests,
                         counts.nativeWrites,
                         counts.cacheSkips,
                         counts.receipts,
                         static_cast<int>(pending_.size()),
                         std::max(0.0, closures_.uptime() - start) * 1000};
}

void StripFramePump::servePlainSightFirst() {
    const auto inView = [&](const WindowToken& token) {
        const auto found = pending_.find(token);
        if (found == pending_.end()) return false;
        const StripRect& frame = found->second.target.frame;
        const StripRect& viewport = found->second.context.viewport;
        // Only the horizontal overlap counts, and it is negative for a window beside the viewport:
        // with a viewport from 0 to 1000, a window at 900 and 300 wide shows 100, while one at
        // 1100 gives -100.
        const double shown = std::min(frame.maxX(), viewport.maxX()) - std::max(frame.x, viewport.x);
        // More of it than of a window held at the viewport's edge, or all of it.
        return shown >= frame.width || shown > std::min(frame.width, NativeScrollProjection::visibleWidth);
    };
    if (std::is_partitioned(order_.begin(), order_.end(), inView)) return;
    std::stable_partition(order_.begin(), order_.end(), inView);
}

void StripFramePump::write(Pending entry, const WindowToken& token, TickCounts& counts) {
    const auto result = closures_.move(entry.target, entry.context, *lease_);
    counts.nativeWrites += result.attemptedWrites;
    switch (result.status.kind()) {
        case WindowFrameSubmissionStatus::Kind::unchanged:
            ++counts.cacheSkips;
            [[fallthrough]];
        case WindowFrameSubmissionStatus::Kind::submitted:
            readRecoveries_.erase(token);
            unheard_.erase(token);
            lastSubmitted_.insert_or_assign(token, entry.target);
            break;
        case WindowFrameSubmissionStatus::Kind::unknown:
            halt(WindowBlockReason::nativeUnknown);
            return;
        case WindowFrameSubmissionStatus::Kind::rejected: {
            const auto reason = result.status.reason().value_or(WindowBlockReason::nativeRejected);
            // After an attempted write the window may have moved, so a retry is allowed only when
            // nothing was attempted.
            if (reason == WindowBlockReason::unavailable && result.attemptedWrites == 0)
                deferUnavailable(std::move(entry), token);
            else
                halt(reason);
            return;
        }
    }
    // The window was served in this tick, so its confirmation waits for a later one.
    if (entry.settle && lease_) {
        // Counts from the end of the write, not from when the entry was queued, so waiting in a
        // long queue costs no time.
        entry.receiptDeadline = closures_.uptime() + receiptWindow;
        requeue(std::move(entry), token);
    }
}

void StripFramePump::confirm(Pending entry, const WindowToken& token, TickCounts& counts) {
    const auto result = closures_.settle(entry.target, entry.context, *lease_);
    counts.nativeWrites += result.attemptedWrites;
    const auto kind = result.status.kind();
    if (kind == WindowMutationStatus::Kind::completed || kind == WindowMutationStatus::Kind::unchanged) {
        readRecoveries_.erase(token);
        // Exactly the target, not merely within the executor's half-point tolerance: the strip's model takes this
        // frame as the window's true position.
        if (result.confirmedFrame && *result.confirmedFrame == entry.target.frame) {
            unheard_.erase(token);
            confirmedFrames_.insert_or_assign(token, *result.confirmedFrame);
            lastSubmitted_.insert_or_assign(token, entry.target);
            ++counts.receipts;
        } else {
            halt(WindowBlockReason::notConfirmed);
        }
        return;
    }
    const auto reason = result.status.reason().value_or(WindowBlockReason::nativeUnknown);
    if (kind == WindowMutationStatus::Kind::rejected && reason == WindowBlockReason::notConfirmed) {
        // `tickInFrame` sends only entries with a deadline here, so the dereference holds.
        // Queueing the entry again does not extend the deadline, which bounds all its readings
        // together.
        if (closures_.uptime() < *entry.receiptDeadline) {
            // Not there yet: read again next tick.
            readRecoveries_.erase(token);
            requeue(std::move(entry), token);
        } else {
            halt(WindowBlockReason::notConfirmed);
        }
        return;
    }
    if (kind == WindowMutationStatus::Kind::rejected && reason == WindowBlockReason::unavailable &&
        result.attemptedWrites == 0) {
        deferUnavailable(std::move(entry), token);
        return;
    }
    halt(reason);
}

// Differs from `confirm` in that a wrong frame is no failure but the reason to write again. A
// `notConfirmed` rejection therefore counts as a reading too.
void StripFramePump::check(Pending entry, const WindowToken& token, TickCounts& counts) {
    const auto result = closures_.settle(entry.target, entry.context, *lease_);
    counts.nativeWrites += result.attemptedWrites;
    const auto kind = result.status.kind();
    const auto reason = result.status.reason();
    const bool read = kind == WindowMutationStatus::Kind::completed || kind == WindowMutationStatus::Kind::unchanged;
    if (read || (kind == WindowMutationStatus::Kind::rejected && reason == WindowBlockReason::notConfirmed)) {
        readRecoveries_.erase(token);
        unheard_.erase(token);
        // A match counts as a full confirmation, so a settling submission with the same frame can
        // skip the window.
        if (read && result.confirmedFrame && *result.confirmedFrame == entry.target.frame) {
            confirmedFrames_.insert_or_assign(token, *result.confirmedFrame);
            lastSubmitted_.insert_or_assign(token, entry.target);
            return;
        }
        // Moved without a word: written back in a later tick like any window whose frame changed, and confirmed
        // when the scroll is settling.
        lastSubmitted_.erase(token);
        confirmedFrames_.erase(token);
        entry.check = false;
        requeue(std::move(entry), token);
        return;
    }
    if (kind == WindowMutationStatus::Kind::rejected && reason == WindowBlockReason::unavailable &&
        result.attemptedWrites == 0) {
        deferUnavailable(std::move(entry), token);
        return;
    }
    halt(reason.value_or(WindowBlockReason::nativeUnknown));
}

// For an ordinary write, a first failure at 10.00 sets the next try to 10.02 and the deadline to
// 10.12. A second at 10.03 moves the next try to 10.05 but keeps 10.12, and a third halts the pump
// whatever the time.
void StripFramePump::deferUnavailable(Pending entry, const WindowToken& token) {
    const double now = closures_.uptime();
    const auto previous = readRecoveries_.find(token);
    const int failures = (previous == readRecoveries_.end() ? 0 : previous->second.failures) + 1;
    const double deadline = previous == readRecoveries_.end() ? now + rereadWindow : previous->second.deadline;
    if (failures > 2) {
        halt(WindowBlockReason::unavailable);
        return;
    }
    // A settling write must also meet its own deadline: if that is 10.05, the limit is 10.05 and
    // not 10.12.
    const double limit = entry.receiptDeadline ? std::min(deadline, *entry.receiptDeadline) : deadline;
    if (!(limit > now)) {
        halt(WindowBlockReason::unavailable);
        return;
    }
    readRecoveries_.insert_or_assign(
        token, ReadRecovery{entry.target.identity, entry.context, limit, now + rereadDelay, failures});
    // The position of an unavailable window is no longer believed, so a later submission cannot
    // skip it on the strength of an old write.
    lastSubmitted_.erase(token);
    confirmedFrames_.erase(token);
    requeue(std::move(entry), token);
}

// The token must be in neither container, as `push_back` does not look for duplicates. The callers
// meet this because `tickInFrame` has taken it out of both.
void StripFramePump::requeue(Pending entry, const WindowToken& token) {
    pending_.insert_or_assign(token, std::move(entry));
    order_.push_back(token);
}

}  // namespace zorlan
