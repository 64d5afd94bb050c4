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
//
// What every implementation owes the tasks that run on it (the Qt-driven executor of the application included):
// - `post` may be called from any thread (results of background work and completion callbacks arrive that way) and
//   must wake the event loop when it is idle: a Qt executor queues the work under a lock and posts one wake-up
//   event (or uses a queued invocation) to the main thread's loop; it never runs the work on the posting thread.
// - Posted work runs on the main thread only, one item at a time, in posting order, after the item that posted it.
// - Timers run on the continuous clock (a Qt executor arms one QTimer for the earliest due timer, from the clock's
//   reading, not the wall clock), in due order, with ties in scheduling order; `cancel` works from inside the work.
// - An infinite delay never fires; a negative or NaN delay is a delay of 0 (see `schedule`).
// - When it goes away it tears down the tasks still suspended on it, by calling detail::destroyAbandonedTasks(*this)
//   first thing in its destructor, while its timers and posted queue still exist: their awaiters unhook from
//   timers and callbacks then. Work still queued is dropped without running. Tasks of another executor on the same
//   thread are left alone.
// - In the application, an exception escaping a posted item or a timer's work must not end the process: report it
//   through the logger and go on (tasks catch their own; this is for raw work). ManualExecutor lets it reach the
//   test that runs the work.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;

    // Runs `work` soon, after work already posted. Safe from any thread.
    virtual void post(std::function<void()> work) = 0;
    // Runs `work` once, `delay` seconds from now on the continuous clock. A negative or NaN delay counts as 0 (the
    // work runs on a coming turn, after work already due); an infinite delay, or one longer than about 292 years,
    // never fires (the timer stays pending until cancelled).
    virtual TimerId schedule(double delay, std::function<void()> work) = 0;
    // Runs `work` every `interval` seconds until cancelled; the first run is one interval from now. Intervals under
    // a millisecond (negative and NaN included) count as a millisecond; an infinite interval never fires.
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
// It installs itself (and its clock) as current for its lifetime. Several may live on one thread (the newest is
// current); each tears down only the tasks that started on it.
class ManualExecutor final : public MainExecutor {
public:
    // More items than this at one instant of virtual time means work that reschedules itself without delay.
    static constexpr std::size_t maxItemsPerInstant = 100'000;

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
    // set to each item's due time while it runs; ends with runUntilIdle at the final time. When more than
    // maxItemsPerInstant items run at one instant it stops there instead of hanging: the clock stays at that
    // instant, a fault is logged ("ManualExecutor" category) and overran() turns true.
    std::size_t advance(double seconds);
    // Advances to the next timer (if any) and runs what is due there. Returns false when no timer is pending that
    // will ever fire (timers with an infinite delay do not count).
    bool runNextTimer();
    // Whether an advance stopped at the limit of items at one instant.
    bool overran() const { return overran_; }

    std::size_t pendingTimerCount() const { return timers_.size(); }
    bool hasPostedWork() const {
        std::lock_guard lock(postedMutex_);
        return postedHead_ < posted_.size();
    }
    // How many posted items the executor holds room for; stays small while flows take turns, however long they do.
    std::size_t postedCapacity() const {
        std::lock_guard lock(postedMutex_);
        return posted_.capacity();
    }

private:
    using DueKey = std::pair<std::int64_t, std::uint64_t>;  // due time in nanoseconds, scheduling sequence
    struct Timer {
        std::function<void()> work;
        std::int64_t interval = 0;  // nanoseconds; > 0 for repeating timers
        DueKey key;
        // A repeating timer's k-th firing is due at start + k × its interval in seconds, rounded once, so an
        // interval that is no whole number of nanoseconds (1/60 s) does not drift by a rounding per firing.
        std::int64_t start = 0;
        double intervalSeconds = 0;
        std::int64_t fired = 0;
    };
    bool runOneDue();  // runs one posted item or due timer; false when nothing is runnable now
    // Runs what is due at the current instant, up to maxItemsPerInstant items; false when it hit the limit.
    bool runInstant(std::size_t& count);
    TimerId add(std::int64_t dueNanoseconds, std::int64_t interval, std::function<void()> work);
    static std::int64_t nextDue(Timer& timer);

    VirtualClock clock_;
    // Work may be posted from other threads (results of background work); everything else is main-thread only.
    mutable std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    std::size_t postedHead_ = 0;
    // Ordered by (due time, sequence): ties fire in the order they were scheduled.
    std::map<DueKey, TimerId> queue_;
    std::map<TimerId, Timer> timers_;
    std::uint64_t sequence_ = 0;
    TimerId nextId_ = 1;
    bool overran_ = false;
    ScopedMainExecutor installed_;
};

}  // namespace zorlan
