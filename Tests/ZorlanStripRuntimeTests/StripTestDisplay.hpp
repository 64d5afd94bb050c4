#pragma once

#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace zorlan {

// The strip tests' display: 1440 × 900 under a 25-point menu bar (usable area, the viewport, (0, 25, 1440, 875)),
// showing desktop 101, with 102 its other desktop.
inline void addStripTestDisplay(mac::SimulatedMac& sim) {
    mac::SimDisplay display;
    display.id = 1;
    display.frame = {0, 0, 1440, 900};
    display.visibleFrame = {0, 0, 1440, 875};
    display.name = "Display 1";
    display.screenNumber = mac::Value(1);
    sim.addDisplay(display).addSpace(101).addSpace(102);
}

}  // namespace zorlan
