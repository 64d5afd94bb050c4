/*
 * Starts and ends coroutine tasks, wakes whoever waits for them, and ends waits early on
 * cancellation. A started task is listed under its executor and owns itself until it finishes or
 * that executor tears it down. What a suspended task waits on hangs from its suspension; timer and
 * cancellation callbacks reach it through weak pointers, so dropping it calls the wait off.
 * Cancellation handlers post the resumption instead of resuming in place. The task list and
 * current task are per thread, while external waits guard their outcome with a mutex.
 */
#include "ZorlanFoundation/Task.hpp"

#include "ZorlanFoundation/Logger.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zorlan {

namespace detail {

namespace {

thread_local TaskStateBase* current = nullptr;
// Tasks that have started and not finished, by the executor they started on; each entry is kept alive by its own
// selfWhileRunning.
thread_local std::unordered_map<const MainExecutor*, std::unordered_set<TaskStateBase*>> running;

const Logger& taskLog() {
    static const Logger logger("com.zorlan.app", "Task");
    return logger;
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

bool isCancelledError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

TaskStateBase* currentTask() { return current; }

void resume(std::coroutine_handle<> handle, TaskStateBase* task) {
    if (!handle) return;
    // Resumptions nest: when task A's code resumes B, A becomes current again once B suspends or
    // ends.
    TaskStateBase* previous = current;
    current = task;
    handle.resume();
    current = previous;
}

void Waiter::resume() const {
    if (task) {
        // The task was torn down (its state gone, or its frame destroyed with its executor) since this was queued.
        const auto alive = owner.lock();
        if (!alive || !alive->frame) return;
    }
    detail::resume(handle, task);
}

TaskStateBase::~TaskStateBase() {
    // Still set unless the executor's teardown has already destroyed the frame and nulled this
    // handle.
    if (frame) frame.destroy();
}

void TaskStateBase::runNow() {
    if (started) return;
    started = true;
    executor = MainExecutor::hasCurrent() ? &MainExecutor::current() : nullptr;
    selfWhileRunning = shared_from_this();
    running[executor].insert(this);
    TaskStateBase* previous = current;
    current = this;
    frame.resume();
    // The task may have finished and been freed during the resume, so no member is touched from
    // here on.
    current = previous;
}

void TaskStateBase::endUnstarted() {
    if (started) return;
    // Marked as started so a later start() cannot run the body. The task was never listed as
    // running, so finish() has nothing to undo.
    started = true;
    finished = true;
    exception = std::make_exception_ptr(CancelledError());
    auto keep = shared_from_this();
    const auto waiting = std::exchange(continuations, {});
    for (const auto& continuation : waiting) continuation.resume();
}

void TaskStateBase::finish() {
    finished = true;
    if (const auto found = running.find(executor); found != running.end()) {
        found->second.erase(this);
        if (found->second.empty()) running.erase(found);
    }
    // The last await is over, so what it kept alive is released before any awaiter runs.
    suspension.reset();
    auto waiting = std::move(continuations);
    continuations.clear();
    // Logged only if nobody will read it: with one waiter queued, or when an inline run ends
    // before its first suspension, the awaiter rethrows the exception instead.
    if (exception && waiting.empty() && !runningForAwaiter && !isCancelledError(exception))
        taskLog().error("task \"" + (name.empty() ? std::string("unnamed") : name) +
                        "\" ended with an exception nobody awaited: " + describe(exception));
    // Held on this stack: an awaiter below may drop the last handle, and the frame must outlive this call's use.
    auto keep = std::move(selfWhileRunning);
    for (const auto& continuation : waiting) continuation.resume();
}

void destroyAbandonedTasks(const MainExecutor& executor) {
    const auto found = running.find(&executor);
    if (found == running.end()) return;
    // Ownership of all the tasks moves here before any frame is destroyed, because one frame's
    // teardown may drop handles to others in the list.
    std::vector<std::shared_ptr<TaskStateBase>> abandoned;
    for (auto* state : found->second) abandoned.push_back(std::move(state->selfWhileRunning));
    running.erase(found);
    // Destroying a frame destroys its awaiters, which unhook themselves from timers and callbacks. That must happen
    // now, while the executor still exists, even when a handle elsewhere keeps the task's state alive for longer.
    for (const auto& state : abandoned) {
        state->suspension.reset();
        // Nulling the frame first keeps the state's destructor from destroying it again, and tells
        // queued waiters that the task is gone.
        if (const auto frame = std::exchange(state->frame, nullptr)) frame.destroy();
    }
    abandoned.clear();
}

void armSpawnedTaskWait(const std::shared_ptr<SpawnedTaskWait>& wait) {
    auto* executor = &MainExecutor::current();
    // Weak, because the wait owns the hook on this cancellation; a strong capture in the handler
    // would form a cycle.
    std::weak_ptr<SpawnedTaskWait> weak = wait;
    wait->hook.arm(wait->waiter.task->cancellation, [weak, executor] {
        // The canceller is mid-way through its own work; the waiter continues on the executor's next turn.
        executor->post([weak] {
            const auto alive = weak.lock();
            if (!alive || alive->done) return;
            alive->done = true;
            alive->cancelled = true;
            // The waiter leaves the list before it resumes; otherwise the awaited task's finish()
            // would resume the same handle a second time.
            std::erase_if(alive->awaited->continuations,
                          [&](const Waiter& waiter) { return waiter.handle == alive->waiter.handle; });
            alive->waiter.resume();
        });
    });
}

std::shared_ptr<void> beginExternalWait(const std::shared_ptr<ExternalWait>& wait, Waiter waiter) {
    {
        std::lock_guard lock(wait->mutex);
        wait->waiter = waiter;
        wait->executor = &MainExecutor::current();
    }
    if (waiter.task) {
        wait->cancellation = waiter.task->cancellation;
        std::weak_ptr<ExternalWait> weak = wait;
        wait->cancelHandler = wait->cancellation->onCancel([weak] {
            const auto alive = weak.lock();
            if (!alive) return;
            std::lock_guard lock(alive->mutex);
            // Delivery and cancellation compete under this mutex: the first to set its flag wins
            // and the other does nothing.
            if (alive->delivered || alive->abandoned || alive->cancelled) return;
            alive->cancelled = true;
            wakeLocked(alive);
        });
        // Id 0 means the flag was already set and no handler was registered. Marking the wait here
        // makes finishSuspendLocked() keep the task from suspending.
        if (wait->cancelHandler == 0) {
            std::lock_guard lock(wait->mutex);
            wait->cancelled = true;
        }
    }
    // The returned pointer is a token: its deleter holds the wait alive and marks it abandoned
    // once the task's suspension is replaced or reset.
    return std::shared_ptr<void>(wait.get(), [keep = wait](void*) {
        {
            std::lock_guard lock(keep->mutex);
            keep->abandoned = true;
        }
        if (keep->cancellation && keep->cancelHandler) keep->cancellation->removeHandler(keep->cancelHandler);
    });
}

void wakeLocked(const std::shared_ptr<ExternalWait>& wait) {
    // While synchronous is set, finishSuspendLocked() will still see the outcome itself; posting
    // as well would resume the task twice.
    if (wait->synchronous || wait->abandoned) return;
    // Posted under the lock: the task's teardown marks the wait abandoned under the same lock before its executor
    // goes, so the executor is alive here.
    wait->executor->post([wait] {
        // The wait is checked again because the task may have gone since the post. The lock ends
        // before resuming, as a completion's await_resume() takes the same mutex.
        Waiter waiter;
        {
            std::lock_guard lock(wait->mutex);
            if (wait->abandoned) return;
            waiter = wait->waiter;
        }
        waiter.resume();
    });
}

bool finishSuspendLocked(ExternalWait& wait) {
    // Example: a completion called inside the start function sets delivered while synchronous is
    // true, so nothing is posted; this returns false and the coroutine continues without
    // suspending.
    wait.synchronous = false;
    return !wait.delivered && !wait.cancelled;
}

bool runningTaskIsCancelled() {
    const auto* task = currentTask();
    return task && task->cancellation->isCancelled();
}

}  // namespace detail

void AnyTask::start() const {
    if (!state_ || state_->started || state_->detached) return;
    // Set before the first turn, so an await in between queues as a waiter instead of running the
    // body inline.
    state_->detached = true;
    MainExecutor::current().post([state = state_] {
        if (state->cancellation->isCancelled()) state->endUnstarted();
        else state->runNow();
    });
}

const std::string& AnyTask::name() const {
    static const std::string unnamed = "unnamed";
    return state_ && !state_->name.empty() ? state_->name : unnamed;
}

bool isCancelled() {
    auto* task = detail::currentTask();
    return task && task->cancellation->isCancelled();
}

CancellationView currentCancellation() {
    auto* task = detail::currentTask();
    return task ? CancellationView(task->cancellation) : CancellationView();
}

struct SleepAwaiter::State {
    detail::Waiter waiter;
    MainExecutor* executor = nullptr;
    std::shared_ptr<CancellationState> cancellation;
    TimerId timer = 0;
    std::uint64_t cancelHandler = 0;
    bool done = false;
    bool slept = false;

