#pragma once

#include <memory>

#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {

// A workspace manager over a panel world: its instances get the world's collaborators and environment, and
// `router` is their Finder router. The world outlives the manager.
inline std::shared_ptr<WorkspaceManager> managerOver(PanelWorld& world, std::shared_ptr<FinderDocumentRouting> router) {
    return WorkspaceManager::make({
        .collaborators = [&world] { return world.collaborators(); },
        .instanceEnvironment = [&world] { return world.environment(); },
        .makeFinderRouter = [router](std::weak_ptr<WorkspaceManager>) { return router; },
    });
}

}  // namespace zorlan
