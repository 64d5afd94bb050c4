/*
 * Hands out timer-driven display links whose rate follows the simulated display they belong to, 60
 * frames a second unless another was set. The links are held as weak references, so the live ones
 * can be counted without being kept alive. The registry itself is made on the first call of
 * displayLinks(); until then the two const readers at the end answer with 60 and 0.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {

namespace {
constexpr double defaultRefreshRate = 60;
}  // namespace

class SimulatedMac::SimDisplayLinks final : public DisplayLinks {
public:
    // The rate is settled once, at the start, so a later setRefreshRate() reaches only links
    // started after it. With a display at 120, a preferred 80 and a maximum 60 the link gets 60;
    // limits of zero or below are ignored.
    DisplayLinkRef start(const ScreenRef& screen, FrameRateRange range, std::function<void()> tick) override {
        // A link never ticks faster than its display refreshes; a range only slows it down.
        double rate = screen ? refreshRate(screenNumber(*screen).value_or(0)) : defaultRefreshRate;
        if (range.preferred > 0) rate = std::min(rate, range.preferred);
        if (range.maximum > 0) rate = std::min(rate, range.maximum);
        auto link = startTimerLink(rate, std::move(tick));
        std::lock_guard lock(mutex_);
        // Sweeping out released and invalidated links at each start keeps the list from growing
        // without end.
        std::erase_if(links_, [](const auto& weak) {
            const auto held = weak.lock();
            return !held || !held->isValid();
        });
        links_.push_back(link);
        return link;
    }

    void setRefreshRate(std::uint32_t displayID, double framesPerSecond) {
        // NaN would pass through std::clamp unchanged, so it is dropped here along with the
        // infinities. Finite values are pulled into range: 240 becomes 120, 10 becomes 30.
        if (!std::isfinite(framesPerSecond)) return;
        std::lock_guard lock(mutex_);
        rates_[displayID] = std::clamp(framesPerSecond, 30.0, 120.0);
    }

    double refreshRate(std::uint32_t displayID) const {
        std::lock_guard lock(mutex_);
        const auto found = rates_.find(displayID);
        return found == rates_.end() ? defaultRefreshRate : found->second;
    }

    std::size_t activeCount() const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(links_.begin(), links_.end(), [](const auto& weak) {
            const auto held = weak.lock();
            return held && held->isValid();
        }));
    }

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, double> rates_;
    std::vector<std::weak_ptr<DisplayLink>> links_;
};

DisplayLinks& SimulatedMac::displayLinks() {
    std::lock_guard lock(mutex_);
    if (!displayLinks_) displayLinks_ = std::make_shared<SimDisplayLinks>();
    return *displayLinks_;
}

SimulatedMac& SimulatedMac::setDisplayRefreshRate(std::uint32_t displayID, double framesPerSecond) {
    // The cast holds because displayLinks() creates nothing but a SimDisplayLinks.
    static_cast<SimDisplayLinks&>(displayLinks()).setRefreshRate(displayID, framesPerSecond);
    return *this;
}

double SimulatedMac::displayRefreshRate(std::uint32_t displayID) const {
    std::lock_guard lock(mutex_);
    return displayLinks_ ? displayLinks_->refreshRate(displayID) : defaultRefreshRate;
}

std::size_t SimulatedMac::activeDisplayLinkCount() const {
    std::lock_guard lock(mutex_);
    return displayLinks_ ? displayLinks_->activeCount() : 0;
}

}  // namespace mac
