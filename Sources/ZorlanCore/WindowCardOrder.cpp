/*
 * Arranges cards into blocks and works out the new order after a drag. Cards are assigned to
 * buckets, and the bucket sizes decide which cards stand alone; ordered builds the display order
 * from that, and moving starts from this order, asks canMove and then shifts one card or a whole
 * block. Apart from this, replacingVisible carries a new order of the visible ids over into a
 * longer stored list.
 */
#include "ZorlanCore/WindowCardOrder.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace zorlan::WindowCardOrder {

namespace {

// The block of cards that belongs together: all cards of one application within one group, or one card alone.
struct Bucket {
    std::optional<DocumentGroup> group;  // set for an application bucket
    std::optional<std::string> applicationID;
    std::uint64_t cardID = 0;  // set for a document bucket

    friend bool operator==(const Bucket&, const Bucket&) = default;
    // Serves only as the map's key order; the display order comes from the item order instead.
    // Reading *a.group is sound because bucketOf sets group and applicationID together.
    friend bool operator<(const Bucket& a, const Bucket& b) {
        if (a.applicationID.has_value() != b.applicationID.has_value()) return a.applicationID.has_value();
        if (a.applicationID) {
            if (*a.group != *b.group) return *a.group < *b.group;
            return *a.applicationID < *b.applicationID;
        }
        return a.cardID < b.cardID;
    }
};

Bucket bucketOf(const Item& item) {
    // The card id stays 0 so that all cards of one application in one group compare equal.
    if (item.applicationID) return Bucket{item.group, item.applicationID, 0};
    return Bucket{std::nullopt, std::nullopt, item.id};
}

using Counts = std::map<Bucket, std::size_t>;

Counts countBuckets(const std::vector<Item>& items) {
    Counts counts;
    for (const Item& item : items) ++counts[bucketOf(item)];
    return counts;
}

// True for a shortcut and for the only card of its application in its group. A card without an
// application is never standalone unless it is a shortcut. Shortcuts are counted too, so a window
// sharing its bucket with one is not alone.
bool isStandalone(const Item& item, const Counts& counts) {
    if (item.isShortcut) return true;
    if (!item.applicationID) return false;
    const auto found = counts.find(bucketOf(item));
    return found != counts.end() && found->second == 1;
}

const Item* firstWithID(const std::vector<Item>& items, std::uint64_t id) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
    return found == items.end() ? nullptr : &*found;
}

std::ptrdiff_t positionOf(const std::vector<Item>& items, std::uint64_t id) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
    return found == items.end() ? -1 : found - items.begin();
}

}  // namespace

// Within each group the standalone cards come first, then the blocks by first appearance. With
// cards A1, B1, A2 of applications A and B and a document D, only B1 is standalone, so the result
// is B1, A1, A2, D.
std::vector<Item> ordered(const std::vector<Item>& items) {
    const Counts counts = countBuckets(items);

    // Groups in the order of their first item.
    std::vector<DocumentGroup> groupOrder;
    for (const Item& item : items) {
        if (std::find(groupOrder.begin(), groupOrder.end(), item.group) == groupOrder.end()) {
            groupOrder.push_back(item.group);
        }
    }

    std::vector<Item> result;
    result.reserve(items.size());
    for (const DocumentGroup& group : groupOrder) {
        std::vector<Bucket> clusterOrder;
        std::map<Bucket, std::vector<const Item*>> clusters;
        for (const Item& item : items) {
            if (item.group != group) continue;
            if (isStandalone(item, counts)) {
                result.push_back(item);
                continue;
            }
            const Bucket bucket = bucketOf(item);
            auto& members = clusters[bucket];
            // An empty member list means the bucket is new, so each block is noted once, at its
            // first card.
            if (members.empty()) clusterOrder.push_back(bucket);
            members.push_back(&item);
        }
        for (const Bucket& bucket : clusterOrder) {
            for (const Item* item : clusters[bucket]) result.push_back(*item);
        }
    }
    return result;
}

