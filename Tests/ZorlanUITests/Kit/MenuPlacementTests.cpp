/*
 * Checks the pure geometry that places menus and tooltips on a display, without opening any. Small
 * helpers describe how a menu is opened (at a point, under a button or beside a parent item), and
 * the tables pair such an opening and a size with the expected top left corner. Whatever is placed
 * must stay within x 0 to 1000 and y 25 to 780.
 */
#include <gtest/gtest.h>

#include "ZorlanUI/Kit/MenuPlacement.hpp"

namespace zorlan::ui {
namespace {

// A display of 1000 × 800 points with a 25-point menu band and a Dock 20 points high: menus stay within the rest.
const QRectF usable(0, 25, 1000, 755);

MenuOpening atPoint(QPointF point) {
    return {.kind = MenuOpening::Kind::atPoint, .from = QRectF(point, QSizeF()), .parentMenu = {}, .firstItemInset = 0};
}
MenuOpening pullDown(QRectF button) {
    return {.kind = MenuOpening::Kind::pullDown, .from = button, .parentMenu = {}, .firstItemInset = 0};
}
// A submenu whose first item starts 5 points below its top.
MenuOpening submenu(QRectF item, QRectF parent) {
    return {.kind = MenuOpening::Kind::submenu, .from = item, .parentMenu = parent, .firstItemInset = 5};
}

TEST(MenuPlacementTest, PlacesAMenuWhollyOnTheDisplayAsAMacDoes) {
    // At a point, 900 + 200 passes 1000, so the menu ends at the point and starts at 700; at the
    // bottom 780 - 300 gives 480. A pull-down slides instead of turning over, to 1000 - 200 = 800.
    // Under a button at 600 it would end at 922, so it stands above, at 600 - 300 = 300; where
    // above fails too, it is moved up to 780 - 600 = 180.
    const struct {
        const char* name;
        MenuOpening opening;
        QSizeF size;
        QPointF expected;
    } cases[] = {
        {"at a point with room: its top left there", atPoint({100, 100}), {200, 300}, {100, 100}},
        {"at a point by the right edge: leftwards from it", atPoint({900, 100}), {200, 300}, {700, 100}},
        {"at a point by the bottom: moved up", atPoint({100, 600}), {200, 300}, {100, 480}},
        {"at a point, wider than either side: at the left edge", atPoint({900, 100}), {950, 300},
         {0, 100}},
        {"pull-down: under its button", pullDown({500, 100, 22, 22}), {200, 300}, {500, 122}},
        {"pull-down by the right edge: moved left to fit", pullDown({950, 100, 22, 22}), {200, 300},
         {800, 122}},
        {"pull-down by the bottom: above its button", pullDown({500, 600, 22, 22}), {200, 300}, {500, 300}},
        {"pull-down with room neither below nor above: moved up", pullDown({500, 300, 22, 22}), {200, 600},
         {500, 180}},
        {"submenu: touching its parent's right edge, its first item level with the parent item",
         submenu({300, 250, 200, 22}, {300, 100, 200, 400}), {180, 200}, {500, 245}},
        {"submenu without room on the right: on the parent's left",
         submenu({700, 250, 200, 22}, {700, 100, 200, 400}), {180, 200}, {520, 245}},
        {"submenu by the bottom: moved up", submenu({300, 700, 200, 22}, {300, 400, 200, 380}),
         {180, 200}, {500, 580}},
        {"submenu with room on neither side: the side with more, moved in",
         submenu({150, 250, 800, 22}, {150, 100, 800, 400}), {180, 200}, {0, 245}},
        {"submenu taller than the display: from its top", submenu({300, 250, 200, 22}, {300, 100, 200, 400}),
         {180, 900}, {500, 25}},
    };
    // For submenus y is the parent item's top less the inset, 250 - 5 = 245. On the right x is 300
    // + 200 = 500; on the left it is 700 - 180 = 520. With 150 points free on the left and 50 on
    // the right, the left wins, and 150 - 180 = -30 is moved in to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF at = menuPosition(c.opening, c.size, usable);
        EXPECT_DOUBLE_EQ(at.x(), c.expected.x());
        EXPECT_DOUBLE_EQ(at.y(), c.expected.y());
    }
}

TEST(MenuPlacementTest, PlacesATooltipUnderThePointerWhollyOnTheDisplay) {
    // By the right edge 1000 - 150 gives 850. By the bottom there is no room under the pointer at
    // 770, so the tooltip goes above it: its height of 20 and a gap of 4 give 746.
    const struct {
        const char* name;
        QPointF pointer;
        QSizeF size;
        QPointF expected;
    } cases[] = {
        {"room enough: under the arrow, from the pointer on", {100, 100}, {150, 20}, {100, 100 + toolTipBelowPointer}},
        {"by the right edge: moved left to fit", {950, 100}, {150, 20}, {850, 100 + toolTipBelowPointer}},
        {"by the bottom: above the pointer", {100, 770}, {150, 20}, {100, 746}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF at = toolTipPosition(c.pointer, c.size, usable);
        EXPECT_DOUBLE_EQ(at.x(), c.expected.x());
        EXPECT_DOUBLE_EQ(at.y(), c.expected.y());
    }
}

}  // namespace
}  // namespace zorlan::ui
