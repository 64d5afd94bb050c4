#pragma once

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
class VirtualClock final : public Clock {
public:
    VirtualClock() = default;
    VirtualClock(double uptime, double wallClock) : uptime_(uptime), continuous_(uptime), wall_(wallClock) {}

    double uptime() const override { return uptime_; }
    double wallClock() const override { return wall_; }
    double continuous() const override { return continuous_; }

    // Moves all three clocks forward by `seconds` (negative or non-finite values are ignored).
    void advance(double seconds);
    // Sets the wall clock alone, forwards or backwards, as a user changing the time would.
    void setWallClock(double secondsSince1970) { wall_ = secondsSince1970; }
    // Moves the continuous clock to `continuous` and uptime with it; never backwards. Used by ManualExecutor.
    void advanceTo(double continuous);

private:
    double uptime_ = 1000;
    double continuous_ = 1000;
    double wall_ = 1'800'000'000;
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
