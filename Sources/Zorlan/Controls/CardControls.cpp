/*
 * Fills the display values of two panel buttons from their state flags, and tells a click on the
 * list background from a drag. For the latter, start_ carries the pending press from press through
 * drag to release.
 */
#include "Zorlan/Controls/CardControls.hpp"

#include <cmath>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// Plain buttons show their hover only while they can be pressed.
Paint hoverFill(bool enabled, bool hovered) {
    return enabled && hovered ? Paint::of(ColourRole::primary, 0.05) : Paint::none();
}

}  // namespace

FinderRowModel FinderRowModel::make(bool compact, bool enabled, bool hovered) {
    FinderRowModel model;
    model.vertical = compact;
    model.spacing = compact ? 2 : 5;
    model.width = compact ? 44 : 68;
    model.fontPoints = compact ? 9 : 10;
    model.textColour = enabled ? ColourRole::primary : ColourRole::secondary;
    model.background = hoverFill(enabled, hovered);
    model.title = L("Finder");
    model.toolTip = L("Показать Finder на этом рабочем столе или открыть окно в рабочей области");
    model.label = L("Открыть Finder");
    return model;
}

SidebarActionRowModel SidebarActionRowModel::make(const std::string& title, bool enabled, bool hovered) {
    SidebarActionRowModel model;
    model.textColour = enabled ? ColourRole::primary : ColourRole::secondary;
    model.background = hoverFill(enabled, hovered);
    model.label = title;
    return model;
}

bool SelectionBackgroundPress::near(double x, double y) const {
    // Reads start_ unchecked, so callers must first make sure a press is pending.
    return std::hypot(x - start_->x, y - start_->y) <= slop;
}

void SelectionBackgroundPress::drag(double x, double y) {
    // After a press at (10, 10), a move to (13, 14) is 5 points away and drops the press; exactly
    // 4 points keeps it.
    if (start_ && !near(x, y)) start_.reset();
}

bool SelectionBackgroundPress::release(double x, double y, bool insideView) {
    // Distance is tested again because the pointer may be released far away without a drag call in
    // between.
    const bool click = start_ && near(x, y) && insideView;
    start_.reset();
    return click;
}

}  // namespace zorlan
