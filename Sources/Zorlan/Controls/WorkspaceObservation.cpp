#include "Zorlan/Controls/WorkspaceObservation.hpp"

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

WorkspaceObservation::WorkspaceObservation(WorkspaceController& controller, std::function<void()> changed)
    : state_(std::make_shared<State>(State{.changed = std::move(changed), .pending = false})) {
    const auto any = [this](const auto&...) { schedule(); };
    subscriptions_.push_back(controller.objectWillChange.connect(any));
    subscriptions_.push_back(controller.publishedChanged.connect(any));
    // The store's values the panel shows: the controller announces only some of them, and only while it follows
    // its stores (not after `stop`).
    const auto watch = [&](const auto& published) { subscriptions_.push_back(published.onChange(any)); };
    watch(controller.savedSets.library);
    watch(controller.savedSets.resolutions);
    watch(controller.savedSets.images);
    watch(controller.savedSets.notice);
}

WorkspaceObservation::~WorkspaceObservation() {
    subscriptions_.clear();
    state_->changed = nullptr;
}

void WorkspaceObservation::schedule() {
    if (state_->pending) return;
    state_->pending = true;
    MainExecutor::current().post([weak = std::weak_ptr<State>(state_)] {
        const auto state = weak.lock();
        if (!state) return;
        state->pending = false;
        if (const auto changed = state->changed) changed();
    });
}

}  // namespace zorlan
