/*
 * Drives the strip's glow overlay against the simulated Mac and reads the result back from three
 * sides: the simulated window list, the glow's own view and its rendered pixels. Each glow is
 * filed under an owner address, and one show() call creates, restyles or closes that owner's
 * window depending on the style it is given. Window numbers tell the tests whether a window was
 * kept or replaced, so a number has to be saved before the call that may close it. The last test
 * skips the indicator and paints the view directly.
 */
#include "ZorlanUI/Strip/StripScreenIndicator.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include "MacPlatform/InputMonitors.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Strip/EdgeGlowView.hpp"
#include "ZorlanUITests/Kit/OwnWindowWorld.hpp"

namespace zorlan::ui {
namespace {

StripGlowStyle glow(bool enabled, std::optional<std::string> colorHex = std::nullopt, double opacity = 0.7,
                    double thickness = 8) {
    StripGlowStyle style;
    style.enabled = enabled;
    style.colorHex = std::move(colorHex);
    style.opacity = opacity;
    style.thickness = thickness;
    return style;
}

class StripScreenIndicatorTest : public OwnWindowWorld {
public:
    StripScreenIndicator indicator;
    int runtime = 0;  // stands for a strip runtime object
    const StripOverlayOwner owner = &runtime;

    // Looks the window up afresh on each call, so it follows a replacement. The owner must have a
    // glow at that moment, because the pointer is dereferenced without a check.
    std::uint32_t number() { return indicator.window(owner)->number(); }
};

TEST_F(StripScreenIndicatorTest, TheGlowCoversItsDisplayAtTheFloatingLevelAndLetsClicksThrough) {
    indicator.show(owner, 1, StripGlowStyle{});
    ASSERT_NE(indicator.window(owner), nullptr);
    EXPECT_TRUE(sim.ownWindows().isVisible(number()));
    EXPECT_EQ(sim.ownWindows().frame(number()), (mac::Rect{0, 0, 1440, 900}));
    const mac::OwnWindowStyle style = sim.ownWindows().style(number());
    EXPECT_EQ(style.level, mac::kFloatingWindowLevel);
    EXPECT_EQ(style.collectionBehavior, 576u);
    EXPECT_EQ(style.title, "Zorlan Лента");
    EXPECT_TRUE(style.ignoresMouseEvents);
    EXPECT_EQ(row(number()).find(mac::kCGWindowLayer)->int32Value(), 3);

    // The point lies inside the 1440 by 900 glow, so the press would land on the overlay if it
    // took mouse events.
    mac::InputEvent press;
    press.type = mac::InputEventType::leftMouseDown;
    press.location = {300, 600};  // over window 7 of the other application
    EXPECT_EQ(sim.injectEvent(press).destination, mac::SimInputDelivery::Destination::otherApplication);
}

TEST_F(StripScreenIndicatorTest, ADisabledStyleClosesTheWindowAndEnablingItAgainMakesANewOne) {
    indicator.show(owner, 1, StripGlowStyle{});
    const std::uint32_t first = number();
    // A disabled style goes through the same show() call as a visible one; no separate hide() is
    // needed.
    indicator.show(owner, 1, glow(false));
    EXPECT_EQ(indicator.window(owner), nullptr);
    EXPECT_FALSE(sim.ownWindows().exists(first));
    indicator.show(owner, 1, StripGlowStyle{});
    ASSERT_NE(indicator.window(owner), nullptr);
    EXPECT_NE(number(), first);
}

TEST_F(StripScreenIndicatorTest, RestylingKeepsTheWindowWhereItIs) {
    indicator.show(owner, 1, StripGlowStyle{});
    const std::uint32_t first = number();
    // Later counts are compared with this one, so the test does not depend on how often creating
    // the view recoloured it.
    const int recolours = indicator.view(owner)->recolourCount();
    indicator.show(owner, 1, StripGlowStyle{});
    EXPECT_EQ(indicator.view(owner)->recolourCount(), recolours);  // an equal style does nothing

    // Display 2 is named here, yet the frame checked below is still display 1's: for an owner that
    // already has a window, this call changes the style and does not move the glow.
    indicator.show(owner, 2, glow(true, std::nullopt, 0.4));
    EXPECT_EQ(number(), first);
    EXPECT_EQ(indicator.view(owner)->style().opacity, 0.4);
    EXPECT_EQ(indicator.view(owner)->recolourCount(), recolours + 1);
    EXPECT_EQ(sim.ownWindows().frame(first), (mac::Rect{0, 0, 1440, 900}));
}

TEST_F(StripScreenIndicatorTest, AnUnknownDisplayShowsAndRecordsNothing) {
    // The generation counter shows more than a missing window would: a window opened and closed
    // again inside show() would also have changed the simulated system.
    const std::uint64_t before = sim.changeGeneration();
    indicator.show(owner, 9, StripGlowStyle{});
    EXPECT_EQ(indicator.window(owner), nullptr);
    EXPECT_EQ(sim.changeGeneration(), before);
}

TEST_F(StripScreenIndicatorTest, OwnersKeepTheirOwnGlowsAndHideAllClosesEvery) {
    // A second local variable serves as the second owner, since its address differs from that of
    // runtime.
    int other = 0;
    indicator.show(owner, 1, StripGlowStyle{});
    indicator.show(&other, 2, StripGlowStyle{});
    const std::uint32_t second = indicator.window(&other)->number();
    // Display 2 begins where the 1440-point-wide first display ends, hence x = 1440.
    EXPECT_EQ(sim.ownWindows().frame(second), (mac::Rect{1440, 0, 1920, 1080}));
    indicator.hide(owner);
    EXPECT_EQ(indicator.window(owner), nullptr);
    EXPECT_TRUE(sim.ownWindows().isVisible(second));
    indicator.hideAll();
    EXPECT_FALSE(sim.ownWindows().exists(second));
}

TEST_F(StripScreenIndicatorTest, AnAppearanceChangeRecoloursAnAccentGlowOnly) {
    int other = 0;
    indicator.show(owner, 1, StripGlowStyle{});
    indicator.show(&other, 2, glow(true, "#1E90FF"));
    EXPECT_EQ(indicator.view(owner)->glowColour(), QColor(0, 122, 255));
    // No show() follows, so the new colour has to reach the existing view through the appearance
    // change itself. Components run from 0 to 1: {1, 0, 0, 1} becomes red 255.
    sim.setAccentColor({1, 0, 0, 1});
    EXPECT_EQ(indicator.view(owner)->glowColour(), QColor(255, 0, 0));
    EXPECT_EQ(indicator.view(&other)->glowColour(), QColor(0x1E, 0x90, 0xFF));
    // A colour text that does not read falls back to the accent colour.
    indicator.show(&other, 2, glow(true, "#GGGGGG"));
    EXPECT_EQ(indicator.view(&other)->glowColour(), QColor(255, 0, 0));
}

TEST_F(StripScreenIndicatorTest, TheEdgeIsTheStylesColourAtItsOpacityFadingToNothingThicknessPointsIn) {
    EdgeGlowView view(glow(true, "#FF0000", 0.5, 12));
    view.resize(480, 300);
    const QImage picture = zorlan::testing::screenshot(view, "StripGlow", "red-half-12");
    const QColor edge = picture.pixelColor(240, 0);
    EXPECT_EQ(edge.red(), 255);
    EXPECT_EQ(edge.green(), 0);
    // Half opacity is 0.5 * 255 = 127.5, and the tolerance of 12 accepts alphas from 116 to 139.
    EXPECT_NEAR(edge.alpha(), 0.5 * 255, 12);
    EXPECT_NEAR(picture.pixelColor(0, 150).alpha(), 0.5 * 255, 12);    // left
    // 479 and 299 are the last column and row of the 480 by 300 view; the checks count one pixel
    // as one point.
    EXPECT_NEAR(picture.pixelColor(479, 150).alpha(), 0.5 * 255, 12);  // right
    EXPECT_NEAR(picture.pixelColor(240, 299).alpha(), 0.5 * 255, 12);  // bottom
    // Six of twelve points in, half of the edge's opacity is left: 0.5 * 0.5 * 255 = 63.75,
    // accepted from 50 to 77.
    EXPECT_NEAR(picture.pixelColor(240, 6).alpha(), 0.25 * 255, 14);   // half way in
    EXPECT_LE(picture.pixelColor(240, 12).alpha(), 3);                 // 12 points in
    EXPECT_EQ(picture.pixelColor(240, 150).alpha(), 0);
}

}  // namespace
}  // namespace zorlan::ui
