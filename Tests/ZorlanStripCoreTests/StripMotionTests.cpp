/*
 * Tests a strip's scroll from one position to another, which moves as a critically damped spring.
 * The cases build a motion with make, which refuses bad arguments, then ask sample for position,
 * velocity and a settled flag at an absolute time; retarget starts a new curve in place from where
 * the old one stood. Sampling works on a const motion, so times can be asked for in any order from
 * the start on. The expected numbers follow from the formula for a start at rest: with response r
 * and t seconds elapsed, distance * (1 + r * t) * exp(-r * t) remains.
 */
#include "ZorlanStripCore/StripMotion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorlan {
namespace {

using MotionError = StripMotion::MotionError;

// Above zero, so that a time just before the start, such as 9.999, is wrong only in its order and
// not also negative.
constexpr double began = 10;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A scroll from 0 to 1000 at the strip's response, starting at rest.
StripMotion scrollTo1000() {
    // Dereferenced without a check because all four arguments lie within the ranges make accepts.
    return *StripMotion::make(0, 1000, began, 24);
}

// The first time, in 0.1 ms steps after `from`, at which the motion reports settled.
double firstSettledAfter(const StripMotion& motion, double from) {
    for (int step = 0; step <= 12'000; ++step) {
        const auto sample = motion.sample(from + step * 0.0001);
        if (sample && sample->settled) return step * 0.0001;
    }
    return infinity;
}

TEST(StripMotionTest, FollowsTheCriticallyDampedCurve) {
    const auto motion = scrollTo1000();
    const struct {
        // At 0.05 s the exponent is 24 * 0.05 = 1.2, so 1000 * 2.2 * exp(-1.2) = 662.63 points
        // remain and the position is 337.37. At 0.4 s about 0.72 points remain, still too far to
        // settle.
        double elapsed;
        double position;
    } cases[] = {{0.05, 337.37}, {0.1, 691.56}, {0.2, 952.27}, {0.4, 999.28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        const auto sample = motion.sample(began + c.elapsed);
        ASSERT_TRUE(sample);
        EXPECT_NEAR(sample->position, c.position, 0.01);
        EXPECT_GT(sample->velocity, 0);
        EXPECT_FALSE(sample->settled);
    }
}

TEST(StripMotionTest, SettlesOnlyWhenCloseAndSlowAndThenStandsExactlyAtTheTarget) {
    const auto motion = scrollTo1000();

    // Within a quarter point but still faster than 2 pt/s: moving, and reported as it is.
    const auto nearly = motion.sample(began + 0.45);
    ASSERT_TRUE(nearly);
    // About 0.24 points remain here while the speed is about 5.3 pt/s, so it is the speed alone
    // that keeps the motion from settling.
    EXPECT_LE(std::fabs(nearly->position - 1000), 0.25);
    EXPECT_GT(nearly->velocity, 2);
    EXPECT_FALSE(nearly->settled);
    EXPECT_NE(nearly->position, 1000);

    const double settledAt = firstSettledAfter(motion, began);
    // From rest the speed is 576000 * t * exp(-24 * t), which at 0.495 s is about 1.98 pt/s, just
    // under the limit of 2.
    EXPECT_NEAR(settledAt, 0.495, 0.002);
    // Compared exactly: a settled sample is the target itself with zero velocity, not the last
    // point on the curve.
    EXPECT_EQ(*motion.sample(began + settledAt), (StripMotion::Sample{1000, 0, true}));
}

TEST(StripMotionTest, StandsAtTheTargetAfterItsLongestDurationOrWithReducedMotion) {
    // Started at uptime 0 so that 1.2 s after the start is exactly 1.2; far away and slow enough that the spring
    // alone would still be moving then.
    const auto far = *StripMotion::make(-1'000'000, 1'000'000, 0, 1);
    const auto near = *StripMotion::make(0, 1000, 0, 24);
    // About 1.33 million points remain at 1.19 s, so when this motion stands still at 1.2 s the
    // time limit must have ended it, not the spring.
    ASSERT_FALSE(far.sample(1.19)->settled);

    const struct {
        const char* name;
        double at;
        bool reduceMotion;
    } cases[] = {
        {"at 1.2 s", 1.2, false},
        {"long after", 500, false},
        {"reduced motion at the start", 0, true},
        {"reduced motion in flight", 0.1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(*far.sample(c.at, c.reduceMotion), (StripMotion::Sample{1'000'000, 0, true}));
        EXPECT_EQ(*near.sample(c.at, c.reduceMotion), (StripMotion::Sample{1000, 0, true}));
    }
}

TEST(StripMotionTest, AtItsStartReportsWhereItBeganAndSettlesOnlyWhenAlreadyThere) {
    EXPECT_EQ(*scrollTo1000().sample(began), (StripMotion::Sample{0, 0, false}));
    EXPECT_EQ(*StripMotion::make(500, 500, began, 24)->sample(began), (StripMotion::Sample{500, 0, true}));
    // At rest and 0.2 points away is already within the quarter point, so the sample settles at
    // once and answers 500 rather than 500.2.
    EXPECT_EQ(*StripMotion::make(500.2, 500, began, 24)->sample(began), (StripMotion::Sample{500, 0, true}));
}

TEST(StripMotionTest, RefusesTimesItCannotAnswerForWithoutThrowing) {
    const auto motion = scrollTo1000();
    // Reduced motion answers without following the curve, but it must not skip the checks on the
    // time.
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion);
        EXPECT_EQ(motion.sample(began - 0.001, reduceMotion).error(), MotionError::timeReversed);
        EXPECT_EQ(motion.sample(nan, reduceMotion).error(), MotionError::invalidInput);
        EXPECT_EQ(motion.sample(infinity, reduceMotion).error(), MotionError::invalidInput);
    }
}

TEST(StripMotionTest, IsMadeOnlyFromFiniteArgumentsWithinTheirRanges) {
    const struct {
        const char* name;
        double position, target, at, response;
        bool valid;
    } cases[] = {
        {"the strip's spring", 0, 1000, 0, 24, true},
        {"edges of every range", -1'000'000, 1'000'000, 0, 1, true},
        {"fastest response", 1'000'000, -1'000'000, 5, 100, true},
        {"response 0.5", 0, 1000, 0, 0.5, false},
        {"response 101", 0, 1000, 0, 101, false},
        {"target 1,000,001", 0, 1'000'001, 0, 24, false},
        {"position 1,000,001", 1'000'001, 0, 0, 24, false},
        {"position -1,000,001", -1'000'001, 0, 0, 24, false},
        {"negative start", 0, 1000, -0.001, 24, false},
        {"NaN position", nan, 1000, 0, 24, false},
        {"NaN target", 0, nan, 0, 24, false},
        {"NaN start", 0, 1000, nan, 24, false},
        {"NaN response", 0, 1000, 0, nan, false},
        {"infinite start", 0, 1000, infinity, 24, false},
        {"infinite target", 0, -infinity, 0, 24, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto motion = StripMotion::make(c.position, c.target, c.at, c.response);
        // Stops the test on a mismatch, because the branches below read the value or the error,
        // and a result holds just one of them.
        ASSERT_EQ(motion.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(motion->origin(), c.position);
            EXPECT_EQ(motion->target(), c.target);
            EXPECT_EQ(motion->velocity(), 0);
            EXPECT_EQ(motion->began(), c.at);
            EXPECT_EQ(motion->response(), c.response);
        } else {
            EXPECT_EQ(motion.error(), MotionError::invalidInput);
        }
    }
}

TEST(StripMotionTest, RetargetingInFlightKeepsTheMomentumAndNeverOvershootsTheNewTarget) {
    auto motion = scrollTo1000();
    const double at = began + 0.1;
    ASSERT_TRUE(motion.retarget(500, at));
    EXPECT_EQ(motion.target(), 500);
    EXPECT_EQ(motion.began(), at);
    EXPECT_EQ(motion.response(), 24);
    // At 0.1 s the first curve has 1000 * 3.4 * exp(-2.4) = 308.44 points to go and moves at 57600
    // * exp(-2.4) = 5225 pt/s; the new curve starts with both.
    EXPECT_NEAR(motion.origin(), 691.56, 0.01);
    EXPECT_NEAR(motion.velocity(), 5225, 1);

    double peak = 0, peakAt = 0, lowest = infinity;
    for (int step = 0; step <= 12'000; ++step) {
        const double elapsed = step * 0.0001;
        const auto sample = motion.sample(at + elapsed);
        ASSERT_TRUE(sample);
        // The comma puts both assignments under the one if, so peakAt stays the time of the
        // highest sample.
        if (sample->position > peak) peak = sample->position, peakAt = elapsed;
        lowest = std::fmin(lowest, sample->position);
    }
    EXPECT_NEAR(peak, 740.4, 0.05);
    // The strip is 191.56 points past the new target and still moving away, so it turns only after
    // 5225 / (24 * (5225 + 24 * 191.56)) = 0.022 s.
    EXPECT_NEAR(peakAt, 0.022, 0.001);
    EXPECT_GE(lowest, 500);
    // On the way back the velocity is negative, so the limit of 2 pt/s has to apply to its
    // magnitude. A signed comparison would settle at about 0.405 s, as soon as the distance fits.
    EXPECT_NEAR(firstSettledAfter(motion, at), 0.45, 0.005);
}

TEST(StripMotionTest, RetargetingASettledMotionStartsAtRestFromItsOldTarget) {
    auto motion = scrollTo1000();
    // Two seconds is past the 1.2 s limit, so the old motion has no momentum left to hand over.
    ASSERT_TRUE(motion.retarget(-200, began + 2));
    EXPECT_EQ(motion.origin(), 1000);
    EXPECT_EQ(motion.velocity(), 0);
    EXPECT_EQ(*motion.sample(began + 2), (StripMotion::Sample{1000, 0, false}));
}

TEST(StripMotionTest, ARefusedRetargetLeavesTheMotionAsItWas) {
    const struct {
        const char* name;
        double target, at;
        MotionError error;
    } cases[] = {
        {"before the start", 500, began - 0.1, MotionError::timeReversed},
        {"NaN time", 500, nan, MotionError::invalidInput},
        {"target 2,000,000", 2'000'000, began + 0.1, MotionError::invalidInput},
        {"NaN target", nan, began + 0.1, MotionError::invalidInput},
        {"out of range before the time is judged", 2'000'000, began - 0.1, MotionError::invalidInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto motion = scrollTo1000();
        // The last row is wrong in both range and time, and fixes which error wins.
        EXPECT_EQ(motion.retarget(c.target, c.at).error(), c.error);
        // Compares the whole motion with a fresh one, so a retarget that changed some fields
        // before refusing would show.
        EXPECT_EQ(motion, scrollTo1000());
    }
}

}  // namespace
}  // namespace zorlan
