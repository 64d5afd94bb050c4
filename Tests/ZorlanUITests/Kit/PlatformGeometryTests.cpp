/*
 * Checks the conversion between the platform's upward y and Qt's downward y, and where the primary
 * screen's top is taken from.
 */
#include <gtest/gtest.h>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"

namespace zorlan::ui {
namespace {

TEST(PlatformGeometryTest, FramesCrossBetweenUpwardAndDownwardYAndBack) {
    const struct {
        const char* name;
        mac::Rect appKit;
        QRectF qt;
    } cases[] = {
        {"top left of the primary screen", {0, 700, 300, 200}, {0, 0, 300, 200}},
        {"bottom of the primary screen", {100, 0, 300, 200}, {100, 700, 300, 200}},
        {"a screen above the primary one", {50, 950, 300, 100}, {50, -150, 300, 100}},
        {"a screen to the left", {-1200, 100, 400, 300}, {-1200, 500, 400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame flips by its top edge: {50, 950, 300, 100} ends at 1050, so Qt's y is 900 - 1050
        // = -150.
        EXPECT_EQ(toQt(c.appKit, 900), c.qt);
        EXPECT_EQ(fromQt(c.qt, 900), c.appKit);
        // A point has no height, so maxY is what must land on Qt's top left.
        EXPECT_EQ(toQt(mac::Point{c.appKit.x, c.appKit.maxY()}, 900), c.qt.topLeft());
    }
}

TEST(PlatformGeometryTest, ThePrimaryTopComesFromTheInstalledPlatform) {
    mac::SimulatedMac sim;
    mac::ScopedSystem installed(sim);
    sim.addDisplay(1, {0, 0, 1440, 900});
    EXPECT_EQ(primaryScreenTop(), 900);
}

}  // namespace
}  // namespace zorlan::ui
