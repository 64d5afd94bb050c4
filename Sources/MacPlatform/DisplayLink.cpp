#include "MacPlatform/DisplayLink.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {

namespace {

class TimerLink final : public DisplayLink, public std::enable_shared_from_this<TimerLink> {
public:
    TimerLink(double framesPerSecond, std::function<void()> tick)
        : framesPerSecond_(framesPerSecond), tick_(std::move(tick)) {}

    void schedule() {
        executor_ = &zorlan::MainExecutor::current();
        // The timer holds the link weakly: a link nobody keeps, or one invalidated while another executor was
        // current, stops ticking and its timer cancels itself at its next firing.
        auto id = std::make_shared<zorlan::TimerId>(0);
        timer_ = executor_->scheduleRepeating(1 / framesPerSecond_, [weak = weak_from_this(), id] {
            const auto link = weak.lock();
            if (!link || !link->tick_) {
                zorlan::MainExecutor::current().cancel(*id);
                return;
            }
            // A copy, so that a tick that invalidates its own link finishes with its captures intact.
            const auto tick = link->tick_;
            tick();
        });
        *id = timer_;
    }

    void invalidate() override {
        if (!tick_) return;
        tick_ = nullptr;
        // Only the executor that scheduled the timer may be asked to cancel it; otherwise the timer finds the link
        // invalid at its next firing and cancels itself.
        if (zorlan::MainExecutor::hasCurrent() && &zorlan::MainExecutor::current() == executor_)
            executor_->cancel(timer_);
    }
    bool isValid() const override { return tick_ != nullptr; }
    double framesPerSecond() const override { return framesPerSecond_; }

private:
    double framesPerSecond_;
    std::function<void()> tick_;
    zorlan::MainExecutor* executor_ = nullptr;
    zorlan::TimerId timer_ = 0;
};

}  // namespace

DisplayLinkRef startTimerLink(double framesPerSecond, std::function<void()> tick) {
    const double rate = std::isfinite(framesPerSecond) ? std::clamp(framesPerSecond, 1.0, 1000.0) : 60.0;
    auto link = std::make_shared<TimerLink>(rate, std::move(tick));
    link->schedule();
    return link;
}

DisplayLinkRef TimerDisplayLinks::start(const ScreenRef&, FrameRateRange, std::function<void()> tick) {
    return startTimerLink(framesPerSecond, std::move(tick));
}

}  // namespace mac
