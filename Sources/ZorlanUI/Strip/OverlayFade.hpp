#pragma once

#include <QPointer>

#include <functional>
#include <optional>

#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan::ui {

class OwnWindow;

// Fades an own window's alpha on the main executor's clock, a step per display frame (the last at the end), so a test
// drives the fade with virtual time and the platform window shows every step. One fade at a time: a new one replaces
// the running one, whose completion then never runs. Main thread only.
class OverlayFade {
public:
    static constexpr double frameInterval = 1.0 / 60;

    OverlayFade() = default;
    ~OverlayFade() { stop(); }
    OverlayFade(const OverlayFade&) = delete;
    OverlayFade& operator=(const OverlayFade&) = delete;

    // From the window's alpha now to `target` over `duration` seconds; `done` runs after the last step.
    void start(OwnWindow& window, double target, double duration, std::function<void()> done = nullptr);
    // Stops where it is, without the completion.
    void stop();
    bool running() const { return timer_.has_value(); }

private:
    void step();
    void scheduleStep();

    QPointer<OwnWindow> window_;
    std::optional<TimerId> timer_;
    double from_ = 0;
    double target_ = 0;
    double began_ = 0;
    double duration_ = 0;
    std::function<void()> done_;
};

}  // namespace zorlan::ui
