#include "ZorlanFoundation/TurnCoalescer.hpp"

#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

TurnCoalescer::TurnCoalescer(std::function<void()> action)
    : state_(std::make_shared<State>(State{.action = std::move(action), .pending = false})) {}

TurnCoalescer::~TurnCoalescer() {
    state_->action = nullptr;
    state_->pending = false;
}

void TurnCoalescer::request() {
    if (state_->pending) return;
    state_->pending = true;
    MainExecutor::current().post([weak = std::weak_ptr<State>(state_)] {
        const auto state = weak.lock();
        if (!state || !state->pending) return;
        state->pending = false;
        // A copy: the action may destroy the owner and with it this object.
        if (const auto action = state->action) action();
    });
}

}  // namespace zorlan
