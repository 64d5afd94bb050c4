/*
 * Moves, resizes and focuses strip windows through the backend, checking session, permission,
 * displays, desktop and lease before it writes. Scrolling takes the short path: submitScrollFrame
 * remembers each window's last reading in a map and writes from it while it is young, and
 * confirmScrollFrame drops that entry and reads the window in full. Placing, moving to another
 * display and focusing go step by step, count their attempted writes, and on failure report the
 * count with a frame read back. Releasing to the desktop is a write and a separate check, both of
 * which accept a desktop that is not showing. Calls made inside frameScoped share one reading of
 * session, permission and displays.
 */
#include "ZorlanWindowPlatform/Strip/NativeWindowExecutor.hpp"

#include <cmath>
#include <cstddef>
#include <expected>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanModeContracts/NativePlacementPolicy.hpp"

namespace zorlan {

namespace {

// The verified map is pruned of old entries once it reaches this size.
constexpr std::size_t kVerifiedPruneThreshold = 1024;
// Focusing: a window that turns unreadable after a written step is read again for up to 0.08 s, four times.
constexpr double kUnreadableWait = 0.08;
// Four sleeps of 0.02 s fill the 0.08 s; the count also ends the loop when the supplied clock does
// not advance.
constexpr int kUnreadableWaits = 4;
// Focusing: the focus is confirmed for up to 0.35 s or 18 polls.
constexpr double kFocusConfirmWindow = 0.35;
// Eighteen polls have seventeen sleeps between them, 0.34 s in all, so with exact sleeps the count
// ends the loop; when sleeps run long, the 0.35 s window does.
constexpr int kFocusConfirmPolls = 18;
constexpr double kFocusSleep = 0.02;

// Tells writeCheck which writable flag the fresh reading must carry; focus needs neither.
enum class FrameWrite { size, position, focus };

// Each number is rounded by itself, so the right edge can shift: x 10.4 with width 20.4 ends at
// 30.8, but rounds to 10 and 20 and ends at 30.
StripRect rounded(const StripRect& frame) {
    // std::round rounds halves away from zero.
    return {std::round(frame.x), std::round(frame.y), std::round(frame.width), std::round(frame.height)};
}

// Each axis is compared separately, and a difference of exactly the tolerance still agrees. NaN on
// either side compares false and so counts as a disagreement.
bool agreesInPosition(const StripRect& a, const StripRect& b) {
    return std::abs(a.x - b.x) <= NativeWindowExecutor::tolerance &&
           std::abs(a.y - b.y) <= NativeWindowExecutor::tolerance;
}

bool agreesInSize(const StripRect& a, const StripRect& b) {
    return std::abs(a.width - b.width) <= NativeWindowExecutor::tolerance &&
           std::abs(a.height - b.height) <= NativeWindowExecutor::tolerance;
}

// Steps 4 to 8 of the checked inspection, shared by the write checks and the scrolling decisions: is this reading
// of the same window, usable, and on the context's desktop?
std::optional<WindowBlockReason> readingProblem(const NativeWindowSnapshot& snapshot,
                                                const NativeWindowIdentity& identity,
                                                const NativePlacementContext& context) {
    // Identity goes first, so that the state of a different window is not reported as a problem of
    // this one.
    if (!(snapshot.identity == identity)) return WindowBlockReason::identityChanged;
    if (!snapshot.frame.isValid()) return WindowBlockReason::unavailable;
    // The reading's own reason is passed on unchanged and outranks stale geometry and a wrong
    // desktop.
    if (snapshot.blockReason) return snapshot.blockReason;
    // Answered as unavailable, the one reason that focus waits out between its steps.
    if (!snapshot.geometryIsCurrent) return WindowBlockReason::unavailable;
    // A reading with no known desktop is refused just like one on another desktop.
    if (!snapshot.spaceID || *snapshot.spaceID != context.spaceID) return WindowBlockReason::spaceChanged;
    return std::nullopt;
}

// The count is 1 when the application itself refused an attempted write, and 0 when the refusal
// came before writing.
WindowFrameSubmission rejectedSubmission(WindowBlockReason reason, int writes = 0) {
    return {WindowFrameSubmissionStatus::rejected(reason), writes, std::nullopt};
}

// What a scrolling position write came to. A submitted or unchanged write reports the frame it was decided on.
WindowFrameSubmission submission(const NativePositionResult& answer) {
    switch (answer.kind()) {
        case NativePositionResult::Kind::submitted:
            // The snapshot is dereferenced without a test here and for unchanged, so both kinds of
            // answer must carry one.
            return {WindowFrameSubmissionStatus::submitted(), 1, answer.snapshot()->frame};
        case NativePositionResult::Kind::unchanged:
            return {WindowFrameSubmissionStatus::unchanged(), 0, answer.snapshot()->frame};
        case NativePositionResult::Kind::blocked:
            return rejectedSubmission(answer.reason().value_or(WindowBlockReason::unavailable));
        case NativePositionResult::Kind::rejected:
            return rejectedSubmission(WindowBlockReason::nativeRejected, 1);
        // An unknown outcome may have reached the window, so it counts as a write, but no frame
        // can be given for it.
        case NativePositionResult::Kind::unknown:
            return {WindowFrameSubmissionStatus::unknown(), 1, std::nullopt};
    }
    return rejectedSubmission(WindowBlockReason::unavailable);
}

// A write on a reading verified moments before ends like a submission decided on that reading.
NativePositionResult positionResult(const NativeWriteResult& written, const NativeWindowSnapshot& verified) {
    switch (written.kind()) {
        case NativeWriteResult::Kind::written:
            return NativePositionResult::submitted(verified);
        case NativeWriteResult::Kind::rejected:
            return NativePositionResult::rejected();
        case NativeWriteResult::Kind::unknown:
            return NativePositionResult::unknown();
        case NativeWriteResult::Kind::blocked:
            break;
    }
    // Serves blocked, which leaves the switch by break, and also a kind outside the enum. A
    // missing reason becomes unavailable.
    return NativePositionResult::blocked(written.reason().value_or(WindowBlockReason::unavailable));
}

// For operations that write nothing. Unlike Core::result, it does not read the window again to
// attach a frame.
WindowMutationResult rejectedMutation(WindowBlockReason reason) {
    return {WindowMutationStatus::rejected(reason), 0, std::nullopt};
}

}  // namespace

// The state behind the executor. It is held by shared pointer so that a suspended focus task keeps
// it alive after the executor is gone; the authority is only a reference and must outlive both.
struct NativeWindowExecutor::Core {
    struct FrameFacts {
        bool unlocked = false;
        bool accessibility = false;
        std::vector<NativeDisplay> displays;
    };
    // A reading that can stand in for a fresh inspection, for the same identity and context, until
    // verifiedLifetime has passed. After a submitted write its position is the requested one, not
    // one read back.
    struct Verified {
        NativeWindowSnapshot snapshot;
        // Uptime taken before the reading started, so the entry's age is not understated when the
        // reading is slow.
        double at = 0;
        NativePlacementContext context;
    };
    using Inspection = std::expected<NativeWindowSnapshot, WindowBlockReason>;

