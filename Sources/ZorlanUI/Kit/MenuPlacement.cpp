/*
 * Works out where menus and tooltips go: a preferred spot first, another side where that one does
 * not fit, then a clamp into the area.
 */
#include "ZorlanUI/Kit/MenuPlacement.hpp"

#include <algorithm>

namespace zorlan::ui {

QPointF menuPosition(const MenuOpening& opening, QSizeF size, const QRectF& area) {
    const QRectF& from = opening.from;
    const double width = size.width();
    const double height = size.height();
    QPointF at;
    switch (opening.kind) {
        case MenuOpening::Kind::atPoint:
            at = from.topLeft();
            // With the area's right edge at 1000, a menu 200 wide opened at x 900 would reach
            // 1100, so it starts at 700.
            if (at.x() + width > area.right()) at.setX(from.left() - width);
            break;
        case MenuOpening::Kind::pullDown:
            at = from.bottomLeft();
            // Without full room above, the menu stays below and the final clamp slides it up.
            if (at.y() + height > area.bottom() && from.top() - height >= area.top()) at.setY(from.top() - height);
            break;
        case MenuOpening::Kind::submenu: {
            const QRectF& parent = opening.parentMenu;
            at = QPointF(parent.right(), from.top() - opening.firstItemInset);
            const bool fitsRight = parent.right() + width <= area.right();
            const bool fitsLeft = parent.left() - width >= area.left();
            // When neither side fits, the roomier one wins, and a tie stays right.
            if (!fitsRight && (fitsLeft || parent.left() - area.left() > area.right() - parent.right()))
                at.setX(parent.left() - width);
            break;
        }
    }
    // Whatever is still past an edge moves in; the top and left edges win when the menu is larger than the area.
    at.setX(std::max(std::min(at.x(), area.right() - width), area.left()));
    at.setY(std::max(std::min(at.y(), area.bottom() - height), area.top()));
    return at;
}

QPointF toolTipPosition(QPointF pointer, QSizeF size, const QRectF& area) {
    QPointF at(pointer.x(), pointer.y() + toolTipBelowPointer);
    // For a pointer at y 790, a height of 20 and a bottom of 800, 832 is too low, so the tooltip
    // starts at 766.
    if (at.y() + size.height() > area.bottom()) at.setY(pointer.y() - size.height() - 4);
    at.setX(std::max(std::min(at.x(), area.right() - size.width()), area.left()));
    at.setY(std::max(std::min(at.y(), area.bottom() - size.height()), area.top()));
    return at;
}

}  // namespace zorlan::ui
