#include <algorithm>
#include <unordered_map>

#include "Zorlan/Panel/WorkspaceController.hpp"

namespace zorlan {

std::vector<RemoteCatalogEntry> WorkspaceController::remoteCatalog() const {
    const SavedSetsLibrary& library = *savedSets.library;
    std::vector<std::optional<Uuid>> scopes;
    for (const auto& folder : library.folders) scopes.emplace_back(folder.id);
    scopes.emplace_back(std::nullopt);  // «Все»

    std::vector<RemoteCatalogEntry> entries;
    std::unordered_map<std::string, std::size_t> indexByKey;
    for (const auto& scope : scopes) {
        for (const OfficeDocument& card : documentsInSavedSet(scope)) {
            RemoteCardTarget target{card, scope, std::nullopt, std::nullopt, !scope.has_value()};
            if (card.savedFileID)
                if (const SavedFileReference* reference = library.file(*card.savedFileID))
                    target.configuration = openingConfiguration(*reference, scope);
            if (!card.savedOnly && !card.isApplicationShortcut)
                if (const auto record = currentRecords.find(card.id); record != currentRecords.end())
                    target.nativeIdentity = RemoteNativeIdentity{record->second};
            std::string key = target.key();
            if (const auto known = indexByKey.find(key); known != indexByKey.end()) {
                RemoteCatalogEntry& entry = entries[known->second];
                if (scope) entry.folders.push_back(*scope);
                else entry.target.isInAll = true;
                continue;
            }
            indexByKey.emplace(std::move(key), entries.size());
            std::vector<Uuid> folders;
            if (scope) folders.push_back(*scope);
            entries.push_back({std::move(target), std::move(folders)});
        }
    }
    return entries;
}

std::vector<RemoteAction> WorkspaceController::remoteActions(const OfficeDocument& card) const {
    std::vector<RemoteAction> actions;
    if (preferences->cardDisplayMode != CardDisplayMode::icons) return actions;
    if (stopped || mutatingDocuments() || *resizingPanel || !*workspaceAvailable) return actions;

    const bool settled = !*membershipStale && !uncertainDocumentIDs->contains(card.id);
    const bool liveWindow = !card.savedOnly && !card.isApplicationShortcut;
    if (settled && !card.hasSheet) {
        if (liveWindow) actions.push_back(RemoteAction::activate);
        else if (card.savedStatus == SavedFileStatus::available) actions.push_back(RemoteAction::open);
    }
    if (canEditSavedSets() && (card.savedFileID || card.fileURL)) {
        actions.push_back(pinnedReferenceID(card) ? RemoteAction::unpin : RemoteAction::pin);
        if (!savedSets.library->folders.empty()) actions.push_back(RemoteAction::addToFolder);
    }
    const bool closable =
        card.kind == OfficeKind::sublime || std::any_of(providers.begin(), providers.end(), [&](const auto& provider) {
            return provider.kind == card.kind && provider.automation.has_value();
        });
    if (settled && card.canBatchClose() && !card.hasSheet && closable) {
        if (card.fileURL) actions.push_back(RemoteAction::saveAndClose);
        actions.push_back(RemoteAction::closeWithoutSaving);
    }
    return actions;
}

}  // namespace zorlan
