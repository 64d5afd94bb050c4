// The multi-selection of cards: which cards may be selected now, and toggling, clearing, pruning and comparing the
// selected keys. Everything reads the state of the moment; nothing here fails.
#include <optional>
#include <set>
#include <vector>

#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"

namespace zorlan {

// Whether a folder tab is open goes into the key, so a key can be compared only with keys made
// under the same tab state.
CardSelectionKey WorkspaceController::selectionKey(const OfficeDocument& card) const {
    return cardSelectionKey(card, activeSavedSetID().has_value());
}

// Filters the open tab's cards in their order. A card must pass every test: its group is enabled,
// its application is not excluded, its title matches the search and its group is not collapsed.
std::vector<OfficeDocument> WorkspaceController::selectableCards() const {
    const auto& excluded = applicationGroups.rules->excludedApplications;
    const DocumentSearch search(*searchQuery);
    // A search has its own set of collapsed groups, so a group folded in the ordinary list can
    // still offer its cards while searching.
    const auto& collapsed = cardSearch.isActive() ? *searchCollapsedGroups : *collapsedGroups;
    std::vector<OfficeDocument> result;
    for (auto& card : documentsInSavedSet(activeSavedSetID())) {
        const DocumentGroup cardGroup = group(card);
        if (!preferences->isEnabled(cardGroup)) continue;
        if (excluded.contains(bundleID(card).value_or(""))) continue;
        if (!search.matches(card.title)) continue;
        if (collapsed.contains(cardGroup)) continue;
        result.push_back(std::move(card));
    }
    return result;
}

std::vector<CardSelectionKey> WorkspaceController::selectableCardKeys() const {
    const bool folderTabOpen = activeSavedSetID().has_value();
    std::vector<CardSelectionKey> keys;
    for (const auto& card : selectableCards()) keys.push_back(cardSelectionKey(card, folderTabOpen));
    return keys;
}

// Walks the selectable cards rather than the stored keys, so the result has the list's order, and
// a key whose card is hidden or gone yields nothing even before the selection is reconciled.
std::vector<OfficeDocument> WorkspaceController::selectedCards() const {
    if (selectedCardKeys->empty()) return {};
    const bool folderTabOpen = activeSavedSetID().has_value();
    std::vector<OfficeDocument> result;
    // selectableCards() returns a new vector, so its cards can be moved out; the key is computed
    // before the move.
    for (auto& card : selectableCards())
        if (selectedCardKeys->contains(cardSelectionKey(card, folderTabOpen))) result.push_back(std::move(card));
    return result;
}

bool WorkspaceController::isCardSelected(const OfficeDocument& card) const {
    return selectedCardKeys->contains(selectionKey(card));
}

// Does nothing for an unavailable card or while the selected files are being prepared.
void WorkspaceController::toggleCardSelection(const OfficeDocument& card) {
    if (!cardAvailable(card) || *preparingSelectedFiles) return;
    const CardSelectionKey key = selectionKey(card);
    auto keys = *selectedCardKeys;
    // insert reports false when the key is already there, which makes the second toggle a removal:
    // {A} toggled with B gives {A, B}, and with A gives an empty set.
    if (!keys.insert(key).second) keys.erase(key);
    selectedCardKeys = std::move(keys);
}

void WorkspaceController::clearCardSelection() {
    if (!selectedCardKeys->empty()) selectedCardKeys = std::set<CardSelectionKey>{};
}

void WorkspaceController::bringPanelForward() {
    if (panel) panel->makeKeyAndOrderFront();
    if (environment_.application) environment_.application->activate();
}

// Keeps the part of the selection that is still selectable: {A, B, C} against selectable B, C, D
// becomes {B, C}.
void WorkspaceController::reconcileCardSelection() {
    if (selectedCardKeys->empty()) return;
    std::set<CardSelectionKey> kept;
    for (const auto& key : selectableCardKeys())
        if (selectedCardKeys->contains(key)) kept.insert(key);
    // Assigned only on a real difference, so a check that prunes nothing leaves the published
    // value untouched.
    if (kept != *selectedCardKeys) selectedCardKeys = std::move(kept);
}

// Compares as sets, so the order of `cards` and repeats in it do not matter. A different tab fails
// at once, before any keys are built.
bool WorkspaceController::selectionMatches(const std::vector<OfficeDocument>& cards,
                                           const std::optional<Uuid>& folder) const {
    const auto active = activeSavedSetID();
    if (active != folder) return false;
    const bool folderTabOpen = active.has_value();
    std::set<CardSelectionKey> given;
    for (const auto& card : cards) given.insert(cardSelectionKey(card, folderTabOpen));
    std::set<CardSelectionKey> selected;
    // Only selected cards that are still selectable count here: with A and B selected and B's
    // group collapsed, the match is with {A}.
    for (const auto& card : selectedCards()) selected.insert(cardSelectionKey(card, folderTabOpen));
    return given == selected;
}

}  // namespace zorlan
