#include "ZorlanCore/WindowMembershipResolver.hpp"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace zorlan::WindowMembershipResolver {

namespace {

using Row = std::size_t;  // index into the records
using WindowID = std::uint32_t;
using Edges = std::vector<std::vector<WindowID>>;  // per row, its candidate windows in window order

struct ForcedPair {
    Row row;
    WindowID window;
};

// Whether every row can hold a window of its own (a perfect matching of the rows, found by augmenting paths).
// With a forced pair, that row holds that window and no other row may take it.
bool covers(const std::vector<Row>& rows, const Edges& edges, std::optional<ForcedPair> forced) {
    std::map<WindowID, Row> holder;
    if (forced) holder[forced->window] = forced->row;

    // Depth is bounded by the rows of one group: each level visits a window not yet visited in this attempt.
    auto assign = [&](auto& self, Row row, std::set<WindowID>& seen) -> bool {
        for (WindowID window : edges[row]) {
            if (!seen.insert(window).second) continue;
            if (forced && window == forced->window) continue;
            auto held = holder.find(window);
            if (held == holder.end() || self(self, held->second, seen)) {
                holder[window] = row;
                return true;
            }
        }
        return false;
    };

    for (Row row : rows) {
        if (forced && row == forced->row) continue;
        std::set<WindowID> seen;
        if (!assign(assign, row, seen)) return false;
    }
    return true;
}

bool contains(const std::vector<WindowID>& windows, WindowID window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

}  // namespace

WindowMembershipResolution resolve(std::span<const TrackedWindowCandidate> allRecords,
                                   std::span<const WindowCandidate> windows,
                                   const std::set<std::uint32_t>& localWindowIDs) {
    // The panel calls this every pass for every process: sorted vectors keep the bookkeeping to a few allocations.
    std::vector<const TrackedWindowCandidate*> records;
    {
        std::vector<std::pair<std::uint64_t, std::size_t>> byID;  // id, position: the first record of an id counts
        byID.reserve(allRecords.size());
        for (std::size_t index = 0; index < allRecords.size(); ++index) byID.emplace_back(allRecords[index].id, index);
        std::ranges::sort(byID);
        std::vector<bool> first(allRecords.size(), false);
        for (std::size_t index = 0; index < byID.size(); ++index)
            if (index == 0 || byID[index].first != byID[index - 1].first) first[byID[index].second] = true;
        records.reserve(allRecords.size());
        for (std::size_t index = 0; index < allRecords.size(); ++index)
            if (first[index]) records.push_back(&allRecords[index]);
    }

    std::vector<WindowID> liveIDs;
    liveIDs.reserve(windows.size());
    for (const auto& window : windows) liveIDs.push_back(window.id);
    std::ranges::sort(liveIDs);
    const auto live = [&](WindowID window) { return std::ranges::binary_search(liveIDs, window); };

    // A known window id settles a record only when no other record names the same window: two records naming one
    // window means at least one of them is stale, and neither can be trusted.
    std::vector<WindowID> named;
    for (const auto* record : records)
        if (record->knownWindowID && live(*record->knownWindowID)) named.push_back(*record->knownWindowID);
    std::ranges::sort(named);
    std::vector<WindowID> claimedIDs;
    for (std::size_t index = 0; index < named.size();) {
        std::size_t end = index;
        while (end < named.size() && named[end] == named[index]) ++end;
        if (end - index == 1) claimedIDs.push_back(named[index]);
        index = end;
    }
    const auto claimed = [&](WindowID window) { return std::ranges::binary_search(claimedIDs, window); };

    Edges edges(records.size());
    for (Row row = 0; row < records.size(); ++row) {
        const auto& record = *records[row];
        if (record.knownWindowID && claimed(*record.knownWindowID)) {
            edges[row].push_back(*record.knownWindowID);
            continue;
        }
        for (const auto& window : windows) {
            if (claimed(window.id) || contains(edges[row], window.id)) continue;
            if (WindowMatcher::fits(record.title, record.frame, window.title, window.frame))
                edges[row].push_back(window.id);
        }
    }

    // The rows naming each window, in row order, so a group gathers its rivals without scanning every row.
    std::vector<std::pair<WindowID, Row>> naming;
    for (Row row = 0; row < records.size(); ++row)
        for (WindowID window : edges[row]) naming.emplace_back(window, row);
    std::ranges::sort(naming);
    const auto rowsNaming = [&](WindowID window) {
        return std::ranges::equal_range(naming, window, std::less<>{}, &std::pair<WindowID, Row>::first);
    };

    const auto isLocal = [&](WindowID window) { return localWindowIDs.contains(window); };
    WindowMembershipResolution resolution;
    std::vector<bool> grouped(records.size(), false);

    std::vector<Row> group;
    std::vector<WindowID> groupWindows;  // sorted
    for (Row start = 0; start < records.size(); ++start) {
        if (edges[start].empty() || grouped[start]) continue;

        // The records competing, directly or through each other, for the same windows.
        group.assign(1, start);
        groupWindows.clear();
        grouped[start] = true;
        for (std::size_t next = 0; next < group.size(); ++next) {
            for (WindowID window : edges[group[next]]) {
                const auto place = std::ranges::lower_bound(groupWindows, window);
                if (place != groupWindows.end() && *place == window) continue;
                groupWindows.insert(place, window);
                for (const auto& [named, other] : rowsNaming(window)) {
                    if (grouped[other]) continue;
                    grouped[other] = true;
                    group.push_back(other);
                }
            }
        }

        // A record alone with one window that no other record wants holds it: nothing to match.
        const bool alone = group.size() == 1 && edges[start].size() == 1;
        if (!alone && !covers(group, edges, std::nullopt)) {
            // More records than windows: nobody can say which record is which window.
            for (Row row : group)
                if (std::ranges::any_of(edges[row], isLocal)) resolution.unresolvedLocalIDs.insert(records[row]->id);
            continue;
        }

        // A row's windows are distinct, so sorted they equal the group's exactly when the row may take any of them.
        const bool interchangeable = alone || std::ranges::all_of(group, [&](Row row) {
            std::vector<WindowID> sorted = edges[row];
            std::ranges::sort(sorted);
            return sorted == groupWindows;
        });
        for (Row row : group) {
            std::vector<WindowID> options;
            if (interchangeable) {
                options = edges[row];
            } else {
                for (WindowID window : edges[row])
                    if (covers(group, edges, ForcedPair{row, window})) options.push_back(window);
            }

            const auto id = records[row]->id;
            if (options.size() == 1) resolution.windowIDs[id] = options.front();
            if (!options.empty() && std::ranges::all_of(options, isLocal))
                resolution.localIDs.insert(id);
            else if (std::ranges::any_of(options, isLocal))
                resolution.unresolvedLocalIDs.insert(id);
        }
    }
    return resolution;
}

}  // namespace zorlan::WindowMembershipResolver
