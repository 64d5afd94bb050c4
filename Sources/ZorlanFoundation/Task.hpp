#pragma once

// Coroutine tasks on the main executor.
//
// A function that returns Task<T> is an asynchronous function. Calling it creates the task without running it:
// - `co_await f()` inside another task runs it at once as part of the caller (it shares the caller's cancellation),
//   and the caller continues when it finishes;
// - `spawn(f())` (or `task.start()`) starts it as a task of its own on the main executor; keep the handle in a field
//   to learn whether it finished, to await its result later or to cancel it.
// A task may be awaited by several awaiters; each gets its own copy of the result. A task whose result cannot be
// copied (a std::unique_ptr, say) has exactly one awaiter, and the compiler holds it to that: such a task handle
// cannot be copied, and it is awaited by moving it, `co_await std::move(task)`, which empties the handle.
//
// Cancellation is cooperative: `cancel()` sets the task's flag; `isCancelled()` reads it inside the task, and
// every wait ends at once (on the next turn of the executor):
// - a pending `sleepFor` reports false;
// - a wait on a completion (`withCompletion`), on background work (`runInBackground`, `runOn`) or on a spawned
//   task throws CancelledError out of the `co_await`, so the flow unwinds (its locals' destructors run) instead of
//   waiting for a callback that may never come. Background work goes on and sees the cancellation through its
//   CancellationView; its result is dropped. A spawned task awaited this way is not cancelled by it;
// - a task cancelled before its first turn never runs its body: it ends with CancelledError.
// A flow catches CancelledError only to clean up; a task that ends with it is simply over. After every suspension a
// task re-checks what it must (cancellation, a generation, whether its owner is alive) before touching state.
//
// An exception that escapes a task is kept for its awaiters (`co_await` and `result()` rethrow it). When nobody
// awaits the task as it ends, the exception is logged (category "Task") with the task's name (see `spawn`) and
// goes no further: it never ends the process. CancelledError is not logged.
//
// Owners that may be destroyed while their tasks run keep the handle in a ScopedTask (which cancels the task when
// the owner goes) and, inside the task, check `isCancelled()` after each suspension before touching `this`; or they
// capture a std::weak_ptr to themselves and lock it after each suspension.
//
// g++ 12 miscompiles an await written inside the condition of `if`, `while` or `for` (the task may never run, or
// run wrongly): await into a local first — `const bool slept = co_await sleepFor(1); if (!slept) co_return;`.
// It also destroys some temporaries twice when they sit inside an awaited expression (a task chosen by `?:` in an
// argument, a capturing lambda handed to a coroutine): build the task or lambda as a named local first, then
// `co_await std::move(local)`.
//
// A coroutine lambda keeps its captures in the lambda object, not in the task: keep the lambda alive as long as the
// task runs (a named local or member), or pass what the task needs as parameters, which the task copies.
//
// A task belongs to the executor that was current when it started. A task that is never resumed (for instance one
// waiting for a completion callback that never comes) is destroyed with that executor; tasks of another executor on
// the same thread are left alone, and no resumption queued anywhere ever reaches a destroyed task.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ZorlanFoundation/Cancellation.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

template <typename T = void>
class Task;

// Thrown out of a wait that the awaiting task's cancellation ended, and the end of a task cancelled before it ran.
class CancelledError : public std::runtime_error {
public:
    CancelledError() : std::runtime_error("the task was cancelled") {}
};

namespace detail {

struct TaskStateBase;

// The task whose code is running on this thread right now (null outside tasks).
TaskStateBase* currentTask();

// Resumes a suspended task's coroutine with `task` as the current task, and restores the previous one afterwards.
// Everything that resumes a task goes through here.
void resume(std::coroutine_handle<> handle, TaskStateBase* task);

// A suspended awaiter: what to resume, and as which task. Resuming checks first that the task's frame still
// exists: a resumption queued on one executor must not reach a task another executor's teardown destroyed.
struct Waiter {
    std::coroutine_handle<> handle;
    TaskStateBase* task = nullptr;
    std::weak_ptr<TaskStateBase> owner;
    void resume() const;
};

struct TaskStateBase : std::enable_shared_from_this<TaskStateBase> {
    TaskStateBase() : cancellation(std::make_shared<CancellationState>()) {}
    virtual ~TaskStateBase();
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;

