#include "ZorlanApp/ApplicationEnvironment.hpp"

#include "Zorlan/Opening/DockApplicationDropRouter.hpp"

namespace zorlan {

WorkspaceEnvironment applicationInstanceEnvironment() {
    WorkspaceEnvironment environment;
    environment.dockRouter = DockApplicationDropRouter::shared();
    return environment;
}

}  // namespace zorlan
