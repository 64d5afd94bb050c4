/*
 * Finds and runs menu entries by path, a list of indexes with one for each submenu level, and
 * remembers the view a menu came from. That view sits in a shared cell, held weakly by the
 * handles, so a handle neither keeps the menu's cell alive nor misses a view set after it was
 * taken.
 */
#include "Zorlan/Controls/MenuModel.hpp"

namespace zorlan {

struct MenuModel::SourceHandle::Cell {
    std::weak_ptr<MenuSourceView> view;
};

MenuModel::MenuModel() : source_(std::make_shared<SourceHandle::Cell>()) {}

void MenuModel::setSourceView(std::weak_ptr<MenuSourceView> view) {
    source_->view = std::move(view);
}

std::shared_ptr<MenuSourceView> MenuModel::sourceView() const {
    return source_->view.lock();
}

std::shared_ptr<MenuSourceView> MenuModel::SourceHandle::sourceView() const {
    const auto cell = cell_.lock();
    return cell ? cell->view.lock() : nullptr;
}

MenuModel::SourceHandle MenuModel::sourceHandle() const {
    SourceHandle handle;
    handle.cell_ = source_;
    return handle;
}

// An empty path or an index out of range gives null. Unlike perform, this also returns disabled
// entries and separators.
const MenuItem* MenuModel::item(const MenuPath& path) const {
    const std::vector<MenuItem>* level = &items;
    const MenuItem* found = nullptr;
    for (const std::size_t index : path) {
        if (!level || index >= level->size()) return nullptr;
        found = &(*level)[index];
        level = &found->submenu;
    }
    return found;
}

namespace {

// Searches depth first, an entry before its submenu. The index is pushed before going down and
// popped on failure, so a match in the first entry's second child leaves {0, 1}.
bool findIn(const std::vector<MenuItem>& items, std::string_view name, MenuPath& path) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        path.push_back(i);
        if (!item.separator && (item.identifier == name || item.title == name)) return true;
        if (findIn(item.submenu, name, path)) return true;
        path.pop_back();
    }
    return false;
}

}  // namespace

std::optional<MenuPath> MenuModel::find(std::string_view name) const {
    if (name.empty()) return std::nullopt;  // every separator, and every item without an identifier, has an empty one
    MenuPath path;
    if (findIn(items, name, path)) return path;
    return std::nullopt;
}

bool MenuModel::perform(const MenuPath& path) const {
    if (path.empty()) return false;
    const std::vector<MenuItem>* level = &items;
    const MenuItem* chosen = nullptr;
    for (const std::size_t index : path) {
        if (index >= level->size()) return false;
        chosen = &(*level)[index];
        // Tested at each level, so a disabled parent blocks its whole submenu.
        if (chosen->separator || !chosen->enabled) return false;
        level = &chosen->submenu;
    }
    if (!chosen->action) return false;
    // The action may drop the last copy of this menu (a view rebuilt by what it does): run a copy of it.
    const std::function<void()> action = chosen->action;
    action();
    return true;
}

}  // namespace zorlan