    Core(std::shared_ptr<NativeWindowBackend> backend, ModeAuthority& authority, Uptime uptime)
        : system(std::move(backend)), authority(authority), uptime(std::move(uptime)) {}

    std::shared_ptr<NativeWindowBackend> system;
    ModeAuthority& authority;
    Uptime uptime;
    // Number of frameScoped calls now open; above zero, facts() may reuse its reading.
    int frameDepth = 0;
    // Filled by the first facts() call inside a scope and cleared when the outermost scope ends.
    std::optional<FrameFacts> frameFacts;
    // Keyed by token alone, so a lookup must still compare the full identity and the context
    // before using an entry.
    std::unordered_map<WindowToken, Verified> verified;

    // Outside a frame scope each call asks the system again. Inside one, the first answer is
    // reused, so a locked session or a changed display is noticed only in the next scope.
    // Returning a copy keeps the caller's facts valid after the scope clears the stored ones.
    FrameFacts facts() {
        if (frameDepth > 0 && frameFacts) return *frameFacts;
        FrameFacts read;
        read.unlocked = system->sessionIsUnlocked();
        read.accessibility = system->hasAccessibility();
        read.displays = system->displays();
        if (frameDepth > 0) frameFacts = read;
        return read;
    }

    // Checks what does not depend on the window itself and returns the first reason that applies,
    // or none to go ahead. It is repeated around readings and before writes because the session,
    // the desktop or the lease can change in between. With allowInactiveSpace the context's
    // desktop need not be the one showing on its display.
    std::optional<WindowBlockReason> permission(const NativePlacementContext& context, const ModeLease& lease,
                                                bool allowInactiveSpace) {
        if (isCancelled()) return WindowBlockReason::cancelled;
        const FrameFacts current = facts();
        if (!current.unlocked) return WindowBlockReason::locked;
        if (!current.accessibility) return WindowBlockReason::permissionMissing;
        if (!context.matchesPhysicalTopology(current.displays)) return WindowBlockReason::displayChanged;
        // Needed even after the topology matched, because the display's present active desktop is
        // read from it below. The pointer refers into the local copy of the facts and is not used
        // beyond this call.
        const NativeDisplay* display = nullptr;
        for (const NativeDisplay& candidate : current.displays) {
            if (candidate.id == context.displayID) {
                display = &candidate;
                break;
            }
        }
        if (!display) return WindowBlockReason::displayChanged;
        // Refused even when inactive desktops are allowed, so that a reading with desktop 0 cannot
        // pass as a match.
        if (context.spaceID == 0) return WindowBlockReason::spaceChanged;
        // A display whose active desktop is unknown is refused as well.
        if (!allowInactiveSpace && (!display->activeSpaceID || *display->activeSpaceID != context.spaceID))
            return WindowBlockReason::spaceChanged;
        // The lease is validated on each call with the present uptime; unlike the facts above, it
        // is not shared across a frame scope.
        const auto valid = authority.validate(lease, WorkspaceMode::strip, uptime());
        if (!valid) {
            switch (valid.error()) {
                case ModeAuthorityError::invalidTime:
                    return WindowBlockReason::invalidTime;
                case ModeAuthorityError::expired:
                    return WindowBlockReason::expired;
                // A busy authority and a stale lease look the same to the caller: in both cases
                // this lease cannot be used now.
                case ModeAuthorityError::staleLease:
                case ModeAuthorityError::busy:
                    return WindowBlockReason::staleLease;
            }
            return WindowBlockReason::staleLease;
        }
        return std::nullopt;
    }

