#pragma once

// Coroutine tasks on the main executor.
//
// A function that returns Task<T> is an asynchronous function. Calling it creates the task without running it:
// - `co_await f()` inside another task runs it at once as part of the caller (it shares the caller's cancellation),
//   and the caller continues when it finishes;
// - `spawn(f())` (or `task.start()`) starts it as a task of its own on the main executor; keep the handle in a field
//   to learn whether it finished, to await its result later or to cancel it.
// A task may be awaited by several awaiters; each gets its own copy of the result.
//
// Cancellation is cooperative: `cancel()` sets the task's flag; `isCancelled()` reads it inside the task, a pending
// `sleepFor` ends at once (on the next turn of the executor) and reports false, and background work sees it through
// its CancellationView. After every suspension a task re-checks what it must (cancellation, a generation, whether
// its owner is alive) before touching state.
//
// Owners that may be destroyed while their tasks run keep the handle in a ScopedTask (which cancels the task when
// the owner goes) and, inside the task, check `isCancelled()` after each suspension before touching `this`; or they
// capture a std::weak_ptr to themselves and lock it after each suspension.
//
// g++ 12 miscompiles an await written inside the condition of `if`, `while` or `for` (the task may never run, or
// run wrongly): await into a local first — `const bool slept = co_await sleepFor(1); if (!slept) co_return;`.
//
// A coroutine lambda keeps its captures in the lambda object, not in the task: keep the lambda alive as long as the
// task runs (a named local or member), or pass what the task needs as parameters, which the task copies.
//
// A task that is never resumed (for instance one waiting for a completion callback that never comes) is destroyed
// with its executor.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "ZorlanFoundation/Cancellation.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

template <typename T = void>
class Task;

namespace detail {

struct TaskStateBase;

// The task whose code is running on this thread right now (null outside tasks).
TaskStateBase* currentTask();

// Resumes a suspended task's coroutine with `task` as the current task, and restores the previous one afterwards.
// Everything that resumes a task goes through here.
void resume(std::coroutine_handle<> handle, TaskStateBase* task);

// A suspended awaiter: what to resume, and as which task.
struct Waiter {
    std::coroutine_handle<> handle;
    TaskStateBase* task = nullptr;
    void resume() const { detail::resume(handle, task); }
};

struct TaskStateBase : std::enable_shared_from_this<TaskStateBase> {
    TaskStateBase() : cancellation(std::make_shared<CancellationState>()) {}
    virtual ~TaskStateBase();
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;

    // Runs the task up to its first suspension (or its end) on the calling stack.
    void runNow();
    // Called once from the coroutine's final suspension: wakes the awaiters and lets the frame go.
    void finish();

