/*
 * Checks the coroutine `Task` type: starting, awaiting, sleeping, cancelling, failing and
 * teardown. A `ManualExecutor` runs the tasks in turns on the test's own thread and moves its
 * clock only when told, so long sleeps take no real time and the order of steps is fixed. `spawn`
 * queues a task for a later turn, `runUntilIdle` runs what is ready, and `advance` also lets time
 * pass. Coroutine lambdas with captures are kept in named variables, because a suspended coroutine
 * reads its captures from the lambda object, which must outlive it.
 */
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Logger.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zorlan {
namespace {

// Finishes without suspending, which makes it the simplest task to await inline.
Task<int> answer() { co_return 42; }

// Ignores the result of the sleep, so when cancelled during it the task does not wait out the time
// but goes on and returns the sum.
Task<int> addAfter(double seconds, int a, int b) {
    co_await sleepFor(seconds);
    co_return a + b;
}

// Calling the coroutine only creates it: the first `runUntilIdle` finds nothing to run. `start`
// queues it without running it, so `ran` changes only when the executor takes its next turn.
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

// `advance` runs work as well as moving the clock: its first call starts the task, whose sleep
// then counts from the time before the move. At 4.9 of 5 seconds the task still waits, and the
// last 0.1 ends it.
TEST(TaskTest, SleepEndsExactlyWhenItsTimeHasPassed) {
    ManualExecutor executor;
    auto task = spawn(addAfter(5, 2, 3));
    executor.advance(4.9);
    EXPECT_FALSE(task.isFinished());
    executor.advance(0.1);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(), 5);
}

// Copies of a `Task` handle refer to one running task, so passing `shared` by value does not run
// its body again. Both awaiters wait for the same sleep, and each gets the string.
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
    // The starting values are the opposite of what the test expects, so a body that is never
    // resumed makes the checks fail.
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
    // Cancelled 1 second into a sleep of 10. The sleep returns false at that time instead of
    // throwing, and its timer is removed, so none is left pending.
    task.cancel();
    executor.runUntilIdle();

    ASSERT_TRUE(task.isFinished());
    EXPECT_FALSE(seen.slept);
    EXPECT_TRUE(seen.cancelled);
    EXPECT_DOUBLE_EQ(seen.at - start, 1);
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

// The cancellation arrives while the task waits at its yield. The yield itself ends normally, and
// both later sleeps return false at once, without moving the clock.
TEST(TaskTest, SleepInACancelledTaskReturnsFalseWithoutWaiting) {
    ManualExecutor executor;
    const double start = executor.clock().continuous();
    std::vector<bool> results;
    auto body = [&]() -> Task<> {
        co_await yieldNow();
        results.push_back(co_await sleepFor(1));
        results.push_back(co_await sleepFor(1));
    };
    auto task = spawn(body());
    executor.runUntilIdle(1);  // up to the yield
    task.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    EXPECT_EQ(executor.clock().continuous(), start);
}

// Cancelling before the first turn skips the body but still finishes the task. It then has no
// value, so both `result` and an await throw `CancelledError`.
TEST(TaskTest, ATaskCancelledBeforeItsFirstTurnNeverRunsItsBody) {
    ManualExecutor executor;
    bool ran = false;
    auto body = [&]() -> Task<int> {
        ran = true;
        co_return 1;
    };
    auto task = spawn(body());
    task.cancel();
    bool awaiterSawCancellation = false;
    auto awaiting = [&]() -> Task<> {
        try {
            co_await task;
        } catch (const CancelledError&) {
            awaiterSawCancellation = true;
        }
    };
    auto awaiter = spawn(awaiting());
    // In place before the executor runs anything, so a message logged at any point of the run
    // would be seen.
    LogCapture capture;
    executor.runUntilIdle();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(task.isFinished());
    EXPECT_THROW(task.result(), CancelledError);
    EXPECT_TRUE(awaiterSawCancellation);
    EXPECT_TRUE(capture.messages().empty());  // a cancellation is no failure
}

// `inner` is awaited without being spawned, so it runs as part of `outer`. Cancelling `outer`
// therefore ends the sleep inside `inner`, and `isCancelled` returns true there.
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

// `worker` was spawned and so has its own cancellation. The waiter is cancelled at 1 second, yet
// the worker sleeps on to 2 seconds and gives 1 + 1 = 2.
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
        // The closure is already queued when the task yields. The task goes behind it, so "posted"
        // comes before "task after".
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
        // Each await finishes inline and adds 42, so the total is 8,400,000.
        for (int i = 0; i < 200'000; ++i) sum += co_await answer();
        co_return sum;
    }());
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(), 42L * 200'000);
}