    // The full inspection that surrounds the step-by-step writes. It returns the reading only if
    // permission held before and after it and the reading itself passed; otherwise it returns the
    // first reason found. It insists that the context's desktop is showing.
    Inspection checked(const NativeWindowIdentity& identity, const NativePlacementContext& context,
                       const ModeLease& lease) {
        if (auto reason = permission(context, lease, false)) return std::unexpected(*reason);
        // Settled here, so the backend is not asked about an identity that is invalid.
        if (!identity.isValid()) return std::unexpected(WindowBlockReason::identityChanged);
        std::optional<NativeWindowSnapshot> snapshot = system->inspect(identity);
        // The backend gives no reading when the window is gone, was never registered or has no
        // known frame; all three end as missingWindow.
        if (!snapshot) return std::unexpected(WindowBlockReason::missingWindow);
        if (auto reason = readingProblem(*snapshot, identity, context)) return std::unexpected(*reason);
        // The reading may have taken time: the lease or the session may have gone meanwhile.
        if (auto reason = permission(context, lease, false)) return std::unexpected(*reason);
        return std::move(*snapshot);
    }

    // Handed to the backend's guarded writes; runs on the fresh reading just before the Accessibility write.
    NativeWriteAuthorization writeCheck(const NativeWindowIdentity& identity, const NativePlacementContext& context,
                                        const ModeLease& lease, FrameWrite kind) {
        // Holds references to the caller's arguments, so it is valid only while the caller waits
        // inside the backend call. That fits the backend's rule that callbacks run within the call
        // and are not kept.
        return [this, &identity, &context, &lease,
                kind](const NativeWindowSnapshot& snapshot) -> std::optional<WindowBlockReason> {
            if (auto reason = readingProblem(snapshot, identity, context)) return reason;
            // The flags are tested on the fresh reading because they may have changed since the
            // caller's own inspection.
            if (kind == FrameWrite::size && !snapshot.sizeWritable) return WindowBlockReason::notResizable;
            if (kind == FrameWrite::position && !snapshot.positionWritable) return WindowBlockReason::notMovable;
            // Permission comes last, as close to the write as the callback can put it.
            return permission(context, lease, false);
        };
    }

    // Builds the answer for an operation that stopped early. An unknown outcome stays unknown
    // whatever the count; otherwise attempted writes make it partial and none makes it rejected.
    // If place has resized a window and the lease then expires, the answer is partial with expired
    // and 1 write; if the window was not movable from the start, it is rejected with 0.
    WindowMutationResult result(WindowBlockReason reason, int writes, const NativeWindowIdentity& identity) {
        WindowMutationResult answer{reason == WindowBlockReason::nativeUnknown ? WindowMutationStatus::unknown(reason)
                                    : writes > 0                               ? WindowMutationStatus::partial(reason)
                                                                               : WindowMutationStatus::rejected(reason),
                                    writes, std::nullopt};
        // Read afresh, not from the frame facts: the frame read back must be current.
        if (system->sessionIsUnlocked() && system->hasAccessibility()) {
            // The frame only tells the caller where the window is now and does not alter the
            // status. It stays empty when the window is gone, replaced, blocked or not currently
            // measured.
            const auto snapshot = system->inspect(identity);
            if (snapshot && snapshot->identity == identity && snapshot->geometryIsCurrent && !snapshot->blockReason)
                answer.confirmedFrame = snapshot->frame;
        }
        return answer;
    }

