#pragma once

#include <gtest/gtest.h>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

// Two displays: the first with user desktops 101 (current), 102 and 103 and a full-screen space 104, the second
// with desktop 201 (current). TextEdit (pid 42) has window 7 on 101, window 8 on 102 and window 9 in the
// full-screen space.
class WindowPlatformTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};

    WindowPlatformTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102).addSpace(103).addFullScreenSpace(104);
        sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
        sim.addApplication(42, "com.apple.TextEdit", "TextEdit");
        sim.addWindow(7, 42, {101}).addWindow(8, 42, {102}).addWindow(9, 42, {104});
        sim.window(9).fullScreen = true;
    }

    mac::AXUIElement element(std::uint32_t window) { return sim.windowElement(window); }
};

}  // namespace zorlan
