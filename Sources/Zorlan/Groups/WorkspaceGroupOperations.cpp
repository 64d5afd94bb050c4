// A panel instance and the changes made outside it: the shared group rules and the application extensions both can
// take cards and tracked windows away at once, before the next pass rebuilds the rest.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Windows/ApplicationWindowDiscovery.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"

namespace zorlan {

namespace {

constexpr double rulesRefreshDelay = 0.25;
// Short: the windows of a switched editor come back (or go) with the next read.
constexpr double extensionRefreshDelay = 0.05;

template <typename Predicate>
void removeCards(Published<std::vector<OfficeDocument>>& cards, Predicate&& dropped) {
    if (std::none_of(cards->begin(), cards->end(), dropped)) return;
    cards.modify([&](std::vector<OfficeDocument>& list) { std::erase_if(list, dropped); });
}

}  // namespace

void WorkspaceController::applicationGroupsChanged(const ApplicationGroupRules& rules) {
    if (stopped) return;
    preferences.modify([&](WorkspacePreferences& each) { each.reconcileGroups(rules.allGroups()); });
    preferences->save(*workspaceDefaults);
    if (const auto owner = manager.lock()) owner->updateGroups(enabledGroups(), instanceID);

    // Group and exclusion come from the store as it is now, which a later change may already have replaced.
    const auto& excluded = applicationGroups.rules->excludedApplications;
    const auto unwanted = [&](const OfficeDocument& card) {
        return !preferences->isEnabled(group(card)) || excluded.contains(bundleID(card).value_or(""));
    };
    removeCards(documents, unwanted);
    removeCards(fullScreenDocuments, unwanted);

    if (managesDocuments) {
        resetMembership();
        discovery.invalidate();
        scheduleRefresh(rulesRefreshDelay);
    }
    objectWillChange.emit();
}

void WorkspaceController::extensionsChanged(const std::set<std::string>& bundles) {
    activationTask.cancel();
    windowActivationTask.cancel();
    cancelPendingSavedSetFocus();

    const auto inBundles = [&](const std::optional<std::string>& bundle) {
        return bundles.contains(bundle.value_or(""));
    };
    // A card is affected through its tracked window too: an editor's window may stand behind a card that names
    // another application.
    std::set<std::uint64_t> affected;
    for (const auto& [id, record] : tracked)
        if (inBundles(bundleID(record))) affected.insert(id);
    for (const auto& card : *documents)
        if (inBundles(bundleID(card))) affected.insert(card.id);

    removeCards(documents, [&](const OfficeDocument& card) { return affected.contains(card.id); });
    // Full-screen cards go by their own application only.
    removeCards(fullScreenDocuments, [&](const OfficeDocument& card) { return inBundles(bundleID(card)); });

    for (const std::uint64_t id : affected) {
        tracked.erase(id);
        currentRecords.erase(id);
        windowIDs.erase(id);
        lastSeen.erase(id);
    }
    std::erase_if(documentOrder, [&](std::uint64_t id) { return affected.contains(id); });
    if (std::any_of(uncertainDocumentIDs->begin(), uncertainDocumentIDs->end(),
                    [&](std::uint64_t id) { return affected.contains(id); })) {
        uncertainDocumentIDs.modify([&](std::set<std::uint64_t>& ids) {
            std::erase_if(ids, [&](std::uint64_t id) { return affected.contains(id); });
        });
    }
    // A folder whose bindings all went stays as an empty entry.
    savedSetOpenSelections.modify([&](auto& folders) {
        for (auto& [folder, selections] : folders) {
            std::erase_if(selections, [&](const auto& entry) {
                const SavedCardWindowSelection& selection = entry.second;
                return affected.contains(selection.documentID) ||
                       bundles.contains(std::string(zorlan::bundleID(selection.kind)));
            });
        }
    });

    resetMembership();
    objectWillChange.emit();
    if (managesDocuments) scheduleRefresh(extensionRefreshDelay);
}

// ---- Changes of the shared rules from this panel ----

bool WorkspaceController::canChangeGroups() const {
    return !stopped && !mutatingDocuments() && !*resizingPanel && *workspaceAvailable;
}

bool WorkspaceController::assignApplication(const std::string& bundleID, const std::optional<DocumentGroup>& group) {
    if (!canChangeGroups()) return false;
    const bool stored = applicationGroups.update([&](ApplicationGroupRules& rules) { rules.assign(bundleID, group); });
    if (!stored) groupStorageError();
    return stored;
}

void WorkspaceController::excludeApplication(const std::string& bundleID, bool excluded) {
    if (!canChangeGroups()) return;
    const bool stored = applicationGroups.update([&](ApplicationGroupRules& rules) {
        if (excluded) {
            rules.excludedApplications.insert(bundleID);
        } else {
            rules.excludedApplications.erase(bundleID);
        }
    });
    if (!stored) groupStorageError();
}

void WorkspaceController::deleteGroup(const DocumentGroup& group) {
    if (!canChangeGroups() || !group.isCustom()) return;
    const bool stored = applicationGroups.update([&](ApplicationGroupRules& rules) { rules.remove(group); });
    if (!stored) groupStorageError();
}

}  // namespace zorlan
