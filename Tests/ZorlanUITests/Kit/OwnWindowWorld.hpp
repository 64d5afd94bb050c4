#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/WindowServer.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan::ui {

// Display 1 (1440 × 900, desktops 101 and 102) and display 2 to its right (1920 × 1080, desktop 201); the program
// (pid 999) in front, and another application (pid 42) with window 7 on desktop 101. The primary screen's top left
// is the origin of Qt's coordinates, so a window's Qt geometry is its window-list frame.
class OwnWindowWorld : public ::testing::Test {
public:
    static constexpr std::int32_t own = 999;
    static constexpr std::int32_t other = 42;

    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};

    OwnWindowWorld() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
        sim.addApplication(other, "com.example.other", "Other");
        sim.addWindow(7, other, {101});
        sim.addApplication(own, "com.zorlan.app", "Zorlan");
        sim.setFrontmostApplication(own);
    }

    // Lets Qt's events and the program's posted work run.
    void settle() {
        testing::settle();
        executor.runUntilIdle();
        testing::settle();
    }

    // The window list's row for `number`; empty when it is not listed.
    mac::Dictionary row(std::uint32_t number) {
        const auto list = sim.windowServer().copyWindowInfo(mac::kCGWindowListOptionAll, 0);
        for (const mac::Value& each : *list->asArray())
            if (each.asDictionary()->find(mac::kCGWindowNumber)->uint32Value() == number) return *each.asDictionary();
        return {};
    }
    mac::Rect listedFrame(std::uint32_t number) {
        const mac::Dictionary listed = row(number);
        const mac::Value* bounds = listed.find(mac::kCGWindowBounds);
        if (!bounds || !bounds->asDictionary()) return {};
        return mac::rectFromDictionary(*bounds->asDictionary()).value_or(mac::Rect{});
    }
    // The program's window elements as Accessibility lists them.
    std::vector<mac::AXUIElement> accessibleWindows() {
        mac::Value value;
        EXPECT_EQ(sim.accessibility().copyAttributeValue(mac::AXUIElement{own, 0}, "AXWindows", &value),
                  mac::AXError::success);
        std::vector<mac::AXUIElement> result;
        if (const mac::Array* array = value.asArray())
            for (const mac::Value& each : *array) result.push_back(*each.asElement());
        return result;
    }
    mac::Value attribute(const mac::AXUIElement& element, const char* name) {
        mac::Value value;
        EXPECT_EQ(sim.accessibility().copyAttributeValue(element, name, &value), mac::AXError::success) << name;
        return value;
    }
};

}  // namespace zorlan::ui
