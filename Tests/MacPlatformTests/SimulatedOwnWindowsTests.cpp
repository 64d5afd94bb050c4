#include <gtest/gtest.h>

#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/WindowServer.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

// Display 1 (1440 × 900, desktops 101 and 102) and display 2 above-right of it (1920 × 1080, desktop 201); one
// other application's window, 7, on desktop 101.
class SimulatedOwnWindowsTest : public ::testing::Test {
public:
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    ScopedSystem installed{sim};

    SimulatedOwnWindowsTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
        sim.addWindow(7, 42, {101});
    }

    std::vector<std::uint32_t> frontOrder() {
        std::vector<std::uint32_t> result;
        const auto list = sim.windowServer().copyWindowInfo(kCGWindowListOptionAll, 0);
        for (const Value& row : *list->asArray())
            result.push_back(*row.asDictionary()->find(kCGWindowNumber)->uint32Value());
        return result;
    }
};

TEST_F(SimulatedOwnWindowsTest, AnOwnWindowIsAWindowOfTheProgramOnTheDesktopShownAtCreation) {
    sim.setCurrentSpace(1, 102);
    const auto number = sim.addOwnWindow(3);
    const SimWindow& window = sim.window(number);
    EXPECT_EQ(window.ownerPID, sim.workspace().ownProcessIdentifier());
    EXPECT_EQ(window.layer, 3);
    EXPECT_EQ(window.spaces, std::vector<std::uint64_t>{102});
    EXPECT_TRUE(sim.ownWindowIsOnActiveSpace(number));
    EXPECT_FALSE(sim.ownWindowIsVisible(number));
    EXPECT_EQ(sim.ownWindowAlpha(number), 1.0);

    sim.setCurrentSpace(1, 101);
    EXPECT_FALSE(sim.ownWindowIsOnActiveSpace(number));
}

TEST_F(SimulatedOwnWindowsTest, TheFrameIsMirroredIntoTheWindowListAndFollowsTheDisplay) {
    const auto number = sim.addOwnWindow();
    sim.setOwnWindowFrame(number, {100, 100, 200, 300});
    EXPECT_EQ(sim.ownWindowFrame(number), (Rect{100, 100, 200, 300}));
    EXPECT_EQ(sim.window(number).frame, (Rect{100, 500, 200, 300}));
    EXPECT_EQ(sim.ownWindowScreen(number), sim.screens().screens().at(0));

    sim.setOwnWindowFrame(number, {1500, 0, 300, 900});
    EXPECT_EQ(sim.ownWindowScreen(number), sim.screens().screens().at(1));
    EXPECT_EQ(sim.window(number).spaces, std::vector<std::uint64_t>{201});

    sim.setOwnWindowFrame(number, {-5000, 0, 300, 900});
    EXPECT_EQ(sim.ownWindowScreen(number), nullptr);
}

TEST_F(SimulatedOwnWindowsTest, OrderingFrontKeyAndMinimising) {
    const auto first = sim.addOwnWindow();
    const auto second = sim.addOwnWindow();
    sim.orderOwnWindowFront(first, true);
    EXPECT_EQ(frontOrder().front(), first);
    EXPECT_EQ(sim.keyOwnWindow(), first);
    EXPECT_TRUE(sim.ownWindowIsVisible(first));

    sim.orderOwnWindowFront(second, false);
    EXPECT_EQ(frontOrder().front(), second);
    EXPECT_EQ(sim.keyOwnWindow(), first);

    sim.setOwnWindowMinimized(first, true);
    EXPECT_TRUE(sim.window(first).minimized);
    EXPECT_EQ(sim.keyOwnWindow(), 0u);

    sim.orderOwnWindowFront(second, true);
    sim.orderOwnWindowOut(second);
    EXPECT_FALSE(sim.ownWindowIsVisible(second));
    EXPECT_EQ(sim.keyOwnWindow(), 0u);
    EXPECT_THROW(sim.ownWindowFrame(7), std::out_of_range);
}

}  // namespace
}  // namespace mac
