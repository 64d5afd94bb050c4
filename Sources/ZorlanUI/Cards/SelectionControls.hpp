#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "Zorlan/Controls/CardControls.hpp"
#include "Zorlan/Controls/MenuModel.hpp"

namespace zorlan::ui {

// Catches Command-clicks of the primary button on a card cell and toggles the card instead: the panel comes forward
// first (the first click in an inactive panel counts), and the press, its drags and its release never reach the
// card, so it is neither activated nor dragged. Plain clicks, and presses of other buttons, go through untouched.
// Qt hands an ignored press to the parent rather than the widget underneath, so instead of a transparent view over
// the cell this watches the cell and everything in it. A hidden cell, or one in a hidden container, catches nothing.
class CardSelectionHitArea final : public QObject {
    Q_OBJECT

public:
    // Watches `cell` (and its children, present and future) for as long as both live.
    explicit CardSelectionHitArea(QWidget& cell);

    // Replaced on every update of the cell; nothing happens until they are set.
    std::function<void()> toggle;
    std::function<void()> bringForward;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject& object);
    QPointer<QWidget> cell_;
    bool swallowing_ = false;  // a Command-press is under way: its moves and release are the hit area's
};

// Lies behind the card list and clears the selection on a primary click into empty space; a press that becomes a
// drag, a release outside, or another button clears nothing.
class CardSelectionBackground final : public QWidget {
    Q_OBJECT

public:
    explicit CardSelectionBackground(QWidget* parent = nullptr);
    std::function<void()> clear;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SelectionBackgroundPress press_;
};

// "Применить ко всем" in the selection bar: opens the menu of the selection's common actions below itself. The menu
// is asked for on every press, so it reflects the selection of that moment; none (the panel is gone) opens nothing.
class SelectionActionsButton final : public QPushButton {
    Q_OBJECT

public:
    explicit SelectionActionsButton(QWidget* parent = nullptr);
    std::function<std::optional<MenuModel>()> menu;
    QMenu* openMenu() const { return menu_; }

private:
    void pressed();
    QPointer<QMenu> menu_;
};

}  // namespace zorlan::ui
