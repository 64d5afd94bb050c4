#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripCore/StripArrangement.hpp"

namespace zorlan {

// Keeping columns of one document type together when the strip is grouped by type, in an order of types the user
// arranges by dragging in the minimap. A column's category is the type all its windows share, "mixed" for several
// types, or "applications" when none of its windows has a known type.
namespace StripTypeOrdering {

inline constexpr std::string_view mixed = "mixed";
inline constexpr std::string_view applications = "applications";

using Categories = std::unordered_map<Uuid, std::string>;

// Every column's category; windows without an entry in `types` are skipped.
Categories categories(std::span<const StripArrangementColumn> columns,
                      const std::unordered_map<WindowToken, std::string>& types);

// The preferred categories, then the given ones, each at its first occurrence; empty strings are dropped.
// Preferred categories that no column has stay in the list.
std::vector<std::string> groupOrder(std::span<const std::string> categories, std::span<const std::string> preferred);

// Stable: ids of one category keep their order; ids without a category (or with an empty one) go last.
std::vector<Uuid> sorted(std::span<const Uuid> ids, const Categories& categories,
                         std::span<const std::string> preferred);

// The order after dragging `source` onto `target`: rightwards it lands after the target, leftwards before it. When
// grouped, the source's whole category moves next to the target's whole category. None for a repeated id, a source
// or target not in `ids` or equal to each other, and, when grouped, a missing category or a shared one.
std::optional<std::vector<Uuid>> moving(std::span<const Uuid> ids, const Uuid& source, const Uuid& target,
                                        const Categories& categories, bool grouped);

}  // namespace StripTypeOrdering

}  // namespace zorlan
