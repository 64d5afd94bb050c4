/*
 * Turns mouse gestures into selection changes. The hit area filters the events of a cell and its
 * descendants, and one flag, held from the Command-press to the release of that button, lets it
 * consume the whole gesture. The background passes its own presses, moves and releases to a press
 * tracker and calls its callback only if the tracker accepts the release. The actions button
 * requests a fresh menu model when clicked and keeps a guarded pointer to the menu shown.
 */
#include "ZorlanUI/Cards/SelectionControls.hpp"

#include <QChildEvent>
#include <QMenu>
#include <QMouseEvent>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"
#include "ZorlanUI/Kit/Modifiers.hpp"

namespace zorlan::ui {

CardSelectionHitArea::CardSelectionHitArea(QWidget& cell) : QObject(&cell), cell_(&cell) {
    watch(cell);
}

void CardSelectionHitArea::watch(QObject& object) {
    if (!object.isWidgetType()) return;
    // Installing the same filter again on an object does not make it run twice, so a widget met
    // both here and through ChildAdded is handled once.
    object.installEventFilter(this);
    for (QObject* child : object.children()) watch(*child);
}

bool CardSelectionHitArea::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded:
            // A widget may be announced before its derived constructor has added its contents.
            // Watching it now means its later children are announced to this filter in turn.
            // Returning false lets the parent handle the event as well.
            if (QObject* child = static_cast<QChildEvent*>(event)->child()) watch(*child);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A press that another watched widget already passed up to its parent is the same press.
            if (swallowing_) return true;
            // Only the primary button toggles: a Command-press of the secondary one is still the card's menu.
            if (mouse->button() != Qt::LeftButton) return false;
            if (!cell_ || !cell_->isVisible() || !commandHeld(mouse->modifiers())) return false;
            // Set before the callbacks run, so mouse events delivered while they work already
            // belong to this gesture.
            swallowing_ = true;
            if (bringForward) bringForward();
            if (toggle) toggle();
            return true;
        }
        case QEvent::MouseMove:
            // Without a swallowed press this is false, so an ordinary drag of the card still
            // starts.
            return swallowing_;
        case QEvent::MouseButtonRelease:
            if (!swallowing_) return false;
            // The Command-press ends with its own button.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) swallowing_ = false;
            return true;
        default:
            (void)watched;
            return false;
    }
}

CardSelectionBackground::CardSelectionBackground(QWidget* parent) : QWidget(parent) {
    setAccessibleHidden(*this, true);
}

// Only the primary button's click clears: the other buttons' presses go on to the views behind, as on a Mac.
void CardSelectionBackground::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Window coordinates are used in the three handlers, so the tracker compares points from one
    // system. Only the inside test on release uses the widget's own coordinates.
    const QPointF at = event->scenePosition();
    press_.press(at.x(), at.y());
}

void CardSelectionBackground::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->scenePosition();
    press_.drag(at.x(), at.y());
}

void CardSelectionBackground::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF at = event->scenePosition();
    const bool inside = rect().contains(event->position().toPoint());
    // The tracker is told of the release before the callback is tested, so its press ends even
    // when no callback is set.
    if (press_.release(at.x(), at.y(), inside) && clear) clear();
}

SelectionActionsButton::SelectionActionsButton(QWidget* parent)
    : QPushButton(QString::fromStdString(L("Применить ко всем")), parent) {
    setObjectName(QStringLiteral("selection-actions"));
    setFont(systemFont(11));
    setIcon(symbolIcon("chevron.down", colour(ColourRole::secondary)));
    setIconSize(QSize(10, 10));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The chevron after the title.
    setLayoutDirection(Qt::RightToLeft);
    connect(this, &QPushButton::clicked, this, [this] { pressed(); });
}

void SelectionActionsButton::pressed() {
    if (!isEnabled() || !menu) return;
    std::optional<MenuModel> model = menu();
    // No model leaves the previous pointer as it was; being a QPointer, it turns null once its
    // menu is deleted.
    if (!model) return;
    menu_ = MenuPresenter::pullDown(std::move(*model), *this);
}

}  // namespace zorlan::ui
