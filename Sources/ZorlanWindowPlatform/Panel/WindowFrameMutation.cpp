/*
 * Sets a window's frame by writing size, position and size again, after all tests and conversions
 * are done. Cancellation is looked at before each write, so a cancelled call stops between writes
 * but does not undo those already made.
 */
#include "ZorlanWindowPlatform/Panel/WindowFrameMutation.hpp"

#include <algorithm>

#include "MacPlatform/PrivateSpaces.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/AXFrameWrite.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan::WindowFrameMutation {

namespace {

// When the spaces cannot be read this is false, and the write is then not refused on this ground.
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

    const auto positionSettable = AXFrameWrite::isSettable(window, AXFrameAttribute::position);
    if (!positionSettable) return false;
    // No answer about the size refuses the write, but a clear "not settable" only skips the size
    // writes and still moves the window.
    const auto sizeSettable = AXFrameWrite::isSettable(window, AXFrameAttribute::size);
    if (!sizeSettable || !*positionSettable) return false;

    // Both halves are converted before anything is written, so a non-finite length cannot leave
    // the window moved but not resized.
    const auto position = AXFrameWrite::position(frame.x, frame.y);
    const auto size = AXFrameWrite::size(frame.width, frame.height);
    if (!position || !size) return false;
    if (cancellation.isCancelled()) return false;

    // The size goes first so that a window growing towards a screen edge is not pushed back by its old size,
    // and again last because the move may have clamped it.
    if (*sizeSettable) size->writeTo(window);
    if (cancellation.isCancelled()) return false;
    // The first size write's outcome is ignored; this one and the last decide the answer.
    const bool moved = position->writeTo(window) == AXWriteOutcome::written;
    if (cancellation.isCancelled()) return false;
    if (!*sizeSettable) return moved;
    const bool resized = size->writeTo(window) == AXWriteOutcome::written;
    return moved && resized;
}

}  // namespace zorlan::WindowFrameMutation