    // A write that did not succeed ends the operation: refused by the application or of unknown outcome (both
    // count as attempted), or refused before writing (does not count).
    WindowMutationResult afterFailedWrite(const NativeWriteResult& answer, int& writes,
                                          const NativeWindowIdentity& identity) {
        switch (answer.kind()) {
            // The count is raised before result sees it, so even a first write that the
            // application refuses ends as partial with 1 write, not as rejected.
            case NativeWriteResult::Kind::rejected:
                return result(WindowBlockReason::nativeRejected, ++writes, identity);
            case NativeWriteResult::Kind::unknown:
                return result(WindowBlockReason::nativeUnknown, ++writes, identity);
            // In practice this is blocked, since callers come here only for answers other than
            // written.
            default:
                return result(answer.reason().value_or(WindowBlockReason::unavailable), writes, identity);
        }
    }

    // Old entries are removed only once the map has reached the threshold, which spares the usual
    // call a walk over it. Entries still within their lifetime survive, so the map can grow past
    // the threshold when many windows are fresh.
    void store(const WindowToken& token, Verified entry, double now) {
        if (verified.size() >= kVerifiedPruneThreshold) {
            std::erase_if(verified, [now](const auto& item) { return now - item.second.at >= verifiedLifetime; });
        }
        verified.insert_or_assign(token, std::move(entry));
    }

