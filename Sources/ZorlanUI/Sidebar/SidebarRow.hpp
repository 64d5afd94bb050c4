#pragma once

#include <QWidget>

namespace zorlan::ui {

// A row of the panel made by one of SidebarView's row members: made again when the compact switch flips, and told
// to read the panel again on every rendering (a row drawing a model it is handed gets that model instead).
class SidebarRow : public QWidget {
public:
    using QWidget::QWidget;
    virtual void render() {}
    // Escape in the panel: a row whose control answers the cancel key takes it (true) before the panel clears the
    // card selection.
    virtual bool cancelAction() { return false; }
};

}  // namespace zorlan::ui
