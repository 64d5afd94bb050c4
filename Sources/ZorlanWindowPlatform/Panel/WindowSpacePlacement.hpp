#pragma once

#include <cstdint>
#include <functional>

#include "ZorlanFoundation/Task.hpp"

namespace zorlan::WindowSpacePlacement {

// Puts a window onto the desktop `spaceID` with the caller's frame and confirms it stays there, on the main
// executor. `setFrame` applies the frame and answers whether it was written (at most 10 tries, 100 ms apart);
// `contextValid` answers whether the caller still wants the placement and is asked before every try and check.
// True: the frame was written once, after which the window was seen on the target alone on three consecutive
// checks 100 ms apart, and never on a user desktop outside {origin, target, the target screen's active desktop}.
// False: the placement stopped (cancelled, context gone, not on exactly one user desktop at the start, moves
// unavailable, frame never written, seen on a foreign desktop, move refused, or not confirmed within 30 checks);
// the window may have been resized or asked to move by then.
Task<bool> place(std::uint32_t windowID, std::uint64_t spaceID, std::function<bool()> setFrame,
                 std::function<bool()> contextValid);

}  // namespace zorlan::WindowSpacePlacement
