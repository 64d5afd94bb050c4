#include "Zorlan/Controls/WorkspaceObservation.hpp"

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

WorkspaceObservation::WorkspaceObservation(WorkspaceController& controller, std::function<void()> changed)
    : state_(std::make_shared<State>(State{.changed = std::move(changed), .pending = false})) {
    const auto any = [this](const auto&...) { schedule(); };
    auto& c = controller;
    subscriptions_.push_back(c.objectWillChange.connect(any));
    const auto watch = [&](const auto& published) { subscriptions_.push_back(published.onChange(any)); };
    watch(c.documents);
    watch(c.fullScreenDocuments);
    watch(c.accessibilityAllowed);
    watch(c.captureAllowed);
    watch(c.permissionRequestDescription);
    watch(c.workspaceActive);
    watch(c.screenName);
    watch(c.message);
    watch(c.discoveryNotice);
    watch(c.membershipStale);
    watch(c.uncertainDocumentIDs);
    watch(c.operationNotice);
    watch(c.collectionProgress);
    watch(c.saveCloseProgress);
    watch(c.showsInstanceNumber);
    watch(c.workspaceAvailable);
    watch(c.panelMinimized);
    watch(c.remoteConnectionStatus);
    watch(c.collectingWindows);
    watch(c.closingDocuments);
    watch(c.requestingDocumentClose);
    watch(c.openingSavedSet);
    watch(c.preparingSelectedFiles);
    watch(c.resizingPanel);
    watch(c.preferences);
    watch(c.collapsedGroups);
    watch(c.columnCount);
    watch(c.windowColumnCount);
    watch(c.effectiveWindowColumnCount);
    watch(c.searchQuery);
    watch(c.searchFocusRequest);
    watch(c.searchVisible);
    watch(c.searchCollapsedGroups);
    watch(c.draggedGroup);
    watch(c.groupDropTarget);
    watch(c.selectedSavedSetID);
    watch(c.savedSetOpenNotes);
    watch(c.allCardOrder);
    watch(c.savedSetTabRevealRequest);
    watch(c.savedSetEditor);
    watch(c.savedSetOpenSelections);
    watch(c.pinnedOpenSelections);
    watch(c.selectedCardKeys);
    watch(c.wideWindowNotice);
    watch(c.cardThumbnails);
    watch(c.hostModeSwitch);
    watch(c.savedSets.library);
    watch(c.savedSets.resolutions);
    watch(c.savedSets.images);
    watch(c.savedSets.notice);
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