// The body passes a `done` callback to outside code and waits for its value. The callback may come
// during the setup call, later, or not at all, and only its first call counts, so the 8 is
// dropped.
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
                // The copy keeps the callback usable after the setup call has returned.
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

// The callback survives both the task and its executor. Calling it must neither touch the
// destroyed task nor queue work on the executor that is now in place, so `next` runs 0 turns.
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
        // Only the sleeper has a timer; the other task waits for its callback. This confirms that
        // both tasks are suspended when the executor goes.
        ASSERT_EQ(executor.pendingTimerCount(), 1u);
    }
    // Tearing down the executor does not complete its suspended tasks, so the surviving handles
    // report them as unfinished.
    EXPECT_FALSE(sleeping.isFinished());
    EXPECT_FALSE(waiting.isFinished());
    ManualExecutor next;
    stored(1);  // a late callback finds nobody to wake
    EXPECT_EQ(next.runUntilIdle(), 0u);
    // Dropping the handles last must also be harmless, although the executor of these tasks is
    // gone and another one is in place.
    sleeping = Task<>();
    waiting = Task<>();
}

// Owns the task that runs its own member coroutine, so `tick` works through a `this` pointer that
// dies with the owner. The counter is only referenced and belongs to the test, which can still
// read it afterwards.
struct Owner {
    explicit Owner(int& touches) : touches(touches) {}
    Task<> tick() {
        for (;;) {
            const bool slept = co_await sleepFor(1);
            // Must come before any use of a member: after a cancellation the owner may already be
            // destroyed. The check uses only the local `slept` and the task's own state.
            if (!slept || isCancelled()) co_return;
            ++touches;
        }
    }
    int& touches;
    // Destroying the `ScopedTask` cancels the task but does not wait for it; the coroutine ends on
    // a later turn.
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
    // This separate handle keeps the task observable after the owner and its `ScopedTask` are
    // gone.
    AnyTask handle = owner->ticking.task();
    owner.reset();
    // Five more seconds would bring the count to 7 if the loop still ran; it stays at 2.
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
    // The weak pointer is a parameter and so is copied into the coroutine, which lets this lambda
    // be a temporary: it has no captures that could dangle.
    auto task = spawn([](std::weak_ptr<Model> weak) -> Task<int> {
        int passes = 0;
        for (;;) {
            co_await sleepFor(1);
            // The strong pointer lives for one pass only and is released before the next sleep.
            // Held across the sleep, it would keep the model alive and the loop would not end.
            // Here three passes succeed, the model is dropped, and the wake-up at 4 seconds
            // returns 3.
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

// Assigning to the slot cancels the task it held. The old task finishes without the clock moving,
// because its sleep ends early, while the new one is still in its own 10-second sleep.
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
    // The unreachable `co_return` makes this lambda a coroutine, so the exception is raised inside
    // the task and travels through the await instead of leaving the call itself.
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

namespace zorlan {
namespace {

// Each executor tears down only its own tasks: a second executor on the thread going away must leave the first
// one's suspended tasks (and the resumptions it has queued for them) alone.
TEST(TaskTest, TwoExecutorsOnOneThreadTearDownOnlyTheirOwnTasks) {
    ManualExecutor first;
    int steps = 0;
    auto body = [&]() -> Task<> {
        co_await yieldNow();
        ++steps;
        co_await yieldNow();
        ++steps;
    };
    auto task = spawn(body());
    first.runUntilIdle(1);  // up to the first yield; its resumption waits on `first`
    { ManualExecutor second; }
    // The resumption queued before `second` came and went must still be there. Both yields then
    // complete, giving 2 steps.
    first.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(steps, 2);
}

// The waiter belongs to `second` and the worker to `first`. Once `second` is gone the waiter's
// coroutine is destroyed, so the worker must not resume it when it finishes.
TEST(TaskTest, AnAwaiterTornDownWithItsExecutorIsNotResumedByTheTaskItAwaited) {
    ManualExecutor first;
    auto worker = spawn(answer());  // starts on `first`'s next turn
    bool resumed = false;
    auto waiting = [&]() -> Task<> {
        co_await worker;
        resumed = true;
    };
    {
        ManualExecutor second;
        auto waiter = spawn(waiting());
        second.runUntilIdle();  // the waiter awaits the worker, which has not started
    }
    first.runUntilIdle();
    EXPECT_TRUE(worker.isFinished());
    EXPECT_FALSE(resumed);
}

}  // namespace
}  // namespace zorlan

namespace zorlan {
namespace {

// Every kind of wait ends on the awaiting task's next turn after its cancellation, with CancelledError, so a flow
// waiting for something that never comes does not live until its executor goes.
TEST(TaskTest, CancellationEndsEveryKindOfWait) {
    // Pairs a name with a function that starts one kind of wait. A function is needed because each
    // wait must begin inside the flow under test, on the executor made for that case.
    struct Case {
        const char* name;
        std::function<Task<int>()> wait;
    };
    std::function<void(int)> storedCompletion;
    ManualBackgroundExecutor background;
    // Makes `runInBackground` queue its work on `background`, which runs nothing until `runAll`,
    // so that wait stays open as long as the test wants.
    ScopedBackgroundExecutor installedBackground(background);
    std::unique_ptr<ManualExecutor> executor;
    // Captured by reference in the table and replaced for every case, so the "spawned task" entry
    // awaits the task made for the current executor.
    Task<int> neverEnding;
    const Case cases[] = {
        {"completion", [&]() -> Task<int> {
             const int value = co_await withCompletion<int>([&](Completion<int> done) { storedCompletion = done; });
             co_return value;
         }},
        {"background work", []() -> Task<int> {
             const int value = co_await runInBackground([](const CancellationView&) { return 5; });
             co_return value;
         }},
        {"spawned task", [&]() -> Task<int> {
             const int value = co_await neverEnding;
             co_return value;
         }},
        {"infinite sleep", []() -> Task<int> {
             // A cancelled sleep returns false and does not throw, so this case ends normally with
             // -1.
             const bool slept = co_await sleepFor(std::numeric_limits<double>::infinity());
             co_return slept ? 1 : -1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        executor = std::make_unique<ManualExecutor>();
        neverEnding = spawn([]() -> Task<int> {
            co_await sleepFor(std::numeric_limits<double>::infinity());
            co_return 0;
        }());
        bool cancelledSeen = false;
        bool unwound = false;
        auto flow = [&]() -> Task<int> {
            // Its destructor sets the flag when the coroutine's scope is left, which shows that
            // locals are cleaned up when a cancelled wait ends.
            struct Unwinding {
                bool& flag;
                ~Unwinding() { flag = true; }
            } unwinding{unwound};
            try {
                co_return co_await c.wait();
            } catch (const CancelledError&) {
                cancelledSeen = true;
                throw;
            }
        };
        auto task = spawn(flow());
        // Lets a long time pass first, to show that the wait does not end by itself.
        executor->advance(1000);
        EXPECT_FALSE(task.isFinished());
        task.cancel();
        EXPECT_FALSE(task.isFinished());  // on the next turn, not inside cancel()
        executor->runUntilIdle();
        ASSERT_TRUE(task.isFinished());
        EXPECT_TRUE(unwound);
        // The other three waits throw `CancelledError` into the flow; only the sleep reports a
        // cancellation through its return value.
        EXPECT_EQ(cancelledSeen, std::string(c.name) != "infinite sleep");
        EXPECT_FALSE(neverEnding.isCancelled());  // awaiting a task does not cancel it
        // What arrives late finds nobody waiting.
        if (storedCompletion) storedCompletion(3);
        background.runAll();
        executor->runUntilIdle();
        storedCompletion = nullptr;
        // The helper sleeps forever, so it is cancelled and given a turn to end before its
        // executor is destroyed.
        neverEnding.cancel();
        executor->runUntilIdle();
        executor.reset();
    }
}

// The flow is cancelled at its yield and then tries two kinds of wait. Each must throw before
// calling the function it was given, so `started` stays false and nothing is queued in the
// background. Each exception is caught separately, hence 2 endings.
TEST(TaskTest, ACancelledTaskStartsNoWait) {
    ManualExecutor executor;
    ManualBackgroundExecutor background;
    ScopedBackgroundExecutor installedBackground(background);
    bool started = false;
    int endings = 0;
    auto flow = [&]() -> Task<> {
        co_await yieldNow();
        try {
            co_await withCompletion<int>([&](Completion<int>) { started = true; });
        } catch (const CancelledError&) {
            ++endings;
        }
        try {
            co_await runInBackground([&](const CancellationView&) { started = true; });
        } catch (const CancelledError&) {
            ++endings;
        }
    };
    auto task = spawn(flow());
    executor.runUntilIdle(1);
    task.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    EXPECT_FALSE(started);
    EXPECT_EQ(background.pendingCount(), 0u);
    EXPECT_EQ(endings, 2);
}

// The first two tasks throw after a yield with nobody awaiting them, and each is logged under its
// name or as "unnamed". The next two throw into an awaiter that catches, so the log still holds 2
// messages at the end.
TEST(TaskTest, AnExceptionNobodyAwaitsIsLoggedWithTheTasksName) {
    ManualExecutor executor;
    LogCapture capture;
    auto failing = []() -> Task<> {
        co_await yieldNow();
        throw std::runtime_error("window vanished");
    };
    auto named = spawn(failing(), "refreshThumbnails");
    auto unnamed = spawn(failing());
    executor.runUntilIdle();
    EXPECT_TRUE(named.isFinished());
    EXPECT_EQ(capture.messages("Task"),
              (std::vector<std::string>{
                  "task \"refreshThumbnails\" ended with an exception nobody awaited: window vanished",
                  "task \"unnamed\" ended with an exception nobody awaited: window vanished"}));
    // An awaited exception is the awaiter's to handle, and is not logged, also when the awaited task throws before
    // it first suspends (it runs inline, inside the await).
    auto failingAtOnce = []() -> Task<> {
        throw std::runtime_error("strip gone");
        co_return;
    };
    int caught = 0;
    // Taking the factory by value keeps its lambda inside this coroutine for as long as the
    // awaited task may need it.
    auto awaiting = [&](std::function<Task<>()> make) -> Task<> {
        try {
            Task<> awaited = make();
            co_await awaited;
        } catch (const std::runtime_error&) {
            ++caught;
        }
    };
    auto awaiter = spawn(awaiting(failing));
    auto atOnce = spawn(awaiting(failingAtOnce));
    executor.runUntilIdle();
    EXPECT_TRUE(awaiter.isFinished());
    EXPECT_TRUE(atOnce.isFinished());
    EXPECT_EQ(caught, 2);
    EXPECT_EQ(capture.messages("Task").size(), 2u);
}

// A move-only result has one awaiter: the handle cannot be copied and is awaited by moving it in.
static_assert(!std::is_copy_constructible_v<Task<std::unique_ptr<int>>>);
static_assert(std::is_copy_constructible_v<Task<int>>);
// Tests whether a named handle can be awaited without moving it. Such an await leaves the handle
// usable for others, so it is allowed for a copyable result such as a string and ruled out for a
// `unique_ptr`.
template <typename T>
concept AwaitableByReference = requires(T& task) { task.operator co_await(); };
static_assert(!AwaitableByReference<Task<std::unique_ptr<int>>>);
static_assert(AwaitableByReference<Task<std::string>>);

// The handle is moved into the awaiting coroutine, which leaves `worker` invalid, and is moved
// again into the await. The -1 would tell a null pointer from the expected 7.
TEST(TaskTest, AMoveOnlyResultReachesItsOneAwaiter) {
    ManualExecutor executor;
    auto worker = spawn([]() -> Task<std::unique_ptr<int>> {
        co_await sleepFor(1);
        co_return std::make_unique<int>(7);
    }());
    int seen = 0;
    auto awaiting = [&](Task<std::unique_ptr<int>> task) -> Task<> {
        const auto value = co_await std::move(task);
        seen = value ? *value : -1;
    };
    auto awaiter = spawn(awaiting(std::move(worker)));
    EXPECT_FALSE(worker.isValid());
    executor.advance(1);
    EXPECT_EQ(seen, 7);
}

// Neither length may leave the task waiting forever. Both sleeps return true, since nothing was
// cancelled, and the clock does not move.
TEST(TaskTest, SleepsOfNegativeOrNanLengthEndOnTheNextTurn) {
    ManualExecutor executor;
    const double start = executor.clock().continuous();
    std::vector<bool> results;
    auto body = [&]() -> Task<> {
        results.push_back(co_await sleepFor(-5));
        results.push_back(co_await sleepFor(std::numeric_limits<double>::quiet_NaN()));
    };
    auto task = spawn(body());
    executor.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    EXPECT_EQ(executor.clock().continuous(), start);
}

// While one flow runs, the other is still queued, so the queue does not become empty until a flow
// ends. Storage that is reclaimed only when the queue is empty would keep growing over these
// 200,000 yields.
TEST(TaskTest, TwoFlowsYieldingInTurnKeepTheExecutorsMemoryConstant) {
    ManualExecutor executor;
    long turns = 0;
    auto flow = [&]() -> Task<> {
        for (int i = 0; i < 100'000; ++i) {
            co_await yieldNow();
            ++turns;
        }
    };
    auto first = spawn(flow());
    auto second = spawn(flow());
    executor.runUntilIdle(1'000);
    // Measured after 1,000 turns, when the queue has reached its working size. The final capacity
    // may not exceed this figure, or 64 if that is larger.
    const std::size_t early = executor.postedCapacity();
    executor.runUntilIdle();
    EXPECT_EQ(turns, 200'000);
    EXPECT_LE(executor.postedCapacity(), std::max<std::size_t>(early, 64));
}

}  // namespace
}  // namespace zorlan
