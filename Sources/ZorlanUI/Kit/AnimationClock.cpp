#include "ZorlanUI/Kit/AnimationClock.hpp"

#include <QAnimationDriver>
#include <QCoreApplication>

#include <cmath>
#include <cstdint>

#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan::ui {

namespace {

constexpr double animationFrameInterval = 1.0 / 60;

// Steps Qt's unified animation timer from the main executor. Each step schedules the next, so a step left behind
// on an executor that has gone simply never runs; a step of an earlier run (the timer stopped and started again
// meanwhile) sees another generation and ends. The time base follows the executor installed when the run began.
class MainClockAnimationDriver final : public QAnimationDriver {
public:
    qint64 elapsed() const override {
        if (!MainExecutor::hasCurrent()) return lastElapsed_;
        const double seconds = MainExecutor::current().clock().uptime() - startedAt_;
        lastElapsed_ = std::max<qint64>(lastElapsed_, static_cast<qint64>(std::llround(seconds * 1000)));
        return lastElapsed_;
    }

protected:
    void start() override {
        QAnimationDriver::start();
        ++generation_;
        lastElapsed_ = 0;
        if (!MainExecutor::hasCurrent()) return;
        startedAt_ = MainExecutor::current().clock().uptime();
        scheduleStep(generation_);
    }
    void stop() override {
        ++generation_;
        QAnimationDriver::stop();
    }

private:
    void scheduleStep(std::uint64_t generation) {
        MainExecutor::current().schedule(animationFrameInterval, [this, generation] {
            if (generation != generation_ || !isRunning()) return;
            advance();
            if (generation == generation_ && isRunning()) scheduleStep(generation);
        });
    }

    std::uint64_t generation_ = 0;
    double startedAt_ = 0;
    mutable qint64 lastElapsed_ = 0;
};

MainClockAnimationDriver* installedAnimationDriver = nullptr;

// The animation a change asked for, until the work it posted has run; a later request replaces it.
struct RequestedChangeAnimation {
    std::optional<double> seconds;
    std::uint64_t generation = 0;
};
RequestedChangeAnimation requestedChangeAnimation;

}  // namespace

void installAnimationClock() {
    if (installedAnimationDriver) return;
    // Owned by the application object, so it outlives every animation of the process.
    installedAnimationDriver = new MainClockAnimationDriver;
    installedAnimationDriver->setParent(QCoreApplication::instance());
    installedAnimationDriver->install();
}

bool motionReduced() {
    return mac::System::current().workspace().accessibilityDisplayShouldReduceMotion();
}

int animationMilliseconds(double seconds) {
    return static_cast<int>(std::lround(seconds * 1000));
}

void animateChanges(double seconds, const std::function<void()>& change) {
    const std::uint64_t generation = ++requestedChangeAnimation.generation;
    requestedChangeAnimation.seconds = seconds;
    if (change) change();
    if (!MainExecutor::hasCurrent()) {
        requestedChangeAnimation.seconds.reset();
        return;
    }
    // Posted after the change, so it runs after the renderings the change posted.
    MainExecutor::current().post([generation] {
        if (requestedChangeAnimation.generation == generation) requestedChangeAnimation.seconds.reset();
    });
}

std::optional<double> changeAnimation() {
    return requestedChangeAnimation.seconds;
}

}  // namespace zorlan::ui
