#include "ZorlanFoundation/Task.hpp"

#include <unordered_set>
#include <utility>

namespace zorlan {

namespace detail {

namespace {

thread_local TaskStateBase* current = nullptr;
// Tasks that have started and not finished; each entry is kept alive by its own selfWhileRunning.
thread_local std::unordered_set<TaskStateBase*> running;

}  // namespace

TaskStateBase* currentTask() { return current; }

void resume(std::coroutine_handle<> handle, TaskStateBase* task) {
    if (!handle) return;
    TaskStateBase* previous = current;
    current = task;
    handle.resume();
    current = previous;
}

TaskStateBase::~TaskStateBase() {
    if (frame) frame.destroy();
}

void TaskStateBase::runNow() {
    if (started) return;
    started = true;
    selfWhileRunning = shared_from_this();
    running.insert(this);
    TaskStateBase* previous = current;
    current = this;
    frame.resume();
    current = previous;
}

void TaskStateBase::finish() {
    finished = true;
    running.erase(this);
    suspension.reset();
    auto waiting = std::move(continuations);
    continuations.clear();
    // Held on this stack: an awaiter below may drop the last handle, and the frame must outlive this call's use.
    auto keep = std::move(selfWhileRunning);
    for (const auto& continuation : waiting) continuation.resume();
}

void destroyAbandonedTasks() {
    std::vector<std::shared_ptr<TaskStateBase>> abandoned;
    for (auto* state : running) abandoned.push_back(std::move(state->selfWhileRunning));
    running.clear();
    // Destroying a frame destroys its awaiters, which unhook themselves from timers and callbacks. That must happen
    // now, while the executor still exists, even when a handle elsewhere keeps the task's state alive for longer.
    for (const auto& state : abandoned) {
        state->suspension.reset();
        if (const auto frame = std::exchange(state->frame, nullptr)) frame.destroy();
    }
    abandoned.clear();
}

}  // namespace detail

void AnyTask::start() const {
    if (!state_ || state_->started || state_->detached) return;
    state_->detached = true;
    MainExecutor::current().post([state = state_] { state->runNow(); });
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

bool SleepAwaiter::await_resume() const { return state_ ? state_->slept : readyResult_; }


}  // namespace zorlan
