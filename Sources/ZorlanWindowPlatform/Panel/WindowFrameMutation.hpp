#pragma once

#include "MacPlatform/AccessibilityTypes.hpp"
#include "MacPlatform/Geometry.hpp"
#include "ZorlanFoundation/Cancellation.hpp"

namespace zorlan::WindowFrameMutation {

// The panel side's one frame write for another application's window (Accessibility coordinates). Refuses, writing
// nothing, a full-screen window (by its flag or because it lies only in full-screen spaces), a window whose
// position cannot be set, and a cancelled task. Writes the size (when settable), the position, then the size again,
// and answers whether the writes that count succeeded; no retry and no read-back. A false after the first size
// write may leave the window resized but not moved.
bool setFrame(const mac::Rect& frame, const mac::AXUIElement& window);
// The same, watching `cancellation` instead of the running task's (for work off the main executor).
bool setFrame(const mac::Rect& frame, const mac::AXUIElement& window, const CancellationView& cancellation);

}  // namespace zorlan::WindowFrameMutation
