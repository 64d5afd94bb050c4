/*
 * Deals cards out to columns in turn, remembers the front card of each column, and orders windows
 * for a new layout pass. The layout constructor fills the column list, wide list and frames
 * together; later lookups and the presentation order derive a card's column from its index in that
 * column list. The stacks instead count positions in the id list they are given, where every id
 * takes a turn.
 */
#include "ZorlanCore/DocumentWindowLayout.hpp"

#include <algorithm>

namespace zorlan {

namespace {

// How far a minimum width may exceed the column before the card counts as wide; an excess of
// exactly 0.5 still fits.
constexpr double fitTolerance = 0.5;

// A count out of range falls back to 1, not to the nearest bound: 5 gives one column, not three.
std::int64_t normalizedColumns(std::int64_t columns) {
    return columns >= 1 && columns <= 3 ? columns : 1;
}

}  // namespace

// ---- DocumentWindowLayout ----

DocumentWindowLayout::DocumentWindowLayout(std::span<const std::uint64_t> orderedIDs, std::int64_t requestedColumns,
                                           const WorkspaceLayout& layout,
                                           const std::map<std::uint64_t, double>& minimumWidths) {
    const auto count = static_cast<std::int64_t>(orderedIDs.size());
    // Three columns requested for two cards become 2. The lower bound of 1 holds even without
    // cards, which keeps every modulo by `columns` valid.
    columns = static_cast<int>(std::max<std::int64_t>(std::min(normalizedColumns(requestedColumns), count), 1));

    std::int64_t placed = 0;
    for (auto id : orderedIDs) {
        // `placed` counts only cards that took a column. With two columns and cards A, B, C, D
        // where B is wide, A gets column 0, C column 1 and D column 0.
        const Rect candidate = layout.documentFrame(placed % columns, columns, count);
        const auto minimum = minimumWidths.find(id);
        if (columns > 1 && minimum != minimumWidths.end() && minimum->second - candidate.width > fitTolerance) {
            wideIDs.push_back(id);
            frames[id] = layout.workArea;
            continue;  // the next window takes this column
        }
        columnIDs.push_back(id);
        frames[id] = candidate;
        ++placed;
    }
}

std::optional<Rect> DocumentWindowLayout::frame(std::uint64_t id, const std::optional<WorkspaceLayout>& layout) const {
    const auto stored = frames.find(id);
    if (stored == frames.end()) return std::nullopt;
    if (!layout) return stored->second;
    const auto position = std::find(columnIDs.begin(), columnIDs.end(), id);
    // A card with a stored frame but no column is a wide one, so it follows the new layout's work
    // area.
    if (position == columnIDs.end()) return layout->workArea;
    const auto index = static_cast<std::int64_t>(position - columnIDs.begin());
    return layout->documentFrame(index % columns, columns, columns);
}

// ---- DocumentWindowStacks ----

std::optional<int> DocumentWindowStacks::column(std::uint64_t id, std::span<const std::uint64_t> ids,
                                                std::int64_t columns) {
    const auto position = std::find(ids.begin(), ids.end(), id);
    if (position == ids.end()) return std::nullopt;
    return static_cast<int>(static_cast<std::int64_t>(position - ids.begin()) % normalizedColumns(columns));
}

void DocumentWindowStacks::reconcile(std::span<const std::uint64_t> orderedIDs,
                                     const std::set<std::uint64_t>& available, std::optional<std::uint64_t> focused,
                                     std::int64_t columns) {
    // An id missing from `orderedIDs` has no column, which differs from any stored column, so its
    // selection goes too, even if the id is still available.
    std::erase_if(selections_, [&](const auto& selection) {
        const auto& [selectedColumn, id] = selection;
        return !available.contains(id) || column(id, orderedIDs, columns) != selectedColumn;
    });
    // Focus overwrites its column's choice, whereas the loop below only fills columns that are
    // still empty, because try_emplace leaves an existing entry alone. A column thus keeps its
    // front card until focus picks another or the card leaves the column.
    if (focused && available.contains(*focused)) {
        if (auto focusedColumn = column(*focused, orderedIDs, columns)) selections_[*focusedColumn] = *focused;
    }
    for (auto id : orderedIDs) {
        if (!available.contains(id)) continue;
        if (auto idColumn = column(id, orderedIDs, columns)) selections_.try_emplace(*idColumn, id);
    }
}

std::vector<std::uint64_t> DocumentWindowStacks::visibleIDs() const {
    std::vector<std::uint64_t> ids;
    for (const auto& [column, id] : selections_) ids.push_back(id);
    return ids;
}

// ---- PhysicalWindowOrder ----

std::vector<std::uint64_t> PhysicalWindowOrder::unique(std::span<const std::uint64_t> ids,
                                                       const std::map<std::uint64_t, std::uint32_t>& windowIDs) {
    std::vector<std::uint64_t> kept;
    std::set<std::uint32_t> seenWindows;
    for (auto id : ids) {
        const auto window = windowIDs.find(id);
        if (window == windowIDs.end() || seenWindows.insert(window->second).second) kept.push_back(id);
    }
    return kept;
}

// ---- PresentationLayoutOrder ----

std::vector<std::uint64_t> PresentationLayoutOrder::ordered(std::span<const std::uint64_t> ids,
                                                            std::span<const std::uint64_t> frontToBack,
                                                            const DocumentWindowLayout& plan) {
    const std::set<std::uint64_t> wanted(ids.begin(), ids.end());
    std::vector<std::uint64_t> stack;
    std::set<std::uint64_t> stacked;
    for (auto id : frontToBack)
        if (wanted.contains(id) && stacked.insert(id).second) stack.push_back(id);
    // Ids that `frontToBack` does not mention go to the back in their given order, so no requested
    // id is lost.
    for (auto id : ids)
        if (stacked.insert(id).second) stack.push_back(id);

    std::map<std::uint64_t, int> columnOf;
    const int columns = std::max(plan.columns, 1);
    for (std::size_t i = 0; i < plan.columnIDs.size(); ++i)
        columnOf.try_emplace(plan.columnIDs[i], static_cast<int>(i % static_cast<std::size_t>(columns)));

    std::set<int> claimed;
    std::vector<std::uint64_t> fronts, rest;
    // The first card met in a column claims it. With X and Y in column 0 and Z in column 1, the
    // stack X, Y, Z becomes X, Z, Y. A wide window met after all columns are claimed goes with the
    // rest.
    for (auto id : stack) {
        const auto found = columnOf.find(id);
        bool front = false;
        if (found != columnOf.end()) {
            front = claimed.insert(found->second).second;
        } else if (claimed.size() < static_cast<std::size_t>(columns)) {
            // A wide window (or one the plan does not place) in front covers every column.
            front = true;
            for (int c = 0; c < columns; ++c) claimed.insert(c);
        }
        (front ? fronts : rest).push_back(id);
    }
    fronts.insert(fronts.end(), rest.begin(), rest.end());
    return fronts;
}

}  // namespace zorlan
