#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "ZorlanCore/PanelGeometry.hpp"
#include "ZorlanFoundation/Geometry.hpp"

namespace zorlan {

// The document windows of the panel's desktop laid out in one to three columns of the work area. Windows of one
// column share its frame and lie on top of each other; a window whose learnt minimum width does not fit a column
// covers the whole work area instead, and does not take a column's turn.
struct DocumentWindowLayout {
    int columns = 1;
    std::vector<std::uint64_t> columnIDs;  // in card order
    std::vector<std::uint64_t> wideIDs;
    std::map<std::uint64_t, Rect> frames;

    DocumentWindowLayout() = default;
    // `orderedIDs` are card ids in card order, already free of repeated windows (PhysicalWindowOrder::unique).
    DocumentWindowLayout(std::span<const std::uint64_t> orderedIDs, std::int64_t requestedColumns,
                         const WorkspaceLayout& layout, const std::map<std::uint64_t, double>& minimumWidths);

    // The card's frame, recomputed for `layout` when one is given; none for a card this layout does not hold.
    std::optional<Rect> frame(std::uint64_t id, const std::optional<WorkspaceLayout>& layout = std::nullopt) const;

    friend bool operator==(const DocumentWindowLayout&, const DocumentWindowLayout&) = default;
};

// Remembers which window is in front in every column and keeps that choice valid as windows come, go and get focus.
class DocumentWindowStacks {
public:
    DocumentWindowStacks() = default;

    void reconcile(std::span<const std::uint64_t> orderedIDs, const std::set<std::uint64_t>& available,
                   std::optional<std::uint64_t> focused, std::int64_t columns);
    // The front card of each column, in column order.
    std::vector<std::uint64_t> visibleIDs() const;

    // The column of a card: its first position in `ids` modulo the column count (1 when outside 1…3).
    static std::optional<int> column(std::uint64_t id, std::span<const std::uint64_t> ids, std::int64_t columns);

    friend bool operator==(const DocumentWindowStacks&, const DocumentWindowStacks&) = default;

private:
    std::map<int, std::uint64_t> selections_;  // column → front card
};

namespace PhysicalWindowOrder {
// The card ids without repeated windows: a card whose window-server window an earlier kept card already shows is
// dropped, so one window is laid out once. Cards without a known window are always kept.
std::vector<std::uint64_t> unique(std::span<const std::uint64_t> ids,
                                  const std::map<std::uint64_t, std::uint32_t>& windowIDs);
}  // namespace PhysicalWindowOrder

namespace PresentationLayoutOrder {
// The order in which windows are laid out again when the panel's presentation changes: the front window of each
// column (or a wide window in front of them all) first, then the others from front to back, so that the windows
// the user sees move first.
std::vector<std::uint64_t> ordered(std::span<const std::uint64_t> ids, std::span<const std::uint64_t> frontToBack,
                                   const DocumentWindowLayout& plan);
}  // namespace PresentationLayoutOrder

}  // namespace zorlan
