#pragma once

#include <optional>

#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"

namespace zorlan {

// How the centring of a strip's windows went when the strip ended. Results of several strips add field by field.
struct StripExitResult {
    int centered = 0;     // written to the exit frame and confirmed there
    int unavailable = 0;  // no longer readable, or no safe exit frame exists
    int unconfirmed =
        0;  // not confirmed: the write was refused, or a deadline, cancellation or state change came first

    StripExitResult& operator+=(const StripExitResult& other) {
        centered += other.centered;
        unavailable += other.unavailable;
        unconfirmed += other.unconfirmed;
        return *this;
    }
    friend StripExitResult operator+(StripExitResult a, const StripExitResult& b) { return a += b; }
    friend bool operator==(const StripExitResult&, const StripExitResult&) = default;
};

// Where a window goes when its strip lets go of it: centred in the strip's viewport at its current size, so that
// it is not left pushed against an edge with only a sliver showing.
namespace StripExitPlacement {

// The exit frame for a fresh reading of a window, or none when the window must stay where it is: a stale or
// blocked reading, a position that cannot be written, another desktop (or none), an invalid frame, a window larger
// than the viewport, or a centred frame that rounding pushes out of the viewport or the placement rule refuses.
std::optional<StripRect> centered(const NativeWindowSnapshot& snapshot, const NativePlacementContext& context);

}  // namespace StripExitPlacement

}  // namespace zorlan
