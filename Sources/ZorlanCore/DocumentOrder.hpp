#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZorlanCore/DocumentGroup.hpp"

namespace zorlan {

// The user's order of a panel's document groups.
namespace DocumentGroupOrder {
// Reads a stored order: valid keys in stored order (kind names of old versions are dropped, not mapped), then every
// built-in group the stored order lacks, in default order; each group once.
std::vector<DocumentGroup> restoring(const std::vector<std::string>& storedKeys);
// The order after dragging `group` onto `target`: dragged downwards it lands just after the target, upwards just
// before it. Unchanged when the two are equal or either is missing.
std::vector<DocumentGroup> moving(const DocumentGroup& group, const DocumentGroup& target,
                                  std::vector<DocumentGroup> order);
}  // namespace DocumentGroupOrder

// The user's order of a panel's cards, as card ids. It may hold ids of cards that are gone; consumers skip them.
namespace DocumentOrder {
// The stored order followed by the current ids, each id once: stored ids keep their places (gone ones too), new
// ids are appended in the order given.
std::vector<std::uint64_t> merging(const std::vector<std::uint64_t>& stored, const std::vector<std::uint64_t>& current);
// The order after dragging card `id` onto card `target`, by the rule of DocumentGroupOrder::moving.
std::vector<std::uint64_t> moving(std::uint64_t id, std::uint64_t target, std::vector<std::uint64_t> order);
}  // namespace DocumentOrder

}  // namespace zorlan
