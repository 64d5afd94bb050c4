#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ZorlanFoundation/Clock.hpp"

namespace zorlan {

// Identifies a scheduled timer; 0 is never a valid id.
using TimerId = std::uint64_t;

// The single main thread: posted work runs in the order it was posted, timers fire at or after their time, in time
// order (ties in the order they were scheduled). Everything that touches windows or the user interface runs here.
// Implementations: ManualExecutor (tests, on a VirtualClock) and a Qt-driven one in the application.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;

    // Runs `work` soon, after work already posted.
    virtual void post(std::function<void()> work) = 0;
    // Runs `work` once, `delay` seconds from now on the continuous clock (negative or NaN delays count as 0).
    virtual TimerId schedule(double delay, std::function<void()> work) = 0;
    // Runs `work` every `interval` seconds (at least a millisecond) until cancelled; the first run is one interval
    // from now.
    virtual TimerId scheduleRepeating(double interval, std::function<void()> work) = 0;
    // Cancels a timer; unknown or already fired one-shot ids are ignored. A repeating timer may cancel itself.
    virtual void cancel(TimerId timer) = 0;
    // The clock this executor's timers run on.
    virtual Clock& clock() = 0;

    // The process-wide main executor; installed by the application or by a test (ScopedMainExecutor). Calling it
    // with none installed is a programming error and aborts.
    static MainExecutor& current();
    static bool hasCurrent();
};

// Installs an executor as MainExecutor::current() and its clock as Clock::current() while it lives.
class ScopedMainExecutor {
public:
    explicit ScopedMainExecutor(MainExecutor& executor);
    ~ScopedMainExecutor();
    ScopedMainExecutor(const ScopedMainExecutor&) = delete;
    ScopedMainExecutor& operator=(const ScopedMainExecutor&) = delete;

private:
    MainExecutor* previous_;
    ScopedClock clock_;
};

// A deterministic main executor for tests, on its own VirtualClock. Nothing runs until the test says so.
// It installs itself (and its clock) as current for its lifetime.
class ManualExecutor final : public MainExecutor {
public:
    ManualExecutor();
    ~ManualExecutor() override;

    void post(std::function<void()> work) override;
    TimerId schedule(double delay, std::function<void()> work) override;
    TimerId scheduleRepeating(double interval, std::function<void()> work) override;
    void cancel(TimerId timer) override;
    Clock& clock() override { return clock_; }
    VirtualClock& virtualClock() { return clock_; }

    // Runs posted work and timers already due until none is left; time does not move. Returns the number of items
    // run. Stops after `limit` items so that work that re-posts itself forever fails a test instead of hanging it.
    std::size_t runUntilIdle(std::size_t limit = 1'000'000);
    // Advances the clock by `seconds`, running everything that falls due on the way, in time order, with the clock
    // set to each item's due time while it runs; ends with runUntilIdle at the final time.
    std::size_t advance(double seconds);
    // Advances to the next timer (if any) and runs what is due there. Returns false when no timer is pending.
    bool runNextTimer();

    std::size_t pendingTimerCount() const { return timers_.size(); }
    bool hasPostedWork() const {
        std::lock_guard lock(postedMutex_);
        return postedHead_ < posted_.size();
    }

private:
    struct Timer {
        std::function<void()> work;
        double interval = 0;  // > 0 for repeating timers
    };
    bool runOneDue();  // runs one posted item or due timer; false when nothing is runnable now

    VirtualClock clock_;
    // Work may be posted from other threads (results of background work); everything else is main-thread only.
    mutable std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    std::size_t postedHead_ = 0;
    // Ordered by (due time, sequence): ties fire in the order they were scheduled.
    std::map<std::pair<double, std::uint64_t>, TimerId> queue_;
    std::map<TimerId, std::pair<Timer, std::pair<double, std::uint64_t>>> timers_;
    std::uint64_t sequence_ = 0;
    TimerId nextId_ = 1;
    ScopedMainExecutor installed_;
};

}  // namespace zorlan