    // Runs the task up to its first suspension (or its end) on the calling stack.
    void runNow();
    // Ends a task that never started (cancelled before its first turn) with CancelledError.
    void endUnstarted();
    // Called once from the coroutine's final suspension: wakes the awaiters and lets the frame go.
    void finish();

    std::coroutine_handle<> frame;
    std::shared_ptr<CancellationState> cancellation;
    std::string name;
    MainExecutor* executor = nullptr;  // the executor current when it started; it tears the task down
    bool started = false;
    bool finished = false;
    bool detached = false;  // started on its own with start(); never run inline by an awaiter
    bool runningForAwaiter = false;  // run inline by an awaiter, which reads an end it reaches at once itself
    std::vector<Waiter> continuations;
    std::exception_ptr exception;
    // Keeps the state (and so the frame) alive while the task runs, whoever else holds a handle.
    std::shared_ptr<TaskStateBase> selfWhileRunning;
    // What the task's current await needs until the task awaits again, ends or is destroyed. Awaiters own nothing
    // themselves, so a task destroyed while suspended releases its timer, callback hook or awaited task here, in
    // one place.
    std::shared_ptr<void> suspension;
};

// Hands what an await needs to the suspending task (or, for a coroutine that is not a task, back to the caller to
// keep).
inline void keepForAwait(TaskStateBase* task, std::shared_ptr<void>& owned) {
    if (task) task->suspension = std::move(owned);
}

// Destroys every task that started on `executor` and is still suspended; the executor calls it when it goes away.
void destroyAbandonedTasks(const MainExecutor& executor);

template <typename T>
struct TaskState final : TaskStateBase {
    std::optional<T> result;
    T take() {
        if (exception) std::rethrow_exception(exception);
        if constexpr (std::is_copy_constructible_v<T>) return *result;
        else return std::move(*result);  // the one awaiter a move-only result may have
    }
};

template <>
struct TaskState<void> final : TaskStateBase {
    void take() {
        if (exception) std::rethrow_exception(exception);
    }
};

// The task a suspending coroutine belongs to (null for coroutines that are not tasks).
template <typename Promise>
Waiter waiterOf(std::coroutine_handle<Promise> handle) {
    if constexpr (requires { handle.promise().state; }) {
        TaskStateBase* state = handle.promise().state;
        return {handle, state, state->weak_from_this()};
    } else {
        return {handle, nullptr, {}};
    }
}

template <typename T>
struct PromiseBase {
    TaskState<T>* state = nullptr;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        TaskStateBase* state;
        bool await_ready() noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) noexcept { state->finish(); }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {state}; }
    void unhandled_exception() { state->exception = std::current_exception(); }
};

}  // namespace detail

// A handle to any task, whatever its result type.
class AnyTask {
public:
    AnyTask() = default;
    explicit AnyTask(std::shared_ptr<detail::TaskStateBase> state) : state_(std::move(state)) {}

    bool isValid() const { return state_ != nullptr; }
    bool isStarted() const { return state_ && state_->started; }
    bool isFinished() const { return state_ && state_->finished; }
    bool isCancelled() const { return state_ && state_->cancellation->isCancelled(); }
    void cancel() const {
        if (state_) state_->cancellation->cancel();
    }
    // Starts the task as one of its own on the main executor's next turn (no-op when already started). A task
    // cancelled by then does not run at all.
    void start() const;
    // The name its log lines use ("unnamed" until one is given).
    const std::string& name() const;
    void setName(std::string name) const {
        if (state_) state_->name = std::move(name);
    }

protected:
    std::shared_ptr<detail::TaskStateBase> state_;
};

template <typename T>
class [[nodiscard]] Task : public AnyTask {
public:
    struct promise_type : detail::PromiseBase<T> {
        Task get_return_object() {
            auto state = std::make_shared<detail::TaskState<T>>();
            state->frame = std::coroutine_handle<promise_type>::from_promise(*this);
            this->state = state.get();
            return Task(std::move(state));
        }
        template <typename V>
        void return_value(V&& value) {
            this->state->result.emplace(std::forward<V>(value));
        }
    };

