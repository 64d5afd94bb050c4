/*
 * Checks that the host pointer reports the origin with no button down, and that a simulated Mac,
 * once installed as the current system, passes on the location and buttons it was given.
 */
#include "MacPlatform/Pointer.hpp"

#include <gtest/gtest.h>

#include "MacPlatform/HostSystem.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {
namespace {

TEST(PointerTest, TheHostPointerRestsAtTheOriginWithNoButtonDown) {
    Pointer& pointer = HostSystem::shared().pointer();
    EXPECT_EQ(pointer.mouseLocation(), (Point{0, 0}));
    EXPECT_EQ(pointer.pressedMouseButtons(), 0u);
}

TEST(PointerTest, ASimulatedMacReportsThePointerItWasGiven) {
    SimulatedMac sim;
    ScopedSystem installed{sim};
    EXPECT_EQ(System::current().pointer().mouseLocation(), (Point{0, 0}));
    EXPECT_EQ(System::current().pointer().pressedMouseButtons(), 0u);

    // The mask 0b101 sets bits 0 and 2. The location keeps its fraction and its negative
    // coordinate.
    sim.setMouseLocation({700.5, -20}).setPressedMouseButtons(0b101);
    EXPECT_EQ(System::current().pointer().mouseLocation(), (Point{700.5, -20}));
    EXPECT_EQ(System::current().pointer().pressedMouseButtons() & 1u, 1u) << "the primary button is bit 0";
    EXPECT_EQ(System::current().pointer().pressedMouseButtons(), 0b101u);
}

}  // namespace
}  // namespace mac
