#pragma once

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "Zorlan/Controls/CardControls.hpp"
#include "Zorlan/Controls/MenuModel.hpp"

namespace zorlan::ui {

// What the two card controls share: they take their texts, frame, visibility and enabled state from a model, take
// the keyboard focus by Tab and report its changes; a control at opacity 0 keeps its slot, draws nothing and lets
// the mouse through to the card.
class CardControlButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CardControlButton(QWidget* parent = nullptr);

    void apply(const CardControlModel& model);
    // Told whether the keyboard focus is on the control; none until the card sets it.
    void setFocusChanged(std::function<void(bool)> changed) { focusChanged_ = std::move(changed); }
    double opacity() const { return opacity_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void reportFocus(bool focused) {
        if (focusChanged_) focusChanged_(focused);
    }
    bool focusedInWindow() const;

    double opacity_ = 0;

private:
    std::function<void(bool)> focusChanged_;
};

// The small red close button of a card: a press runs the card's close action. It always tells assistive
// technologies that the application will offer to save unsaved changes.
class DocumentCloseButton final : public CardControlButton {
    Q_OBJECT

public:
    explicit DocumentCloseButton(QWidget* parent = nullptr);
    void setPressAction(std::function<void()> action) { onPress_ = std::move(action); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pressed();
    std::function<void()> onPress_;
};

// The three-dot button of a card: a press builds the card's menu anew and pops it up at the button's top left. While
// the menu is open the card keeps its controls; once it closes, the focus is reported again as it really is.
class DocumentActionsButton final : public CardControlButton {
    Q_OBJECT

public:
    explicit DocumentActionsButton(QWidget* parent = nullptr);
    void setMenuBuilder(std::function<MenuModel()> build) { buildMenu_ = std::move(build); }
    // The menu popped up by the last press while it is open.
    QMenu* openMenu() const { return menu_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pressed();
    std::function<MenuModel()> buildMenu_;
    QPointer<QMenu> menu_;
};

// The small dot under a card whose document or application has an open window.
class OpenIndicator final : public QWidget {
    Q_OBJECT

public:
    explicit OpenIndicator(QWidget* parent = nullptr);
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_ = 1;
};

// The pin in the corner of a card pinned to «Все»; clicks go through to the card.
class PinnedCardBadge final : public QWidget {
    Q_OBJECT

public:
    explicit PinnedCardBadge(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zorlan::ui
