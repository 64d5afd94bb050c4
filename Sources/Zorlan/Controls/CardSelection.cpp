/*
 * Derives a card's selection key; the pin is tested first, so pinnedFileID wins over savedFileID
 * in a folder tab too.
 */
#include "Zorlan/Controls/CardSelection.hpp"

namespace zorlan {

CardSelectionKey cardSelectionKey(const OfficeDocument& card, bool folderTabOpen) {
    if (card.pinnedFileID) return CardSelectionKey::reference(*card.pinnedFileID);
    if (folderTabOpen && card.savedFileID) return CardSelectionKey::reference(*card.savedFileID);
    return CardSelectionKey::window(card.id);
}

}  // namespace zorlan
