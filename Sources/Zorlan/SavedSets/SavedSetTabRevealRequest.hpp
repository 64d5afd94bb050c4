#pragma once

#include <optional>

#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// Asks the tab strip to scroll a tab into view. The token is fresh per request, so two requests for the same tab
// differ and each one is acted on.
struct SavedSetTabRevealRequest {
    std::optional<Uuid> folderID;  // none: "Все"
    Uuid token = Uuid::random();

    friend bool operator==(const SavedSetTabRevealRequest&, const SavedSetTabRevealRequest&) = default;
};

}  // namespace zorlan
