#include "ZorlanApp/QtMainExecutor.hpp"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "ZorlanFoundation/ExecutorTimes.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

namespace {

using executor_times::delayNanoseconds;
using executor_times::dueAfter;
using executor_times::maxDelayNanoseconds;
using executor_times::never;

constexpr std::int64_t millisecond = 1'000'000;
// A timer due further away than this is armed for this long and armed again when it fires.
constexpr std::int64_t longestArm = 3'600'000 * millisecond;

const Logger& executorLog() {
    static const Logger logger("com.zorlan.app", "MainExecutor");
    return logger;
}

}  // namespace

QtMainExecutor::QtMainExecutor(Clock& clock)
    : clock_(clock), context_(std::make_unique<QObject>()), timer_(std::make_unique<QTimer>()), installed_(*this) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, context_.get(), [this] { fireDueTimers(); });
}

QtMainExecutor::~QtMainExecutor() {
    // Tasks still waiting here unhook from the timers and queue while both exist; work still queued is dropped.
    detail::destroyAbandonedTasks(*this);
    timer_->stop();
    std::lock_guard lock(postedMutex_);
    posted_.clear();
}

std::int64_t QtMainExecutor::now() const { return std::llround(clock_.continuous() * 1e9); }

void QtMainExecutor::post(std::function<void()> work) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(work));
        if (wakePending_) return;
        wakePending_ = true;
    }
    // One wake-up per batch; the receiver lives on the main thread, so the drain runs there whoever posts.
    QMetaObject::invokeMethod(context_.get(), [this] { drain(); }, Qt::QueuedConnection);
}

void QtMainExecutor::drain() {
    // Only what was posted before this turn runs now; what it posts waits for the next wake-up, so a flow that keeps
    // posting never starves the window system's events.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(postedMutex_);
        batch.swap(posted_);
        wakePending_ = false;
    }
    while (!batch.empty()) {
        auto work = std::move(batch.front());
        batch.pop_front();
        run(work, "posted work");
    }
}

TimerId QtMainExecutor::add(std::int64_t due, std::function<void()> work) {
    const TimerId id = nextId_++;
    const DueKey key{due, sequence_++};
    queue_.emplace(key, id);
    timers_.emplace(id, Timer{std::move(work), key});
    arm();
    return id;
}

TimerId QtMainExecutor::schedule(double delay, std::function<void()> work) {
    return add(dueAfter(now(), delayNanoseconds(delay)), std::move(work));
}

TimerId QtMainExecutor::scheduleRepeating(double interval, std::function<void()> work) {
    const std::int64_t every = std::max(delayNanoseconds(interval), millisecond);
    const std::int64_t start = now();
    const TimerId id = add(dueAfter(start, every), std::move(work));
    Timer& timer = timers_.at(id);
    timer.repeating = true;
    timer.start = start;
    timer.intervalSeconds = every == delayNanoseconds(interval) ? interval : static_cast<double>(every) / 1e9;
    return id;
}

void QtMainExecutor::cancel(TimerId timer) {
    const auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    queue_.erase(it->second.key);
    timers_.erase(it);
    arm();
}

void QtMainExecutor::fireDueTimers() {
    const std::int64_t reached = now();
    // Each firing is looked up afresh: the work before it may have cancelled it or scheduled one due earlier.
    while (!queue_.empty() && queue_.begin()->first.first <= reached) {
        const TimerId id = queue_.begin()->second;
        queue_.erase(queue_.begin());
        Timer& timer = timers_.at(id);
        std::function<void()> work;
        if (timer.repeating && timer.intervalSeconds < std::numeric_limits<double>::infinity()) {
            // Armed again before it runs, so the work may cancel its own timer.
            ++timer.fired;
            const double offset = static_cast<double>(timer.fired + 1) * timer.intervalSeconds * 1e9;
            const std::int64_t next = offset >= maxDelayNanoseconds ? never : dueAfter(timer.start, std::llround(offset));
            timer.key = DueKey{next, sequence_++};
            queue_.emplace(timer.key, id);
            work = timer.work;
        } else {
            work = std::move(timer.work);
            timers_.erase(id);
        }
        run(work, "timer");
    }
    arm();
}

void QtMainExecutor::arm() {
    if (queue_.empty() || queue_.begin()->first.first == never) {
        timer_->stop();
        return;
    }
    const std::int64_t wait = std::clamp<std::int64_t>(queue_.begin()->first.first - now(), 0, longestArm);
    // Rounded up: a Qt timer may fire up to its own precision early, and a firing before the due time only arms
    // the timer again.
    timer_->start(static_cast<int>((wait + millisecond - 1) / millisecond));
}

void QtMainExecutor::run(std::function<void()>& work, const char* what) {
    try {
        work();
    } catch (const std::exception& error) {
        executorLog().fault(std::string(what) + " ended with an exception: " + error.what());
    } catch (...) {
        executorLog().fault(std::string(what) + " ended with an exception");
    }
}

}  // namespace zorlan
