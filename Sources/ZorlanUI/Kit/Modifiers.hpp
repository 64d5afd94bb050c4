#pragma once

#include <QMouseEvent>
#include <Qt>

namespace zorlan::ui {

// The Mac's Command key is the Super key here, which Qt reports as Meta: the stand-in types ⌘ with it and the menus'
// key equivalents answer it. Qt's Control is the Mac's Control. Every view asks these.
inline bool commandHeld(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::MetaModifier);
}

// A press of the primary button with Control held is the Mac's secondary click: it opens the context menu, as the
// secondary button does, and is no click of the primary button. With Command held as well it stays a Command-click,
// which the selection takes before any menu.
inline bool secondaryClick(const QMouseEvent& event) {
    return event.button() == Qt::LeftButton && event.modifiers().testFlag(Qt::ControlModifier) &&
           !commandHeld(event.modifiers());
}

}  // namespace zorlan::ui
