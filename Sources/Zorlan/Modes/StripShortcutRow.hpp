#pragma once

#include <string>
#include <vector>

namespace zorlan {

// One line of the help sheet's table of default chords: the keys as shown (without the modifier set) and what they
// do.
struct StripShortcutRow {
    std::string keys;
    std::string action;

    std::string id() const { return keys + action; }

    struct Group {
        std::string title;
        std::vector<StripShortcutRow> rows;
    };

    // The table's groups in order, built once; titles and actions are looked up in the string table then.
    static const std::vector<Group>& groups();
};

}  // namespace zorlan
