#include "ZorlanApp/ApplicationEnvironment.hpp"

#include <utility>

#include "Zorlan/Opening/DockApplicationDropRouter.hpp"
#include "ZorlanCompanionHub/SignalRWorkspaceRelay.hpp"
#include "ZorlanUI/Kit/RemoteIconRendering.hpp"

namespace zorlan {

WorkspaceEnvironment applicationInstanceEnvironment() {
    WorkspaceEnvironment environment;
    environment.dockRouter = DockApplicationDropRouter::shared();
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
