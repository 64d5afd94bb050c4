#include "Zorlan/Controls/WorkspaceObservation.hpp"

#include "Zorlan/Panel/WorkspaceController.hpp"

namespace zorlan {

WorkspaceObservation::WorkspaceObservation(WorkspaceController& controller, std::function<void()> changed)
    : notice_(std::move(changed)) {
    const auto any = [this](const auto&...) { notice_.request(); };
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

WorkspaceObservation::~WorkspaceObservation() = default;

}  // namespace zorlan
