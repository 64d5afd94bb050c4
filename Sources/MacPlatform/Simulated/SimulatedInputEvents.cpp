#include <limits>
#include <map>
#include <mutex>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/Clock.hpp"

namespace mac {

// The uptime of the last event of each type a test posted; read from any thread, as the event source state is.
class SimulatedMac::SimInputEvents final : public InputEvents {
public:
    double secondsSinceLastEvent(std::uint32_t eventType) const override {
        std::lock_guard lock(mutex_);
        const auto last = posted_.find(eventType);
        if (last == posted_.end()) return std::numeric_limits<double>::infinity();
        return zorlan::Clock::current().uptime() - last->second;
    }
    void post(std::uint32_t eventType) {
        std::lock_guard lock(mutex_);
        posted_[eventType] = zorlan::Clock::current().uptime();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, double> posted_;
};

InputEvents& SimulatedMac::inputEvents() {
    std::lock_guard lock(mutex_);
    if (!inputEvents_) inputEvents_ = std::make_shared<SimInputEvents>();
    return *inputEvents_;
}

SimulatedMac& SimulatedMac::postInputEvent(std::uint32_t eventType) {
    static_cast<SimInputEvents&>(inputEvents()).post(eventType);
    return *this;
}

}  // namespace mac
