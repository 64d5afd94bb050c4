#include "ZorlanCore/WindowMembershipResolver.hpp"

#include <algorithm>
#include <cstddef>
#include <deque>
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
    std::vector<const TrackedWindowCandidate*> records;
    {
        std::set<std::uint64_t> seenIDs;
        for (const auto& record : allRecords)
            if (seenIDs.insert(record.id).second) records.push_back(&record);
    }

    std::set<WindowID> liveIDs;
    for (const auto& window : windows) liveIDs.insert(window.id);

    // A known window id settles a record only when no other record names the same window: two records naming one
    // window means at least one of them is stale, and neither can be trusted.
    std::map<WindowID, std::size_t> namedBy;
    for (const auto* record : records)
        if (record->knownWindowID && liveIDs.contains(*record->knownWindowID)) ++namedBy[*record->knownWindowID];
    std::set<WindowID> claimed;
    for (const auto& [window, count] : namedBy)
        if (count == 1) claimed.insert(window);

    Edges edges(records.size());
    for (Row row = 0; row < records.size(); ++row) {
        const auto& record = *records[row];
        if (record.knownWindowID && claimed.contains(*record.knownWindowID)) {
            edges[row].push_back(*record.knownWindowID);
            continue;
        }
        for (const auto& window : windows) {
            if (claimed.contains(window.id) || contains(edges[row], window.id)) continue;
            if (WindowMatcher::fits(record.title, record.frame, window.title, window.frame))
                edges[row].push_back(window.id);
        }
    }

    // The rows naming each window, in row order, so a group gathers its rivals without scanning every row.
    std::map<WindowID, std::vector<Row>> rowsNaming;
    for (Row row = 0; row < records.size(); ++row)
        for (WindowID window : edges[row]) rowsNaming[window].push_back(row);

    const auto isLocal = [&](WindowID window) { return localWindowIDs.contains(window); };
    WindowMembershipResolution resolution;
    std::vector<bool> grouped(records.size(), false);

    for (Row start = 0; start < records.size(); ++start) {
        if (edges[start].empty() || grouped[start]) continue;

        // The records competing, directly or through each other, for the same windows.
        std::vector<Row> group{start};
        std::set<WindowID> groupWindows;
        grouped[start] = true;
        for (std::size_t next = 0; next < group.size(); ++next) {
            for (WindowID window : edges[group[next]]) {
                if (!groupWindows.insert(window).second) continue;
                for (Row other : rowsNaming[window]) {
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

        const bool interchangeable = alone || std::ranges::all_of(
            group, [&](Row row) { return std::set<WindowID>(edges[row].begin(), edges[row].end()) == groupWindows; });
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
