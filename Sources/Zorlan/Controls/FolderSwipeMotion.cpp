/*
 * Holds the geometry of the folder swipe and the check that its preview still matches the panel.
 * The free functions work on plain numbers: which tab a translation heads for, how far the list
 * moves, and where the neighbour rests. A snapshot is taken once and then compared with the live
 * panel through stillHolds; neighbour does not make that check itself, so callers need both.
 */
#include "Zorlan/Controls/FolderSwipeMotion.hpp"

#include <algorithm>
#include <cmath>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"

namespace zorlan {

namespace folderSwipeMotion {

std::optional<std::size_t> target(std::size_t index, std::size_t count, double translation) {
    if (translation < 0) {
        if (index + 1 >= count) return std::nullopt;
        return index + 1;
    }
    if (index == 0) return std::nullopt;
    return index - 1;
}

double offset(double translation, double width, bool hasNeighbour) {
    // NaN would pass through the clamp below unchanged, as comparisons with it are false;
    // infinities also give 0 here.
    if (!std::isfinite(translation)) return 0;
    if (!hasNeighbour) {
        // A pull of 100 points moves the list 18; from about 156 points on it stays at 28.
        const double damped = std::min(std::fabs(translation) * damping, dampingLimit);
        return translation < 0 ? -damped : damped;
    }
    return std::clamp(translation, -width, width);
}

double base(std::size_t index, std::size_t neighbour, double width) {
    return neighbour > index ? width : -width;
}

}  // namespace folderSwipeMotion

std::optional<FolderSwipeSnapshot> FolderSwipeSnapshot::take(const WorkspaceController& panel, double width,
                                                              double height) {
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(width > 0) || !(height > 0)) return std::nullopt;
    FolderSwipeSnapshot snapshot;
    // The tab without a folder takes index 0, so the folder at position N in the library is tab N
    // + 1.
    snapshot.tabs.push_back(std::nullopt);
    for (const auto& folder : panel.savedSets.library->folders) snapshot.tabs.emplace_back(folder.id);
    const auto shown = std::find(snapshot.tabs.begin(), snapshot.tabs.end(), panel.activeSavedSetID());
    if (shown == snapshot.tabs.end()) return std::nullopt;
    snapshot.index = static_cast<std::size_t>(shown - snapshot.tabs.begin());
    snapshot.query = *panel.searchQuery;
    snapshot.columns = *panel.columnCount;
    snapshot.displayMode = panel.preferences->cardDisplayMode;
    snapshot.libraryRevision = panel.savedSets.library->revision;
    snapshot.width = width;
    snapshot.height = height;
    return snapshot;
}

bool FolderSwipeSnapshot::stillHolds(const WorkspaceController& panel, double width, double height) const {
    if (panel.stopped || panel.mutatingDocuments() || *panel.resizingPanel || !*panel.workspaceAvailable ||
        !*panel.workspaceActive || *panel.openingSavedSet)
        return false;
    // take sets index from a tab it found, so this lookup stays in range as long as neither field
    // is changed afterwards.
    if (panel.activeSavedSetID() != tabs[index]) return false;
    if (*panel.searchQuery != query || *panel.columnCount != columns ||
        panel.preferences->cardDisplayMode != displayMode)
        return false;
    if (width != this->width || height != this->height) return false;
    return panel.savedSets.library->revision == libraryRevision;
}

std::optional<std::size_t> FolderSwipeSnapshot::neighbour(std::optional<FolderSwipeGesture::Direction> direction) const {
    if (!direction) return std::nullopt;
    if (*direction == FolderSwipeGesture::Direction::next) {
        if (index + 1 >= tabs.size()) return std::nullopt;
        return index + 1;
    }
    if (index == 0) return std::nullopt;
    return index - 1;
}

}  // namespace zorlan
