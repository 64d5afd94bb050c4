#pragma once

#include <functional>
#include <string>
#include <utility>

#include "Zorlan/Controls/MenuModel.hpp"

namespace zorlan {

// A menu entry that runs a closure: made only from a title and the closure, which it keeps for its life. The menu
// runs the closure only while the entry is enabled (MenuModel::perform), so a disabled entry never runs it.
// Information lines carry a closure that does nothing.
struct SavedSetMenuItem : MenuItem {
    SavedSetMenuItem(std::string title, std::function<void()> handler) {
        this->title = std::move(title);
        action = handler ? std::move(handler) : [] {};
    }
};

}  // namespace zorlan
