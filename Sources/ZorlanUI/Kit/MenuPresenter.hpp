#pragma once

#include <QMenu>
#include <QPoint>

#include <memory>

#include "Zorlan/Controls/MenuModel.hpp"

class QWidget;

namespace zorlan::ui {

// Draws a menu model as a QMenu: symbols and pictures, check marks, tooltips, separators, submenus and key
// equivalents (with Command, the Super key here, shown as "⌘F"), destructive entries in red, every enabled state as
// the model gives it. Each QAction carries its item's identifier as objectName; choosing it goes back through the model on the next
// turn of the event loop (after the menu has closed and returned), which runs the action only if the item is enabled
// at that moment.
class MenuPresenter {
public:
    // A new menu showing `model`, owned by `parent` (none: by the caller). The menu keeps the model as long as it
    // lives.
    static QMenu* build(MenuModel model, QWidget* parent = nullptr);
    // Builds the menu, makes `source` its source view and pops it up with its top left at `point` in `source`'s
    // coordinates; returns at once. The menu deletes itself later, after it has closed (its aboutToHide tells the
    // caller when).
    static QMenu* popUp(MenuModel model, QWidget& source, QPoint point);
    // The menu of a button, pulled down from it: its top left at the button's bottom left, as popUp shows it (and
    // inside a scene kept on the simulated display: moved left to fit, above the button where there is no room
    // below).
    static QMenu* pullDown(MenuModel model, QWidget& button);
};

// `widget` as the menus opened from it see it. One object per widget, gone with the widget, so a menu's weak hold
// on it ends when the widget does.
std::shared_ptr<MenuSourceView> menuSourceView(QWidget& widget);

}  // namespace zorlan::ui
