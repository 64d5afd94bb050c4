#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

class QObject;
class QTimer;

namespace zorlan {

// The program's main executor, driven by Qt's event loop on the thread that makes it (after the QApplication). It
// installs itself, with its clock, as the current main executor while it lives.
//
// Posted work is queued under a lock and the loop is woken by one queued invocation per batch, so a post from any
// thread never runs work there. Timers are kept on the continuous clock in due order (ties in scheduling order) with
// one Qt timer armed for the earliest; when it fires early by that clock it is armed again instead of running
// anything. Timers are set and cancelled on the main thread only. An exception escaping posted work or a timer's
// work is logged and the loop goes on.
class QtMainExecutor final : public MainExecutor {
public:
    explicit QtMainExecutor(Clock& clock = SystemClock::shared());
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(std::function<void()> work) override;
    TimerId schedule(double delay, std::function<void()> work) override;
    TimerId scheduleRepeating(double interval, std::function<void()> work) override;
    void cancel(TimerId timer) override;
    Clock& clock() override { return clock_; }

    std::size_t pendingTimerCount() const { return timers_.size(); }

private:
    using DueKey = std::pair<std::int64_t, std::uint64_t>;  // due time in nanoseconds, scheduling sequence
    struct Timer {
        std::function<void()> work;
        DueKey key;
        // Repeating timers: the k-th firing is due at start + k × interval, so firings do not drift.
        bool repeating = false;
        std::int64_t start = 0;
        double intervalSeconds = 0;
        std::int64_t fired = 0;
    };

    std::int64_t now() const;
    TimerId add(std::int64_t due, std::function<void()> work);
    void drain();
    void fireDueTimers();
    void arm();
    void run(std::function<void()>& work, const char* what);

    Clock& clock_;
    std::unique_ptr<QObject> context_;  // the main thread's receiver of queued wake-ups
    std::unique_ptr<QTimer> timer_;
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    bool wakePending_ = false;
    std::map<DueKey, TimerId> queue_;
    std::map<TimerId, Timer> timers_;
    std::uint64_t sequence_ = 0;
    TimerId nextId_ = 1;
    ScopedMainExecutor installed_;
};

}  // namespace zorlan