    ~State() {
        // Once done, the timer has fired or been cancelled and there is nothing left to unhook.
        if (done) return;
        // The task was destroyed while asleep.
        executor->cancel(timer);
        if (cancellation) cancellation->removeHandler(cancelHandler);
    }
};

bool SleepAwaiter::await_ready() {
    if (isCancelled()) {
        readyResult_ = false;
        return true;
    }
    return false;
}

void SleepAwaiter::suspend(detail::Waiter waiter) {
    auto shared = std::make_shared<State>();
    // For a task, keepForAwait() moves owned_ into its suspension, so this plain pointer is what
    // the awaiter reads the outcome through. Otherwise the awaiter itself stays the owner.
    state_ = shared.get();
    owned_ = shared;
    detail::keepForAwait(waiter.task, owned_);
    state_->waiter = waiter;
    state_->executor = &MainExecutor::current();
    if (waiter.task) state_->cancellation = waiter.task->cancellation;

    std::weak_ptr<State> weak = shared;
    state_->timer = state_->executor->schedule(seconds_, [weak] {
        auto state = weak.lock();
        if (!state || state->done) return;
        state->timer = 0;
        // Whichever of timer and cancellation comes first sets done, which stops the other. Only
        // the timer sets slept, so a cancelled sleep reports false.
        state->done = true;
        state->slept = true;
        if (state->cancellation) state->cancellation->removeHandler(state->cancelHandler);
        state->waiter.resume();
    });
    if (state_->cancellation) {
        state_->cancelHandler = state_->cancellation->onCancel([weak] {
            auto state = weak.lock();
            if (!state || state->done) return;
            state->done = true;
            state->executor->cancel(state->timer);
            state->timer = 0;
            // The canceller is mid-way through its own work; the task continues on the executor's next turn.
            state->executor->post([weak] {
                if (auto alive = weak.lock()) alive->waiter.resume();
            });
        });
    }
}

// Without a state, await_ready() already answered for a cancelled task and no timer was scheduled.
bool SleepAwaiter::await_resume() const { return state_ ? state_->slept : readyResult_; }


}  // namespace zorlan
