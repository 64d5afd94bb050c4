#pragma once

#include <functional>
#include <memory>

#include "MacPlatform/DisplayLink.hpp"
#include "MacPlatform/Screens.hpp"

namespace zorlan {

// One callback per display frame, on the main thread, while a strip's scroll animation runs. Each tick hands the
// callback the system uptime; the callback answers whether the clock should keep running. The ticks come from a
// display link of the screen that shows the strip, so the animation follows that display's refresh.
//
// The link calls a relay that holds the clock only weakly, so a link still scheduled never keeps the clock (and,
// through its callback, the runtime) alive. Main thread only.
class StripFrameClock {
public:
    using Tick = std::function<bool(double uptime)>;

    // The rates the clock asks its display link for.
    static constexpr mac::FrameRateRange frameRateRange{30, 120, 120};

    StripFrameClock();
    // A running clock's link is invalidated on the main executor's next turn, not here; ticks that arrive before
    // then find no clock and do nothing.
    ~StripFrameClock();
    StripFrameClock(const StripFrameClock&) = delete;
    StripFrameClock& operator=(const StripFrameClock&) = delete;

    // Starts (or restarts) the clock for one animation on `screen`. A running link is invalidated first, so only
    // the new callback is called from then on.
    void start(const mac::ScreenRef& screen, Tick tick);
    // Safe to call when idle.
    void stop();
    bool isRunning() const;

    struct State;
    class WeakTarget;

private:
    std::shared_ptr<WeakTarget> target_;
    std::shared_ptr<State> state_;
};

}  // namespace zorlan
