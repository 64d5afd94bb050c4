#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace zorlan::ui {

// What assistive technologies read of a view beyond its name: its value, its hint (what activating it does) and
// whether it is selected, or that it is hidden from them altogether. One accessibility interface answers all four
// for every widget marked here, so tests read back exactly what a screen reader would; it also presses a marked
// button and steps a marked AccessibleStepper, as the interface it stands in for would.
void setAccessibleValue(QWidget& widget, const QString& value);
void setAccessibleHint(QWidget& widget, const QString& hint);
void setAccessibleSelected(QWidget& widget, bool selected);
void setAccessibleHidden(QWidget& widget, bool hidden);
// The role the interface reports for a marked widget (a button unless set).
void setAccessibleRole(QWidget& widget, QAccessible::Role role);
// Makes the widget one element that groups its children: assistive technologies meet it first and still reach each
// control inside on its own. It is neither selectable nor pressable itself.
void setAccessibleContainer(QWidget& widget);

// A marked widget a screen reader steps, as a splitter or a slider: it offers the increase and decrease actions and
// hands them here. Each answers whether it acted.
class AccessibleStepper {
public:
    virtual bool accessibilityIncrement() = 0;
    virtual bool accessibilityDecrement() = 0;

protected:
    ~AccessibleStepper() = default;
};

}  // namespace zorlan::ui
