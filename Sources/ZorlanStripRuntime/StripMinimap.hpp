#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"

namespace zorlan {

// The minimap of one strip: a tile per active column, in column order. Equal field by field.
struct StripMinimap {
    struct Tile {
        Uuid id;            // the column's id
        WindowToken token;  // the representative: the column's selected window when in the strip, else its first
        std::string group;  // the common document type, "mixed" for two or more, "applications" for none known
        std::string title;  // the representative's title; empty when unknown
        // The column's left edge at scroll offset 0, from the strip's leftmost window: its first strip window's x
        // less the minimap's origin.
        double x = 0;
        double width = 0;            // the width of the column's widest window
        std::int32_t processID = 0;  // the representative's process, for its application icon
        bool selected = false;       // the column holds the strip's selected window
        int count = 0;               // the column's windows in the strip

        friend bool operator==(const Tile&, const Tile&) = default;
    };

    std::uint32_t displayID = 0;
    std::vector<Tile> tiles;
    double rowWidth = 0;      // the right edge of the last tile; greater than 0 once published
    double visibleX = 0;      // left edge of the visible part, in tile coordinates
    double visibleWidth = 0;  // the whole viewport, a pinned column's part included
    bool grouped = false;     // columns are ordered by document type, so a drag moves a whole type group

    // Whether a drag under way over `other` may go on over this one: the same display, grouping, tile ids and tile
    // groups, in order. Titles, positions, widths, selection and counts may change under a drag.
    bool hasSameDragTopology(const StripMinimap& other) const;
    // The tiles that move when tile `source` is dragged, ascending: none for an index outside the tiles, the tile
    // alone when not grouped, else every tile of its group.
    std::vector<int> movingIndices(int source) const;

    friend bool operator==(const StripMinimap&, const StripMinimap&) = default;
};

}  // namespace zorlan
