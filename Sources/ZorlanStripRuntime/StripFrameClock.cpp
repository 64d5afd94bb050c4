#include "ZorlanStripRuntime/StripFrameClock.hpp"

#include <utility>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

struct StripFrameClock::State {
    std::function<void()> cancelSource;  // invalidates the running link; empty while idle
    Tick callback;                       // the running animation's tick; empty while idle

    void stop() {
        callback = nullptr;
        const auto cancel = std::exchange(cancelSource, nullptr);
        if (cancel) cancel();
    }
};

// What the display link calls. It holds the clock weakly and the link holds it strongly.
class StripFrameClock::WeakTarget {
public:
    std::weak_ptr<State> clock;

    void tick() const {
        // Held for the whole tick, so a callback that releases its clock finishes against a live state.
        const auto state = clock.lock();
        if (!state || !state->callback) return;
        // Uptime, the time base of leases and throttles, rather than the link's own time stamps.
        const double uptime = Clock::current().uptime();
        // A copy, so that a callback that stops or restarts the clock finishes with its captures intact.
        const auto callback = state->callback;
        if (!callback(uptime)) state->stop();
    }
};

StripFrameClock::StripFrameClock() : target_(std::make_shared<WeakTarget>()), state_(std::make_shared<State>()) {
    target_->clock = state_;
}

StripFrameClock::~StripFrameClock() {
    auto cancel = std::exchange(state_->cancelSource, nullptr);
    state_->callback = nullptr;
    if (!cancel) return;
    if (MainExecutor::hasCurrent())
        MainExecutor::current().post(std::move(cancel));
    else
        cancel();
}

void StripFrameClock::start(const mac::ScreenRef& screen, Tick tick) {
    stop();
    state_->callback = std::move(tick);
    auto link =
        mac::System::current().displayLinks().start(screen, frameRateRange, [target = target_] { target->tick(); });
    state_->cancelSource = [link = std::move(link)] { link->invalidate(); };
}

void StripFrameClock::stop() {
    state_->stop();
}

bool StripFrameClock::isRunning() const {
    return static_cast<bool>(state_->callback);
}

}  // namespace zorlan
