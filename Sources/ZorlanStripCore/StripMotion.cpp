/*
 * Evaluates a critically damped spring from its starting offset, velocity and time, without
 * stepping. Sampling leaves the motion untouched; retargeting samples it first and makes that
 * result the new starting state, so changing course causes no jump in position or speed.
 */
#include "ZorlanStripCore/StripMotion.hpp"

#include <cmath>

namespace zorlan {

namespace {

bool withinOffsetRange(double value) {
    return std::isfinite(value) && std::fabs(value) <= StripMotion::maximumOffset;
}

}  // namespace

std::expected<StripMotion, StripMotion::MotionError> StripMotion::make(double position, double target, double at,
                                                                       double response) {
    if (!withinOffsetRange(position) || !withinOffsetRange(target) || !std::isfinite(at) || at < 0 ||
        !std::isfinite(response) || response < 1 || response > 100)
        return std::unexpected(MotionError::invalidInput);
    // The constructor takes the target before the origin, the reverse of make's parameters.
    return StripMotion(target, position, at, response);
}

std::expected<StripMotion::Sample, StripMotion::MotionError> StripMotion::sample(double at, bool reduceMotion) const {
    if (!std::isfinite(at)) return std::unexpected(MotionError::invalidInput);
    if (at < began_) return std::unexpected(MotionError::timeReversed);
    const double elapsed = at - began_;
    if (elapsed >= maximumDuration || reduceMotion) return Sample{target_, 0, true};

    const double omega = response_;
    const double distance = origin_ - target_;
    // Folds the starting velocity into the linear term, which makes the velocity below the exact
    // derivative of the position. From 100 to 0 at response 10, after 0.1 s: a = 1000, position
    // about 73.6, velocity about -368.
    const double a = distance * omega + velocity_;
    const double decay = std::exp(-omega * elapsed);
    const double position = target_ + (distance + a * elapsed) * decay;
    const double velocity = (velocity_ - a * omega * elapsed) * decay;
    // Both bounds must hold: a window passing through the target at speed is still moving.
    if (std::fabs(position - target_) <= settleDistance && std::fabs(velocity) <= settleSpeed)
        return Sample{target_, 0, true};
    return Sample{position, velocity, false};
}

std::expected<void, StripMotion::MotionError> StripMotion::retarget(double newTarget, double at) {
    if (!withinOffsetRange(newTarget)) return std::unexpected(MotionError::invalidInput);
    // Must run before any field changes. A settled motion yields its old target at zero velocity.
    const auto current = sample(at);
    if (!current) return std::unexpected(current.error());
    origin_ = current->position;
    velocity_ = current->velocity;
    target_ = newTarget;
    began_ = at;
    return {};
}

}  // namespace zorlan
