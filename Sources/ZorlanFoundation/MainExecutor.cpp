#include "ZorlanFoundation/MainExecutor.hpp"

#include "ZorlanFoundation/Task.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zorlan {

namespace {

MainExecutor* installedExecutor = nullptr;

double sanitizedDelay(double delay) { return std::isfinite(delay) && delay > 0 ? delay : 0; }

}  // namespace

MainExecutor& MainExecutor::current() {
    if (!installedExecutor) {
        std::fputs("zorlan: no main executor installed\n", stderr);
        std::abort();
    }
    return *installedExecutor;
}

bool MainExecutor::hasCurrent() { return installedExecutor != nullptr; }

ScopedMainExecutor::ScopedMainExecutor(MainExecutor& executor)
    : previous_(installedExecutor), clock_(executor.clock()) {
    installedExecutor = &executor;
}

ScopedMainExecutor::~ScopedMainExecutor() { installedExecutor = previous_; }

ManualExecutor::ManualExecutor() : installed_(*this) {}

ManualExecutor::~ManualExecutor() {
    // Tasks still waiting (for a timer or a callback that will never come) go with the executor that would have run
    // them; their awaiters unhook from this executor while it still exists.
    detail::destroyAbandonedTasks();
}

void ManualExecutor::post(std::function<void()> work) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(work));
}

TimerId ManualExecutor::schedule(double delay, std::function<void()> work) {
    const TimerId id = nextId_++;
    const auto key = std::make_pair(clock_.continuous() + sanitizedDelay(delay), sequence_++);
    queue_.emplace(key, id);
    timers_.emplace(id, std::make_pair(Timer{std::move(work), 0}, key));
    return id;
}

TimerId ManualExecutor::scheduleRepeating(double interval, std::function<void()> work) {
    const double every = std::max(sanitizedDelay(interval), 0.001);
    const TimerId id = nextId_++;
    const auto key = std::make_pair(clock_.continuous() + every, sequence_++);
    queue_.emplace(key, id);
    timers_.emplace(id, std::make_pair(Timer{std::move(work), every}, key));
    return id;
}

void ManualExecutor::cancel(TimerId timer) {
    auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    queue_.erase(it->second.second);
    timers_.erase(it);
}

bool ManualExecutor::runOneDue() {
    {
        std::unique_lock lock(postedMutex_);
        if (postedHead_ < posted_.size()) {
            auto work = std::move(posted_[postedHead_++]);
            if (postedHead_ == posted_.size()) {
                posted_.clear();
                postedHead_ = 0;
            }
            lock.unlock();
            work();
            return true;
        }
    }
    if (queue_.empty() || queue_.begin()->first.first > clock_.continuous()) return false;
    const auto [key, id] = *queue_.begin();
    queue_.erase(queue_.begin());
    auto it = timers_.find(id);
    std::function<void()> work;
    if (it->second.first.interval > 0) {
        // Re-arm before running so the work may cancel its own timer.
        const auto next = std::make_pair(key.first + it->second.first.interval, sequence_++);
        queue_.emplace(next, id);
        it->second.second = next;
        work = it->second.first.work;
    } else {
        work = std::move(it->second.first.work);
        timers_.erase(it);
    }
    work();
    return true;
}

std::size_t ManualExecutor::runUntilIdle(std::size_t limit) {
    std::size_t count = 0;
    while (count < limit && runOneDue()) ++count;
    return count;
}

std::size_t ManualExecutor::advance(double seconds) {
    const double target = clock_.continuous() + sanitizedDelay(seconds);
    // Decimal steps do not add up exactly in binary (1000 + 0.05 + 0.05 < 1000 + 0.1): a timer due within a
    // nanosecond of the target is due, so steps that add up to a delay reach it.
    constexpr double dueTolerance = 1e-9;
    std::size_t count = runUntilIdle();
    while (!queue_.empty() && queue_.begin()->first.first <= target + dueTolerance) {
        clock_.advanceTo(queue_.begin()->first.first);
        count += runUntilIdle();
    }
    clock_.advanceTo(target);
    return count + runUntilIdle();
}

bool ManualExecutor::runNextTimer() {
    runUntilIdle();
    if (queue_.empty()) return false;
    clock_.advanceTo(queue_.begin()->first.first);
    runUntilIdle();
    return true;
}

}  // namespace zorlan
