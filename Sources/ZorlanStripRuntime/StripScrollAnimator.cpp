/*
 * Drives one scroll at a time: each tick takes an offset from the spring or the tracking target,
 * shifts every window by it, projects the windows onto the screen and submits them to the frame
 * pump as one frame. Starting checks all input before it touches the pump, then takes over or
 * continues the pump's lease. Once the settled frame has been submitted no more frames are
 * computed, and further ticks just let the pump finish. The motion ends when the pump goes idle
 * after that frame or halts, and times must not run backwards within a scroll.
 */
#include "ZorlanStripRuntime/StripScrollAnimator.hpp"

#include <cmath>
#include <unordered_set>
#include <utility>

#include "ZorlanModeContracts/NativeScrollProjection.hpp"

namespace zorlan {

bool StripScrollAnimator::isRunning() const {
    // The pump is asked as well, because a motion can end while the pump still has windows to
    // write or confirm.
    if (motion_ || trackingTarget_) return true;
    const auto kind = pump_.state().kind();
    return kind == StripPumpState::Kind::moving || kind == StripPumpState::Kind::settling;
}

// All checks on the arguments come before the first call that changes the pump, so a refused start
// leaves both the animator and the pump as they were.
bool StripScrollAnimator::start(double from, double to, double at, std::vector<StripScrollWindow> windows,
                                NativePlacementContext context, const ModeLease& lease, bool reduceMotion,
                                bool containInViewport, bool tracking) {
    if (motion_ || trackingTarget_) return false;
    const auto kind = pump_.state().kind();
    if (kind == StripPumpState::Kind::moving || kind == StripPumpState::Kind::settling) return false;
    if (windows.size() > maximumWindows) return false;
    std::unordered_set<WindowToken> tokens;
    tokens.reserve(windows.size());
    for (const auto& window : windows)
        if (!tokens.insert(window.identity.token).second) return false;
    for (const auto& window : windows)
        if (!window.frameAtZeroOffset.isValid()) return false;
    // A window wider than the viewport has no position that keeps it wholly inside: one 1200 wide
    // cannot be contained in a viewport of 1000.
    if (containInViewport)
        for (const auto& window : windows)
            if (window.frameAtZeroOffset.width > context.viewport.width) return false;
    // A tracking start makes no spring, but offsets and a time a spring would refuse are refused all the same.
    auto spring = StripMotion::make(from, to, at, response);
    if (!spring) return false;
    // An idle pump still holds a lease, which must be this one; a stopped pump has to begin under
    // it. A halted pump is refused here and does not resume by itself.
    switch (kind) {
        case StripPumpState::Kind::idle:
            if (!pump_.owns(lease)) return false;
            // Going on from what the pump knows: what it knows is read once more during this scroll.
            pump_.recheck();
            break;
        case StripPumpState::Kind::stopped:
            if (!pump_.begin(lease)) return false;
            break;
        case StripPumpState::Kind::halted:
        case StripPumpState::Kind::moving:
        case StripPumpState::Kind::settling:
            return false;
    }

    position_ = from;
    if (tracking) {
        motion_.reset();
        trackingTarget_ = to;
    } else {
        motion_ = *spring;
        trackingTarget_.reset();
    }
    windows_ = std::move(windows);
    context_ = std::move(context);
    contained_ = containInViewport;
    reduced_ = reduceMotion;
    finalQueued_ = false;
    lastTime_ = at;
    return true;
}

bool StripScrollAnimator::retarget(double target, double at, bool tracking) {
    if (!motion_ && !trackingTarget_) return false;
    // Equal times pass, so a retarget may share its time with the tick before it. After the final
    // frame is queued a new target would have no frame left to show it.
    if (!std::isfinite(at) || finalQueued_ || at < lastTime_) return false;
    // Checked here because a tracking target bypasses the spring and would otherwise go unbounded.
    if (!std::isfinite(target) || std::fabs(target) > StripMotion::maximumOffset) return false;
    if (tracking) {
        trackingTarget_ = target;
        motion_.reset();
    } else if (motion_) {
        StripMotion moved = *motion_;  // a refused retarget leaves the running spring as it was
        if (!moved.retarget(target, at)) return false;
        motion_ = moved;
    } else {
        // Leaving a gesture: the spring starts where the strip was last shown, at rest.
        auto spring = StripMotion::make(position_, target, at, response);
        if (!spring) return false;
        motion_ = *spring;
        trackingTarget_.reset();
    }
    lastTime_ = at;
    return true;
}

std::optional<StripPumpTick> StripScrollAnimator::tick(double at) {
    if ((!motion_ && !trackingTarget_) || !context_) return std::nullopt;
    if (!std::isfinite(at)) {
        stop();
        return std::nullopt;
    }
    if (at < lastTime_) {
        // A late or out-of-order frame: report what the pump still has to do and touch nothing.
        StripPumpTick report;
        report.remaining = static_cast<int>(pump_.pendingCount());
        return report;
    }
    lastTime_ = at;

    // Skipped once the settled frame is queued; from then on a tick does no more than give the
    // pump its turn to write and confirm.
    if (!finalQueued_) {
        double offset = 0;
        bool final = false;
        if (trackingTarget_) {
            offset = *trackingTarget_;
        } else {
            const auto sample = motion_->sample(at, reduced_);
            if (!sample) {
                stop();
                return std::nullopt;
            }
            offset = sample->position;
            final = sample->settled;
        }
        position_ = offset;

        frameTargets_.clear();
        frameTargets_.reserve(windows_.size());
        for (const auto& window : windows_) {
            StripRect wanted = window.frameAtZeroOffset;
            // Scrolling forward moves windows left: a window at x 500 with offset 120 is wanted at
            // x 380.
            wanted.x -= offset;
            const auto projected = NativeScrollProjection::frame(wanted, *context_, contained_);
            if (!projected) {
                // Writing the windows that could be placed would tear the strip apart; none of this frame goes.
                pump_.halt(WindowBlockReason::unsafePlacement);
                endMotion();
                return std::nullopt;
            }
            frameTargets_.push_back({window.identity, *projected});
        }
        // The targets go in as one frame together with the flag that marks the last one. A refusal
        // ends the motion but keeps the windows and context until stop or the next start.
        if (!pump_.submit(frameTargets_, *context_, final)) {
            endMotion();
            return std::nullopt;
        }
        finalQueued_ = final;
    }

    const StripPumpTick ticked = pump_.tick();
    const auto kind = pump_.state().kind();
    // Idle alone does not mean the end, since the pump may merely have caught up with a frame in
    // the middle of the scroll.
    if (kind == StripPumpState::Kind::halted || (kind == StripPumpState::Kind::idle && finalQueued_)) endMotion();
    return ticked;
}

// The position is kept, so the owner can begin the next animation where this one was cut off.
void StripScrollAnimator::stop() {
    endMotion();
    windows_.clear();
    context_.reset();
    finalQueued_ = false;
    pump_.stop();
}

}  // namespace zorlan
