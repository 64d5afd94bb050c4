#pragma once

#include <optional>
#include <string>

#include "ZorlanCore/OfficeDocument.hpp"

namespace zorlan {

// What a card's menu decides its entries by, read once while the menu is built.
struct CardMenuFacts {
    bool hasFile = false;                 // a saved file id or a file location
    bool pinned = false;                  // pinned to «Все»
    bool ready = false;                   // the panel runs, is idle, not resized and on its desktop
    bool editable = false;                // ready, and the folders may change
    bool allShown = false;                // «Все» is the tab shown
    bool available = false;               // the saved item was found where it is; an unknown status is not
    bool notLost = false;                 // unknown or available
    bool savedFileCard = false;           // a saved file, shown in a folder or pinned in «Все»
    std::optional<std::string> bundleID;  // the card's application for the group entries; none or empty: no entries

    // What the panel knows when the menu is built.
    struct Panel {
        bool pinned = false;
        bool ready = false;
        bool savedSetsWritable = false;
        bool allShown = true;
        std::optional<std::string> bundleID{};
    };
    static CardMenuFacts of(const OfficeDocument& card, const Panel& panel);

    bool hasGroupEntries() const { return bundleID && !bundleID->empty(); }
    // Neither a folder nor an application: the entries that only documents have.
    static bool isDocument(const OfficeDocument& card) {
        return card.kind != OfficeKind::folders && card.kind != OfficeKind::applications;
    }
};

}  // namespace zorlan
