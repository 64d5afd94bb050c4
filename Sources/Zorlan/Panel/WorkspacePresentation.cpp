// Minimising and restoring the panel, and the change of presentation that follows: the work area widens or narrows,
// the column layout is computed again and the document windows are re-placed one by one on the presentation writer,
// re-checking between any two writes that nothing else changed.
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanWindowPlatform/Panel/DesktopSession.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"

namespace zorlan {

namespace {

// What the placement task works from, taken when the presentation changed.
struct PlacementCapture {
    Uuid generation;
    std::vector<std::uint64_t> order;  // the placement order
    std::optional<std::uint64_t> space;
    WorkspaceLayout layout;
    std::unordered_map<std::uint32_t, CatalogWindow> catalog;
    std::vector<std::uint64_t> orderedIDs;  // the layout's card order
};

// Whether the task may go on to its next window.
bool placementMayContinue(const WorkspaceController& self, const PlacementCapture& capture) {
    if (self.stopped || self.presentationGeneration != capture.generation) return false;
    if (!self.workspaceIsActive() || !*self.workspaceAvailable) return false;
    if (self.workspaceSpaceID() != capture.space) return false;
    if (!self.layout || *self.layout != capture.layout) return false;
    if (self.mutatingDocuments()) return false;
    return DesktopSession::isUnlocked();
}

// However the task ends: unless a newer presentation change replaced its generation, it gives up its handle and
// lets a refresh pass continue from what is there now.
struct PlacementEnd {
    std::weak_ptr<WorkspaceController> owner;
    Uuid generation;
    bool completed = false;
    ~PlacementEnd() {
        const auto self = owner.lock();
        if (!self || self->presentationGeneration != generation) return;
        if (completed) self->needsWindowLayout = false;
        self->presentationLayoutTask.release();
        self->scheduleRefresh(WorkspaceController::presentationPassDelay);
    }
};

Task<void> placeWindows(std::weak_ptr<WorkspaceController> weak, PlacementCapture capture) {
    PlacementEnd end{weak, capture.generation};
    for (const std::uint64_t id : capture.order) {
        Task<bool> write;
        {
            const auto self = weak.lock();
            if (isCancelled() || !self || !placementMayContinue(*self, capture)) co_return;

            const AXWindowRecord* record = nullptr;
            if (const auto found = self->managed.find(id); found != self->managed.end())
                record = &found->second;
            else if (const auto current = self->currentRecords.find(id); current != self->currentRecords.end())
                record = &current->second;
            if (!record || record->minimized || record->fullScreen || record->hasSheet) continue;
            const auto number = self->windowIDs.find(id);
            if (number == self->windowIDs.end()) continue;
            const auto listed = capture.catalog.find(number->second);
            if (listed == capture.catalog.end() || listed->second.pid != record->pid) continue;
            if (!self->ownsDocumentWindow(id)) continue;
            const auto application = mac::System::current().workspace().runningApplication(record->pid);
            if (application && application->isHidden()) continue;
            const mac::Rect observed = listed->second.frame;
            const mac::Rect target = self->targetFrame(id, capture.orderedIDs, capture.layout);
            if (WorkspaceLayout::documentFrameFits(observed, target)) continue;

            WindowSizeConstraint constraint;
            if (const auto known = self->sizeConstraints.find(id); known != self->sizeConstraints.end())
                constraint = known->second;
            const mac::Rect request = constraint.resizeRequest(target, observed);
            self->sizeConstraints[id] = constraint;
            self->lastRequestedFrame[id] = target;
            self->pendingWindowLayout.insert(id);
            self->windowLayoutAttempts[id] = 1;
            self->lastLayoutAttempt[id] = Clock::current().uptime();
            write = self->presentationWriter.place(PresentationWindowRequest{
                .element = record->element,
                .windowID = number->second,
                .spaceID = capture.space,
                .frame = constraint.frameInsets.accessibilityFrame(request),
            });
        }
        // A refused write is resolved by the refresh pass's own placement.
        (void)co_await std::move(write);
        co_await yieldNow();
    }
    const auto self = weak.lock();
    end.completed = self && !isCancelled() && self->presentationGeneration == capture.generation;
}

}  // namespace

void WorkspaceController::windowWillMiniaturize() {
    presentationSpaceID = workspaceSpaceID();
    panelMinimized = true;
    changePanelPresentation();
}

void WorkspaceController::windowDidMiniaturize() {
    panelMinimized = true;
}

void WorkspaceController::windowDidDeminiaturize() {
    const auto remembered = presentationSpaceID;
    panelMinimized = false;
    if (!applicationHidden) presentationSpaceID.reset();
    const auto current = workspaceSpaceID();
    // A desktop removed in Mission Control while the panel was in the Dock cannot be returned to.
    if (!remembered || current == remembered || !SpaceTransferService::userSpaces().contains(*remembered)) {
        if (const auto owner = manager.lock()) owner->validate(*this);
    } else {
        setWorkspaceAvailable(false);
        requestPanelReturn(*remembered);
    }
    fitPanel(nullptr);
    changePanelPresentation();
}

void WorkspaceController::changePanelPresentation() {
    activationTask.cancel();
    windowActivationTask.cancel();
    presentationGeneration = Uuid::random();
    presentationLayoutTask = ScopedTask();
    presentationChanged = true;
    needsWindowLayout = true;
    fitPanel(nullptr);
    if (stopped || mutatingDocuments() || !DesktopSession::isUnlocked() || !workspaceIsActive() ||
        !*workspaceAvailable || !layout) {
        scheduleRefresh(changeRefreshDelay);
        return;
    }

    std::vector<std::uint64_t> ids;
    for (const auto& shown : configurableGroups())
        for (const auto& card : *documents)
            if (!card.minimized && !card.fullScreen && !card.hasSheet && group(card) == shown) ids.push_back(card.id);
    const auto orderedIDs = PhysicalWindowOrder::unique(ids, windowIDs);

    std::map<std::uint64_t, double> minimumWidths;
    for (const auto& [id, constraint] : sizeConstraints)
        if (const auto width = constraint.minimumWidth()) minimumWidths.emplace(id, *width);
    windowLayout = DocumentWindowLayout(orderedIDs, *windowColumnCount, *layout, minimumWidths);
    effectiveWindowColumnCount = windowLayout->columns;

    // Read once each, before the tables are built; a window listed twice counts by its first listing.
    const auto allWindows = WindowCatalog::windows(false);
    const auto onScreen = WindowCatalog::windows(true);
    std::unordered_map<std::uint32_t, std::uint64_t> cardOfWindow;
    for (const std::uint64_t id : orderedIDs)
        if (const auto window = windowIDs.find(id); window != windowIDs.end()) cardOfWindow.emplace(window->second, id);
    std::vector<std::uint64_t> frontToBack;
    for (const auto& window : onScreen)
        if (const auto card = cardOfWindow.find(window.id); card != cardOfWindow.end())
            frontToBack.push_back(card->second);

    PlacementCapture capture{
        .generation = presentationGeneration,
        .order = PresentationLayoutOrder::ordered(orderedIDs, frontToBack, *windowLayout),
        .space = workspaceSpaceID(),
        .layout = *layout,
        .catalog = {},
        .orderedIDs = orderedIDs,
    };
    for (const auto& window : allWindows) capture.catalog.emplace(window.id, window);
    presentationLayoutTask = spawn(placeWindows(weak_from_this(), std::move(capture)), "presentation placement");
}

}  // namespace zorlan
