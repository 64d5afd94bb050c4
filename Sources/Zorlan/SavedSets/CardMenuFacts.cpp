/*
 * Boils a card and the panel's state down to the yes-or-no facts that a card's menu is built from.
 */
#include "Zorlan/SavedSets/CardMenuFacts.hpp"

namespace zorlan {

CardMenuFacts CardMenuFacts::of(const OfficeDocument& card, const Panel& panel) {
    CardMenuFacts facts;
    facts.hasFile = card.savedFileID.has_value() || card.fileURL.has_value();
    facts.pinned = panel.pinned;
    facts.ready = panel.ready;
    facts.editable = panel.ready && panel.savedSetsWritable;
    facts.allShown = panel.allShown;
    facts.available = card.savedStatus == SavedFileStatus::available;
    facts.notLost = !card.savedStatus || facts.available;
    // In a folder a saved file id is enough; with «Все» shown the card must have a pinned file id
    // too.
    facts.savedFileCard = card.savedFileID && (!panel.allShown || card.pinnedFileID);
    facts.bundleID = panel.bundleID;
    return facts;
}

}  // namespace zorlan
