#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCore/OfficeDocument.hpp"

namespace zorlan {

// Which actions every one of the selected cards supports; all false for no cards. Saving and closing implies
// closing without saving.
struct CardSelectionCapabilities {
    bool saveAndClose = false;
    bool closeWithoutSaving = false;
    bool share = false;
    bool addToFolder = false;
    bool assignGroup = false;

    // `bundle` gives a card's application bundle id (none or empty: the card has no application to group).
    CardSelectionCapabilities(const std::vector<OfficeDocument>& cards,
                              const std::function<std::optional<std::string>(const OfficeDocument&)>& bundle);

    // A live document window that can be closed: not full screen, no sheet, not a remembered item, a folder or an
    // application.
    static bool closable(const OfficeDocument& card);

    friend bool operator==(const CardSelectionCapabilities&, const CardSelectionCapabilities&) = default;
};

}  // namespace zorlan