    Task() = default;
    // A move-only result has one awaiter, so its task has one handle.
    Task(const Task&) requires std::is_copy_constructible_v<T> = default;
    Task& operator=(const Task&) requires std::is_copy_constructible_v<T> = default;
    Task(Task&&) noexcept = default;
    Task& operator=(Task&&) noexcept = default;

    // The result once finished (rethrows an exception the task ended with); null before.
    const T* result() const {
        if (!isFinished()) return nullptr;
        auto* typed = static_cast<detail::TaskState<T>*>(state_.get());
        if (typed->exception) std::rethrow_exception(typed->exception);
        return &*typed->result;
    }

    // Awaiting a handle leaves it usable; a move-only result is awaited by moving the handle in.
    auto operator co_await() const& requires std::is_copy_constructible_v<T>;
    auto operator co_await() &&;

private:
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : AnyTask(std::move(state)) {}
};

template <>
class [[nodiscard]] Task<void> : public AnyTask {
public:
    struct promise_type : detail::PromiseBase<void> {
        Task get_return_object() {
            auto state = std::make_shared<detail::TaskState<void>>();
            state->frame = std::coroutine_handle<promise_type>::from_promise(*this);
            this->state = state.get();
            return Task(std::move(state));
        }
        void return_void() {}
    };

    Task() = default;
    auto operator co_await() const;

private:
    explicit Task(std::shared_ptr<detail::TaskState<void>> state) : AnyTask(std::move(state)) {}
};

namespace detail {

// Unregisters a cancellation handler when it goes.
class CancelHook {
public:
    CancelHook() = default;
    CancelHook(const CancelHook&) = delete;
    CancelHook& operator=(const CancelHook&) = delete;
    ~CancelHook() {
        if (cancellation_ && id_) cancellation_->removeHandler(id_);
    }
    // Returns false (registering nothing) when the flag is already set.
    bool arm(std::shared_ptr<CancellationState> cancellation, std::function<void()> handler) {
        cancellation_ = std::move(cancellation);
        id_ = cancellation_->onCancel(std::move(handler));
        return id_ != 0;
    }

private:
    std::shared_ptr<CancellationState> cancellation_;
    std::uint64_t id_ = 0;
};

// A task waiting for another task that runs on its own: the waiter's cancellation ends the wait.
struct SpawnedTaskWait {
    Waiter waiter;
    std::shared_ptr<TaskStateBase> awaited;
    bool done = false;
    bool cancelled = false;
    CancelHook hook;  // last: unregistered before the rest goes
};

// Arms `wait` to end on its waiter's cancellation: on the executor's next turn the waiter leaves the awaited task's
// list and continues, and its await throws CancelledError.
void armSpawnedTaskWait(const std::shared_ptr<SpawnedTaskWait>& wait);

template <typename T>
struct TaskAwaiter {
    explicit TaskAwaiter(std::shared_ptr<TaskState<T>> awaited) : state(awaited.get()), owned(std::move(awaited)) {}

    bool await_ready() {
        if (state->finished) return true;
        // A cancelled task does not begin to wait for a task of its own.
        const bool ownTask = state->started || state->detached;
        const auto* task = currentTask();
        cancelled = ownTask && task && task->cancellation->isCancelled();
        return cancelled;
    }
    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> awaiting) {
        const Waiter waiter = waiterOf(awaiting);
        if (!state->started && !state->detached) {
            keepForAwait(waiter.task, owned);
            // Awaiting an unstarted task is calling an asynchronous function: it runs now, as part of the caller.
            if (waiter.task && !state->cancellation->isCancelled()) state->cancellation = waiter.task->cancellation;
            state->runningForAwaiter = true;
            state->runNow();
            state->runningForAwaiter = false;
            // Finished without suspending: continue the caller here rather than nesting it in the callee's stack.
            if (state->finished) return false;
            state->continuations.push_back(waiter);
            return true;
        }
        state->continuations.push_back(waiter);
        if (!waiter.task) {
            keepForAwait(waiter.task, owned);
            return true;
        }
        auto shared = std::make_shared<SpawnedTaskWait>();
        shared->waiter = waiter;
        shared->awaited = state->shared_from_this();
        wait = shared.get();
        armSpawnedTaskWait(shared);
        std::shared_ptr<void> kept = std::move(shared);
        keepForAwait(waiter.task, kept);
        return true;
    }
    decltype(auto) await_resume() {
        if (cancelled || (wait && wait->cancelled)) throw CancelledError();
        if (wait) wait->done = true;
        return state->take();
    }

