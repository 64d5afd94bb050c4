/*
 * Rebuilds and edits the user's orders as plain vectors, for document groups and card ids alike.
 * Restoring and merging put the saved entries first and append the built-in or current ones; a
 * filter that keeps first occurrences then removes repeats, so a saved place wins. Both kinds of
 * drag share one template, which works on its own copy of the order and returns it.
 */
#include "ZorlanCore/DocumentOrder.hpp"

#include <algorithm>
#include <unordered_set>

namespace zorlan {

namespace {

template <typename T>
std::vector<T> withoutDuplicates(const std::vector<T>& values) {
    std::unordered_set<T> seen;
    std::vector<T> unique;
    unique.reserve(values.size());
    for (const T& value : values) {
        // `second` is true only for a value not seen before, so {3, 1, 3, 2} becomes {3, 1, 2}.
        if (seen.insert(value).second) unique.push_back(value);
    }
    return unique;
}

template <typename T>
std::vector<T> movingElement(const T& element, const T& target, std::vector<T> order) {
    if (element == target) return order;
    const auto from = std::find(order.begin(), order.end(), element);
    const auto to = std::find(order.begin(), order.end(), target);
    if (from == order.end() || to == order.end()) return order;
    // The target's index is taken before the removal, so a downward drag lands after the target.
    const std::size_t targetIndex = static_cast<std::size_t>(to - order.begin());
    // Erasing can invalidate `to`, so only the saved index is used from here on.
    order.erase(from);
    // In {A, B, C, D}, dragging A onto C inserts at 2 and gives {B, C, A, D}; dragging D onto B
    // inserts at 1 and gives {A, D, B, C}. Dropping on the last entry appends.
    const std::size_t insertAt = std::min(targetIndex, order.size());
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(insertAt), element);
    return order;
}

}  // namespace

namespace DocumentGroupOrder {

std::vector<DocumentGroup> restoring(const std::vector<std::string>& storedKeys) {
    std::vector<DocumentGroup> order;
    for (const std::string& key : storedKeys) {
        if (auto group = DocumentGroup::fromRawValue(key)) order.push_back(*group);
    }
    const auto& builtIn = DocumentGroup::allCases();
    order.insert(order.end(), builtIn.begin(), builtIn.end());
    return withoutDuplicates(order);
}

std::vector<DocumentGroup> moving(const DocumentGroup& group, const DocumentGroup& target,
                                  std::vector<DocumentGroup> order) {
    return movingElement(group, target, std::move(order));
}

}  // namespace DocumentGroupOrder

namespace DocumentOrder {

std::vector<std::uint64_t> merging(const std::vector<std::uint64_t>& stored,
                                   const std::vector<std::uint64_t>& current) {
    std::vector<std::uint64_t> merged = stored;
    merged.insert(merged.end(), current.begin(), current.end());
    return withoutDuplicates(merged);
}

std::vector<std::uint64_t> moving(std::uint64_t id, std::uint64_t target, std::vector<std::uint64_t> order) {
    return movingElement(id, target, std::move(order));
}

}  // namespace DocumentOrder

}  // namespace zorlan