bool canMove(std::uint64_t source, std::uint64_t target, const std::vector<Item>& items) {
    if (source == target) return false;
    const Item* from = firstWithID(items, source);
    const Item* to = firstWithID(items, target);
    if (from == nullptr || to == nullptr) return false;
    if (from->group != to->group) return false;
    const Counts counts = countBuckets(items);
    // Standalone cards and blocks occupy separate parts of a group, so a move across that border
    // would be undone by the next ordering.
    return isStandalone(*from, counts) == isStandalone(*to, counts);
}

std::vector<Item> moving(std::uint64_t source, std::uint64_t target, const std::vector<Item>& items) {
    std::vector<Item> list = ordered(items);
    // A refused move still returns the ordered list, not the input as given.
    if (!canMove(source, target, list)) return list;
    const std::ptrdiff_t i = positionOf(list, source);
    const std::ptrdiff_t j = positionOf(list, target);
    if (i < 0 || j < 0) return list;

    const Item sourceItem = list[static_cast<std::size_t>(i)];
    const Bucket sourceBucket = bucketOf(sourceItem);
    const Bucket targetBucket = bucketOf(list[static_cast<std::size_t>(j)]);

    if (sourceItem.applicationID && list[static_cast<std::size_t>(j)].applicationID && sourceBucket == targetBucket) {
        // Reordering windows of one application among themselves moves only the dragged card.
        list.erase(list.begin() + i);
        // The target index is from before the removal. In a, b, c, moving a onto c gives b, c, a,
        // and moving c onto a gives c, a, b.
        list.insert(list.begin() + std::min<std::ptrdiff_t>(j, static_cast<std::ptrdiff_t>(list.size())), sourceItem);
        return list;
    }

    // Otherwise the whole block moves, so an application's windows stay together.
    std::vector<Item> block;
    std::vector<Item> rest;
    for (const Item& item : list) (bucketOf(item) == sourceBucket ? block : rest).push_back(item);

    std::vector<std::size_t> targetPositions;
    for (std::size_t k = 0; k < rest.size(); ++k) {
        if (bucketOf(rest[k]) == targetBucket) targetPositions.push_back(k);
    }
    if (targetPositions.empty()) return list;
    // Moving down lands after the target's last card, moving up before its first, so the target
    // block is not split. In A1, A2, D, B1, B2, dragging A1 onto B1 leaves D, B1, B2 and inserts
    // at 3, giving D, B1, B2, A1, A2.
    const std::size_t insertAt = i < j ? targetPositions.back() + 1 : targetPositions.front();
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(insertAt), block.begin(), block.end());
    return rest;
}

// Hidden ids keep their places while the visible ones are dealt anew into the slots that visible
// ids hold. Stored 1, 2, 3, 4 with visible 4, 2 gives 1, 4, 3, 2. Visible ids not yet stored are
// appended first, and repeated ids count once.
std::vector<std::uint64_t> replacingVisible(const std::vector<std::uint64_t>& stored,
                                            const std::vector<std::uint64_t>& visible) {
    std::vector<std::uint64_t> v;
    std::unordered_set<std::uint64_t> visibleSet;
    for (std::uint64_t id : visible) {
        if (visibleSet.insert(id).second) v.push_back(id);
    }

    std::vector<std::uint64_t> merged;
    std::unordered_set<std::uint64_t> seen;
    for (const std::vector<std::uint64_t>* list : {&stored, static_cast<const std::vector<std::uint64_t>*>(&v)}) {
        for (std::uint64_t id : *list) {
            if (seen.insert(id).second) merged.push_back(id);
        }
    }

    std::size_t next = 0;
    for (std::uint64_t& id : merged) {
        // The index cannot run past v, because merged holds every id of v exactly once.
        if (visibleSet.contains(id)) id = v[next++];
    }
    return merged;
}

}  // namespace zorlan::WindowCardOrder
