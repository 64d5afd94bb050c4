#pragma once

#include <optional>
#include <vector>

#include "ZorlanModeContracts/ModeLease.hpp"
#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanStripCore/StripMotion.hpp"
#include "ZorlanStripRuntime/StripFramePump.hpp"

namespace zorlan {

// One strip window and its screen frame while the strip's scroll offset is 0; at offset o it should stand o points
// further left, at the same height and size.
struct StripScrollWindow {
    NativeWindowIdentity identity;
    StripRect frameAtZeroOffset;

    friend bool operator==(const StripScrollWindow&, const StripScrollWindow&) = default;
};

// Turns one scroll of a strip into window positions, one display frame at a time: a spring (or, while a gesture
// drags the strip, an offset shown as it is) gives the offset, every window is projected onto the screen at that
// offset, and the frames go to the frame pump, which writes them under the strip's lease. An animation ends once
// the spring has settled and the pump has written and confirmed the settled frame.
//
// `start` is the one way to begin; the owner then calls `tick` on every display frame, may `retarget` between
// ticks, and calls `stop` to end early. Main thread only; keeps no reference to its owner.
class StripScrollAnimator {
public:
    static constexpr std::size_t maximumWindows = 512;
    static constexpr double response = 24;  // the spring's angular frequency, 1/s

    // An idle animator over `pump`, which must outlive it.
    explicit StripScrollAnimator(StripFramePump& pump) : pump_(pump) {}
    StripScrollAnimator(const StripScrollAnimator&) = delete;
    StripScrollAnimator& operator=(const StripScrollAnimator&) = delete;

    // While a spring or a tracking target is set, or the pump is still moving or settling windows.
    bool isRunning() const;
    // The offset last applied; the next animation starts from it when its owner knows no better.
    double position() const { return position_; }

    const std::optional<StripMotion>& motion() const { return motion_; }
    const std::optional<double>& trackingTarget() const { return trackingTarget_; }
    const std::vector<StripScrollWindow>& windows() const { return windows_; }
    const std::optional<NativePlacementContext>& context() const { return context_; }
    bool contained() const { return contained_; }
    bool reduced() const { return reduced_; }
    bool finalQueued() const { return finalQueued_; }
    double lastTime() const { return lastTime_; }

    // Begins an animation from offset `from` to `to` at uptime `at`; with `tracking` the target is shown as it is,
    // without a spring. Refused (false, nothing changed) while an animation or the pump's writing is under way, for
    // a window list the pump could not write safely, for offsets or a time the spring refuses, and when the pump
    // cannot work under `lease`. Nothing is written before the first tick.
    bool start(double from, double to, double at, std::vector<StripScrollWindow> windows,
               NativePlacementContext context, const ModeLease& lease, bool reduceMotion, bool containInViewport,
               bool tracking);
    // Moves the running animation's target; refused once the final frame is queued, for a time before the last
    // accepted one, and for a target the spring refuses.
    bool retarget(double target, double at, bool tracking);
    // One display frame; none when nothing ran.
    std::optional<StripPumpTick> tick(double at);
    // Ends any animation at once and stops the pump, which drops its pending writes and its lease.
    void stop();

private:
    void endMotion() {
        motion_.reset();
        trackingTarget_.reset();
    }

    StripFramePump& pump_;
    double position_ = 0;
    std::optional<StripMotion> motion_;
    std::optional<double> trackingTarget_;
    std::vector<StripScrollWindow> windows_;
    std::optional<NativePlacementContext> context_;
    bool contained_ = false;
    bool reduced_ = false;
    bool finalQueued_ = false;
    double lastTime_ = 0;
    std::vector<StripFrameTarget> frameTargets_;  // one frame's targets; kept only to reuse its storage
};

}  // namespace zorlan
