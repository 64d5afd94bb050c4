/*
 * Keeps one uptime per event type under a mutex and answers the time passed since then, such as
 * 2.5 for 5.0 recorded and 7.5 now.
 */
#include "MacPlatform/InputEvents.hpp"

#include "ZorlanFoundation/Clock.hpp"

namespace mac {

double RecordedInputEvents::secondsSinceLastEvent(std::uint32_t eventType) const {
    std::lock_guard lock(mutex_);
    const auto last = last_.find(eventType);
    if (last == last_.end()) return std::numeric_limits<double>::infinity();
    return zorlan::Clock::current().uptime() - last->second;
}

void RecordedInputEvents::record(std::uint32_t eventType, double uptime) {
    std::lock_guard lock(mutex_);
    last_[eventType] = uptime;
}

}  // namespace mac
