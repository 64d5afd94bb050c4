#pragma once

#include <cstdint>

#include "ZorlanModeContracts/StripRect.hpp"

namespace zorlan {

// Where the focus border goes. A frame with a NaN in it never equals the last one, so it is always published again.
struct StripFocusFrame {
    std::uint32_t displayID = 0;  // the strip's display
    std::uint32_t windowID = 0;   // window-server number of the focused window
    StripRect frame;              // the focused window's frame on screen

    friend bool operator==(const StripFocusFrame&, const StripFocusFrame&) = default;
};

}  // namespace zorlan
