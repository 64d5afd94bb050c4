#pragma once

#include <expected>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripCore/StripArrangement.hpp"

namespace zorlan {

// Keeps size writes to other applications' windows to the necessary minimum around arrangement edits and layout
// restoration. Only sizes matter here; positions are never compared.
namespace StripArrangementResizePlan {

// The windows whose size the edit can change, read from the columns of `in`.
std::unordered_set<WindowToken> members(const StripArrangementAction& action, const StripArrangement& in);

// The planned items, in their order, whose width or height differs from the frame on screen by more than half a
// point. `observed` must hold exactly the items' windows; otherwise `invalidState`.
std::expected<std::vector<StripArrangementItem>, StripError> changes(
    const std::vector<StripArrangementItem>& items, const std::unordered_map<WindowToken, StripRect>& observed);

}  // namespace StripArrangementResizePlan

}  // namespace zorlan
