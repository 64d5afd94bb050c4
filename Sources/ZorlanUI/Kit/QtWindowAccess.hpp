#pragma once

class QWidget;

namespace zorlan::ui {

// What a window the program reaches through a Qt-free seam (a WorkspacePanel, say) offers to Qt code that needs the
// window itself, as an alert presenter does to attach a sheet to it.
class QtWindowAccess {
public:
    virtual ~QtWindowAccess() = default;
    // The top-level Qt window; null when there is none (any more).
    virtual QWidget* qtWindow() = 0;
};

}  // namespace zorlan::ui
