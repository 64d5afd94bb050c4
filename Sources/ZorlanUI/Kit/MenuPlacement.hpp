#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace zorlan::ui {

// What a menu opens from, in the coordinates of the picture it is drawn in (y downwards).
struct MenuOpening {
    enum class Kind {
        atPoint,   // a context or menu-band menu: its top left at the point
        pullDown,  // a button's menu: its top left at the button's bottom left
        submenu,   // beside its parent menu, its first item level with the item it hangs from
    };
    Kind kind = Kind::atPoint;
    // The point (an empty rectangle there), the button, or the parent item.
    QRectF from;
    // A submenu's parent menu, and how far below the submenu's top its first item starts.
    QRectF parentMenu;
    double firstItemInset = 0;
};

// Where a menu of `size` puts its top left so that it is seen whole within `area` (the usable part of the display it
// opens on), as a Mac places its menus. Past the right edge a menu at a point opens leftwards from the point, a
// pull-down moves left, and a submenu opens on its parent's left side (or on the side with more room); past the
// bottom a pull-down opens above its button where it fits there, and any other menu moves up. A menu larger than the
// area shows its top left corner.
QPointF menuPosition(const MenuOpening& opening, QSizeF size, const QRectF& area);

// How far below the pointer's tip a tooltip starts, clear of the arrow.
inline constexpr double toolTipBelowPointer = 22;

// Where a tooltip of `size` puts its top left for the pointer at `pointer`, as a Mac shows one: under the pointer's
// arrow, starting where the pointer is; past the right edge of `area` it moves left to fit, past the bottom it stands
// above the pointer.
QPointF toolTipPosition(QPointF pointer, QSizeF size, const QRectF& area);

}  // namespace zorlan::ui
