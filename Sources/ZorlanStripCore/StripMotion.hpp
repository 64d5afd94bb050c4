#pragma once

#include <expected>

namespace zorlan {

// The critically damped spring that moves a strip's scroll offset, evaluated in closed form at whatever time the
// caller asks for, so it needs no stepping and no clock of its own. Times are seconds of system uptime, offsets
// points. Every value is made by `make` or changed by `retarget`, so all fields are finite, the target lies within
// ±1,000,000 points, `began` ≥ 0 and the response within [1, 100].
class StripMotion {
public:
    enum class MotionError {
        invalidInput,  // an argument is out of range
        timeReversed,  // a sample was asked for before `began`
    };

    struct Sample {
        double position = 0;  // points
        double velocity = 0;  // points per second
        bool settled = false;

        friend bool operator==(const Sample&, const Sample&) = default;
    };

    // Largest offset, either way, a motion starts from or moves to.
    static constexpr double maximumOffset = 1'000'000;
    // After this many seconds a motion stands at its target whatever the spring's state.
    static constexpr double maximumDuration = 1.2;
    // A sample this close to the target and this slow counts as arrived.
    static constexpr double settleDistance = 0.25;
    static constexpr double settleSpeed = 2;

    // A motion at rest at `position` at time `at`, heading for `target`; `response` is the spring's angular
    // frequency in 1/s. `invalidInput` unless every argument is finite, both offsets within ±1,000,000, `at` ≥ 0
    // and 1 ≤ response ≤ 100.
    static std::expected<StripMotion, MotionError> make(double position, double target, double at, double response);

    // The offset and velocity at time `at`; `reduceMotion` jumps straight to the target. Allocates nothing.
    std::expected<Sample, MotionError> sample(double at, bool reduceMotion = false) const;
    // Points the motion at a new target from its state at `at`, keeping its momentum. A failure changes nothing.
    std::expected<void, MotionError> retarget(double newTarget, double at);

    double target() const { return target_; }
    double origin() const { return origin_; }
    double velocity() const { return velocity_; }
    double began() const { return began_; }
    double response() const { return response_; }

    friend bool operator==(const StripMotion&, const StripMotion&) = default;

private:
    StripMotion(double target, double origin, double began, double response)
        : target_(target), origin_(origin), began_(began), response_(response) {}

    double target_;
    double origin_;
    double velocity_ = 0;
    double began_;
    double response_;
};

}  // namespace zorlan
