#pragma once

#include <cstdint>
#include <optional>

#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/SavedOpeningRule.hpp"

namespace zorlan {

// The window a saved file was opened or focused in, so its card shows that window until the binding goes.
struct SavedCardWindowSelection {
    std::uint64_t documentID = 0;  // the window card's id, not the file's
    std::uint32_t windowID = 0;
    OfficeKind kind = OfficeKind::applications;
    std::optional<SavedOpeningRule> rule;           // the card's own rule when it was bound
    std::optional<SavedOpeningRule> inheritedRule;  // the library's default for it then

    friend bool operator==(const SavedCardWindowSelection&, const SavedCardWindowSelection&) = default;
};

}  // namespace zorlan
