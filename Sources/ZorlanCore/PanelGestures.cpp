/*
 * Turns streams of scroll events into panel actions with two independent recognisers, one for
 * vertical pulls on the list and one for sideways swipes. Both add up deltas from call to call, so
 * an instance needs the events of a gesture in order. Momentum events leave the state of both
 * untouched.
 */
#include "ZorlanCore/PanelGestures.hpp"

#include <algorithm>
#include <cmath>

namespace zorlan {

std::optional<SearchPullGesture::Intent> SearchPullGesture::receive(double vertical, double horizontal, bool atTop,
                                                                    Phase phase, bool momentum, double timestamp) {
    if (momentum) return std::nullopt;
    if (phase == Phase::ended || phase == Phase::cancelled) {
        inGesture_ = false;
        distance_ = 0;
        return std::nullopt;
    }

    // Events without phases announce neither start nor end, so a pause separates their gestures.
    // It is measured from the previous event: of events at 1.0, 1.2 and 1.6 seconds, the third
    // starts a new gesture.
    const bool startsGesture =
        phase == Phase::began || !inGesture_ || (phase == Phase::none && timestamp - lastTime_ > wheelGestureGap);
    if (startsGesture) {
        distance_ = 0;
        // Fixed at the start, so a gesture that begins further down the list and arrives at the
        // top cannot reveal the search field.
        eligible_ = atTop;
        inGesture_ = true;
        triggered_ = false;
    }
    lastTime_ = timestamp;

    if (vertical == 0 && horizontal == 0) return std::nullopt;
    if (std::fabs(vertical) > std::fabs(horizontal)) {
        if (triggered_) return std::nullopt;
        if (vertical < 0) {
            distance_ = 0;
            triggered_ = true;
            return Intent::scrollUp;
        }
        if (atTop && eligible_) {
            // Pulls of 20 and 16 add up to 36 and reveal the field; an event away from the top
            // sets the sum back to zero.
            distance_ += vertical;
            if (distance_ >= revealDistance) {
                triggered_ = true;
                return Intent::reveal;
            }
            return std::nullopt;
        }
        distance_ = 0;
        return std::nullopt;
    }
    // A gesture that turns sideways can no longer reveal the search field.
    eligible_ = false;
    distance_ = 0;
    return std::nullopt;
}

void FolderSwipeGesture::reset() {
    axis_ = Axis::undecided;
    active_ = false;
    x_ = 0;
    y_ = 0;
    consumesMomentum_ = false;
}

FolderSwipeGesture::Result FolderSwipeGesture::receive(double horizontal, double vertical, Phase phase, bool precise,
                                                       bool momentum) {
    const auto completion = [](double x) -> std::optional<Direction> {
        if (!(std::fabs(x) >= completionDistance)) return std::nullopt;
        return x < 0 ? Direction::next : Direction::previous;
    };

    // The tail of a finished horizontal swipe is consumed too, or the list would scroll after the
    // fingers lift.
    if (momentum) return {consumesMomentum_, std::nullopt, std::nullopt};
    if (!precise || phase == Phase::none) {
        reset();
        return {};
    }
    if (phase == Phase::began) {
        axis_ = Axis::undecided;
        active_ = true;
        consumesMomentum_ = false;
        x_ = horizontal;
        y_ = vertical;
    } else {
        // Movement counts only after a began event, so the rest of a cancelled or reset gesture is
        // ignored.
        if (!active_) return {};
        if (phase == Phase::cancelled) {
            const bool wasHorizontal = axis_ == Axis::horizontal;
            reset();
            return {wasHorizontal, std::nullopt, std::nullopt};
        }
        x_ += horizontal;
        y_ += vertical;
    }

    if (axis_ == Axis::undecided && std::max(std::fabs(x_), std::fabs(y_)) >= commitDistance) {
        // The axis is decided once per gesture, and horizontal must clearly dominate: 10 across
        // and 6 down is a swipe, since 10 exceeds 9, while 9 across and 6 down is vertical.
        if (std::fabs(x_) > 1.5 * std::fabs(y_)) {
            axis_ = Axis::horizontal;
            if (phase == Phase::ended) {
                active_ = false;
                consumesMomentum_ = true;
                return {true, completion(x_), x_};
            }
            return {true, std::nullopt, x_};
        }
        axis_ = Axis::vertical;
        if (phase == Phase::ended) {
            active_ = false;
            consumesMomentum_ = false;
        }
        return {};
    }

    if (phase == Phase::ended) {
        active_ = false;
        consumesMomentum_ = axis_ == Axis::horizontal;
        if (axis_ == Axis::horizontal) return {true, completion(x_), x_};
        return {};
    }
    if (axis_ == Axis::horizontal) return {true, std::nullopt, x_};
    return {};
}

}  // namespace zorlan
