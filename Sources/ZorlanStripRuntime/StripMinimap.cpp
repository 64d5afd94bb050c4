/*
 * Tells a drag over the minimap whether a newer minimap still has the tiles it began on, and which
 * tiles move together. Neither answer looks at titles or geometry.
 */
#include "ZorlanStripRuntime/StripMinimap.hpp"

#include <algorithm>
#include <cstddef>

namespace zorlan {

bool StripMinimap::hasSameDragTopology(const StripMinimap& other) const {
    if (displayID != other.displayID || grouped != other.grouped) return false;
    return std::ranges::equal(tiles, other.tiles,
                              [](const Tile& a, const Tile& b) { return a.id == b.id && a.group == b.group; });
}

std::vector<int> StripMinimap::movingIndices(int source) const {
    if (source < 0 || static_cast<std::size_t>(source) >= tiles.size()) return {};
    if (!grouped) return {source};
    std::vector<int> moving;
    const auto& group = tiles[static_cast<std::size_t>(source)].group;
    // With the groups pdf, txt, pdf, dragging tile 0 gives 0 and 2.
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].group == group) moving.push_back(static_cast<int>(i));
    return moving;
}

}  // namespace zorlan
