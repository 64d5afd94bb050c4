// Reordering in one panel instance: a card dropped on another or stepped by the keyboard, and a group header
// dragged onto another. In «Все» the panel's own window order changes (or the pin order, when files are pinned);
// in a folder tab the folder's file order in the saved-sets library. The drag rules answer what a hovering card
// drag asks; they read the state of the moment and keep none.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanCore/DocumentOrder.hpp"

namespace zorlan {

namespace {

std::vector<std::uint64_t> itemIDs(const std::vector<WindowCardOrder::Item>& items) {
    std::vector<std::uint64_t> ids;
    ids.reserve(items.size());
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

}  // namespace

// ---- Card moves ----

void WorkspaceController::moveCard(std::uint64_t id, int by) {
    const auto cards = documentsInSavedSet(activeSavedSetID());
    const auto card = std::ranges::find(cards, id, &OfficeDocument::id);
    if (card == cards.end()) return;
    // The step counts only the cards the search shows, so it never lands on one the user cannot see.
    const auto shown = cardDocuments(group(*card));
    const auto at = std::ranges::find(shown, id, &OfficeDocument::id);
    if (at == shown.end()) return;
    const std::int64_t position = (at - shown.begin()) + std::int64_t{by};
    if (position < 0 || position >= static_cast<std::int64_t>(shown.size())) return;
    reorder(id, shown[static_cast<std::size_t>(position)].id);
}

void WorkspaceController::reorder(std::uint64_t source, std::uint64_t target) {
    const auto folder = activeSavedSetID();
    if (!folder) {
        if (!canReorderCard(source, target)) return;
        const auto& pins = savedSets.library->pins;
        if (pins && !pins->fileIDs.empty()) {
            reorderWithPins(source, target);
            return;
        }
        workspaceLogger.notice("Card reordered: source=" + std::to_string(source) +
                               " target=" + std::to_string(target));
        reorderNativeCards(itemIDs(WindowCardOrder::moving(source, target, windowCardItems(*documents))));
        return;
    }

    if (!canEditSavedSets()) return;
    const auto cards = documentsInSavedSet(folder);
    const auto moved = std::ranges::find(cards, source, &OfficeDocument::id);
    const auto over = std::ranges::find(cards, target, &OfficeDocument::id);
    if (moved == cards.end() || over == cards.end()) return;
    if (group(*moved) != group(*over) || !moved->savedFileID || !over->savedFileID) return;
    const auto stored = savedSets.repository().reorderFile(*moved->savedFileID, *over->savedFileID, *folder);
    if (!stored) {
        savedSetError(stored.error());
        return;
    }
    savedSets.publish();
}

void WorkspaceController::reorderNativeCards(const std::vector<std::uint64_t>& order) {
    const auto current = itemIDs(WindowCardOrder::ordered(windowCardItems(*documents)));
    std::set<std::uint64_t> changed;
    for (std::size_t index = 0; index < std::min(current.size(), order.size()); ++index) {
        if (current[index] == order[index]) continue;
        changed.insert(current[index]);
        changed.insert(order[index]);
    }
    // Only the cards that moved are rewritten in the remembered order; cards remembered but not shown now (another
    // group switched off, a window on its way back) keep their places in it.
    std::vector<std::uint64_t> moved;
    for (const auto id : order)
        if (changed.contains(id)) moved.push_back(id);
    documentOrder = WindowCardOrder::replacingVisible(DocumentOrder::merging(documentOrder, current), moved);

    std::map<std::uint64_t, std::size_t> rank;
    for (std::size_t index = 0; index < order.size(); ++index) rank.try_emplace(order[index], index);
    const auto rankOf = [&rank](const OfficeDocument& card) {
        const auto found = rank.find(card.id);
        return found == rank.end() ? std::size_t{0} : found->second;
    };
    documents.modify([&](std::vector<OfficeDocument>& cards) { std::ranges::stable_sort(cards, {}, rankOf); });

    // With one column the windows stand in one stack whose order the cards do not decide.
    if (*windowColumnCount > 1) {
        needsWindowLayout = true;
        scheduleRefresh(changeRefreshDelay);
    }
}

// ---- Group moves ----

bool WorkspaceController::beginGroupDrag(const DocumentGroup& group) {
    if (stopped || mutatingDocuments() || *resizingPanel) return false;
    if (!*workspaceAvailable) return false;
    draggedGroup = group;
    groupDropTarget = std::nullopt;
    workspaceLogger.notice("Group drag began: source=" + group.rawValue());
    return true;
}

void WorkspaceController::reorderGroup(const DocumentGroup& source, const DocumentGroup& target) {
    if (stopped || mutatingDocuments() || *resizingPanel || !*workspaceAvailable || source == target) return;
    const auto known = configurableGroups();
    if (std::ranges::find(known, source) == known.end() || std::ranges::find(known, target) == known.end()) return;

    preferences.modify([&](WorkspacePreferences& each) { each.moveGroup(source, target); });
    workspaceLogger.notice("Group reordered: source=" + source.rawValue() + " target=" + target.rawValue());
    preferences->save(*workspaceDefaults);

    documents.modify([&](std::vector<OfficeDocument>& cards) {
        std::vector<DocumentGroup> groups;
        groups.reserve(cards.size());
        for (const auto& card : cards) groups.push_back(this->group(card));
        std::vector<OfficeDocument> regrouped;
        regrouped.reserve(cards.size());
        for (const auto& each : configurableGroups())
            for (std::size_t index = 0; index < cards.size(); ++index)
                if (groups[index] == each) regrouped.push_back(cards[index]);
        cards = std::move(regrouped);
    });

    if (*windowColumnCount >= 2) needsWindowLayout = true;
    scheduleRefresh(changeRefreshDelay);
}

// ---- Card drag rules ----

bool WorkspaceController::canReorderCard(std::uint64_t dragged, std::uint64_t target) const {
    if (dragged == target) return false;
    const auto folder = activeSavedSetID();
    if (!folder) {
        if (!cardsAvailable()) return false;
        return WindowCardOrder::canMove(dragged, target, windowCardItems(documentsInSavedSet(std::nullopt)));
    }
    if (!canEditSavedSets()) return false;
    // A folder keeps its own order: standalone and clustered cards may be mixed there, only the group counts.
    const auto cards = documentsInSavedSet(folder);
    const auto moved = std::ranges::find(cards, dragged, &OfficeDocument::id);
    const auto over = std::ranges::find(cards, target, &OfficeDocument::id);
    if (moved == cards.end() || over == cards.end()) return false;
    return group(*moved) == group(*over);
}

bool WorkspaceController::cardDropIsBelow(std::uint64_t dragged, std::uint64_t target) const {
    const auto cards = documentsInSavedSet(activeSavedSetID());
    const auto moved = std::ranges::find(cards, dragged, &OfficeDocument::id);
    if (moved == cards.end()) return false;
    const auto over = std::ranges::find(cards, target, &OfficeDocument::id);
    if (over == cards.end()) return false;
    return moved < over;
}

bool WorkspaceController::commitsCardMoveOnRelease(std::uint64_t dragged, std::uint64_t target) const {
    if (activeSavedSetID()) return false;
    // Application cards move by cluster and pins by the pin order, which may shift several cards at once: such a
    // move is made once, on release, rather than live under the pointer.
    for (const auto& card : documentsInSavedSet(std::nullopt)) {
        if (card.id != dragged && card.id != target) continue;
        if (card.kind == OfficeKind::applications || card.pinnedFileID) return true;
    }
    return false;
}

// ---- Selection of a collapsed section ----

void WorkspaceController::deselectCards(const DocumentGroup& wanted) {
    if (selectedCardKeys->empty()) return;
    // The search does not filter here: a card it hides would otherwise stay selected behind the closed section.
    auto keys = *selectedCardKeys;
    for (const auto& card : documentsInSavedSet(activeSavedSetID()))
        if (group(card) == wanted) keys.erase(selectionKey(card));
    if (keys != *selectedCardKeys) selectedCardKeys = std::move(keys);
}

}  // namespace zorlan
