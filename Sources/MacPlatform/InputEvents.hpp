#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>

namespace mac {

// The event types the combined event source state is asked about.
inline constexpr std::uint32_t kCGEventLeftMouseDown = 1;
inline constexpr std::uint32_t kCGEventRightMouseDown = 3;
inline constexpr std::uint32_t kCGEventKeyDown = 10;

// The user's input as the event source state that combines all sources reports it.
class InputEvents {
public:
    virtual ~InputEvents() = default;
    // Seconds since the last event of that type; very large when none came since the machine started.
    virtual double secondsSinceLastEvent(std::uint32_t eventType) const = 0;
};

// A machine nobody types or clicks on.
class QuietInputEvents final : public InputEvents {
public:
    double secondsSinceLastEvent(std::uint32_t) const override { return std::numeric_limits<double>::infinity(); }
};

// The times of the events a platform saw, on zorlan::Clock::current()'s uptime; read from any thread, as the event
// source state is.
class RecordedInputEvents final : public InputEvents {
public:
    double secondsSinceLastEvent(std::uint32_t eventType) const override;
    // An event of that type happened at `uptime`.
    void record(std::uint32_t eventType, double uptime);

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, double> last_;
};

}  // namespace mac
