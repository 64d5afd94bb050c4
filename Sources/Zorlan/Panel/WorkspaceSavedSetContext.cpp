#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanWindowPlatform/Panel/DesktopSession.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan {

std::optional<Rect> WorkspaceController::savedSetTargetFrame() const {
    // Stays available while a folder opens: the opening itself places its windows here.
    if (*collectingWindows || *closingDocuments || *requestingDocumentClose || *resizingPanel || !layout)
        return std::nullopt;
    return WorkspaceLayout::quartzFrame(layout->workArea, primaryScreenTop());
}

bool WorkspaceController::savedSetContextValid(std::uint32_t panelID, std::optional<std::uint64_t> space,
                                               const Rect& frame) {
    if (stopped) return false;
    if (!DesktopSession::isUnlocked()) return false;
    if (!office.isTrusted()) return false;
    if (!*workspaceAvailable || !*workspaceActive) return false;
    // An opening runs under this check, so its own busy flag is not a reason to stop.
    if (*collectingWindows || *closingDocuments || *requestingDocumentClose || *resizingPanel) return false;
    if (!panel || panel->windowNumber() != panelID || !panel->isOnActiveSpace()) return false;
    if (*panelMinimized || applicationHidden) return false;
    if (!WorkspaceLayout::approximatelyEqual(panel->frame(), frame, contextFrameTolerance)) return false;
    // An opening that started on several desktops captured none, and holds only while that is still so.
    const auto desktop = SpaceTransferService::desktop(panelID);
    if (desktop ? space != desktop : space.has_value()) return false;
    if (const auto owner = manager.lock()) return owner->validate(*this);
    return true;
}

void WorkspaceController::updateSavedSetSelection(std::optional<Uuid> id, bool revealTabAfterSwipe) {
    const bool changes = *selectedSavedSetID != id;
    if (changes) clearCardSelection();
    const bool reveal = revealTabAfterSwipe && changes;
    selectedSavedSetID = id;
    if (id)
        workspaceDefaults->set("selectedSavedSetID", id->uuidString());
    else
        workspaceDefaults->remove("selectedSavedSetID");
    if (reveal) savedSetTabRevealRequest = SavedSetTabRevealRequest{.folderID = id, .token = Uuid::random()};
}

}  // namespace zorlan
