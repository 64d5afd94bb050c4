#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCore/PanelGestures.hpp"
#include "ZorlanCore/WorkspacePreferences.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

class WorkspaceController;

// The measures of the folder swipe preview.
namespace folderSwipeMotion {
// Towards a side without a tab the list follows the fingers this much, never beyond the limit.
inline constexpr double damping = 0.18, dampingLimit = 28;
// The final slide, and the pause after it before the preview goes.
inline constexpr double duration = 0.22, teardownDelay = 0.025;

// The tab a live translation heads for: the next one leftwards (t < 0), else the previous one (t = 0 too); none
// beyond either end.
std::optional<std::size_t> target(std::size_t index, std::size_t count, double translation);
// Where the current list stands for a translation: damped without a neighbour, else kept within one width.
double offset(double translation, double width, bool hasNeighbour);
// Where a neighbour's view stands at rest: one width after or before the current tab.
double base(std::size_t index, std::size_t neighbour, double width);
}  // namespace folderSwipeMotion

// The panel as a folder swipe's preview found it; the preview stays valid only while the panel still shows the same
// tab, search, columns, display mode and library, is free to act and the list area keeps its size.
struct FolderSwipeSnapshot {
    std::vector<std::optional<Uuid>> tabs;  // none («Все») first, then the folders in library order
    std::size_t index = 0;                  // the tab shown
    std::string query;
    double width = 0, height = 0;
    int columns = 1;
    CardDisplayMode displayMode = CardDisplayMode::icons;
    std::uint64_t libraryRevision = 0;

    // None for an empty list area or a tab shown that is not among the tabs.
    static std::optional<FolderSwipeSnapshot> take(const WorkspaceController& panel, double width, double height);
    bool stillHolds(const WorkspaceController& panel, double width, double height) const;
    // The tab in `direction` when the preview may switch to it.
    std::optional<std::size_t> neighbour(std::optional<FolderSwipeGesture::Direction> direction) const;
};

}  // namespace zorlan
