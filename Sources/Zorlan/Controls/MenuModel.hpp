#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/ScreenCapture.hpp"

namespace zorlan {

class WorkspacePanel;

// The picture beside an item's title: a system symbol by name, or an image (an application's icon) drawn at a size
// in points. Neither: no picture.
struct MenuImage {
    std::string symbol{};
    std::optional<mac::Image> picture{};
    double width = 16;
    double height = 16;

    static MenuImage symbolNamed(std::string name) { return {std::move(name), std::nullopt}; }
    static MenuImage image(mac::Image picture, double width = 16, double height = 16) {
        return {{}, std::move(picture), width, height};
    }
    bool isEmpty() const { return symbol.empty() && !picture; }

    friend bool operator==(const MenuImage&, const MenuImage&) = default;
};

// One entry of a menu as a controller builds it: an action, a submenu holder, a line of information (no action) or
// a separator. Menus are built fresh each time they open and show the state they were built with; every enabled
// state is explicit (nothing is enabled or disabled on the menu's own account).
// Every member has its own initialiser, so an item can be written with designated initialisers naming only what it
// sets.
struct MenuItem {
    std::string title{};
    MenuImage image{};
    std::string toolTip{};
    bool enabled = true;
    bool checked = false;      // the check mark (the item's "on" state)
    bool destructive = false;  // drawn as an action that loses something
    // A key that chooses the item with the Command key held; one character, empty for none.
    std::string keyEquivalent{};
    // The item's accessibility identifier; empty for none.
    std::string identifier{};
    bool separator = false;
    // The entries of the submenu this item opens; empty when it opens none.
    std::vector<MenuItem> submenu{};
    // What choosing it does; none for information lines and submenu holders.
    std::function<void()> action{};

    // A plain item that only opens its submenu.
    static MenuItem submenuHolder(std::string title, bool enabled, std::vector<MenuItem> submenu) {
        MenuItem item;
        item.title = std::move(title);
        item.enabled = enabled;
        item.submenu = std::move(submenu);
        return item;
    }
    static MenuItem separatorItem() {
        MenuItem item;
        item.separator = true;
        return item;
    }
    bool opensSubmenu() const { return !submenu.empty(); }
};

// The view a menu was opened from, as an action that anchors something to it (the sharing picker) sees it. The
// widget side implements it; the menu holds it weakly, so it is gone once the view is.
class MenuSourceView {
public:
    virtual ~MenuSourceView() = default;
    // Where the view lies inside `panel`'s window, in that window's content coordinates (origin at the top left,
    // y downwards, points); none when the view is in no window or in another one.
    virtual std::optional<mac::Rect> frameIn(WorkspacePanel& panel) const = 0;
};

// The way to an item: its index among the menu's items, then among each submenu's on the way down.
using MenuPath = std::vector<std::size_t>;

// A menu as controller members return it, free of any toolkit: the presenter in the views draws it and sends the
// user's choice back through perform(). Copies share the source view, so a menu handed to a presenter still tells
// the actions built into it where it was opened from.
class MenuModel {
public:
    MenuModel();

    std::vector<MenuItem> items;

    // The source view, set by whoever pops the menu up; actions read it when they run (see SourceHandle).
    void setSourceView(std::weak_ptr<MenuSourceView> view);
    std::shared_ptr<MenuSourceView> sourceView() const;

    // What an action keeps to read the menu's source view when it runs: it holds the menu weakly, so once every
    // copy of the menu is gone it answers none, as it does while no view is set or after the view went.
    class SourceHandle {
    public:
        std::shared_ptr<MenuSourceView> sourceView() const;

    private:
        friend class MenuModel;
        struct Cell;
        std::weak_ptr<Cell> cell_;
    };
    SourceHandle sourceHandle() const;

    // The item at `path`; null when the path leads nowhere.
    const MenuItem* item(const MenuPath& path) const;
    // The first item, depth first, whose identifier or title is `name`.
    std::optional<MenuPath> find(std::string_view name) const;
    // Runs the action of the item at `path` when, at this moment, the item is enabled, is no separator and every
    // submenu holder on the way is enabled too (a disabled holder opens nothing to choose from). Answers whether
    // the action ran; a choice that arrives for a disabled item never runs it.
    bool perform(const MenuPath& path) const;

private:
    std::shared_ptr<SourceHandle::Cell> source_;
};

// A card's actions menu: the model keeps the view it was opened from, which the share entry anchors its picker to.
using DocumentActionsMenu = MenuModel;

}  // namespace zorlan
