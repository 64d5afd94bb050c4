// The order of window cards in «Все»: the window cards grouped by application.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Opening/ApplicationCatalog.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/ZorlanExtension.hpp"

namespace zorlan {

// Reduces each card to what the ordering needs, in the order given. `applicationID` stays empty
// for documents, folders and application shortcuts.
std::vector<WindowCardOrder::Item> WorkspaceController::windowCardItems(
    const std::vector<OfficeDocument>& cards) const {
    std::vector<WindowCardOrder::Item> items;
    items.reserve(cards.size());
    for (const auto& card : cards) {
        WindowCardOrder::Item item{.id = card.id,
                                   .group = group(card),
                                   .applicationID = std::nullopt,
                                   .isShortcut = card.isApplicationShortcut};
        if (card.kind == OfficeKind::applications && !card.isApplicationShortcut) {
            // The identity falls back from bundle identifier to standardized path to the card
            // itself. A card with id 42 and neither of the first two gets "window:42", so it is
            // not joined with other unidentified windows.
            if (auto bundle = bundleID(card))
                item.applicationID = std::move(*bundle);
            else if (card.fileURL)
                item.applicationID = card.fileURL->standardized().path();
            else
                item.applicationID = "window:" + std::to_string(card.id);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The ordering works on items that carry only ids, and `byID` leads back to the cards. Its
// pointers refer into `cards`, which must stay unchanged until the copies are made; of cards with
// a repeated id the first is used.
std::vector<OfficeDocument> WorkspaceController::orderedWindowCards(const std::vector<OfficeDocument>& cards) const {
    std::map<std::uint64_t, const OfficeDocument*> byID;
    for (const auto& card : cards) byID.try_emplace(card.id, &card);
    std::vector<OfficeDocument> result;
    result.reserve(cards.size());
    for (const auto& item : WindowCardOrder::ordered(windowCardItems(cards)))
        if (const auto found = byID.find(item.id); found != byID.end()) result.push_back(*found->second);
    return result;
}

}  // namespace zorlan
