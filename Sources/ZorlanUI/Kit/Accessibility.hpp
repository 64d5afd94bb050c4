#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace zorlan::ui {

// What assistive technologies read of a view beyond its name: its value, its hint (what activating it does) and
// whether it is selected, or that it is hidden from them altogether. One accessibility interface answers all four
// for every widget marked here, so tests read back exactly what a screen reader would.
void setAccessibleValue(QWidget& widget, const QString& value);
void setAccessibleHint(QWidget& widget, const QString& hint);
void setAccessibleSelected(QWidget& widget, bool selected);
void setAccessibleHidden(QWidget& widget, bool hidden);
// The role the interface reports for a marked widget (a button unless set).
void setAccessibleRole(QWidget& widget, QAccessible::Role role);
// Makes the widget one element that groups its children: assistive technologies meet it first and still reach each
// control inside on its own. It is neither selectable nor pressable itself.
void setAccessibleContainer(QWidget& widget);

}  // namespace zorlan::ui
