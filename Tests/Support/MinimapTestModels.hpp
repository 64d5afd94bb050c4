#pragma once

#include <string>
#include <vector>

#include "ZorlanStripRuntime/StripMinimap.hpp"

namespace zorlan::testing {

// A minimap of tiles 96 strip units wide, side by side, on display 1; in a 246-point panel (a track 144 wide) a
// strip of 288 scales by 0.5, so tile i spans 8 + 48 i to 53 + 48 i.
inline StripMinimap minimapOfTiles(const std::vector<std::string>& groups, bool grouped = false) {
    StripMinimap minimap;
    minimap.displayID = 1;
    minimap.grouped = grouped;
    double x = 0;
    int index = 0;
    for (const std::string& group : groups) {
        StripMinimap::Tile tile;
        tile.id = Uuid::random();
        tile.token = WindowToken{Uuid::random()};
        tile.group = group;
        tile.title = "Окно " + std::to_string(index + 1);
        tile.x = x;
        tile.width = 96;
        tile.processID = 100 + index;
        tile.selected = index == 0;
        tile.count = 1;
        minimap.tiles.push_back(tile);
        x += 96;
        ++index;
    }
    minimap.rowWidth = x;
    minimap.visibleX = 0;
    minimap.visibleWidth = 96 * 2;
    return minimap;
}

}  // namespace zorlan::testing
