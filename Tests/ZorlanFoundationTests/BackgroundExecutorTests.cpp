/*
 * Runs work away from the main executor and checks how results, cancellation and exceptions come
 * back. A task awaits runInBackground, the work runs on the installed or the passed executor, and
 * a suspended task goes on when the main executor is run, so the tests pump it by hand. The manual
 * background executor holds queued work until runAll, which lets a test act in between; thread
 * pools use real threads, with bounded waits or a join.
 */
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Logger.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zorlan {
namespace {

TEST(BackgroundExecutorTest, InlineWorkContinuesTheTaskWithoutSuspending) {
    ManualExecutor executor;
    InlineBackgroundExecutor background;
    ScopedBackgroundExecutor installed(background);
    // The lambda is a temporary that dies with this statement while the coroutine may live on, so
    // it must not capture anything.
    auto task = spawn([]() -> Task<int> {
        co_return co_await runInBackground([](const CancellationView&) { return 20 + 1; });
    }());
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(), 21);
}

TEST(BackgroundExecutorTest, WorkSeesTheAwaitingTasksCancellationWhileInFlight) {
    ManualExecutor executor;
    ManualBackgroundExecutor background;
    ScopedBackgroundExecutor installed(background);
    bool sawCancel = false;
    auto taskBody = [&]() -> Task<> {
        co_await runInBackground([&](const CancellationView& cancellation) { sawCancel = cancellation.isCancelled(); });
    };
    auto task = spawn(taskBody());
    executor.runUntilIdle();
    ASSERT_EQ(background.pendingCount(), 1u);
    // Cancelled after the work was queued and before it runs, so the view has to report the
    // present state, not the one at submission.
    task.cancel();
    background.runAll();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(task.isFinished());  // the result comes back through the main executor
    executor.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
}

TEST(BackgroundExecutorTest, ResultArrivingAfterTheTaskWasDestroyedIsDropped) {
    ManualBackgroundExecutor background;
    ScopedBackgroundExecutor installed(background);
    {
        ManualExecutor executor;
        auto task = spawn([]() -> Task<int> { co_return co_await runInBackground([](const CancellationView&) {
                                                  return 1;
                                              }); }());
        executor.runUntilIdle();
    }
    ManualExecutor next;
    // The task and its executor are gone, yet the work still runs. Its result must not touch the
    // destroyed coroutine; reaching the end without a crash is the check.
    background.runAll();
    next.runUntilIdle();
    SUCCEED();
}

TEST(BackgroundExecutorTest, ThreadPoolResultsComeBackToTheMainExecutor) {
    ManualExecutor executor;
    ThreadPoolExecutor pool(2);
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workThread;
    auto taskBody = [&]() -> Task<int> {
        const int value = co_await runInBackground(
            [&](const CancellationView&) {
                workThread = std::this_thread::get_id();
                return 5;
            },
            &pool);
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        co_return value * 2;
    };
    auto task = spawn(taskBody());
    // The loop has to pump the executor, as the result comes back through it; the limit turns a
    // lost result into a failure instead of a hang.
    for (int i = 0; i < 2000 && !task.isFinished(); ++i) {
        executor.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(), 10);
    EXPECT_NE(workThread, mainThread);
}

TEST(BackgroundExecutorTest, SerialQueueRunsOneItemAtATimeInOrder) {
    ThreadPoolExecutor pool(4);
    SerialQueue queue(&pool);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> order;
    std::atomic<int> done{0};
    for (int i = 0; i < 200; ++i) {
        queue.submit([&, i] {
            // fetch_add returns the old value, so anything but 0 means a second item got in. The
            // vector has no lock and relies on the queue for that; done is raised last, so the
            // main thread reads it only when finished.
            if (inside.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            inside.fetch_sub(1);
            done.fetch_add(1);
        });
    }
    for (int i = 0; i < 5000 && done.load() < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(done.load(), 200);
    EXPECT_FALSE(overlapped.load());
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace zorlan

namespace zorlan {
namespace {

TEST(BackgroundExecutorTest, AThrowingItemOnASerialQueueIsLoggedAndTheQueueGoesOn) {
    LogCapture capture;
    ManualBackgroundExecutor background;
    SerialQueue queue(&background);
    std::vector<int> ran;
    queue.submit([] { throw std::runtime_error("disk gone"); });
    queue.submit([&] { ran.push_back(2); });
    background.runAll();
    // Submitted after the queue has run dry, so it runs only if the throw did not leave the queue
    // marked as busy.
    queue.submit([&] { ran.push_back(3); });
    background.runAll();
    EXPECT_EQ(ran, (std::vector<int>{2, 3}));
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].find("disk gone"), std::string::npos);
}

TEST(BackgroundExecutorTest, AThrowingSubmissionOnTheThreadPoolIsLoggedAndThePoolGoesOn) {
    LogCapture capture;
    std::atomic<int> after{0};
    {
        ThreadPoolExecutor pool(1);
        pool.submit([] { throw std::runtime_error("scan failed"); });
        // Not a std::exception, so a handler for that type alone would miss it. With one worker,
        // the third item runs only if the thread survives both throws.
        pool.submit([] { throw 7; });
        pool.submit([&] { after.fetch_add(1); });
    }  // joins after the queued work
    EXPECT_EQ(after.load(), 1);
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("scan failed"), std::string::npos);
}

}  // namespace
}  // namespace zorlan
