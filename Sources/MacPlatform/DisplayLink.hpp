#pragma once

#include <functional>
#include <memory>

#include "MacPlatform/Screens.hpp"

namespace mac {

// The frame rates a display link asks for (CAFrameRateRange), in frames per second. A zero `preferred` or
// `maximum` leaves the display's own refresh in charge.
struct FrameRateRange {
    double minimum = 0;
    double maximum = 0;
    double preferred = 0;

    friend bool operator==(const FrameRateRange&, const FrameRateRange&) = default;
};

// One running display link: it calls its tick on the main executor once per frame until invalidated. The link
// keeps its tick (and what the tick captures) alive until then.
class DisplayLink {
public:
    virtual ~DisplayLink() = default;
    // Stops the ticks at once (a tick already running finishes) and lets the tick go. Further calls do nothing.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
    // The rate it ticks at.
    virtual double framesPerSecond() const = 0;
};

using DisplayLinkRef = std::shared_ptr<DisplayLink>;

// The screens' display links (NSScreen.displayLink with a preferred frame-rate range, added to the main run loop
// in the common modes). A tick carries nothing: callers read system uptime themselves rather than the link's own
// time stamps.
class DisplayLinks {
public:
    virtual ~DisplayLinks() = default;
    // Starts a link on the display that shows `screen`, ticking at that display's refresh limited by `range`.
    // Needs an installed main executor.
    virtual DisplayLinkRef start(const ScreenRef& screen, FrameRateRange range, std::function<void()> tick) = 0;
};

// A link that is a repeating main-executor timer at `framesPerSecond` (at most 1000); the first tick is one
// interval after the start. What a machine without display links, or a Mac before display links, ticks with.
DisplayLinkRef startTimerLink(double framesPerSecond, std::function<void()> tick);

// Every screen ticks at 60 frames per second through a repeating timer, whatever the range asks.
class TimerDisplayLinks final : public DisplayLinks {
public:
    static constexpr double framesPerSecond = 60;
    DisplayLinkRef start(const ScreenRef& screen, FrameRateRange range, std::function<void()> tick) override;
};

}  // namespace mac
