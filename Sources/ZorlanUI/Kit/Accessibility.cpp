/*
 * Gives widgets accessibility details that Qt's standard interfaces would not report, without
 * subclassing them. The setters store each detail as a dynamic property and mark the widget; a
 * factory installed with the first mark then answers for marked widgets with an interface that
 * reads those properties on each query. Changes of value and selection are also announced to
 * assistive technology, after the property has been stored. The properties are the only state
 * shared by the setters and the interface.
 */
#include "ZorlanUI/Kit/Accessibility.hpp"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace zorlan::ui {

namespace {

// Setters and interface must use the same keys. A property that was never set reads as an invalid
// QVariant, which becomes false or an empty string, so most marks need no default.
constexpr const char* kMarked = "zorlanAccessible";
constexpr const char* kValue = "zorlanAccessibleValue";
constexpr const char* kHint = "zorlanAccessibleHint";
constexpr const char* kSelected = "zorlanAccessibleSelected";
constexpr const char* kHidden = "zorlanAccessibleHidden";
constexpr const char* kRole = "zorlanAccessibleRole";
constexpr const char* kContainer = "zorlanAccessibleContainer";

QAccessible::Role roleOf(QWidget& widget) {
    const QVariant role = widget.property(kRole);
    // A marked widget without an explicit role is presented as a button, even if it is of another
    // class.
    return role.isValid() ? QAccessible::Role(role.toInt()) : QAccessible::Button;
}

// Reads the marks live, so a widget's texts can change after its interface was made.
class MarkedWidget final : public QAccessibleWidget {
public:
    explicit MarkedWidget(QWidget* widget) : QAccessibleWidget(widget, roleOf(*widget)) {}

    // The base class keeps the role given at construction; this override lets a later
    // setAccessibleRole() take effect.
    QAccessible::Role role() const override { return roleOf(*widget()); }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Value:
                return widget()->property(kValue).toString();
            case QAccessible::Help:
                return widget()->property(kHint).toString();
            default:
                // The name and other texts still come from Qt, so setAccessibleName() keeps
                // working on marked widgets.
                return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State current = QAccessibleWidget::state();
        current.selectable = !widget()->property(kContainer).toBool();
        current.selected = widget()->property(kSelected).toBool();
        // The mark only adds invisibility. Clearing it does not make a widget that is really
        // hidden appear visible.
        if (widget()->property(kHidden).toBool()) current.invisible = true;
        return current;
    }

    // Standing in for Qt's own button interface, this one presses the button as that one would; a stepper takes the
    // increase and decrease actions.
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // A disabled button does not offer the press action, matching the check in doAction().
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget()); button && button->isEnabled())
            names.prepend(pressAction());
        if (dynamic_cast<const AccessibleStepper*>(widget())) names << increaseAction() << decreaseAction();
        return names;
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && button->isEnabled()) button->click();
            // A press request ends here even if the button is disabled or the widget is no button;
            // it is not passed to the base class.
            return;
        }
        if (auto* stepper = dynamic_cast<AccessibleStepper*>(widget())) {
            if (name == increaseAction()) {
                stepper->accessibilityIncrement();
                return;
            }
            if (name == decreaseAction()) {
                stepper->accessibilityDecrement();
                return;
            }
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Null makes Qt go on to its other factories, so unmarked widgets keep their usual interface.
    // The class name is ignored because the mark alone decides.
    if (!widget || !widget->property(kMarked).toBool()) return nullptr;
    return new MarkedWidget(widget);
}

void mark(QWidget& widget) {
    // A static initialiser runs once per process, so the factory is registered a single time
    // however many widgets are marked.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
    if (widget.property(kMarked).toBool()) return;
    // Must precede the query below: the factory turns down an unmarked widget, and Qt would make
    // its ordinary interface again.
    widget.setProperty(kMarked, true);
    // An interface made before the mark (setting a name announces it while accessibility is active) would answer
    // without the marks: let it go, so the next query makes a marked one.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(&widget);
    if (existing && !dynamic_cast<MarkedWidget*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

void valueChanged(QWidget& widget, const QString& value) {
    // With no assistive technology active, building and sending the event would be wasted work.
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent notice(&widget, value);
    QAccessible::updateAccessibility(&notice);
}

void selectionChanged(QWidget& widget) {
    if (!QAccessible::isActive()) return;
    QAccessible::State state;
    // In this event the flags name what changed, not the new value. It is therefore true for
    // deselecting too, and the listener reads the current value from state().
    state.selected = true;
    QAccessibleStateChangeEvent notice(&widget, state);
    QAccessible::updateAccessibility(&notice);
}

}  // namespace

void setAccessibleValue(QWidget& widget, const QString& value) {
    mark(widget);
    // An unchanged value is not announced again. A first empty value also stops here, since a
    // missing property already reads as empty.
    if (widget.property(kValue).toString() == value) return;
    // Stored before the notice, so a client that queries the widget in response gets the new
    // value.
    widget.setProperty(kValue, value);
    valueChanged(widget, value);
}

void setAccessibleHint(QWidget& widget, const QString& hint) {
    mark(widget);
    widget.setProperty(kHint, hint);
}

void setAccessibleSelected(QWidget& widget, bool selected) {
    mark(widget);
    // A widget that was never selected reads as false, so a first call with false stores and
    // announces nothing.
    if (widget.property(kSelected).toBool() == selected) return;
    widget.setProperty(kSelected, selected);
    selectionChanged(widget);
}

void setAccessibleHidden(QWidget& widget, bool hidden) {
    mark(widget);
    widget.setProperty(kHidden, hidden);
}

void setAccessibleRole(QWidget& widget, QAccessible::Role role) {
    mark(widget);
    // Kept as an int because roleOf() converts it back with toInt().
    widget.setProperty(kRole, int(role));
}

void setAccessibleContainer(QWidget& widget) {
    mark(widget);
    widget.setProperty(kContainer, true);
    // Grouping replaces a role set earlier, and a later setAccessibleRole() replaces Grouping; the
    // container mark stays, so the widget is still reported as not selectable.
    widget.setProperty(kRole, int(QAccessible::Grouping));
}

}  // namespace zorlan::ui
