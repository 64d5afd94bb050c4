#pragma once

#include <QAbstractButton>

namespace zorlan::ui {

// One of a window's round title-bar buttons, drawn as a Mac draws them: filled in its colour while enabled, grey
// when not, with its sign while the pointer is over it. It never takes the focus nor activates its window.
class TitleBarButton final : public QAbstractButton {
public:
    enum class Kind { close, minimize };
    static constexpr int side = 14;  // the hit area; the drawn circle is 12 points across

    TitleBarButton(Kind kind, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

}  // namespace zorlan::ui
