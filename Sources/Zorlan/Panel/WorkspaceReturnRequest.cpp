// Interim: a single request that the panel window go back to its desktop, until the return with its retries and
// arrival check replaces it.
#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan {

void WorkspaceController::requestPanelReturn(std::uint64_t target) {
    if (stopped || !panel || mac::System::current().pointer().pressedMouseButtons() != 0) return;
    const std::uint32_t window = panel->windowNumber();
    if (window == 0 || !SpaceTransferService::desktop(window)) return;
    VRNRequestWindowMove(window, target);
}

}  // namespace zorlan
