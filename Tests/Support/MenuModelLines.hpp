#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Zorlan/Controls/MenuModel.hpp"

namespace zorlan {

// One line per entry: the title, then " off" when disabled, " on" when checked and " ▸" when it opens a submenu;
// "—" for a separator. Tables of a menu's lines read as the menu does.
inline std::vector<std::string> menuLines(const std::vector<MenuItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        if (item.separator) {
            result.push_back("—");
            continue;
        }
        std::string line = item.title;
        if (!item.enabled) line += " off";
        if (item.checked) line += " on";
        if (item.opensSubmenu()) line += " ▸";
        result.push_back(line);
    }
    return result;
}

// The entry with the title anywhere in the menu; a failure and an empty entry when there is none.
inline const MenuItem& menuEntry(const MenuModel& menu, const std::string& title) {
    static const MenuItem none;
    const auto path = menu.find(title);
    if (!path) {
        ADD_FAILURE() << "no entry " << title;
        return none;
    }
    return *menu.item(*path);
}

}  // namespace zorlan
