#pragma once

#include <cstdint>

namespace zorlan {

// The three clocks the system reads. All in seconds as doubles.
// - uptime: monotonic since boot; throttles, caches and lease deadlines use it.
// - wallClock: seconds since 1970; may jump either way when the user or the network sets the time.
// - continuous: monotonic, keeps counting during sleep; sleeps and deadlines of tasks use it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double uptime() const = 0;
    virtual double wallClock() const = 0;
    virtual double continuous() const = 0;

    // The process-wide clock: the system's clocks unless a test installed a virtual one with ScopedClock.
    static Clock& current();
};

class SystemClock final : public Clock {
public:
    double uptime() const override;
    double wallClock() const override;
    double continuous() const override;
    static SystemClock& shared();
};

// A clock that moves only when told to. Starts at uptime 1000, continuous 1000 and wall clock 1,800,000,000
// (in 2027) so that code subtracting intervals from "now" never sees negative times.
//
// Time is kept as whole nanoseconds plus the fraction of a nanosecond the steps so far left over, so steps that
// add up to an interval reach it however many there are: an hour of 1/120 s frames ends within a millionth of a
// nanosecond of the hour, where summing the steps in seconds as doubles drifts by tens of nanoseconds.
class VirtualClock final : public Clock {
public:
    VirtualClock() = default;
    VirtualClock(double uptime, double wallClock);

    double uptime() const override { return continuous(); }
    double wallClock() const override;
    double continuous() const override;

    // The continuous clock in whole nanoseconds, rounded to the nearest.
    std::int64_t continuousNanoseconds() const;

    // Moves all three clocks forward by `seconds` (negative or non-finite values are ignored).
    void advance(double seconds);
    // Sets the wall clock alone, forwards or backwards, as a user changing the time would.
    void setWallClock(double secondsSince1970);
private:
    friend class ManualExecutor;
    void moveForward(std::int64_t wholeNanoseconds);
    // Moves to `nanoseconds` plus `fraction` of one, with uptime and the wall clock alongside; never backwards.
    // ManualExecutor runs each timer with the clock at its due time this way.
    void advanceToExact(std::int64_t nanoseconds, double fraction = 0);

    // Uptime and continuous time move together here: a virtual machine never sleeps.
    std::int64_t nanoseconds_ = 1000'000'000'000;
    double fraction_ = 0;  // of a nanosecond, in [0, 1)
    std::int64_t wallNanoseconds_ = 1'800'000'000'000'000'000;
};

// Installs `clock` as Clock::current() while it lives (nesting restores the previous one).
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

}  // namespace zorlan
