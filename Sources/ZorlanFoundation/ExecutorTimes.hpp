#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace zorlan::executor_times {

// How the main executors turn delays into due times on the continuous clock, in nanoseconds. Due times past
// `never` do not come: an infinite delay, or one so long that adding it would overflow.
inline constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
inline constexpr double maxDelayNanoseconds = 9e18;

// Nanoseconds from a delay in seconds: NaN and negative delays are 0, infinite and enormous ones never end.
inline std::int64_t delayNanoseconds(double seconds) {
    if (std::isnan(seconds) || seconds <= 0) return 0;
    const double nanoseconds = seconds * 1e9;
    if (nanoseconds >= maxDelayNanoseconds) return never;
    return std::llround(nanoseconds);
}

inline std::int64_t dueAfter(std::int64_t now, std::int64_t delay) {
    return delay == never || delay > never - now ? never : now + delay;
}

}  // namespace zorlan::executor_times
