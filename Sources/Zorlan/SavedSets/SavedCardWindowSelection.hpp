#pragma once

#include <cstdint>
#include <optional>

#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/SavedOpeningRule.hpp"

namespace zorlan {

// The window a saved file was opened or focused into, remembered with the rules that applied then: a binding whose
// rules no longer equal the card's, or whose window went, is ignored by the card lists.
struct SavedCardWindowSelection {
    std::uint64_t documentID = 0;  // the window card's id, not the file id
    std::uint32_t windowID = 0;
    OfficeKind kind = OfficeKind::applications;
    std::optional<SavedOpeningRule> rule;           // the card's own rule at the time; none when it had none
    std::optional<SavedOpeningRule> inheritedRule;  // the library default it inherited then; none when none

    friend bool operator==(const SavedCardWindowSelection&, const SavedCardWindowSelection&) = default;
};

}  // namespace zorlan