    WindowFrameSubmission submitScrollFrame(const NativeWindowIdentity& identity, const StripRect& frame,
                                            const NativePlacementContext& context, const ModeLease& lease);
    WindowMutationResult place(const NativeWindowIdentity& identity, const StripRect& frame,
                               const NativePlacementContext& context, const ModeLease& lease);
    WindowMutationResult moveToDisplay(const NativeWindowIdentity& identity, const StripRect& frame,
                                       const NativePlacementContext& source, const NativePlacementContext& destination,
                                       const ModeLease& lease);
    // Static, with its arguments by value: the task outlives the call that starts it, and
    // references to the caller's identity, context or lease could dangle after the first sleep.
    // The shared pointer keeps Core alive in the same way.
    static Task<WindowMutationResult> focus(std::shared_ptr<Core> core, NativeWindowIdentity identity,
                                            NativePlacementContext context, ModeLease lease);
};

NativeWindowExecutor::NativeWindowExecutor(std::shared_ptr<NativeWindowBackend> backend, ModeAuthority& authority,
                                           Uptime uptime) {
    // An empty clock function falls back to the current clock, which is looked up at each call and
    // not fixed here.
    if (!uptime) uptime = [] { return Clock::current().uptime(); };
    core_ = std::make_shared<Core>(std::move(backend), authority, std::move(uptime));
}

// Runs body so that the calls within it share one set of frame facts. Scopes may nest: going from
// depth 1 to 2 and back to 1 keeps the facts, and reaching 0 drops them.
void NativeWindowExecutor::frameScoped(const std::function<void()>& body) {
    struct Depth {
        Core& core;
        explicit Depth(Core& c) : core(c) { ++core.frameDepth; }
        // Done in a destructor so that the depth is also restored when body throws; otherwise
        // later calls would go on using old facts.
        ~Depth() {
            if (--core.frameDepth == 0) core.frameFacts.reset();
        }
        // A copy would lower the depth a second time when destroyed.
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth(*core_);
    if (body) body();
}

WindowFrameSubmission NativeWindowExecutor::submitScrollFrame(const NativeWindowIdentity& identity,
                                                              const StripRect& frame,
                                                              const NativePlacementContext& context,
                                                              const ModeLease& lease) {
    return core_->submitScrollFrame(identity, frame, context, lease);
}

// Moves a window with the strip by at most one position write and does not resize it: a size that
// disagrees with the target is answered with notConfirmed. A young verified entry allows a write
// without a new reading; otherwise submitPosition reads the window and asks decide. Desktop,
// topology and lease are checked through permission on both paths before the write.
WindowFrameSubmission NativeWindowExecutor::Core::submitScrollFrame(const NativeWindowIdentity& identity,
                                                                    const StripRect& frame,
                                                                    const NativePlacementContext& context,
                                                                    const ModeLease& lease) {
    // The refusals up to the lookup leave a remembered entry in place; it still expires by its
    // age.
    if (isCancelled()) return rejectedSubmission(WindowBlockReason::cancelled);
    const FrameFacts current = facts();
    if (!current.unlocked) return rejectedSubmission(WindowBlockReason::locked);
    if (!current.accessibility) return rejectedSubmission(WindowBlockReason::permissionMissing);
    const StripRect target = rounded(frame);
    if (!NativePlacementPolicy::allows(target, context)) return rejectedSubmission(WindowBlockReason::unsafePlacement);
    // Taken once, before the window is read, and used both to judge the old entry and to stamp a
    // new one.
    const double now = uptime();

    const WindowToken& token = identity.token;
    if (auto it = verified.find(token); it != verified.end()) {
        Verified& entry = it->second;
        // The test that the entry is not later than now matters if the clock steps back: an entry
        // stamped 10.0 seen at 9.0 has an age of -1, which would pass the lifetime test alone.
        const bool reusable = entry.snapshot.identity == identity && entry.context == context && entry.at <= now &&
                              now - entry.at < verifiedLifetime;
        if (reusable) {
            // On refusal the entry is dropped, so the next submission must read the window in full
            // before it writes.
            if (auto reason = permission(context, lease, false)) {
                verified.erase(it);
                return rejectedSubmission(*reason);
            }
            // The remembered size may be out of date, and a position write could not correct it.
            // Dropping the entry makes the next call look at the real size.
            if (!agreesInSize(entry.snapshot.frame, target)) {
                verified.erase(it);
                return rejectedSubmission(WindowBlockReason::notConfirmed);
            }
            // The entry keeps its original time, so a window at rest is also read again once the
            // lifetime has passed.
            if (agreesInPosition(entry.snapshot.frame, target))
                return {WindowFrameSubmissionStatus::unchanged(), 0, entry.snapshot.frame};
            if (!entry.snapshot.positionWritable) {
                verified.erase(it);
                return rejectedSubmission(WindowBlockReason::notMovable);
            }
            // This write takes no authorization callback, so the permission check above is the
            // last one before the window moves.
            const NativePositionResult answer = positionResult(
                system->writeVerifiedPosition(identity, target.x, target.y, entry.snapshot), entry.snapshot);
            // The backend may not have touched the map, but look the entry up again rather than trust `it`.
            auto again = verified.find(token);
            if (again != verified.end()) {
                // Only a submitted write leaves a position that can be assumed. After a blocked,
                // rejected or unknown answer the entry goes, and the next call reads the window
                // again.
                if (answer.kind() == NativePositionResult::Kind::submitted) {
                    // `at` stays: a window moved every frame is still fully read at least every 0.1 s.
                    again->second.snapshot.frame.x = target.x;
                    again->second.snapshot.frame.y = target.y;
                    again->second.snapshot.positionWritable = true;
                } else {
                    verified.erase(again);
                }
            }
            return submission(answer);
        }
    }
    // Removes an entry that was too old or belonged to another identity or context, so nothing
    // outdated remains if the answer below carries no snapshot.
    verified.erase(token);

    // The same tests as on the remembered entry, now on the reading that the backend takes inside
    // submitPosition. It captures by reference because it runs only during that call.
    const auto decide = [&](const NativeWindowSnapshot& snapshot) -> NativePositionDecision {
        if (auto reason = readingProblem(snapshot, identity, context)) return NativePositionDecision::blocked(*reason);
        if (auto reason = permission(context, lease, false)) return NativePositionDecision::blocked(*reason);
        // Size is tested before position, so a window in the right place with the wrong size is
        // reported as notConfirmed and not as unchanged.
        if (!agreesInSize(snapshot.frame, target))
            return NativePositionDecision::blocked(WindowBlockReason::notConfirmed);
        if (agreesInPosition(snapshot.frame, target)) return NativePositionDecision::unchanged();
        if (snapshot.positionWritable) return NativePositionDecision::submit();
        return NativePositionDecision::blocked(WindowBlockReason::notMovable);
    };
    const NativePositionResult answer = system->submitPosition(identity, target.x, target.y, decide);
    // An answer without a snapshot stores nothing, and the next frame takes this full path again.
    if (answer.snapshot()) {
        // Remembered where the write leaves the window, so the next frames can skip the full reading.
        NativeWindowSnapshot seen = *answer.snapshot();
        // With the window read at x 100 and 112 submitted, 112 is remembered, and the next frame
        // asking for 112 is answered unchanged without a write. An answer that was not submitted
        // keeps the frame as read.
        if (answer.kind() == NativePositionResult::Kind::submitted) {
            seen.frame.x = target.x;
            seen.frame.y = target.y;
        }
        store(token, Verified{std::move(seen), now, context}, now);
    }
    return submission(answer);
}

// Checks, without writing, whether the window stands at the rounded frame. The remembered entry is
// dropped first because it may hold a requested position and not an observed one; the next
// submission then also starts from a full reading.
WindowMutationResult NativeWindowExecutor::confirmScrollFrame(const NativeWindowIdentity& identity,
                                                              const StripRect& frame,
                                                              const NativePlacementContext& context,
                                                              const ModeLease& lease) {
    Core& core = *core_;
    core.verified.erase(identity.token);
    const StripRect target = rounded(frame);
    if (!NativePlacementPolicy::allows(target, context)) return rejectedMutation(WindowBlockReason::unsafePlacement);
    const auto inspection = core.checked(identity, context, lease);
    if (!inspection) return rejectedMutation(inspection.error());
    // Refers into the inspection result. The frame is returned on a mismatch too, so the caller
    // learns where the window really is.
    const StripRect& read = inspection->frame;
    const bool reached = agreesInPosition(read, target) && agreesInSize(read, target);
    return {
        reached ? WindowMutationStatus::completed() : WindowMutationStatus::rejected(WindowBlockReason::notConfirmed),
        0, read};
}

// Moves the window to its place on the desktop with at most one position write. The frame is used
// as given, without rounding, and its size must already agree with the window's.
WindowFrameSubmission NativeWindowExecutor::releaseToDesktop(const NativeWindowIdentity& identity,
                                                             const StripRect& frame,
                                                             const NativePlacementContext& context,
                                                             const ModeLease& lease) {
    Core& core = *core_;
    const StripRect& viewport = context.viewport;
    // The whole frame must lie in the viewport, with no tolerance: in a viewport from 0 to 1440, a
    // frame at x 1000 with width 441 ends at 1441 and is refused.
    const bool inside = frame.isValid() && frame.x >= viewport.x && frame.y >= viewport.y &&
                        frame.maxX() <= viewport.maxX() && frame.maxY() <= viewport.maxY();
    if (!inside || !NativePlacementPolicy::allows(frame, context))
        return rejectedSubmission(WindowBlockReason::unsafePlacement);

    const auto decide = [&](const NativeWindowSnapshot& snapshot) -> NativePositionDecision {
        if (auto reason = readingProblem(snapshot, identity, context)) return NativePositionDecision::blocked(*reason);
        // Tested before the position, so an immovable window is blocked even if it already stands
        // in the right place.
        if (!snapshot.positionWritable) return NativePositionDecision::blocked(WindowBlockReason::notMovable);
        // The window must still be on the context's desktop, which readingProblem has checked, but
        // that desktop need not be showing.
        if (auto reason = core.permission(context, lease, true)) return NativePositionDecision::blocked(*reason);
        if (!agreesInSize(snapshot.frame, frame))
            return NativePositionDecision::blocked(WindowBlockReason::notConfirmed);
        if (agreesInPosition(snapshot.frame, frame)) return NativePositionDecision::unchanged();
        return NativePositionDecision::submit();
    };
    return submission(core.system->submitPosition(identity, frame.x, frame.y, decide));
}

// Answers only whether the released window stands at the given, unrounded frame. It cannot use
// checked, which insists on an active desktop, so it reads the window itself and asks for
// permission afterwards, when a lease lost during the reading shows.
bool NativeWindowExecutor::confirmDesktopRelease(const NativeWindowIdentity& identity, const StripRect& frame,
                                                 const NativePlacementContext& context, const ModeLease& lease) {
    Core& core = *core_;
    const auto snapshot = core.system->inspect(identity);
    if (!snapshot || readingProblem(*snapshot, identity, context)) return false;
    if (core.permission(context, lease, true)) return false;
    return agreesInPosition(snapshot->frame, frame) && agreesInSize(snapshot->frame, frame);
}

WindowMutationResult NativeWindowExecutor::place(const NativeWindowIdentity& identity, const StripRect& frame,
                                                 const NativePlacementContext& context, const ModeLease& lease) {
    return core_->place(identity, frame, context, lease);
}

// Brings size and position to the rounded target in up to three writes: size, position, and size
// once more. Going from 800 by 600 at x 0 to 1000 by 600 at x 50, the resize makes 1 write and the
// move 2. If the window then reads 990 wide, beyond the tolerance, a third write asks for 1000
// again, and the last reading must agree in both size and position.
WindowMutationResult NativeWindowExecutor::Core::place(const NativeWindowIdentity& identity, const StripRect& frame,
                                                       const NativePlacementContext& context, const ModeLease& lease) {
    int writes = 0;
    // Both helpers capture the count by reference, so they report the writes attempted up to the
    // moment of stopping.
    const auto stop = [&](WindowBlockReason reason) { return result(reason, writes, identity); };
    const auto failedWrite = [&](const NativeWriteResult& answer) {
        return afterFailedWrite(answer, writes, identity);
    };

    const StripRect target = rounded(frame);
    // Refused before the first inspection, though stop still tries to read the window so that the
    // answer can carry its present frame.
    if (!NativePlacementPolicy::allows(target, context)) return stop(WindowBlockReason::unsafePlacement);
    auto inspection = checked(identity, context, lease);
    if (!inspection) return stop(inspection.error());
    NativeWindowSnapshot snapshot = std::move(*inspection);
    const bool sizeDiffers = !agreesInSize(snapshot.frame, target);
    const bool positionDiffers = !agreesInPosition(snapshot.frame, target);
    if (!sizeDiffers && !positionDiffers) return {WindowMutationStatus::unchanged(), 0, snapshot.frame};
    // Both flags are tested before the first write, so a window known to need a move it cannot
    // make is not left resized in its old place.
    if (sizeDiffers && !snapshot.sizeWritable) return stop(WindowBlockReason::notResizable);
    if (positionDiffers && !snapshot.positionWritable) return stop(WindowBlockReason::notMovable);

    if (sizeDiffers) {
        if (auto reason = permission(context, lease, false)) return stop(*reason);
        const NativeWriteResult answer = system->setSize(identity, target.width, target.height,
                                                         writeCheck(identity, context, lease, FrameWrite::size));
        if (answer.kind() != NativeWriteResult::Kind::written) return failedWrite(answer);
        writes = 1;
        // Read again because the application may have chosen another size or shifted the window
        // while resizing.
        auto after = checked(identity, context, lease);
        if (!after) return stop(after.error());
        snapshot = std::move(*after);
    }

    // Uses the latest reading and not positionDiffers, since the resize can move a window that was
    // in place. In that case its writable flag has not been tested yet; writeCheck does so.
    if (!agreesInPosition(snapshot.frame, target)) {
        if (auto reason = permission(context, lease, false)) return stop(*reason);
        const NativeWriteResult answer = system->setPosition(
            identity, target.x, target.y, writeCheck(identity, context, lease, FrameWrite::position));
        if (answer.kind() != NativeWriteResult::Kind::written) return failedWrite(answer);
        ++writes;
    }

    auto settled = checked(identity, context, lease);
    if (!settled) return stop(settled.error());
    // Only a wrong size earns another write. With the right size in the wrong place, the operation
    // stops as notConfirmed.
    if (agreesInSize(settled->frame, target)) {
        if (agreesInPosition(settled->frame, target))
            return {WindowMutationStatus::completed(), writes, settled->frame};
        return stop(WindowBlockReason::notConfirmed);
    }

    // Some applications give back part of a resize once the window is moved; one more size write settles it.
    if (auto reason = permission(context, lease, false)) return stop(*reason);
    const NativeWriteResult answer =
        system->setSize(identity, target.width, target.height, writeCheck(identity, context, lease, FrameWrite::size));
    if (answer.kind() != NativeWriteResult::Kind::written) return failedWrite(answer);
    ++writes;
    // Position is compared again as well, because the extra resize can shift the window.
    auto last = checked(identity, context, lease);
    if (!last) return stop(last.error());
    if (agreesInSize(last->frame, target) && agreesInPosition(last->frame, target))
        return {WindowMutationStatus::completed(), writes, last->frame};
    return stop(WindowBlockReason::notConfirmed);
}

WindowMutationResult NativeWindowExecutor::moveToDisplay(const NativeWindowIdentity& identity, const StripRect& frame,
                                                         const NativePlacementContext& source,
                                                         const NativePlacementContext& destination,
                                                         const ModeLease& lease) {
    return core_->moveToDisplay(identity, frame, source, destination, lease);
}

// Resizes the window while it is still on the source display, then moves it across with one
// position write. Checks up to that write use the source context, because the window's desktop
// must match the context it is checked against.
WindowMutationResult NativeWindowExecutor::Core::moveToDisplay(const NativeWindowIdentity& identity,
                                                               const StripRect& frame,
                                                               const NativePlacementContext& source,
                                                               const NativePlacementContext& destination,
                                                               const ModeLease& lease) {
    int writes = 0;
    const auto stop = [&](WindowBlockReason reason) { return result(reason, writes, identity); };
    const auto failedWrite = [&](const NativeWriteResult& answer) {
        return afterFailedWrite(answer, writes, identity);
    };

    if (destination.displayID == source.displayID) return stop(WindowBlockReason::unsafePlacement);
    // Both contexts must describe the same displays; otherwise the target coordinates and the
    // source checks would refer to different arrangements.
    if (source.displays != destination.displays) return stop(WindowBlockReason::unsafePlacement);
    const StripRect target = rounded(frame);
    const StripRect& viewport = destination.viewport;
    // Beyond the policy, the left and right edges must lie within the destination viewport, give
    // or take the tolerance. Top and bottom are left to the policy.
    if (!NativePlacementPolicy::allows(target, destination) || target.x < viewport.x - tolerance ||
        target.maxX() > viewport.maxX() + tolerance)
        return stop(WindowBlockReason::unsafePlacement);

    auto inspection = checked(identity, source, lease);
    if (!inspection) return stop(inspection.error());
    // Tested before the resize, so a window that cannot be moved is not resized for nothing.
    if (!inspection->positionWritable) return stop(WindowBlockReason::notMovable);

    // Only the size is compared; the position write below is made whatever the present position.
    if (!agreesInSize(inspection->frame, target)) {
        if (!inspection->sizeWritable) return stop(WindowBlockReason::notResizable);
        if (auto reason = permission(source, lease, false)) return stop(*reason);
        const NativeWriteResult answer = system->setSize(identity, target.width, target.height,
                                                         writeCheck(identity, source, lease, FrameWrite::size));
        if (answer.kind() != NativeWriteResult::Kind::written) return failedWrite(answer);
        writes = 1;
    }

    if (auto reason = permission(source, lease, false)) return stop(*reason);
    const NativeWriteResult answer =
        system->setPosition(identity, target.x, target.y, writeCheck(identity, source, lease, FrameWrite::position));
    if (answer.kind() != NativeWriteResult::Kind::written) return failedWrite(answer);
    ++writes;

    // A plain inspection, because checked with the source context would refuse a window that has
    // arrived on another desktop.
    const auto landed = system->inspect(identity);
    if (!landed || !(landed->identity == identity)) return stop(WindowBlockReason::notConfirmed);
    // Arrival is judged by the horizontal centre alone. For a viewport from 1440 to 2880, a window
    // at x 1400 with width 800 has its centre at 1800 and counts as arrived, although its left
    // edge is outside. A completed answer can thus hold a frame that differs from the target.
    const double centre = landed->frame.x + landed->frame.width * 0.5;
    const bool arrived = centre >= viewport.x && centre <= viewport.maxX();
    return {
        arrived ? WindowMutationStatus::completed() : WindowMutationStatus::partial(WindowBlockReason::notConfirmed),
        writes, landed->frame};
}

Task<WindowMutationResult> NativeWindowExecutor::focus(const NativeWindowIdentity& identity,
                                                       const NativePlacementContext& context, const ModeLease& lease) {
    return Core::focus(core_, identity, context, lease);
}

// Writes the focus steps in the order of their array, with a full check before each one, then
// polls until the backend confirms the focus. The main thread is given up only in the sleeps, so
// what was checked before a sleep is checked again after it.
Task<WindowMutationResult> NativeWindowExecutor::Core::focus(std::shared_ptr<Core> core, NativeWindowIdentity identity,
                                                             NativePlacementContext context, ModeLease lease) {
    int writes = 0;
    for (const NativeFocusStep step : allNativeFocusSteps) {
        // An application often cannot be read for a moment right after it was brought forward; give it up to
        // 0.08 s before each step, but only once something was written.
        int waits = 0;
        // Set at the first unreadable reading, so each step has its own 0.08 s and none of it is
        // used while the window is readable.
        std::optional<double> deadline;
        while (true) {
            const auto inspection = core->checked(identity, context, lease);
            if (inspection) break;
            const WindowBlockReason reason = inspection.error();
            // Before the first write an unreadable window ends the operation at once. Afterwards
            // only unavailable is waited out; a lost lease or a changed desktop still stops it
            // immediately.
            if (reason != WindowBlockReason::unavailable || writes == 0)
                co_return core->result(reason, writes, identity);
            if (!deadline) deadline = core->uptime() + kUnreadableWait;
            // Written as a negated less-than, so a NaN time also ends the waiting.
            if (!(core->uptime() < *deadline) || waits >= kUnreadableWaits)
                co_return core->result(reason, writes, identity);
            ++waits;
            // A sleep that reports false is treated as cancellation; writes already made turn the
            // answer into partial.
            const bool slept = co_await sleepFor(kFocusSleep);
            if (!slept) co_return core->result(WindowBlockReason::cancelled, writes, identity);
        }
        // The check refers to the task's own copies of the arguments, which stay in place
        // throughout this synchronous call.
        const NativeWriteResult answer =
            core->system->focus(identity, step, core->writeCheck(identity, context, lease, FrameWrite::focus));
        if (answer.kind() != NativeWriteResult::Kind::written)
            co_return core->afterFailedWrite(answer, writes, identity);
        ++writes;
    }

    // Started after the last step, so time spent waiting between steps does not shorten the
    // confirmation.
    const double start = core->uptime();
    for (int poll = 1;; ++poll) {
        const auto inspection = core->checked(identity, context, lease);
        // Unlike the waits between steps, a failed check here ends the operation at once, even
        // when the window is only unavailable.
        if (!inspection) co_return core->result(inspection.error(), writes, identity);
        if (core->system->isFocused(identity)) {
            // Asking for the focus may have taken time, so permission is confirmed once more
            // before success is reported.
            if (auto reason = core->permission(context, lease, false))
                co_return core->result(*reason, writes, identity);
            co_return WindowMutationResult{WindowMutationStatus::completed(), writes, inspection->frame};
        }
        // Tested after the question, so at least one poll is made even if the clock has already
        // passed the window.
        if (core->uptime() >= start + kFocusConfirmWindow || poll >= kFocusConfirmPolls)
            co_return core->result(WindowBlockReason::notConfirmed, writes, identity);
        const bool slept = co_await sleepFor(kFocusSleep);
        if (!slept) co_return core->result(WindowBlockReason::cancelled, writes, identity);
    }
}

}  // namespace zorlan
