#pragma once

#include <cstdint>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace zorlan {

// The strip tests' display: 1440 × 900 under a 25-point menu bar (usable area, the viewport, (0, 25, 1440, 875)),
// showing desktop 101, with 102 its other desktop. Display `id` stands `x` points to the right and holds desktops
// id·100 + 1 and + 2.
inline void addStripTestDisplay(mac::SimulatedMac& sim, std::uint32_t id = 1, double x = 0) {
    mac::SimDisplay display;
    display.id = id;
    display.frame = {x, 0, 1440, 900};
    display.visibleFrame = {x, 0, 1440, 875};
    display.name = "Display " + std::to_string(id);
    display.screenNumber = mac::Value(static_cast<int>(id));
    const std::uint64_t first = std::uint64_t{id} * 100 + 1;
    sim.addDisplay(display).addSpace(first).addSpace(first + 1);
}

}  // namespace zorlan
