/*
 * Computes which actions a whole selection allows, once, in the constructor. A flag holds only if
 * all cards pass its test, so one unsuitable card switches that action off.
 */
#include "Zorlan/Controls/CardSelectionCapabilities.hpp"

#include <algorithm>

namespace zorlan {

bool CardSelectionCapabilities::closable(const OfficeDocument& card) {
    return !card.fullScreen && !card.savedOnly && card.kind != OfficeKind::folders &&
           card.kind != OfficeKind::applications && !card.isApplicationShortcut && !card.hasSheet;
}

CardSelectionCapabilities::CardSelectionCapabilities(
    const std::vector<OfficeDocument>& cards,
    const std::function<std::optional<std::string>(const OfficeDocument&)>& bundle) {
    // all_of is true for an empty range, so without this return an empty selection would allow
    // closing and sharing.
    if (cards.empty()) return;
    const auto all = [&](auto&& test) { return std::ranges::all_of(cards, test); };
    const auto hasFile = [](const OfficeDocument& card) { return card.savedFileID || card.fileURL; };
    closeWithoutSaving = all(closable);
    // Builds on closeWithoutSaving, which must be set first.
    saveAndClose = closeWithoutSaving && all([](const OfficeDocument& card) { return card.fileURL.has_value(); });
    // A card with no savedStatus passes; one that has a status must be available.
    share = all([&](const OfficeDocument& card) {
        return card.kind != OfficeKind::applications && card.kind != OfficeKind::folders && hasFile(card) &&
               (!card.savedStatus || *card.savedStatus == SavedFileStatus::available);
    });
    addToFolder = all(hasFile);
    assignGroup = all([&](const OfficeDocument& card) {
        const auto id = bundle ? bundle(card) : std::nullopt;
        return id && !id->empty();
    });
}

}  // namespace zorlan
