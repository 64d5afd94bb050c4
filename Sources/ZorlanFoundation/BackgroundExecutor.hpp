#pragma once

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "ZorlanFoundation/Cancellation.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// Where work that must not block the main thread runs (scans, file reads, scripts). Results come back to the main
// executor. Tests install an InlineBackgroundExecutor so that everything stays on one thread and deterministic.
// A raw submission that throws is reported through the logger (category "BackgroundExecutor") and the executor,
// or the serial queue it ran on, goes on with the next item; the inline executor lets it reach the submitter.
class BackgroundExecutor {
public:
    virtual ~BackgroundExecutor() = default;
    virtual void submit(std::function<void()> work) = 0;

    // The process-wide background executor: a shared thread pool unless one was installed.
    static BackgroundExecutor& current();
};

// Runs submitted work at once on the calling thread.
class InlineBackgroundExecutor final : public BackgroundExecutor {
public:
    void submit(std::function<void()> work) override { work(); }
};

// Holds submitted work until the test runs it, so a test can act (cancel, destroy an owner) while work is in flight.
class ManualBackgroundExecutor final : public BackgroundExecutor {
public:
    void submit(std::function<void()> work) override { pending_.push_back(std::move(work)); }
    // Runs pending work (and work it submits) in order; returns how many items ran.
    std::size_t runAll();
    std::size_t pendingCount() const { return pending_.size(); }

private:
    std::deque<std::function<void()>> pending_;
};

class ThreadPoolExecutor final : public BackgroundExecutor {
public:
    explicit ThreadPoolExecutor(unsigned threads = 0);  // 0: the number of cores, at least 2
    ~ThreadPoolExecutor() override;                      // finishes queued work, then joins
    void submit(std::function<void()> work) override;

private:
    void loop();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Installs a background executor as current while it lives.
class ScopedBackgroundExecutor {
public:
    explicit ScopedBackgroundExecutor(BackgroundExecutor& executor);
    ~ScopedBackgroundExecutor();
    ScopedBackgroundExecutor(const ScopedBackgroundExecutor&) = delete;
    ScopedBackgroundExecutor& operator=(const ScopedBackgroundExecutor&) = delete;

private:
    BackgroundExecutor* previous_;
};

// Runs submitted work one item at a time, in submission order, on a background executor: the serial queues and
// actors whose state must not be touched by two threads at once.
class SerialQueue {
public:
    // `executor` null: BackgroundExecutor::current() at submission time.
    explicit SerialQueue(BackgroundExecutor* executor = nullptr);
    void submit(std::function<void()> work);

private:
    struct State;
    std::shared_ptr<State> state_;
};

namespace detail {

// Runs one submitted item, reporting an exception that escapes it instead of letting it end a worker or a queue.
void runReportingExceptions(std::function<void()>& work, std::string_view where);

template <typename R>
struct BackgroundResultState : ExternalWait {
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
    std::exception_ptr exception;
};

}  // namespace detail

template <typename R, typename Work>
class BackgroundAwaiter {
public:
    BackgroundAwaiter(Work work, BackgroundExecutor* executor, SerialQueue* queue)
        : work_(std::move(work)), executor_(executor), queue_(queue),
          shared_(std::make_shared<detail::BackgroundResultState<R>>()), state_(shared_.get()) {}

    // A cancelled task does not submit work whose result it would not wait for.
    bool await_ready() { return detail::cancelledBeforeWait(*state_); }
    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        const auto begun = detail::beginAwait(shared_, handle);
        auto cancellation =
            begun.waiter.task ? CancellationView(begun.waiter.task->cancellation) : CancellationView();
        auto job = [state = shared_, work = std::move(work_), cancellation]() mutable {
            std::exception_ptr error;
            std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
            try {
                if constexpr (std::is_void_v<R>) {
                    work(cancellation);
                    result = true;
                } else {
                    result.emplace(work(cancellation));
                }
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(state->mutex);
            // The wait already ended (cancelled, or the task is gone): the result is dropped.
            if (state->cancelled || state->abandoned) return;
            state->value = std::move(result);
            state->exception = error;
            state->delivered = true;
            detail::wakeLocked(state);
        };
        if (queue_) queue_->submit(std::move(job));
        else (executor_ ? *executor_ : BackgroundExecutor::current()).submit(std::move(job));
        std::lock_guard lock(state_->mutex);
        return detail::finishSuspendLocked(*state_);
    }
    // Rethrows what the work threw; throws CancelledError when the awaiting task's cancellation ended the wait.
    R await_resume() {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) throw CancelledError();
        if (state_->exception) std::rethrow_exception(state_->exception);
        if constexpr (!std::is_void_v<R>) return std::move(*state_->value);
    }

private:
    Work work_;
    BackgroundExecutor* executor_;
    SerialQueue* queue_;
    std::shared_ptr<detail::BackgroundResultState<R>> shared_;
    detail::BackgroundResultState<R>* state_;
};

// Runs `work(CancellationView)` off the main thread and continues the awaiting task with its result on the main
// executor. The view reports the awaiting task's cancellation while the work runs; the cancellation also ends the
// wait at once (the await throws CancelledError on the executor's next turn) and the work's result is dropped.
template <typename Work, typename R = std::invoke_result_t<Work&, const CancellationView&>>
[[nodiscard]] BackgroundAwaiter<R, std::decay_t<Work>> runInBackground(Work&& work,
                                                                        BackgroundExecutor* executor = nullptr) {
    return BackgroundAwaiter<R, std::decay_t<Work>>(std::forward<Work>(work), executor, nullptr);
}

// The same, one item at a time through `queue`.
template <typename Work, typename R = std::invoke_result_t<Work&, const CancellationView&>>
[[nodiscard]] BackgroundAwaiter<R, std::decay_t<Work>> runOn(SerialQueue& queue, Work&& work) {
    return BackgroundAwaiter<R, std::decay_t<Work>>(std::forward<Work>(work), nullptr, &queue);
}

}  // namespace zorlan
