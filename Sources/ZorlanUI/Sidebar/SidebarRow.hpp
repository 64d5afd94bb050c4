#pragma once

#include <QWidget>

namespace zorlan::ui {

// A row of the panel made by one of SidebarView's row members: made again when the compact switch flips, and handed
// its model, built from the panel, on every rendering. What must outlive a row made again lives in SidebarViewState.
class SidebarRow : public QWidget {
public:
    using QWidget::QWidget;
    // Escape in the panel: a row whose control answers the cancel key takes it (true) before the panel clears the
    // card selection.
    virtual bool cancelAction() { return false; }
};

}  // namespace zorlan::ui
