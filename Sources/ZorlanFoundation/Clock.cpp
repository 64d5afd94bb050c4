#include "ZorlanFoundation/Clock.hpp"

#include <cmath>
#include <ctime>

namespace zorlan {

namespace {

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

void VirtualClock::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return;
    uptime_ += seconds;
    continuous_ += seconds;
    wall_ += seconds;
}

void VirtualClock::advanceTo(double continuous) {
    if (!std::isfinite(continuous) || continuous <= continuous_) return;
    advance(continuous - continuous_);
    continuous_ = continuous;  // exact, whatever rounding the addition did
}

ScopedClock::ScopedClock(Clock& clock) : previous_(installedClock) { installedClock = &clock; }
ScopedClock::~ScopedClock() { installedClock = previous_; }

}  // namespace zorlan
