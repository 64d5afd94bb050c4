/*
 * Ties a redraw callback to a coalescer and releases the subscriptions before it, as their
 * handlers call into it.
 */
#include "ZorlanUI/Kit/TurnRedraw.hpp"

namespace zorlan::ui {

TurnRedraw::TurnRedraw(std::function<void()> redraw) : coalescer_(std::move(redraw)) {}

TurnRedraw::~TurnRedraw() {
    subscriptions_.clear();
}

void TurnRedraw::keep(std::vector<Subscription> subscriptions) {
    for (auto& subscription : subscriptions) subscriptions_.push_back(std::move(subscription));
}

}  // namespace zorlan::ui
