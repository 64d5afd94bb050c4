#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <string>
#include <vector>

#include "Zorlan/Modes/StripOverlaySeams.hpp"

class QMimeData;
class QScrollArea;

namespace zorlan::ui {

// One tab of the header: the window's title on one line, shortened in the middle, 80 to 220 points wide, over the
// accent colour at 0.2 when its window is in front. A click selects its window; dragging it offers the window
// token's UUID as plain text; a drop of one such text naming a window of this column moves that window before it.
class StripTab final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 80;
    static constexpr int maximumWidth = 220;

    StripTab(const StripColumnWindowControl& window, bool selected, const StripColumnControl& column,
             StripTabHeaderSeam::Select select, StripTabHeaderSeam::Move move, QWidget* parent = nullptr);

    const WindowToken& token() const { return token_; }
    bool isSelectedTab() const { return selected_; }
    // The drop rule, for a drop of `data`: true when it was taken (and `move` called).
    bool takeDrop(const QMimeData& data);
    // The text items a drop carries: each line of its text (a final line break ends with an empty one), and each
    // of its addresses.
    static std::vector<std::string> textItems(const QMimeData& data);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    WindowToken token_;
    QString title_;
    bool selected_ = false;
    StripColumnControl column_;
    StripTabHeaderSeam::Move move_;
    QPoint pressedAt_;
};

// The bar: a row of tabs 4 points apart with 4 points at either end, vertically centred in 34 points, over a
// rounded material, scrolling sideways without scroll bars so the selected tab is always in view.
class StripTabHeaderView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 34;

    StripTabHeaderView(const StripTabHeader& state, StripTabHeaderSeam::Select select, StripTabHeaderSeam::Move move,
                       QWidget* parent = nullptr);

    const StripTabHeader& state() const { return state_; }
    std::vector<StripTab*> tabs() const { return tabs_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrollToSelected();

    StripTabHeader state_;
    QScrollArea* scroll_ = nullptr;
    std::vector<StripTab*> tabs_;
};

}  // namespace zorlan::ui
