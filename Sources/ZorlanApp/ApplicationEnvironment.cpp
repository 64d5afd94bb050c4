#include "ZorlanApp/ApplicationEnvironment.hpp"

#include <utility>

#include "Zorlan/Account/AccountController.hpp"
#include "Zorlan/Opening/DockApplicationDropRouter.hpp"
#include "ZorlanCompanionHub/SignalRWorkspaceRelay.hpp"
#include "ZorlanUI/Cards/LinuxSharingSystem.hpp"
#include "ZorlanUI/Cards/SharingViews.hpp"
#include "ZorlanUI/Kit/PanelAlertSheet.hpp"
#include "ZorlanUI/Kit/PanelWindow.hpp"
#include "ZorlanUI/Kit/SelectionCloseWindow.hpp"
#include "ZorlanUI/Kit/RemoteIconRendering.hpp"
#include "ZorlanUI/Settings/SettingsViewWidget.hpp"
#include "ZorlanUI/Sidebar/AccountBadge.hpp"
#include "ZorlanUI/Sidebar/SidebarHostingView.hpp"

namespace zorlan {

WorkspaceEnvironment applicationInstanceEnvironment() {
    WorkspaceEnvironment environment;
    environment.makePanel = []() -> std::shared_ptr<WorkspacePanel> { return std::make_shared<ui::PanelWindow>(); };
    environment.installContent = [](WorkspaceController& controller, WorkspacePanel& panel) {
        // The side panel's account badge shows the process's one account.
        ui::setSidebarAccount([] { return AccountController::shared().shared_from_this(); });
        ui::installSidebarContent(controller, panel);
    };
    environment.dockRouter = DockApplicationDropRouter::shared();
    // The share flow is the instance's own, over the desktop's clipboard and mail applications.
    environment.sharingSystem = std::make_shared<ui::LinuxSharingSystem>();
    environment.sharingPresenter = std::make_shared<ui::QtSharingPresenter>();
    // Questions before anything is lost: sheets on the panel, and the selected cards' close in a window of its own.
    environment.alerts = std::make_shared<ui::PanelAlertSheet>();
    environment.makeSelectionCloseConfirmation = ui::SelectionCloseWindow::factory();
    // The account is the process's one controller, made when a side panel or a settings window first needs it.
    environment.makeSettingsWindow = [](WorkspaceController& controller,
                                        const SettingsWindowConfiguration& configuration) {
        return ui::QtSettingsWindow::factory(AccountController::shared())(controller, configuration);
    };
    return environment;
}

WorkspaceManager::RemoteLinkSources applicationRemoteLinkSources(
    std::function<std::optional<PropertyList>(const std::string&)> infoValue) {
    return {
        .infoValue = std::move(infoValue),
        .makeRelay = [](std::string baseURL, RemoteTokenSupplier token) -> std::shared_ptr<RemoteWorkspaceRelay> {
            return SignalRWorkspaceRelay::make(std::move(baseURL), std::move(token));
        },
        .iconRenderer = ui::qtRemoteIconRenderer(),
    };
}

}  // namespace zorlan
