/*
 * Lists a panel's cards for the companion and the actions each one allows at the moment. The
 * catalog walks the folder tabs and then the tab of all cards, merging cards with equal keys into
 * one entry that collects its folders. The rebuild calls both methods, asking for the actions card
 * by card after it has the catalog.
 */
#include <algorithm>
#include <unordered_map>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetTabCards.hpp"

namespace zorlan {

std::vector<RemoteCatalogEntry> WorkspaceController::remoteCatalog() const {
    const SavedSetsLibrary& library = *savedSets.library;
    std::vector<std::optional<Uuid>> scopes;
    for (const auto& folder : library.folders) scopes.emplace_back(folder.id);
    // Last on purpose of the merge below: a card found in a folder keeps that folder's target, and
    // this tab merely marks it. A card in folders A and B and in this tab ends as one entry with
    // folders A, B and isInAll true.
    scopes.emplace_back(std::nullopt);  // «Все»

    // Every tab's cards at once: the windows are read and indexed once, not once per folder.
    std::vector<std::vector<OfficeDocument>> tabs = documentsInSavedSets(*this, scopes);
    // An upper bound for the reservations, since a card shown in several tabs is counted once for
    // each.
    std::size_t cardCount = 0;
    for (const auto& tab : tabs) cardCount += tab.size();

    // The library's files by id, the first of a repeated id winning as in its own lookup.
    std::unordered_map<std::uint64_t, const SavedFileReference*> files;
    files.reserve(library.files.size());
    for (const SavedFileReference& file : library.files) files.try_emplace(file.id, &file);

    std::vector<RemoteCatalogEntry> entries;
    entries.reserve(cardCount);
    std::unordered_map<std::string, std::size_t> indexByKey;
    indexByKey.reserve(cardCount);
    for (std::size_t position = 0; position < scopes.size(); ++position) {
        const std::optional<Uuid>& scope = scopes[position];
        // The tabs are read in step with scopes, so both lists must keep the same order.
        for (OfficeDocument& shown : tabs[position]) {
            RemoteCardTarget target{std::move(shown), scope, std::nullopt, std::nullopt, !scope.has_value()};
            const OfficeDocument& card = target.card;
            // The configuration depends on the scope, so a merged entry keeps the one from the
            // first tab that showed it. It stays empty when the library has no such file.
            if (card.savedFileID)
                if (const auto reference = files.find(*card.savedFileID); reference != files.end())
                    target.configuration = openingConfiguration(*reference->second, scope);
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
            // The position is recorded before the push, while the size still equals the index the
            // new entry will get.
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
    // A panel that is stopped, changing documents, being resized or without its workspace offers
    // nothing.
    if (stopped || mutatingDocuments() || *resizingPanel || !*workspaceAvailable) return actions;

    // Opening, activating and closing need certainty about the card; pinning and adding to a
    // folder do not.
    const bool settled = !*membershipStale && !uncertainDocumentIDs->contains(card.id);
    const bool liveWindow = !card.savedOnly && !card.isApplicationShortcut;
    if (settled && !card.hasSheet) {
        // A card without a live window can be opened only if its saved status is set and says
        // available.
        if (liveWindow) actions.push_back(RemoteAction::activate);
        else if (card.savedStatus == SavedFileStatus::available) actions.push_back(RemoteAction::open);
    }
    if (canEditSavedSets() && (card.savedFileID || card.fileURL)) {
        actions.push_back(pinnedReferenceID(card) ? RemoteAction::unpin : RemoteAction::pin);
        if (!savedSets.library->folders.empty()) actions.push_back(RemoteAction::addToFolder);
    }
    // Sublime cards pass without a provider; other kinds need one of their own kind that has
    // automation.
    const bool closable =
        card.kind == OfficeKind::sublime || std::any_of(providers.begin(), providers.end(), [&](const auto& provider) {
            return provider.kind == card.kind && provider.automation.has_value();
        });
    if (settled && card.canBatchClose() && !card.hasSheet && closable) {
        // Saving needs a file to write to, so a closable card without a file URL offers only
        // closing without saving.
        if (card.fileURL) actions.push_back(RemoteAction::saveAndClose);
        actions.push_back(RemoteAction::closeWithoutSaving);
    }
    return actions;
}

}  // namespace zorlan
