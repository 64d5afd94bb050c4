/*
 * Holds the simulated mouse position and pressed buttons, which the Mac's setters write and the
 * program reads through the Pointer interface. The object is created on first use, whether a
 * setter or a reader comes first.
 */
#include <atomic>

#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {

// Read from whichever thread asks, as AppKit's pointer state is; each value is set whole.
class SimulatedMac::SimPointer final : public Pointer {
public:
    Point mouseLocation() const override {
        std::lock_guard lock(mutex_);
        return location_;
    }
    std::uint32_t pressedMouseButtons() const override { return buttons_.load(std::memory_order_relaxed); }

    void setLocation(Point location) {
        std::lock_guard lock(mutex_);
        location_ = location;
    }
    void setButtons(std::uint32_t buttons) { buttons_.store(buttons, std::memory_order_relaxed); }

private:
    // Guards location_ alone, so a reader cannot see a half-written point; the buttons fit in one
    // atomic.
    mutable std::mutex mutex_;
    Point location_;
    std::atomic<std::uint32_t> buttons_{0};
};

Pointer& SimulatedMac::pointer() {
    std::lock_guard lock(mutex_);
    if (!pointer_) pointer_ = std::make_shared<SimPointer>();
    return *pointer_;
}

SimulatedMac& SimulatedMac::setMouseLocation(Point location) {
    // The cast holds because pointer() creates a SimPointer. It locks the Mac's mutex_ just for
    // the lookup.
    static_cast<SimPointer&>(pointer()).setLocation(location);
    return *this;
}

SimulatedMac& SimulatedMac::setPressedMouseButtons(std::uint32_t buttons) {
    static_cast<SimPointer&>(pointer()).setButtons(buttons);
    return *this;
}

}  // namespace mac