    std::coroutine_handle<> frame;
    std::shared_ptr<CancellationState> cancellation;
    bool started = false;
    bool finished = false;
    bool detached = false;  // started on its own with start(); never run inline by an awaiter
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

// Destroys every task that is still suspended; the executor calls it when it goes away.
void destroyAbandonedTasks();

template <typename T>
struct TaskState final : TaskStateBase {
    std::optional<T> result;
    T take() {
        if (exception) std::rethrow_exception(exception);
        if constexpr (std::is_copy_constructible_v<T>) return *result;
        else return std::move(*result);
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
    if constexpr (requires { handle.promise().state; })
        return {handle, handle.promise().state};
    else
        return {handle, nullptr};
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
    // Starts the task as one of its own on the main executor's next turn (no-op when already started).
    void start() const;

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

    // The result once finished (rethrows an exception the task ended with); null before.
    const T* result() const {
        if (!isFinished()) return nullptr;
        auto* typed = static_cast<detail::TaskState<T>*>(state_.get());
        if (typed->exception) std::rethrow_exception(typed->exception);
        return &*typed->result;
    }

    auto operator co_await() const;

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

template <typename T>
struct TaskAwaiter {
    explicit TaskAwaiter(std::shared_ptr<TaskState<T>> awaited) : state(awaited.get()), owned(std::move(awaited)) {}

    bool await_ready() const { return state->finished; }
    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> awaiting) {
        const Waiter waiter = waiterOf(awaiting);
        keepForAwait(waiter.task, owned);
        if (!state->started && !state->detached) {
            // Awaiting an unstarted task is calling an asynchronous function: it runs now, as part of the caller.
            if (waiter.task && !state->cancellation->isCancelled()) state->cancellation = waiter.task->cancellation;
            state->runNow();
            // Finished without suspending: continue the caller here rather than nesting it in the callee's stack.
            if (state->finished) return false;
        }
        state->continuations.push_back(waiter);
        return true;
    }
    decltype(auto) await_resume() { return state->take(); }

    TaskState<T>* state;
    std::shared_ptr<void> owned;
};

}  // namespace detail

template <typename T>
auto Task<T>::operator co_await() const {
    return detail::TaskAwaiter<T>(std::static_pointer_cast<detail::TaskState<T>>(state_));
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

// Whether the running task was cancelled (false outside tasks).
bool isCancelled();
// The running task's cancellation flag, for handing to work elsewhere.
CancellationView currentCancellation();

// Suspends the running task for `seconds` on the main executor's clock. Resumes with true when the time has
// passed, false at once when the task is (or gets) cancelled.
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

// ---- Bridging one-shot completion callbacks. ----

namespace detail {
template <typename T>
struct CompletionState {
    std::mutex mutex;
    std::optional<T> value;
    Waiter waiter;
    MainExecutor* executor = nullptr;
    bool synchronous = true;  // still inside await_suspend
    bool abandoned = false;   // the awaiting task was destroyed
};
}  // namespace detail

// The callback handed to a completion-style API. The first call delivers the value; later calls are ignored. It
// may be called on any thread; the task continues on the main executor.
template <typename T>
class Completion {
public:
    explicit Completion(std::shared_ptr<detail::CompletionState<T>> state) : state_(std::move(state)) {}
    void operator()(T value) const {
        std::unique_lock lock(state_->mutex);
        // The awaiting task (and perhaps its executor) is gone: nothing to wake.
        if (state_->value || state_->abandoned) return;
        state_->value.emplace(std::move(value));
        if (state_->synchronous) return;
        // Posted under the lock: the task's teardown marks it abandoned under the same lock before its executor
        // goes, so the executor is alive here.
        state_->executor->post([state = state_] {
            detail::Waiter waiter;
            {
                std::lock_guard guard(state->mutex);
                if (state->abandoned) return;
                waiter = state->waiter;
            }
            waiter.resume();
        });
    }

private:
    std::shared_ptr<detail::CompletionState<T>> state_;
};

template <typename T, typename Start>
class CompletionAwaiter {
public:
    explicit CompletionAwaiter(Start start)
        : start_(std::move(start)), shared_(std::make_shared<detail::CompletionState<T>>()), state_(shared_.get()) {}

    bool await_ready() const { return false; }
    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        const auto waiter = detail::waiterOf(handle);
        {
            std::lock_guard lock(state_->mutex);
            state_->waiter = waiter;
            state_->executor = &MainExecutor::current();
        }
        // When the task moves on or is destroyed, a late callback must find nobody to wake.
        std::shared_ptr<void> guard(state_, [keep = shared_](void*) {
            std::lock_guard lock(keep->mutex);
            keep->abandoned = true;
        });
        detail::keepForAwait(waiter.task, guard);
        start_(Completion<T>(shared_));
        std::lock_guard lock(state_->mutex);
        state_->synchronous = false;
        return !state_->value.has_value();
    }
    T await_resume() {
        std::lock_guard lock(state_->mutex);
        return std::move(*state_->value);
    }

private:
    Start start_;
    std::shared_ptr<detail::CompletionState<T>> shared_;
    detail::CompletionState<T>* state_;
};

// `T value = co_await withCompletion<T>([&](Completion<T> done) { api.fetch(std::move(done)); });`
// The start function runs at once; `done` may be called synchronously, later on the main thread, or on another
// thread. Use std::monostate for callbacks without a value.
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
