#include "ZorlanUI/Strip/OverlayFade.hpp"

#include <algorithm>

#include "ZorlanUI/Kit/OwnWindow.hpp"

namespace zorlan::ui {

void OverlayFade::start(OwnWindow& window, double target, double duration, std::function<void()> done) {
    stop();
    MainExecutor& executor = MainExecutor::current();
    window_ = &window;
    from_ = window.platform().alpha(window.number());
    target_ = target;
    began_ = executor.clock().continuous();
    duration_ = duration;
    done_ = std::move(done);
    scheduleStep();
}

void OverlayFade::scheduleStep() {
    // A step per display frame, the last one exactly at the end, so the fade takes its duration to the frame.
    const double left = began_ + duration_ - MainExecutor::current().clock().continuous();
    timer_ = MainExecutor::current().schedule(std::clamp(left, 0.0, frameInterval), [this] {
        timer_.reset();
        step();
    });
}

void OverlayFade::stop() {
    if (timer_ && MainExecutor::hasCurrent()) MainExecutor::current().cancel(*timer_);
    timer_.reset();
    done_ = nullptr;
}

void OverlayFade::step() {
    const double elapsed = MainExecutor::current().clock().continuous() - began_;
    // Within a microsecond of the end counts as the end: the clock keeps whole nanoseconds.
    const double progress = duration_ - elapsed > 1e-6 ? std::clamp(elapsed / duration_, 0.0, 1.0) : 1.0;
    if (window_) window_->setAlpha(from_ + (target_ - from_) * progress);
    if (progress < 1 && window_) {
        scheduleStep();
        return;
    }
    // The completion may start another fade or let this one go: it runs last, taken out first.
    std::function<void()> done = std::move(done_);
    stop();
    if (done) done();
}

}  // namespace zorlan::ui
