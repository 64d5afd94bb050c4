/*
 * Carries work off the caller's path: onto a pool of threads, into a list a test runs by hand, or
 * through a serial queue layered over another executor. In the pool and the serial queue an item
 * enters and leaves a deque under a mutex but runs with the mutex released, so it may itself
 * submit more. Items run here go through runReportingExceptions, which turns a throw into a log
 * entry. ScopedBackgroundExecutor swaps the process-wide choice and puts the former one back.
 */
#include "ZorlanFoundation/BackgroundExecutor.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {

namespace {
// Not owned: an installed executor must outlive its scope. Null selects the shared pool.
BackgroundExecutor* installedBackground = nullptr;
}

namespace detail {

void runReportingExceptions(std::function<void()>& work, std::string_view where) {
    static const Logger logger("com.zorlan.app", "BackgroundExecutor");
    try {
        work();
    } catch (const std::exception& exception) {
        logger.error("a work item on " + std::string(where) + " threw: " + exception.what());
    } catch (...) {
        logger.error("a work item on " + std::string(where) + " threw an exception that is not a std::exception");
    }
}

}  // namespace detail

BackgroundExecutor& BackgroundExecutor::current() {
    if (installedBackground) return *installedBackground;
    static ThreadPoolExecutor shared;
    return shared;
}

std::size_t ManualBackgroundExecutor::runAll() {
    std::size_t count = 0;
    while (!pending_.empty()) {
        auto work = std::move(pending_.front());
        // Removed before it runs, because the item may append to the same deque.
        pending_.pop_front();
        detail::runReportingExceptions(work, "the background executor");
        ++count;
    }
    return count;
}

ThreadPoolExecutor::ThreadPoolExecutor(unsigned threads) {
    // hardware_concurrency may report 0, which the lower bound turns into 2 threads.
    if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

ThreadPoolExecutor::~ThreadPoolExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void ThreadPoolExecutor::submit(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void ThreadPoolExecutor::loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // An empty queue after the wait means stopping_ is set, so workers leave only once the
            // queued work is taken.
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        detail::runReportingExceptions(work, "the thread pool");
    }
}

ScopedBackgroundExecutor::ScopedBackgroundExecutor(BackgroundExecutor& executor) : previous_(installedBackground) {
    installedBackground = &executor;
}

ScopedBackgroundExecutor::~ScopedBackgroundExecutor() { installedBackground = previous_; }

struct SerialQueue::State : std::enable_shared_from_this<SerialQueue::State> {
    BackgroundExecutor* executor = nullptr;
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    bool draining = false;

    void drain() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex);
                if (pending.empty()) {
                    // Cleared under the lock that saw the queue empty: a concurrent submit either
                    // has its item taken by this loop or starts a new drain.
                    draining = false;
                    return;
                }
                work = std::move(pending.front());
                pending.pop_front();
            }
            // A throwing item must not leave the queue marked as draining, which would stop it for good.
            detail::runReportingExceptions(work, "a serial queue");
        }
    }
};

SerialQueue::SerialQueue(BackgroundExecutor* executor) : state_(std::make_shared<State>()) {
    state_->executor = executor;
}

void SerialQueue::submit(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        state_->pending.push_back(std::move(work));
        if (state_->draining) return;
        state_->draining = true;
    }
    // Reached with the mutex released, since an inline executor runs drain() right here and
    // drain() locks it again.
    auto& executor = state_->executor ? *state_->executor : BackgroundExecutor::current();
    // The captured pointer keeps the state alive if the SerialQueue is destroyed before its items
    // have run.
    executor.submit([state = state_] { state->drain(); });
}

}  // namespace zorlan
