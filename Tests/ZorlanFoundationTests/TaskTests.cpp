#include "ZorlanFoundation/Task.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorlan {
namespace {

Task<int> answer() { co_return 42; }

Task<int> addAfter(double seconds, int a, int b) {
    co_await sleepFor(seconds);
    co_return a + b;
}

TEST(TaskTest, CreatingATaskDoesNotRunItAndSpawningRunsItOnTheNextTurn) {
    ManualExecutor executor;
    bool ran = false;
    auto body = [&]() -> Task<> {
        ran = true;
        co_return;
    };
    auto task = body();
    executor.runUntilIdle();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(task.isStarted());

    task.start();
    EXPECT_FALSE(ran);
    executor.runUntilIdle();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(task.isFinished());
}

TEST(TaskTest, AwaitingATaskRunsItInlineAndGivesItsResult) {
    ManualExecutor executor;
    auto outer = spawn([]() -> Task<int> { co_return co_await answer() + 1; }());
    executor.runUntilIdle();
    ASSERT_TRUE(outer.isFinished());
    EXPECT_EQ(*outer.result(), 43);
}

TEST(TaskTest, SleepEndsExactlyWhenItsTimeHasPassed) {
    ManualExecutor executor;
    auto task = spawn(addAfter(5, 2, 3));
    executor.advance(4.9);
    EXPECT_FALSE(task.isFinished());
    executor.advance(0.1);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(), 5);
}

TEST(TaskTest, SeveralAwaitersEachGetTheResult) {
    ManualExecutor executor;
    auto shared = spawn([]() -> Task<std::string> {
        co_await sleepFor(1);
        co_return "done";
    }());
    std::vector<std::string> seen;
    auto awaiter = [&](Task<std::string> t) -> Task<> { seen.push_back(co_await t); };
    auto first = spawn(awaiter(shared));
    auto second = spawn(awaiter(shared));
    executor.advance(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"done", "done"}));
    // A finished task can still be awaited.
    auto late = spawn(awaiter(shared));
    executor.runUntilIdle();
    EXPECT_EQ(seen.size(), 3u);
}

TEST(TaskTest, CancellingDuringASleepEndsItAtOnceAndReportsTheCancellation) {
    ManualExecutor executor;
    const double start = executor.clock().continuous();
    struct Seen {
        bool slept = true;
        bool cancelled = false;
        double at = 0;
    } seen;
    auto taskBody = [&]() -> Task<> {
        seen.slept = co_await sleepFor(10);
        seen.cancelled = isCancelled();
        seen.at = executor.clock().continuous();
    };
    auto task = spawn(taskBody());
    executor.advance(1);
    task.cancel();
    executor.runUntilIdle();

    ASSERT_TRUE(task.isFinished());
    EXPECT_FALSE(seen.slept);
    EXPECT_TRUE(seen.cancelled);
    EXPECT_DOUBLE_EQ(seen.at - start, 1);
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

TEST(TaskTest, SleepInACancelledTaskReturnsFalseWithoutWaiting) {
    ManualExecutor executor;
    std::vector<bool> results;
    auto body = [&]() -> Task<> {
        results.push_back(co_await sleepFor(1));
        results.push_back(co_await sleepFor(1));
    };
    auto task = body();
    task.cancel();
    task.start();
    executor.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
}

TEST(TaskTest, AnInlineAwaitedFunctionSharesTheCallersCancellation) {
    ManualExecutor executor;
    bool innerSlept = true;
    bool innerSawCancel = false;
    auto inner = [&]() -> Task<> {
        innerSlept = co_await sleepFor(10);
        innerSawCancel = isCancelled();
    };
    auto outerBody = [&]() -> Task<> { co_await inner(); };
    auto outer = spawn(outerBody());
    executor.advance(1);
    outer.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(outer.isFinished());
    EXPECT_FALSE(innerSlept);
    EXPECT_TRUE(innerSawCancel);
}

TEST(TaskTest, AwaitingASpawnedTaskDoesNotPassTheAwaitersCancellationOn) {
    ManualExecutor executor;
    auto worker = spawn(addAfter(2, 1, 1));
    auto waiterBody = [&]() -> Task<> {
        co_await worker;
    };
    auto waiter = spawn(waiterBody());
    executor.advance(1);
    waiter.cancel();
    executor.advance(1);
    EXPECT_TRUE(worker.isFinished());
    EXPECT_FALSE(worker.isCancelled());
    EXPECT_EQ(*worker.result(), 2);
}

TEST(TaskTest, YieldLetsOtherPostedWorkRunFirst) {
    ManualExecutor executor;
    std::vector<std::string> order;
    auto taskBody = [&]() -> Task<> {
        order.push_back("task before");
        executor.post([&] { order.push_back("posted"); });
        co_await yieldNow();
        order.push_back("task after");
    };
    auto task = spawn(taskBody());
    executor.runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"task before", "posted", "task after"}));
}

