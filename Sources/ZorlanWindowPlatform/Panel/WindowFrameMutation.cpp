#include "ZorlanWindowPlatform/Panel/WindowFrameMutation.hpp"

#include <algorithm>

#include "MacPlatform/PrivateSpaces.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan::WindowFrameMutation {

namespace {

bool onlyInFullScreenSpaces(const mac::AXUIElement& window) {
    return SpaceTransferService::onlyOnFullScreenSpaces(VRNAXWindowID(window));
}

}  // namespace

bool setFrame(const mac::Rect& frame, const mac::AXUIElement& window) {
    return setFrame(frame, window, currentCancellation());
}

bool setFrame(const mac::Rect& frame, const mac::AXUIElement& window, const CancellationView& cancellation) {
    if (AXRead::value<bool>(window, "AXFullScreen") == true) return false;
    if (onlyInFullScreenSpaces(window)) return false;

    mac::Accessibility& ax = mac::System::current().accessibility();
    bool positionSettable = false;
    bool sizeSettable = false;
    if (ax.isAttributeSettable(window, "AXPosition", &positionSettable) != mac::AXError::success) return false;
    if (ax.isAttributeSettable(window, "AXSize", &sizeSettable) != mac::AXError::success) return false;
    if (!positionSettable) return false;

    const auto position = mac::AXValueCreate(mac::Point{frame.x, frame.y});
    const auto size = mac::AXValueCreate(mac::Size{frame.width, frame.height});
    if (!position || !size) return false;
    if (cancellation.isCancelled()) return false;

    // The size goes first so that a window growing towards a screen edge is not pushed back by its old size,
    // and again last because the move may have clamped it.
    if (sizeSettable) ax.setAttributeValue(window, "AXSize", *size);
    if (cancellation.isCancelled()) return false;
    const bool moved = ax.setAttributeValue(window, "AXPosition", *position) == mac::AXError::success;
    if (cancellation.isCancelled()) return false;
    if (!sizeSettable) return moved;
    const bool resized = ax.setAttributeValue(window, "AXSize", *size) == mac::AXError::success;
    return moved && resized;
}

}  // namespace zorlan::WindowFrameMutation
