#include <algorithm>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

std::optional<Uuid> WorkspaceController::activeSavedSetID() const {
    // A chosen folder that went (here, in another instance or by a reload) shows "Все" while the choice itself is
    // kept, so the tab comes back should the folder.
    const SavedSet* folder = savedSets.library->folder(*selectedSavedSetID);
    return folder ? std::optional<Uuid>(folder->id) : std::nullopt;
}

void WorkspaceController::selectSavedSet(std::optional<Uuid> id, bool revealTabAfterSwipe) {
    // Only work that moves or closes this panel's windows holds the tab; a running opening is ended instead.
    if (*collectingWindows || *closingDocuments || *requestingDocumentClose || *resizingPanel) return;
    if (id && !savedSets.library->folder(id)) return;

    savedSetOpenGeneration = Uuid::random();
    savedSetOpenTask = ScopedTask();
    openingSavedSet = false;
    updateCloseButton();

    updateSavedSetSelection(id, revealTabAfterSwipe);
    savedSetOpenNotes = std::map<std::uint64_t, std::string>{};
    savedSets.refreshIfNeeded(true);
    prepareOpeningApplications();
}

void WorkspaceController::selectAdjacentSavedSet(FolderSwipeGesture::Direction direction) {
    if (stopped || mutatingDocuments() || *resizingPanel || !*workspaceAvailable) return;
    std::vector<std::optional<Uuid>> tabs{std::nullopt};
    for (const auto& folder : savedSets.library->folders) tabs.emplace_back(folder.id);
    // The shown tab is "Все" or a folder of the library, so it is always in the list.
    const auto shown = std::find(tabs.begin(), tabs.end(), activeSavedSetID());
    if (shown == tabs.end()) return;
    if (direction == FolderSwipeGesture::Direction::previous) {
        if (shown == tabs.begin()) return;
        selectSavedSet(*std::prev(shown), true);
    } else {
        if (std::next(shown) == tabs.end()) return;
        selectSavedSet(*std::next(shown), true);
    }
}

bool WorkspaceController::reorderSavedSet(const Uuid& id, const Uuid& target) {
    if (!canEditSavedSets()) return false;
    if (id == target) return false;
    const SavedSetsLibrary& library = savedSets.library.get();
    if (!library.folder(id) || !library.folder(target)) return false;
    const auto moved = savedSets.repository().reorderFolder(id, target);
    if (!moved) {
        savedSetError(moved.error());
        return false;
    }
    savedSets.publish();
    return true;
}

bool WorkspaceController::canEditSavedSets() const {
    return !stopped && !mutatingDocuments() && !*resizingPanel && *workspaceAvailable &&
           savedSets.repository().writable();
}

bool WorkspaceController::cardAvailable(const OfficeDocument& card) const {
    if (stopped || mutatingDocuments() || *resizingPanel) return false;
    // A remembered item or a full-screen window does not depend on this desktop's membership reading.
    if (card.savedOnly || card.fullScreen) return *workspaceAvailable && *workspaceActive;
    if (*membershipStale || !*workspaceActive || !*workspaceAvailable) return false;
    return !uncertainDocumentIDs->contains(card.id);
}

void WorkspaceController::savedSetError(const SavedSetsFailure& error) {
    operationNotice = OperationNotice{
        .id = Uuid::random(),
        .title = L("Не удалось изменить папку"),
        .detail = failureDescription(error),
        .warning = true,
        .needsAutomation = false,
    };
}

}  // namespace zorlan
