#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace zorlan::ui {

// A popover attached to a control: a borderless popup window below the control (above it when the screen has no
// room below), centred on it, holding one content view. It closes when the user clicks outside it or presses Escape,
// or when its owner closes it; `closed` runs each time it closes, however that happened.
class Popover final : public QWidget {
    Q_OBJECT

public:
    // `anchor` is the control the popover points at; it goes with the anchor.
    explicit Popover(QWidget& anchor);

    // Takes `content` (its size hint sizes the popover) and shows the popover at the anchor.
    void present(QWidget* content);
    void dismiss();
    QWidget* content() const { return content_; }

    std::function<void()> closed;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();

    QPointer<QWidget> anchor_;
    QPointer<QWidget> content_;
};

}  // namespace zorlan::ui