    TaskState<T>* state;
    std::shared_ptr<void> owned;
    SpawnedTaskWait* wait = nullptr;  // owned by the awaiting task's suspension while it lasts
    bool cancelled = false;
};

}  // namespace detail

template <typename T>
auto Task<T>::operator co_await() const& requires std::is_copy_constructible_v<T> {
    return detail::TaskAwaiter<T>(std::static_pointer_cast<detail::TaskState<T>>(state_));
}

template <typename T>
auto Task<T>::operator co_await() && {
    return detail::TaskAwaiter<T>(std::static_pointer_cast<detail::TaskState<T>>(std::move(state_)));
}

inline auto Task<void>::operator co_await() const {
    return detail::TaskAwaiter<void>(std::static_pointer_cast<detail::TaskState<void>>(state_));
}

// Starts `task` as a task of its own and returns its handle.
template <typename T>
Task<T> spawn(Task<T> task) {
    task.start();
    return task;
}

// The same, named for the log lines about it (an exception nobody awaited).
template <typename T>
Task<T> spawn(Task<T> task, std::string name) {
    task.setName(std::move(name));
    task.start();
    return task;
}

// Whether the running task was cancelled (false outside tasks).
bool isCancelled();
// The running task's cancellation flag, for handing to work elsewhere.
CancellationView currentCancellation();

// Suspends the running task for `seconds` on the main executor's clock. Resumes with true when the time has
// passed, false at once when the task is (or gets) cancelled. A negative or NaN time is 0 (the task resumes on a
// coming turn); an infinite time never passes, so `sleepFor(infinity)` waits for the task's cancellation.
class SleepAwaiter {
public:
    explicit SleepAwaiter(double seconds) : seconds_(seconds) {}

    bool await_ready();
    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        suspend(detail::waiterOf(handle));
    }
    bool await_resume() const;

    struct State;

private:
    void suspend(detail::Waiter waiter);
    double seconds_;
    State* state_ = nullptr;
    std::shared_ptr<void> owned_;
    bool readyResult_ = false;
};

[[nodiscard]] inline SleepAwaiter sleepFor(double seconds) { return SleepAwaiter(seconds); }

// Lets other posted work run, then continues.
struct YieldAwaiter {
    bool await_ready() const { return false; }
    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) const {
        MainExecutor::current().post([waiter = detail::waiterOf(handle)] { waiter.resume(); });
    }
    void await_resume() const {}
};
[[nodiscard]] inline YieldAwaiter yieldNow() { return {}; }

// ---- Waits for a result from elsewhere: a completion callback, background work. ----

namespace detail {

// What such a wait shares with whoever delivers its outcome, possibly from another thread.
struct ExternalWait {
    std::mutex mutex;
    Waiter waiter;
    MainExecutor* executor = nullptr;
    bool synchronous = true;  // still inside await_suspend, which continues the task itself
    bool abandoned = false;   // the awaiting task moved on or was destroyed
    bool delivered = false;   // the outcome is in
    bool cancelled = false;   // the awaiting task's cancellation ended the wait first
    std::shared_ptr<CancellationState> cancellation;
    std::uint64_t cancelHandler = 0;
};

// Begins a wait of `waiter` on the current executor and arms its cancellation. The returned guard is what the
// awaiting task keeps while it waits: when the task moves on or is destroyed, a late outcome finds nobody to wake.
std::shared_ptr<void> beginExternalWait(const std::shared_ptr<ExternalWait>& wait, Waiter waiter);
// With `wait->mutex` held and the outcome marked: continues the awaiting task on its executor's next turn, unless
// await_suspend is still running or nobody waits any more.
void wakeLocked(const std::shared_ptr<ExternalWait>& wait);
// With `wait->mutex` held, at the end of await_suspend: whether the task must suspend.
bool finishSuspendLocked(ExternalWait& wait);
// Whether the running task is cancelled, for an await about to begin.
bool runningTaskIsCancelled();

// The start of an external wait's await_ready: a cancelled task begins no wait (and starts nothing to wait for).
inline bool cancelledBeforeWait(ExternalWait& wait) {
    wait.cancelled = runningTaskIsCancelled();
    return wait.cancelled;
}
// The start of an external wait's await_suspend: begins the wait of the coroutine awaiting at `handle`. A task keeps
// the wait's guard for as long as it waits; for a coroutine that is not a task, `guard` comes back for await_suspend
// to hold until it returns.
struct BegunAwait {
    Waiter waiter;
    std::shared_ptr<void> guard;
};
template <typename Promise>
BegunAwait beginAwait(const std::shared_ptr<ExternalWait>& wait, std::coroutine_handle<Promise> handle) {
    BegunAwait begun{waiterOf(handle), {}};
    begun.guard = beginExternalWait(wait, begun.waiter);
    keepForAwait(begun.waiter.task, begun.guard);
    return begun;
}

template <typename T>
struct CompletionState : ExternalWait {
    std::optional<T> value;
};

}  // namespace detail

