/*
 * Checks ManualExecutor, which runs posted work and timers on virtual time, and VirtualClock, so
 * that hours pass without waiting. advance moves the clock from one due timer to the next, running
 * each callback at its own time, and ends at the full step; runUntilIdle runs what is due without
 * moving time. Callbacks may post, schedule and cancel while they run. The later cases guard the
 * limits: infinite delays, an instant that never settles, and rounding over long runs.
 */
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Logger.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorlan {
namespace {

TEST(ManualExecutorTest, OneShotTimerFiresOnceAtItsTimeAndNeverBefore) {
    ManualExecutor executor;
    int fired = 0;
    executor.schedule(5, [&] { ++fired; });

    executor.advance(4.999);
    EXPECT_EQ(fired, 0);
    executor.advance(0.001);
    EXPECT_EQ(fired, 1);
    executor.advance(100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

TEST(ManualExecutorTest, ATimerFiresWhenStepsAddUpToItsDelayWhateverTheRounding) {
    // Decimal steps do not add up exactly in binary: 1000 + 0.05 + 0.05 is a hair below 1000 + 0.1.
    const struct { const char* name; double delay; double step; int steps; } cases[] = {
        {"0.1 in two steps", 0.1, 0.05, 2},
        {"0.1 in ten steps", 0.1, 0.01, 10},
        {"0.3 in six steps", 0.3, 0.05, 6},
        {"5 in fifty steps", 5, 0.1, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualExecutor executor;
        int fired = 0;
        executor.schedule(c.delay, [&] { ++fired; });
        // Stops one step short, so that the timer must hold until the last step: 0.3 in steps of
        // 0.05 stays quiet at 0.25 and fires at the sixth.
        for (int i = 0; i < c.steps - 1; ++i) executor.advance(c.step);
        EXPECT_EQ(fired, 0);
        executor.advance(c.step);
        EXPECT_EQ(fired, 1);
    }
}

TEST(ManualExecutorTest, TimersRunInTimeOrderAndTiesInSchedulingOrder) {
    ManualExecutor executor;
    std::vector<std::string> order;
    executor.schedule(2, [&] { order.push_back("b@2"); });
    executor.schedule(1, [&] { order.push_back("a@1"); });
    executor.schedule(2, [&] { order.push_back("c@2"); });
    // Posted last but due at once, so it runs ahead of the timers.
    executor.post([&] { order.push_back("posted"); });

    executor.advance(3);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "a@1", "b@2", "c@2"}));
}

TEST(ManualExecutorTest, ClockReadsEachTimersDueTimeWhileItRuns) {
    ManualExecutor executor;
    const double start = executor.clock().continuous();
    std::vector<double> seen;
    executor.schedule(1.5, [&] { seen.push_back(executor.clock().continuous() - start); });
    executor.schedule(0.25, [&] { seen.push_back(executor.clock().continuous() - start); });
    executor.advance(10);
    EXPECT_EQ(seen, (std::vector<double>{0.25, 1.5}));
    EXPECT_DOUBLE_EQ(executor.clock().continuous() - start, 10);
    // The executor's clock is also the current one, so code that asks Clock::current() follows the
    // virtual time.
    EXPECT_EQ(&Clock::current(), &executor.clock());
}

TEST(ManualExecutorTest, RepeatingTimerFiresEveryIntervalUntilCancelledEvenFromItself) {
    ManualExecutor executor;
    int ticks = 0;
    TimerId timer = 0;
    timer = executor.scheduleRepeating(1, [&] {
        if (++ticks == 3) executor.cancel(timer);
    });
    executor.advance(0.5);
    EXPECT_EQ(ticks, 0);
    // Time is now 2.5, so the ticks at 1 and 2 have run. The next step reaches 12.5, but the tick
    // at 3 cancels the timer.
    executor.advance(2);
    EXPECT_EQ(ticks, 2);
    executor.advance(10);
    EXPECT_EQ(ticks, 3);
}

TEST(ManualExecutorTest, CancelledTimerNeverRunsAndUnknownIdsAreIgnored) {
    ManualExecutor executor;
    bool fired = false;
    const auto timer = executor.schedule(1, [&] { fired = true; });
    executor.cancel(timer);
    executor.cancel(timer);
    executor.cancel(12345);
    executor.advance(5);
    EXPECT_FALSE(fired);
}

TEST(ManualExecutorTest, WorkScheduledWhileRunningIsRunWhenDueWithinTheSameAdvance) {
    ManualExecutor executor;
    std::vector<int> order;
    executor.schedule(1, [&] {
        order.push_back(1);
        // Delays count from the running timer's own time, 1, and not from 3, where the advance
        // ends; otherwise this would be due at 4 and miss the first advance.
        executor.schedule(1, [&] { order.push_back(2); });  // due at 2
        executor.schedule(5, [&] { order.push_back(3); });  // due at 6
    });
    executor.advance(3);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    executor.advance(3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualExecutorTest, NegativeAndNanDelaysRunAtOnceWithoutMovingTime) {
    ManualExecutor executor;
    const double start = executor.clock().continuous();
    int fired = 0;
    executor.schedule(-3, [&] { ++fired; });
    // NaN compares false with everything, so it needs its own handling to keep the timers in
    // order.
    executor.schedule(std::numeric_limits<double>::quiet_NaN(), [&] { ++fired; });
    executor.runUntilIdle();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(executor.clock().continuous(), start);
}

TEST(ManualExecutorTest, RunUntilIdleStopsAtItsLimitForWorkThatRepostsItself) {
    ManualExecutor executor;
    // Captured by reference, so the function must outlive its runs. Each run posts one more, so
    // only the limit ends the loop and the returned count equals it.
    std::function<void()> again = [&] { executor.post(again); };
    executor.post(again);
    EXPECT_EQ(executor.runUntilIdle(100), 100u);
}

TEST(VirtualClockTest, WallClockMaySetBackWhileUptimeOnlyMovesForward) {
    VirtualClock clock;
    const double uptime = clock.uptime();
    clock.setWallClock(clock.wallClock() - 3600);
    // A negative step is ignored, so both clocks move by 2 only and the wall clock ends at
    // 1800000000 - 3600 + 2.
    clock.advance(-5);
    clock.advance(2);
    EXPECT_EQ(clock.uptime(), uptime + 2);
    EXPECT_EQ(clock.wallClock(), 1'800'000'000 - 3600 + 2);
}

}  // namespace
}  // namespace zorlan

namespace zorlan {
namespace {

TEST(ManualExecutorTest, AnInfiniteDelayNeverFires) {
    ManualExecutor executor;
    const double infinity = std::numeric_limits<double>::infinity();
    int once = 0, repeating = 0;
    executor.schedule(infinity, [&] { ++once; });
    executor.scheduleRepeating(infinity, [&] { ++repeating; });
    executor.runUntilIdle();
    executor.advance(1e6);
    // An infinite delay stays out of reach of a finite advance, and runNextTimer must not pick it
    // as the next one.
    EXPECT_FALSE(executor.runNextTimer());
    EXPECT_EQ(once, 0);
    EXPECT_EQ(repeating, 0);
}

TEST(ManualExecutorTest, AdvanceStopsWithAFaultWhenOneInstantNeverSettles) {
    LogCapture capture;
    ManualExecutor executor;
    // Each run is due again at 0.5, so time could never pass that instant and advance would not
    // return without its limit.
    std::function<void()> again = [&] { executor.schedule(0, again); };
    executor.schedule(0.5, again);
    const std::size_t ran = executor.advance(1);
    EXPECT_LE(ran, ManualExecutor::maxItemsPerInstant + 1);
    EXPECT_TRUE(executor.overran());
    ASSERT_FALSE(capture.messages().empty());
    EXPECT_NE(capture.messages().back().find("100000"), std::string::npos);
}

}  // namespace
}  // namespace zorlan

namespace zorlan {
namespace {

// Tests step the clock frame by frame for long stretches; the steps must add up to whole seconds and hours.
// An interval that is no whole number of nanoseconds must not lose a firing to accumulated rounding.
TEST(ManualExecutorTest, ARepeatingTimerOfAFractionalIntervalKeepsItsCount) {
    // 1/60 s is about 16,666,666.67 ns. Rounded to 16,666,667 and added thirty times, it gives
    // 500,000,010 ns, 10 past the half second, and the thirtieth tick would be lost.
    const struct {
        const char* name;
        double interval;
        double span;
        int ticks;
    } cases[] = {
        {"1/60 s over half a second", 1.0 / 60, 0.5, 30},
        {"1/60 s over an hour", 1.0 / 60, 3600, 216000},
        {"1/120 s over ten seconds", 1.0 / 120, 10, 1200},
        {"1/3 s over one second", 1.0 / 3, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualExecutor executor;
        int ticks = 0;
        executor.scheduleRepeating(c.interval, [&] { ++ticks; });
        executor.advance(c.span);
        EXPECT_EQ(ticks, c.ticks);
    }
}

TEST(ManualExecutorTest, AnHourOfFramesAt120HzFiresTimersOnTheirFrame) {
    ManualExecutor executor;
    const double start = executor.clock().continuous();
    constexpr int framesPerSecond = 120;
    constexpr int frames = 3600 * framesPerSecond;
    int hourFiredAt = -1;
    int ticks = 0;
    int frame = 0;
    executor.schedule(3600, [&] { hourFiredAt = frame; });
    executor.scheduleRepeating(1, [&] { ++ticks; });
    // One frame is about 8,333,333.33 ns; dropping the fraction each time would lose 144,000 ns
    // over 432,000 frames, and the hour timer would miss the last frame.
    for (frame = 1; frame <= frames; ++frame) executor.advance(1.0 / framesPerSecond);
    EXPECT_EQ(hourFiredAt, frames);
    EXPECT_EQ(ticks, 3600);
    EXPECT_NEAR(executor.clock().continuous() - start, 3600, 1e-9);
}

}  // namespace
}  // namespace zorlan
