#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace zorlan {
class WorkspaceController;
class WorkspacePanel;
}  // namespace zorlan

namespace zorlan::ui {

class SidebarView;

// Hosts a SidebarView as the whole content of a panel window. A click on the panel while another program is active
// acts on the control under the pointer at once (the program's own windows hand every click to the widget under
// it), so nothing is needed here beyond holding the view.
class SidebarHostingView final : public QWidget {
    Q_OBJECT

public:
    explicit SidebarHostingView(SidebarView* rootView, QWidget* parent = nullptr);
    SidebarView& rootView() const { return *root_; }

private:
    SidebarView* root_;
};

// The real `installContent` of a panel instance: puts a SidebarHostingView with the instance's SidebarView into the
// panel's window (a ZorlanUI PanelWindow) and installs the folder editor's sheet host on it. A panel of any other
// kind gets nothing. Answers the view installed.
SidebarHostingView* installSidebarContent(WorkspaceController& controller, WorkspacePanel& panel);

}  // namespace zorlan::ui
