/*
 * Supplies time either from the system's clocks or from a virtual clock that moves only when told
 * to. The virtual clock counts whole nanoseconds in integers and carries the remainder of a step
 * in fraction_, so tiny steps are not lost. ScopedClock installs a clock for Clock::current() and
 * restores the previous one.
 */
#include "ZorlanFoundation/Clock.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace zorlan {

namespace {

// Not owned; null selects the system clock.
Clock* installedClock = nullptr;

double readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

Clock& Clock::current() { return installedClock ? *installedClock : SystemClock::shared(); }

// Uptime excludes sleep (CLOCK_MONOTONIC); the continuous clock includes it (CLOCK_BOOTTIME), as on the Mac.
double SystemClock::uptime() const { return readClock(CLOCK_MONOTONIC); }
double SystemClock::wallClock() const { return readClock(CLOCK_REALTIME); }
double SystemClock::continuous() const { return readClock(CLOCK_BOOTTIME); }

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}

namespace {

constexpr double nanosecondsPerSecond = 1e9;
// Far beyond any interval a test moves (about 292 years), and the headroom keeps every sum below INT64_MAX.
constexpr double maxStepNanoseconds = 4e18;

}  // namespace

VirtualClock::VirtualClock(double uptime, double wallClock)
    : nanoseconds_(std::llround(uptime * nanosecondsPerSecond)),
      wallNanoseconds_(std::llround(wallClock * nanosecondsPerSecond)) {}

double VirtualClock::continuous() const {
    return (static_cast<double>(nanoseconds_) + fraction_) / nanosecondsPerSecond;
}

double VirtualClock::wallClock() const { return static_cast<double>(wallNanoseconds_) / nanosecondsPerSecond; }

// Rounds to the nearest nanosecond: 10 with a fraction of 0.5 reads as 11.
std::int64_t VirtualClock::continuousNanoseconds() const { return nanoseconds_ + (fraction_ >= 0.5 ? 1 : 0); }

// Moves both clocks by the same amount, which keeps the offset that setWallClock established
// between them.
void VirtualClock::moveForward(std::int64_t wholeNanoseconds) {
    nanoseconds_ += wholeNanoseconds;
    wallNanoseconds_ += wholeNanoseconds;
}

void VirtualClock::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return;
    // The earlier remainder joins the step: two advances of half a nanosecond move the clock by
    // one whole nanosecond.
    const double step = std::min(seconds * nanosecondsPerSecond, maxStepNanoseconds) + fraction_;
    const double whole = std::floor(step);
    fraction_ = step - whole;
    moveForward(static_cast<std::int64_t>(whole));
}

void VirtualClock::setWallClock(double secondsSince1970) {
    if (!std::isfinite(secondsSince1970)) return;
    wallNanoseconds_ = std::llround(secondsSince1970 * nanosecondsPerSecond);
}

void VirtualClock::advanceToExact(std::int64_t nanoseconds, double fraction) {
    // A target at or before the present is ignored, so this clock never runs backwards.
    if (nanoseconds < nanoseconds_ || (nanoseconds == nanoseconds_ && fraction <= fraction_)) return;
    moveForward(nanoseconds - nanoseconds_);
    fraction_ = fraction;
}

ScopedClock::ScopedClock(Clock& clock) : previous_(installedClock) { installedClock = &clock; }
ScopedClock::~ScopedClock() { installedClock = previous_; }

}  // namespace zorlan