// The callback handed to a completion-style API. The first call delivers the value; later calls, and calls after
// the wait ended (the task was cancelled or destroyed), are ignored. It may be called on any thread; the task
// continues on the main executor.
template <typename T>
class Completion {
public:
    explicit Completion(std::shared_ptr<detail::CompletionState<T>> state) : state_(std::move(state)) {}
    void operator()(T value) const {
        std::lock_guard lock(state_->mutex);
        if (state_->delivered || state_->abandoned || state_->cancelled) return;
        state_->value.emplace(std::move(value));
        state_->delivered = true;
        detail::wakeLocked(state_);
    }

private:
    std::shared_ptr<detail::CompletionState<T>> state_;
};

template <typename T, typename Start>
class CompletionAwaiter {
public:
    explicit CompletionAwaiter(Start start)
        : start_(std::move(start)), shared_(std::make_shared<detail::CompletionState<T>>()), state_(shared_.get()) {}

    // A cancelled task does not start what it would wait for.
    bool await_ready() { return detail::cancelledBeforeWait(*state_); }
    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        const auto begun = detail::beginAwait(shared_, handle);
        start_(Completion<T>(shared_));
        std::lock_guard lock(state_->mutex);
        return detail::finishSuspendLocked(*state_);
    }
    // Throws CancelledError when the awaiting task's cancellation ended the wait.
    T await_resume() {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) throw CancelledError();
        return std::move(*state_->value);
    }

private:
    Start start_;
    std::shared_ptr<detail::CompletionState<T>> shared_;
    detail::CompletionState<T>* state_;
};

// `T value = co_await withCompletion<T>([&](Completion<T> done) { api.fetch(std::move(done)); });`
// The start function runs at once; `done` may be called synchronously, later on the main thread, or on another
// thread. Use std::monostate for callbacks without a value. When the awaiting task is cancelled the await throws
// CancelledError on the executor's next turn (at once, without calling the start function, when it already was).
template <typename T, typename Start>
[[nodiscard]] CompletionAwaiter<T, std::decay_t<Start>> withCompletion(Start&& start) {
    return CompletionAwaiter<T, std::decay_t<Start>>(std::forward<Start>(start));
}

// A task kept in a field: replacing it or destroying the holder cancels the task it held.
class ScopedTask {
public:
    ScopedTask() = default;
    ScopedTask(AnyTask task) : task_(std::move(task)) {}  // NOLINT(google-explicit-constructor): held like a value
    ScopedTask(ScopedTask&&) noexcept = default;
    ScopedTask& operator=(ScopedTask&& other) noexcept {
        if (this != &other) {
            task_.cancel();
            task_ = std::move(other.task_);
            other.task_ = AnyTask();
        }
        return *this;
    }
    ~ScopedTask() { task_.cancel(); }

    bool isRunning() const { return task_.isStarted() && !task_.isFinished(); }
    bool isFinished() const { return task_.isFinished(); }
    bool isEmpty() const { return !task_.isValid(); }
    void cancel() const { task_.cancel(); }
    // Forgets the task without cancelling it.
    void release() { task_ = AnyTask(); }
    const AnyTask& task() const { return task_; }

private:
    AnyTask task_;
};

}  // namespace zorlan
