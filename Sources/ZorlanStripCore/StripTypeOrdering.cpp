/*
 * Sorts strip columns into type categories and works out column orders from them. The map built by
 * `categories` is the input that `sorted` and `moving` expect, and `sorted` ranks its ids through
 * `groupOrder`. The functions keep no state between calls and hand back new containers, leaving
 * their inputs untouched.
 */
#include "ZorlanStripCore/StripTypeOrdering.hpp"

#include <algorithm>
#include <cstddef>
#include <set>
#include <unordered_set>

namespace zorlan::StripTypeOrdering {

Categories categories(std::span<const StripArrangementColumn> columns,
                      const std::unordered_map<WindowToken, std::string>& types) {
    Categories result;
    for (const auto& column : columns) {
        // The views point into the strings of `types`, which outlive this loop. Two "pdf" windows
        // and one of unknown type leave a single entry, so the column is "pdf"; adding a "txt"
        // window makes it mixed. An empty type string counts as a type too.
        std::set<std::string_view> distinct;
        for (const auto& window : column.windows)
            if (const auto found = types.find(window); found != types.end()) distinct.insert(found->second);
        std::string category;
        if (distinct.empty())
            category = applications;
        else if (distinct.size() == 1)
            category = *distinct.begin();
        else
            category = mixed;
        result.insert_or_assign(column.id, std::move(category));
    }
    return result;
}

std::vector<std::string> groupOrder(std::span<const std::string> categories, std::span<const std::string> preferred) {
    std::vector<std::string> order;
    std::unordered_set<std::string_view> seen;
    const auto add = [&](const std::string& category) {
        if (category.empty() || seen.contains(category)) return;
        order.push_back(category);
        // The view must be of the copy in `order`: a short string can keep its characters inside
        // the string object, so a reallocation would leave the view dangling. The reserved sum
        // covers the case without duplicates.
        seen.insert(order.back());
    };
    // `seen` views the strings in `order`; reserve so they do not move while it grows.
    order.reserve(categories.size() + preferred.size());
    for (const auto& category : preferred) add(category);
    for (const auto& category : categories) add(category);
    return order;
}

std::vector<Uuid> sorted(std::span<const Uuid> ids, const Categories& categories,
                         std::span<const std::string> preferred) {
    std::vector<std::string> present;
    for (const auto& id : ids)
        if (const auto found = categories.find(id); found != categories.end()) present.push_back(found->second);
    const auto order = groupOrder(present, preferred);

    // Ids whose category is not preferred rank by where that category first appears in `ids`. With
    // categories c, a, c, b and b preferred, the order is b, c, a and the ids come out as 4th,
    // 1st, 3rd, 2nd.
    std::unordered_map<std::string_view, std::size_t> rankOf;
    for (std::size_t i = 0; i < order.size(); ++i) rankOf.emplace(order[i], i);
    const auto rank = [&](const Uuid& id) {
        const auto category = categories.find(id);
        // One past the last rank, so these ids tie behind the ranked ones and the stable sort
        // keeps their order.
        if (category == categories.end()) return order.size();
        const auto found = rankOf.find(category->second);
        return found == rankOf.end() ? order.size() : found->second;  // the empty category is not in the order
    };

    std::vector<Uuid> result(ids.begin(), ids.end());
    std::ranges::stable_sort(result, {}, rank);
    return result;
}

std::optional<std::vector<Uuid>> moving(std::span<const Uuid> ids, const Uuid& source, const Uuid& target,
                                        const Categories& categories, bool grouped) {
    if (std::unordered_set<Uuid>(ids.begin(), ids.end()).size() != ids.size()) return std::nullopt;
    const auto sourceAt = std::ranges::find(ids, source);
    const auto targetAt = std::ranges::find(ids, target);
    if (sourceAt == ids.end() || targetAt == ids.end() || source == target) return std::nullopt;

    std::vector<Uuid> moved;
    std::unordered_set<Uuid> targets;
    if (!grouped) {
        moved.push_back(source);
        targets.insert(target);
    } else {
        const auto sourceCategory = categories.find(source);
        const auto targetCategory = categories.find(target);
        if (sourceCategory == categories.end() || targetCategory == categories.end() ||
            sourceCategory->second == targetCategory->second)
            return std::nullopt;
        // Walking `ids` in order gathers scattered members of the source's category into one block
        // without reordering them.
        for (const auto& id : ids) {
            const auto category = categories.find(id);
            if (category == categories.end()) continue;
            if (category->second == sourceCategory->second) moved.push_back(id);
            if (category->second == targetCategory->second) targets.insert(id);
        }
    }

    const std::unordered_set<Uuid> movedSet(moved.begin(), moved.end());
    std::vector<Uuid> remaining;
    for (const auto& id : ids)
        if (!movedSet.contains(id)) remaining.push_back(id);
    std::optional<std::size_t> firstTarget;
    std::size_t lastTarget = 0;
    for (std::size_t i = 0; i < remaining.size(); ++i)
        if (targets.contains(remaining[i])) {
            if (!firstTarget) firstTarget = i;
            lastTarget = i;
        }
    if (!firstTarget) return std::nullopt;

    // The direction comes from the positions in `ids`, the insertion index from `remaining`, where
    // the moved ids no longer count. Ungrouped, dragging 1 onto 3 in 1 2 3 4 leaves 2 3 4 and
    // inserts at 2, giving 2 3 1 4; dragging 4 onto 2 inserts at 1, giving 1 4 2 3.
    const bool rightwards = sourceAt < targetAt;
    const std::size_t insertAt = rightwards ? lastTarget + 1 : *firstTarget;
    remaining.insert(remaining.begin() + static_cast<std::ptrdiff_t>(insertAt), moved.begin(), moved.end());
    return remaining;
}

}  // namespace zorlan::StripTypeOrdering
