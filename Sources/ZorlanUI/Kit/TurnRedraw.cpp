#include "ZorlanUI/Kit/TurnRedraw.hpp"

#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan::ui {

TurnRedraw::TurnRedraw(std::function<void()> redraw)
    : state_(std::make_shared<State>(State{.redraw = std::move(redraw), .pending = false})) {}

TurnRedraw::~TurnRedraw() {
    subscriptions_.clear();
    state_->redraw = nullptr;
    state_->pending = false;
}

void TurnRedraw::keep(std::vector<Subscription> subscriptions) {
    for (auto& subscription : subscriptions) subscriptions_.push_back(std::move(subscription));
}

void TurnRedraw::request() {
    if (state_->pending) return;
    state_->pending = true;
    MainExecutor::current().post([weak = std::weak_ptr<State>(state_)] {
        const auto state = weak.lock();
        if (!state || !state->pending) return;
        state->pending = false;
        // A copy: the redraw may destroy the view and with it this object.
        if (const auto redraw = state->redraw) redraw();
    });
}

}  // namespace zorlan::ui
