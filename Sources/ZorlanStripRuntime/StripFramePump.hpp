#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ZorlanModeContracts/ModeAuthority.hpp"
#include "ZorlanModeContracts/ModeLease.hpp"
#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowBlockReason.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanModeContracts/WindowWriteOutcomes.hpp"

namespace zorlan {

class NativeWindowExecutor;

// The frame one window should take, in top-left screen points.
struct StripFrameTarget {
    NativeWindowIdentity identity;
    StripRect frame;

    friend bool operator==(const StripFrameTarget&, const StripFrameTarget&) = default;
};

// Where a frame pump stands. Only `halted` carries a reason; equality compares the case and that reason.
class StripPumpState {
public:
    enum class Kind {
        halted,    // stopped itself because a write was refused or unsafe; no lease, no work
        stopped,   // not started, or stopped by its owner; no lease, no work
        moving,    // a lease and at least one outstanding ordinary write
        settling,  // a lease and only settling writes or confirmations outstanding
        idle,      // a lease and nothing outstanding
    };

    static StripPumpState halted(WindowBlockReason reason) { return {Kind::halted, reason}; }
    static StripPumpState stopped() { return {Kind::stopped, std::nullopt}; }
    static StripPumpState moving() { return {Kind::moving, std::nullopt}; }
    static StripPumpState settling() { return {Kind::settling, std::nullopt}; }
    static StripPumpState idle() { return {Kind::idle, std::nullopt}; }

    Kind kind() const { return kind_; }
    std::optional<WindowBlockReason> reason() const { return reason_; }

    friend bool operator==(const StripPumpState&, const StripPumpState&) = default;

private:
    StripPumpState(Kind kind, std::optional<WindowBlockReason> reason) : kind_(kind), reason_(reason) {}
    Kind kind_;
    std::optional<WindowBlockReason> reason_;  // present exactly for `halted`
};

// The figures of one pump tick; informational only.
struct StripPumpTick {
    int requests = 0;      // outstanding entries served (one write or one read-back each)
    int nativeWrites = 0;  // native write attempts the executor reported for them
    int cacheSkips = 0;    // ordinary writes found unnecessary because the window already stood at the frame
    int receipts = 0;      // settling writes confirmed
    int remaining = 0;     // entries still outstanding afterwards
    double milliseconds = 0;

    friend bool operator==(const StripPumpTick&, const StripPumpTick&) = default;
};

// The only path by which a scrolling strip moves other applications' windows. Each display frame its owner submits
// the frame every strip window should have and then ticks; the pump keeps at most one outstanding write per window
// (the newest target wins), remembers what it wrote and what it saw confirmed, and writes a few windows per tick
// within a time budget, those in view first, always under the strip's lease. The final, settling frame is written
// once more and read back until the window reports exactly that frame, except where the window was already
// confirmed at that frame and nothing was written to it or reported about it since. What it remembers lasts from one
// scroll to the next while it keeps its lease, until a window event, a changed context, a halt or `stop()`; since an
// application may move its window without telling, each new scroll reads once more the windows it would otherwise
// leave alone, in the time the windows in view leave over, and puts back those found elsewhere.
//
// It reaches the platform only through five closures bound at construction, so its rules run unchanged over any
// executor and authority that provide them. It never throws: every refusal other than "not running" halts it, and
// the reason stays in `state()` until the owner calls `stop()`. Main thread only.
class StripFramePump {
public:
    struct Closures {
        // System uptime in seconds.
        std::function<double()> uptime;
        // Whether the lease is good at that uptime: no reason means valid.
        std::function<std::optional<WindowBlockReason>(const ModeLease&, double)> validate;
        // One per-frame position write.
        std::function<WindowFrameSubmission(const StripFrameTarget&, const NativePlacementContext&, const ModeLease&)>
            move;
        // One confirming read-back.
        std::function<WindowMutationResult(const StripFrameTarget&, const NativePlacementContext&, const ModeLease&)>
            settle;
        // Runs its argument as one display frame of the executor.
        std::function<void(const std::function<void()>&)> frameScope;
    };

    static constexpr int maximumRequests = 64;          // windows served in one tick
    static constexpr std::size_t maximumTargets = 512;  // windows in one submission
    static constexpr double minimumBudget = 0.001;
    static constexpr double maximumBudget = 0.016;
    static constexpr double fallbackBudget = 0.008;  // for a budget that is not finite
    static constexpr double receiptWindow = 0.25;    // a settling write must be confirmed this soon after it
    static constexpr double rereadDelay = 0.02;      // an unreadable window is tried again no sooner than this
    static constexpr double rereadWindow = 0.12;     // and no later than this after its first failure

