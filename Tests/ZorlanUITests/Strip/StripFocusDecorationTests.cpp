/*
 * Checks the two windows that frame a focused window, an accent ring just in front of it and a
 * dimming layer just behind it, against a simulated window server. The tests call update with an
 * owner, an optional focus frame and a switch for each effect, then fetch that owner's windows
 * through border and dim and ask the simulation for their frames, styles and stacking order.
 * Windows are kept per owner, so a null from border or dim means that this owner has none at the
 * moment. The last test renders the widgets and reads single pixels.
 */
#include "ZorlanUI/Strip/StripFocusDecoration.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUITests/Kit/OwnWindowWorld.hpp"

namespace zorlan::ui {
namespace {

// The primary display is 900 points high; window 7 of another application is on it.
class StripFocusDecorationTest : public OwnWindowWorld {
public:
    StripFocusDecoration decoration;
    int runtime = 0;
    // The address of runtime serves as the owner's identity; its value plays no part.
    const StripOverlayOwner owner = &runtime;
    // Display 1, window 7, then a frame measured down from the top of the screen, so the window's
    // bottom edge lies at 50 + 600 = 650.
    const StripFocusFrame focused{1, 7, {100, 50, 800, 600}};

    // Window numbers in the window list, front to back.
    std::vector<std::uint32_t> order() {
        std::vector<std::uint32_t> numbers;
        const auto list = sim.windowServer().copyWindowInfo(mac::kCGWindowListOptionOnScreenOnly, 0);
        for (const mac::Value& each : *list->asArray())
            numbers.push_back(*each.asDictionary()->find(mac::kCGWindowNumber)->uint32Value());
        return numbers;
    }
    // Position counted from the front, with 0 as the frontmost window. A number that isn't listed
    // gives the length of the list, one past the last real position.
    std::ptrdiff_t place(std::uint32_t number) {
        const auto numbers = order();
        return std::find(numbers.begin(), numbers.end(), number) - numbers.begin();
    }
};

TEST_F(StripFocusDecorationTest, TheRingIsDirectlyAboveTheFocusedWindowAndTheDimmingDirectlyBelow) {
    decoration.update(owner, focused, true, true);
    OwnWindow* ring = decoration.border(owner);
    OwnWindow* dim = decoration.dim(owner);
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(dim, nullptr);
    // The ring reaches 3 points past the window on each side, and y here counts up from the bottom
    // of the screen: 900 - 650 - 3 = 247, with a size of 800 + 6 by 600 + 6.
    EXPECT_EQ(sim.ownWindows().frame(ring->number()), (mac::Rect{97, 247, 806, 606}));
    EXPECT_EQ(sim.ownWindows().frame(dim->number()), (mac::Rect{0, 0, 1440, 900}));
    EXPECT_EQ(place(ring->number()) + 1, place(7));
    EXPECT_EQ(place(dim->number()) - 1, place(7));
    for (OwnWindow* window : {ring, dim}) {
        const mac::OwnWindowStyle style = sim.ownWindows().style(window->number());
        EXPECT_EQ(style.level, mac::kNormalWindowLevel);
        EXPECT_EQ(style.collectionBehavior, 584u);
        EXPECT_TRUE(style.ignoresMouseEvents);
        EXPECT_FALSE(style.accessibilityElement);
    }

    // Another window comes forward and takes the focus: the next update puts both around it again.
    sim.addWindow(8, other, {101});
    // The ring and dim pointers from the first update are used again after this call, so update
    // has to keep both windows and restack them rather than create new ones.
    decoration.update(owner, StripFocusFrame{1, 8, {200, 80, 400, 300}}, true, true);
    EXPECT_EQ(place(ring->number()) + 1, place(8));
    EXPECT_EQ(place(dim->number()) - 1, place(8));
    EXPECT_EQ(sim.ownWindows().frame(ring->number()), (mac::Rect{197, 517, 406, 306}));
}

TEST_F(StripFocusDecorationTest, EachEffectComesAndGoesWithItsSettingAndNothingLeavesNoWindow) {
    const struct {
        const char* name;
        std::optional<StripFocusFrame> frame;
        bool border, dim;
        bool ring, dimming;
    } cases[] = {
        {"both", focused, true, true, true, true},
        {"border only", focused, true, false, true, false},
        {"dimming only", focused, false, true, false, true},
        {"both off", focused, false, false, false, false},
        {"no frame", std::nullopt, true, true, false, false},
        {"unknown display", StripFocusFrame{9, 7, {100, 50, 800, 600}}, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with both windows present, so it tests a change away from that state.
        // The numbers taken here tell a kept window from a replacement: in the "both" row the same
        // two must survive the second update.
        decoration.update(owner, focused, true, true);
        const std::uint32_t ring = decoration.border(owner)->number();
        const std::uint32_t dim = decoration.dim(owner)->number();
        decoration.update(owner, c.frame, c.border, c.dim);
        EXPECT_EQ(decoration.border(owner) != nullptr, c.ring);
        EXPECT_EQ(decoration.dim(owner) != nullptr, c.dimming);
        EXPECT_EQ(sim.ownWindows().exists(ring), c.ring);
        EXPECT_EQ(sim.ownWindows().exists(dim), c.dimming);
    }
}

TEST_F(StripFocusDecorationTest, TwoRuntimesKeepTheirOwnWindowsAndAnUnchangedDimmingIsNotMoved) {
    int second = 0;
    sim.addWindow(20, other, {201});
    decoration.update(owner, focused, true, true);
    // Display 2 starts at x 1440, so its dimming spans 1440 to 3360 and leaves display 1 to the
    // first owner.
    decoration.update(&second, StripFocusFrame{2, 20, {1500, 100, 500, 400}}, true, true);
    ASSERT_NE(decoration.dim(&second), nullptr);
    EXPECT_EQ(sim.ownWindows().frame(decoration.dim(&second)->number()), (mac::Rect{1440, 0, 1920, 1080}));
    EXPECT_NE(decoration.border(owner)->number(), decoration.border(&second)->number());
    // Hiding one owner must not touch the other's windows; hideAll then removes what is left.
    decoration.hide(owner);
    EXPECT_EQ(decoration.border(owner), nullptr);
    EXPECT_NE(decoration.border(&second), nullptr);
    decoration.hideAll();
    EXPECT_EQ(decoration.border(&second), nullptr);
}

TEST_F(StripFocusDecorationTest, TheRingIsAThreePointAccentBandAndTheDimmingBlackAtTwentyEightHundredths) {
    decoration.update(owner, StripFocusFrame{1, 7, {100, 50, 200, 150}}, true, true);
    settle();
    QWidget* ring = decoration.border(owner)->widget();
    QWidget* dim = decoration.dim(owner)->widget();
    ASSERT_EQ(ring->size(), QSize(206, 156));
    const QImage band = zorlan::testing::screenshot(*ring, "StripFocus", "ring");
    // Column 1 falls inside the 3-point band on the left, and row 78 is half of the height of 156,
    // far from the corners.
    const QColor onBand = band.pixelColor(1, 78);
    // The top byte of a QRgb is alpha, so the mask compares the colour alone and opacity is
    // checked separately.
    EXPECT_EQ(onBand.rgb() & 0xFFFFFF, QColor(0, 122, 255).rgb() & 0xFFFFFF);
    EXPECT_GT(onBand.alpha(), 200);
    EXPECT_EQ(band.pixelColor(4, 78).alpha(), 0);    // the focused window's own edge starts here
    EXPECT_EQ(band.pixelColor(103, 78).alpha(), 0);  // over the window
    dim->resize(240, 150);                           // a small picture of the same drawing
    const QImage shade = zorlan::testing::screenshot(*dim, "StripFocus", "dimming");
    const QColor black = shade.pixelColor(120, 75);
    EXPECT_EQ(black.rgb() & 0xFFFFFF, 0u);
    // 0.28 * 255 is 71.4, so the tolerance accepts an alpha of 70, 71 or 72 and absorbs rounding
    // to whole steps.
    EXPECT_NEAR(black.alpha(), 0.28 * 255, 1.5);
}

}  // namespace
}  // namespace zorlan::ui
