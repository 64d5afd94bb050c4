#include "ZorlanApp/ApplicationEnvironment.hpp"

#include "Zorlan/Opening/DockApplicationDropRouter.hpp"
#include "ZorlanUI/Kit/PanelWindow.hpp"
#include "ZorlanUI/Sidebar/SidebarHostingView.hpp"

namespace zorlan {

WorkspaceEnvironment applicationInstanceEnvironment() {
    WorkspaceEnvironment environment;
    environment.makePanel = []() -> std::shared_ptr<WorkspacePanel> { return std::make_shared<ui::PanelWindow>(); };
    environment.installContent = [](WorkspaceController& controller, WorkspacePanel& panel) {
        ui::installSidebarContent(controller, panel);
    };
    environment.dockRouter = DockApplicationDropRouter::shared();
    return environment;
}

}  // namespace zorlan
