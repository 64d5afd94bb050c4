/*
 * Exercises the executor that runs main-thread work and timers on Qt's event loop: order,
 * cancellation, exceptions and what happens when it goes away. Each test makes its own
 * QtMainExecutor, which is the current one while it lives, and the tests that queue work turn the
 * loop with runLoopUntil. Waiting is bounded by real time, so work that does not arrive ends in a
 * failed assertion.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "ZorlanApp/QtMainExecutor.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {
namespace {

// Runs Qt's loop until `done` holds or `seconds` of real time have passed.
bool runLoopUntil(const std::function<bool()>& done, double seconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one met during the last turn still counts as
    // success.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

TEST(QtMainExecutorTest, WorkPostedFromManyThreadsArrivesInEachThreadsOrderOnTheMainThread) {
    QtMainExecutor executor;
    constexpr int threads = 4;
    constexpr int perThread = 10'000;
    std::vector<std::vector<int>> seen(threads);
    const auto mainThread = std::this_thread::get_id();
    // Atomic because, should work run on a wrong thread, several could add to it at once. seen and
    // received are plain, as they rely on the very rule under test.
    std::atomic<int> offMain = 0;
    int received = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                executor.post([&, t, i] {
                    if (std::this_thread::get_id() != mainThread) ++offMain;
                    seen[t].push_back(i);
                    ++received;
                });
        });
    // The main thread is held here until all 40,000 items (4 x 10,000) are posted, so they queue
    // up before the loop takes them.
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(runLoopUntil([&] { return received == threads * perThread; }));
    EXPECT_EQ(offMain, 0);
    // Only the order within one thread is promised; items of different threads may interleave in
    // any way.
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(perThread));
        for (int i = 0; i < perThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST(QtMainExecutorTest, PostedWorkRunsAfterTheItemThatPostedIt) {
    QtMainExecutor executor;
    std::vector<std::string> order;
    executor.post([&] {
        order.push_back("first");
        // "second" is already queued when this is posted, so this goes behind it and does not run
        // nested inside "first".
        executor.post([&] { order.push_back("posted by first"); });
    });
    executor.post([&] { order.push_back("second"); });
    ASSERT_TRUE(runLoopUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "posted by first"}));
}

TEST(QtMainExecutorTest, TimersFireInDueOrderWithTiesInSchedulingOrderAndNeverEarly) {
    QtMainExecutor executor;
    struct Fired {
        int id;
        double at;
    };
    std::vector<Fired> fired;
    // Holds three equal delays for the ties, and zero, a negative delay and NaN, which all count
    // as due at once.
    const double delays[] = {0.030, 0.010, 0.020, 0.010, 0, -1, std::nan(""), 0.025, 0.010};
    std::vector<double> dueAt;
    for (int i = 0; i < static_cast<int>(std::size(delays)); ++i) {
        // Read before the timer is scheduled, so it cannot be later than the true due time. NaN is
        // handled apart because std::max(NaN, 0.0) returns NaN.
        dueAt.push_back(executor.clock().continuous() + (std::isnan(delays[i]) ? 0 : std::max(delays[i], 0.0)));
        executor.schedule(delays[i], [&, i] { fired.push_back({i, executor.clock().continuous()}); });
    }
    ASSERT_TRUE(runLoopUntil([&] { return fired.size() == std::size(delays); }));
    std::vector<int> order;
    for (const auto& f : fired) {
        order.push_back(f.id);
        EXPECT_GE(f.at, dueAt[f.id]) << "timer " << f.id << " fired early";
    }
    // The clock runs while the timers are scheduled, so on a loaded machine a later, shorter timer can fall due
    // after an earlier, longer one: the expected order follows the due times as measured.
    std::vector<int> expected(std::size(delays));
    std::iota(expected.begin(), expected.end(), 0);
    // Being stable, the sort leaves equal due times in scheduling order. If scheduling took no
    // time, the result would be 4, 5, 6, 1, 3, 8, 2, 7, 0.
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return dueAt[a] < dueAt[b]; });
    EXPECT_EQ(order, expected);
}

TEST(QtMainExecutorTest, WorkCancelsATimerDueWithItAndARepeatingTimerCancelsItself) {
    QtMainExecutor executor;
    bool cancelledRan = false;
    int repeats = 0;
    TimerId later = 0;
    // later is captured by reference, as it gets its value only on the next line. Both timers may
    // fall due in the same turn of the loop, and the cancelled one must still not run.
    executor.schedule(0.01, [&] { executor.cancel(later); });
    later = executor.schedule(0.01, [&] { cancelledRan = true; });
    TimerId repeating = 0;
    repeating = executor.scheduleRepeating(0.005, [&] {
        if (++repeats == 3) executor.cancel(repeating);
    });
    bool done = false;
    // Long enough for about ten repeats of 0.005 s, so a timer that failed to cancel itself would
    // be counted more than three times.
    executor.schedule(0.05, [&] { done = true; });
    ASSERT_TRUE(runLoopUntil([&] { return done; }));
    EXPECT_FALSE(cancelledRan);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

TEST(QtMainExecutorTest, AnInfiniteDelayStaysPendingWithoutFiring) {
    QtMainExecutor executor;
    bool ran = false;
    executor.schedule(std::numeric_limits<double>::infinity(), [&] { ran = true; });
    bool done = false;
    executor.schedule(0.02, [&] { done = true; });
    ASSERT_TRUE(runLoopUntil([&] { return done; }));
    EXPECT_FALSE(ran);
    // The finished timer is gone; the one left is the infinite one, which is kept, not dropped.
    EXPECT_EQ(executor.pendingTimerCount(), 1u);
}

// Held as a local inside the coroutine, it reports when the coroutine's frame is destroyed. The
// flag is shared so that it outlives the frame.
struct Marker {
    std::shared_ptr<bool> destroyed;
    ~Marker() { *destroyed = true; }
};

Task<void> sleepThenMark(std::shared_ptr<bool> destroyed, bool& resumed) {
    Marker marker{std::move(destroyed)};
    // Ten seconds is far longer than the test lasts, so the task is still suspended here when the
    // executor goes.
    const bool slept = co_await sleepFor(10);
    resumed = true;
    (void)slept;
}

TEST(QtMainExecutorTest, ATaskStillSuspendedWhenTheExecutorGoesIsDestroyedWithoutRunning) {
    auto destroyed = std::make_shared<bool>(false);
    bool resumed = false;
    {
        QtMainExecutor executor;
        auto task = spawn(sleepThenMark(destroyed, resumed));
        bool started = false;
        // Posted after the task was spawned, so once this has run the task has had its turn to
        // start.
        executor.post([&] { started = true; });
        ASSERT_TRUE(runLoopUntil([&] { return started; }));
        EXPECT_FALSE(*destroyed);
    }
    // Also proves that the body had begun, since a task that never started would have made no
    // Marker.
    EXPECT_TRUE(*destroyed);
    EXPECT_FALSE(resumed);
}

TEST(QtMainExecutorTest, AnExceptionFromRawWorkIsLoggedAndTheNextItemRuns) {
    // Made before the executor, so it is still capturing when the executor is destroyed.
    LogCapture capture;
    QtMainExecutor executor;
    bool nextRan = false;
    bool timerRan = false;
    executor.post([] { throw std::runtime_error("broken item"); });
    executor.post([&] { nextRan = true; });
    // Timers must contain exceptions just as posted work does, so each kind has one item that
    // throws and one after it that must still run.
    executor.schedule(0, [] { throw std::runtime_error("broken timer"); });
    executor.schedule(0.001, [&] { timerRan = true; });
    ASSERT_TRUE(runLoopUntil([&] { return nextRan && timerRan; }));
    std::vector<std::string> faults;
    for (const auto& record : capture.records())
        if (record.level == LogLevel::fault) faults.push_back(record.message);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_NE(faults[0].find("broken item"), std::string::npos);
    EXPECT_NE(faults[1].find("broken timer"), std::string::npos);
}

TEST(QtMainExecutorTest, InstallsItselfAndItsClockWhileItLives) {
    {
        QtMainExecutor executor;
        EXPECT_EQ(&MainExecutor::current(), &executor);
        EXPECT_EQ(&Clock::current(), &executor.clock());
    }
    EXPECT_FALSE(MainExecutor::hasCurrent());
}

}  // namespace
}  // namespace zorlan