// Awaits of tasks that finish without suspending must not nest on the stack: under the sanitizers a nesting
// implementation overflows long before this loop ends.
TEST(TaskTest, ManySynchronouslyFinishingAwaitsInALoopDoNotGrowTheStack) {
    ManualExecutor executor;
    auto task = spawn([]() -> Task<long> {
        long sum = 0;
        for (int i = 0; i < 200'000; ++i) sum += co_await answer();
        co_return sum;
    }());
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(), 42L * 200'000);
}

TEST(TaskTest, CompletionCalledSynchronouslyLaterOrNeverIsHandled) {
    ManualExecutor executor;
    std::function<void(int)> stored;
    std::vector<int> results;
    auto body = [&](bool synchronous) -> Task<> {
        const int value = co_await withCompletion<int>([&](Completion<int> done) {
            if (synchronous) {
                done(7);
                done(8);  // a second call is ignored
            } else {
                stored = done;
            }
        });
        results.push_back(value);
    };
    auto sync = spawn(body(true));
    executor.runUntilIdle();
    EXPECT_EQ(results, (std::vector<int>{7}));

    auto later = spawn(body(false));
    executor.runUntilIdle();
    EXPECT_FALSE(later.isFinished());
    stored(9);
    EXPECT_FALSE(later.isFinished());  // continues on the executor, not inside the caller's callback
    executor.runUntilIdle();
    EXPECT_TRUE(later.isFinished());
    EXPECT_EQ(results, (std::vector<int>{7, 9}));

    // A completion that never comes: the task is destroyed with the executor, which the sanitizers check.
    auto never = spawn(body(false));
    executor.runUntilIdle();
    EXPECT_FALSE(never.isFinished());
}

TEST(TaskTest, ACallbackArrivingAfterItsTaskWasDestroyedDoesNothing) {
    std::function<void(int)> stored;
    {
        ManualExecutor executor;
        auto taskBody = [&]() -> Task<> {
            co_await withCompletion<int>([&](Completion<int> done) { stored = done; });
        };
        auto task = spawn(taskBody());
        executor.runUntilIdle();
    }
    ManualExecutor next;
    stored(1);
    EXPECT_EQ(next.runUntilIdle(), 0u);
}

TEST(TaskTest, AHandleThatOutlivesItsExecutorReleasesTheWaitingTaskWithTheExecutor) {
    // The handle is declared before the executor, so it is destroyed after it: whatever the suspended task still
    // holds (a timer, a callback hook) must have let go of the executor by then.
    std::function<void(int)> stored;
    auto sleeper = []() -> Task<> { co_await sleepFor(10); };
    auto waiter = [&]() -> Task<> { co_await withCompletion<int>([&](Completion<int> done) { stored = done; }); };
    Task<> sleeping;
    Task<> waiting;
    {
        ManualExecutor executor;
        sleeping = spawn(sleeper());
        waiting = spawn(waiter());
        executor.runUntilIdle();
        ASSERT_EQ(executor.pendingTimerCount(), 1u);
    }
    EXPECT_FALSE(sleeping.isFinished());
    EXPECT_FALSE(waiting.isFinished());
    ManualExecutor next;
    stored(1);  // a late callback finds nobody to wake
    EXPECT_EQ(next.runUntilIdle(), 0u);
    sleeping = Task<>();
    waiting = Task<>();
}

struct Owner {
    explicit Owner(int& touches) : touches(touches) {}
    Task<> tick() {
        for (;;) {
            const bool slept = co_await sleepFor(1);
            if (!slept || isCancelled()) co_return;
            ++touches;
        }
    }
    int& touches;
    ScopedTask ticking;
};

TEST(TaskTest, DestroyingTheOwnerOfAScopedTaskStopsItBeforeItTouchesTheOwnerAgain) {
    ManualExecutor executor;
    int touches = 0;
    auto owner = std::make_unique<Owner>(touches);
    owner->ticking = spawn(owner->tick());
    executor.advance(2);
    EXPECT_EQ(touches, 2);
    EXPECT_TRUE(owner->ticking.isRunning());
    AnyTask handle = owner->ticking.task();
    owner.reset();
    executor.advance(5);
    EXPECT_TRUE(handle.isFinished());
    EXPECT_EQ(touches, 2);
}

TEST(TaskTest, ATaskHoldingItsOwnerWeaklyStopsWhenTheOwnerIsGone) {
    ManualExecutor executor;
    struct Model {
        int refreshes = 0;
    };
    auto model = std::make_shared<Model>();
    auto task = spawn([](std::weak_ptr<Model> weak) -> Task<int> {
        int passes = 0;
        for (;;) {
            co_await sleepFor(1);
            auto self = weak.lock();
            if (!self) co_return passes;
            ++self->refreshes;
            ++passes;
        }
    }(model));
    executor.advance(3);
    EXPECT_EQ(model->refreshes, 3);
    model.reset();
    executor.advance(1);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(), 3);
}

TEST(TaskTest, ReplacingAScopedTaskCancelsTheOldOne) {
    ManualExecutor executor;
    ScopedTask slot = spawn(addAfter(10, 1, 2));
    AnyTask first = slot.task();
    slot = spawn(addAfter(10, 3, 4));
    executor.runUntilIdle();
    EXPECT_TRUE(first.isCancelled());
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(slot.isRunning());
}

TEST(TaskTest, AnExceptionInATaskReachesItsAwaiter) {
    ManualExecutor executor;
    auto failing = []() -> Task<int> {
        throw std::runtime_error("boom");
        co_return 0;
    };
    std::string caught;
    auto taskBody = [&]() -> Task<> {
        try {
            co_await failing();
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
    };
    auto task = spawn(taskBody());
    executor.runUntilIdle();
    EXPECT_EQ(caught, "boom");
}

}  // namespace
}  // namespace zorlan