    // Bound to the strip's executor and the application's mode authority, both of which must outlive the pump.
    // Leases are checked for the strip mode.
    StripFramePump(NativeWindowExecutor& executor, ModeAuthority& authority, double budget);
    StripFramePump(Closures closures, double budget);
    StripFramePump(const StripFramePump&) = delete;
    StripFramePump& operator=(const StripFramePump&) = delete;

    const StripPumpState& state() const { return state_; }
    // The frame each window was last confirmed at.
    const std::unordered_map<WindowToken, StripRect>& confirmedFrames() const { return confirmedFrames_; }
    std::size_t pendingCount() const { return pending_.size(); }
    // The budget in force, after clamping.
    double budget() const { return budget_; }
    // The placement context of the last accepted submission; a halt keeps it, `stop()` clears it.
    const std::optional<NativePlacementContext>& lastContext() const { return lastContext_; }
    // Windows that could not be read at their last attempt and are being retried.
    std::size_t readRecoveryCount() const { return readRecoveries_.size(); }

    // Takes the lease for a new run; only from `stopped`. A refused lease halts the pump.
    bool begin(const ModeLease& lease);
    // Whether the pump holds exactly this lease.
    bool owns(const ModeLease& lease) const;
    // Replaces the pump's work with this frame's targets. A list it cannot write safely (over 512 windows, a window
    // named twice, an invalid identity, a frame the placement policy refuses) halts it with `unsafePlacement` and
    // queues nothing. Frames are rounded to whole points here, halves away from zero.
    bool submit(const std::vector<StripFrameTarget>& targets, const NativePlacementContext& context, bool settling);
    // Forgets what the pump believes stands on screen for one window, or for every window when none is given. While
    // settling, a forgotten confirmed window is read back again rather than rewritten.
    void invalidate(const std::optional<WindowToken>& token);
    // A new scroll goes on from this idle pump: every window it believes stands at its frame is taken as not heard
    // from. Each such window that the scroll does not write anyway is read once in the time the windows in view
    // leave over, the longest unheard first, and written back when its application moved it without a word. The
    // settle waits for none of these readings: those the scroll had no time for go first in the next one.
    void recheck();
    void halt(WindowBlockReason reason);
    // Stops the pump and forgets everything, the last context included.
    void stop();
    // Serves outstanding writes and confirmations within the budget, inside the executor's frame scope. Inside a
    // cancelled task it halts with `cancelled`.
    StripPumpTick tick();

private:
    struct Pending {
        StripFrameTarget target;  // frame already rounded
        NativePlacementContext context;
        bool settle = false;                    // a settling write that must be confirmed
        std::optional<double> receiptDeadline;  // set once a settling write was sent
        bool check = false;  // only a reading of a window believed at `target`; written back when it stands elsewhere
    };
    struct ReadRecovery {
        NativeWindowIdentity identity;
        NativePlacementContext context;
        double deadline = 0;    // give up at this uptime
        double nextReadAt = 0;  // do not try again before this uptime
        int failures = 0;
    };
    struct TickCounts {
        int requests = 0, nativeWrites = 0, cacheSkips = 0, receipts = 0;
    };

    StripPumpTick tickInFrame();
    // Puts the windows that show in the viewport (more than the strip of a window held at its edge) before the
    // others in the service order, each group keeping its own order: the budget goes where the user looks.
    void servePlainSightFirst();
    void write(Pending entry, const WindowToken& token, TickCounts& counts);
    void confirm(Pending entry, const WindowToken& token, TickCounts& counts);
    void check(Pending entry, const WindowToken& token, TickCounts& counts);
    void deferUnavailable(Pending entry, const WindowToken& token);
    void requeue(Pending entry, const WindowToken& token);

    StripPumpState state_ = StripPumpState::stopped();
    std::unordered_map<WindowToken, StripRect> confirmedFrames_;
    std::optional<ModeLease> lease_;
    std::unordered_map<WindowToken, Pending> pending_;
    std::unordered_map<WindowToken, ReadRecovery> readRecoveries_;
    std::deque<WindowToken> order_;  // service order of `pending_`'s keys, no duplicates
    std::unordered_map<WindowToken, StripFrameTarget> lastSubmitted_;
    // Windows believed in place that the pump has not read or written since a `recheck()`, with the number of
    // that call.
    std::unordered_map<WindowToken, std::uint64_t> unheard_;
    std::uint64_t rechecks_ = 0;
    std::optional<NativePlacementContext> lastContext_;
    Closures closures_;
    double budget_;
};

}  // namespace zorlan
