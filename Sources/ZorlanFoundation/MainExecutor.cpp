#include "ZorlanFoundation/MainExecutor.hpp"

#include "ZorlanFoundation/Task.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "ZorlanFoundation/ExecutorTimes.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {

namespace {

MainExecutor* installedExecutor = nullptr;

using executor_times::delayNanoseconds;
using executor_times::dueAfter;
using executor_times::maxDelayNanoseconds;
using executor_times::never;

const Logger& executorLog() {
    static const Logger logger("com.zorlan.app", "ManualExecutor");
    return logger;
}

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
    // Tasks still waiting on this executor (for a timer or a callback that will never come) go with the executor
    // that would have run them; their awaiters unhook from this executor while it still exists.
    detail::destroyAbandonedTasks(*this);
}

void ManualExecutor::post(std::function<void()> work) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(work));
}

TimerId ManualExecutor::add(std::int64_t dueNanoseconds, std::int64_t interval, std::function<void()> work) {
    const TimerId id = nextId_++;
    const DueKey key{dueNanoseconds, sequence_++};
    queue_.emplace(key, id);
    timers_.emplace(id, Timer{std::move(work), interval, key});
    return id;
}

TimerId ManualExecutor::schedule(double delay, std::function<void()> work) {
    return add(dueAfter(clock_.continuousNanoseconds(), delayNanoseconds(delay)), 0, std::move(work));
}

TimerId ManualExecutor::scheduleRepeating(double interval, std::function<void()> work) {
    constexpr std::int64_t millisecond = 1'000'000;
    const std::int64_t every = std::max(delayNanoseconds(interval), millisecond);
    const std::int64_t now = clock_.continuousNanoseconds();
    const TimerId id = add(dueAfter(now, every), every, std::move(work));
    Timer& timer = timers_.at(id);
    timer.start = now;
    timer.intervalSeconds = every == delayNanoseconds(interval) ? interval : static_cast<double>(every) / 1e9;
    return id;
}

// The due time of a repeating timer's next firing, counted from its start rather than from the last firing.
std::int64_t ManualExecutor::nextDue(Timer& timer) {
    ++timer.fired;
    const double offset = static_cast<double>(timer.fired + 1) * timer.intervalSeconds * 1e9;
    if (timer.intervalSeconds <= 0 || offset >= maxDelayNanoseconds) return dueAfter(timer.key.first, timer.interval);
    return dueAfter(timer.start, std::llround(offset));
}

void ManualExecutor::cancel(TimerId timer) {
    auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    queue_.erase(it->second.key);
    timers_.erase(it);
}

bool ManualExecutor::runOneDue() {
    {
        std::unique_lock lock(postedMutex_);
        if (postedHead_ < posted_.size()) {
            auto work = std::move(posted_[postedHead_++]);
            // Drop what has run: when the list empties, and also when flows keep it from ever emptying by posting
            // in turn, so memory stays constant in a steady state. A burst's room is given back once it is over.
            constexpr std::size_t keptRoom = 64;
            if (postedHead_ == posted_.size()) {
                posted_.clear();
                postedHead_ = 0;
                if (posted_.capacity() > keptRoom) posted_.shrink_to_fit();
            } else if (postedHead_ >= keptRoom / 2 && postedHead_ * 2 >= posted_.size()) {
                posted_.erase(posted_.begin(), posted_.begin() + static_cast<std::ptrdiff_t>(postedHead_));
                postedHead_ = 0;
            }
            lock.unlock();
            work();
            return true;
        }
    }
    if (queue_.empty() || queue_.begin()->first.first > clock_.continuousNanoseconds()) return false;
    const auto [key, id] = *queue_.begin();
    queue_.erase(queue_.begin());
    auto it = timers_.find(id);
    std::function<void()> work;
    if (it->second.interval > 0) {
        // Re-arm before running so the work may cancel its own timer.
        const DueKey next{nextDue(it->second), sequence_++};
        queue_.emplace(next, id);
        it->second.key = next;
        work = it->second.work;
    } else {
        work = std::move(it->second.work);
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

bool ManualExecutor::runInstant(std::size_t& count) {
    const std::size_t ran = runUntilIdle(maxItemsPerInstant);
    count += ran;
    if (ran < maxItemsPerInstant) return true;
    overran_ = true;
    executorLog().fault("advance stopped at " + std::to_string(clock_.continuous()) + ": more than " +
                        std::to_string(maxItemsPerInstant) +
                        " items at one instant (work that reschedules itself without a delay?)");
    return false;
}

std::size_t ManualExecutor::advance(double seconds) {
    // The target is computed the way the clock adds a step, fraction of a nanosecond included, so a series of
    // steps reaches exactly what their sum would.
    VirtualClock target = clock_;
    target.advance(seconds);
    const std::int64_t targetNanoseconds = target.continuousNanoseconds();
    std::size_t count = 0;
    if (!runInstant(count)) return count;
    while (!queue_.empty() && queue_.begin()->first.first <= targetNanoseconds) {
        // A timer due in the last half nanosecond before the rounded target runs at the target itself, so that
        // rounding never carries the clock past the sum of the steps.
        const std::int64_t due = queue_.begin()->first.first;
        if (due <= target.nanoseconds_) clock_.advanceToExact(due);
        else clock_.advanceToExact(target.nanoseconds_, target.fraction_);
        if (!runInstant(count)) return count;
    }
    clock_.advanceToExact(target.nanoseconds_, target.fraction_);
    runInstant(count);
    return count;
}

bool ManualExecutor::runNextTimer() {
    std::size_t count = 0;
    if (!runInstant(count)) return false;
    if (queue_.empty() || queue_.begin()->first.first == never) return false;
    clock_.advanceToExact(queue_.begin()->first.first);
    runInstant(count);
    return true;
}

}  // namespace zorlan
