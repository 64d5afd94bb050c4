/*
 * Checks the rule that decides whether a window frame may be placed for the strip. The context is
 * judged as well as the frame: the display list, the strip's desktop and its viewport must agree,
 * or even a good frame is refused. A frame must then fit the usable area vertically, keep enough
 * of its width in view and stay off other displays. Edges have a tolerance of half a point.
 */
#include "ZorlanModeContracts/NativePlacementPolicy.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

// One 1440×900 display with a 25-point menu bar, showing desktop 7; the strip fills its usable area.
const NativeDisplay mainDisplay{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
// Starts at x 1440, exactly where the main display ends, so the two touch without overlapping.
const NativeDisplay rightDisplay{2, {1440, 0, 1920, 1080}, {1440, 25, 1920, 1055}, 9};
const NativePlacementContext display{1, 7, {0, 25, 1440, 875}, {mainDisplay}};

// Replaces only the display list. The strip's display 1, desktop 7 and viewport stay the same, so
// a list without a matching display 1 contradicts them.
NativePlacementContext withDisplays(std::vector<NativeDisplay> displays) {
    auto context = display;
    context.displays = std::move(displays);
    return context;
}

TEST(NativePlacementPolicyTest, AllowsFramesWithinTheUsableAreaUpToHalfAPoint) {
    // Vertically the frame has to lie within 25 to 900, give or take 0.5: a top of 25.5 ends at
    // 900.5 and passes, 25.6 does not. Sideways it may stick out if enough stays in view. At x
    // 1408.5, 1440 - 1408.5 = 31.5 points are left, which is just enough; a window 20 points wide
    // needs 19.5. The far edge counts for the coordinate limit too: 100 + 999,950 is over a
    // million.
    const struct {
        const char* name;
        StripRect frame;
        bool allowed;
    } cases[] = {
        {"inside", {100, 25, 800, 875}, true},
        {"top 0.4 above", {100, 24.6, 800, 875}, true},
        {"top 0.6 above", {100, 24.4, 800, 875}, false},
        {"bottom 0.5 below", {100, 25.5, 800, 875}, true},
        {"bottom 0.6 below", {100, 25.6, 800, 875}, false},
        {"right edge 0.5 out", {1408.5, 25, 100, 875}, true},
        {"right edge 0.6 out", {1408.6, 25, 100, 875}, false},
        {"left, 31.5 in view", {-768.5, 25, 800, 875}, true},
        {"left, 31.4 in view", {-768.6, 25, 800, 875}, false},
        {"narrow window, 19.5 in view", {1420.5, 25, 20, 875}, true},
        {"narrow window, 19.4 in view", {1420.6, 25, 20, 875}, false},
        {"entirely right of the viewport", {1440, 25, 1, 875}, false},
        {"entirely left of the viewport", {-10, 25, 10, 875}, false},
        {"beyond the coordinate limit", {-1'000'001, 25, 800, 875}, false},
        {"far edge beyond the coordinate limit", {100, 25, 999'950, 875}, false},
        {"zero width", {100, 25, 0, 875}, false},
        {"NaN", {std::numeric_limits<double>::quiet_NaN(), 25, 800, 875}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NativePlacementPolicy::allows(c.frame, display), c.allowed);
    }
}

TEST(NativePlacementPolicyTest, RefusesEveryFrameWhenTheContextDoesNotHold) {
    auto spaceZero = display;
    spaceZero.spaceID = 0;
    auto displayZero = display;
    displayZero.displayID = 0;
    auto otherDesktop = mainDisplay;
    otherDesktop.activeSpaceID = 8;
    auto noDesktop = mainDisplay;
    noDesktop.activeSpaceID.reset();
    auto viewportOutsideUsable = display;
    // The viewport starts at 24, one point above the usable area, which is more than the tolerance
    // allows.
    viewportOutsideUsable.viewport = {0, 24, 1440, 876};
    auto invalidViewport = display;
    invalidViewport.viewport.height = 0;
    auto usableOutsideFrame = rightDisplay;
    // The usable area ends at 25 + 1055.6 = 1080.6, which is 0.6 below the display's own edge at
    // 1080. With 1055.5 it is out by exactly 0.5 and still passes.
    usableOutsideFrame.usable = {1440, 25, 1920, 1055.6};
    auto slightlyOutside = rightDisplay;
    slightlyOutside.usable = {1440, 25, 1920, 1055.5};
    auto idZero = rightDisplay;
    idZero.id = 0;

    const struct {
        const char* name;
        NativePlacementContext context;
        bool allowed;
    } cases[] = {
        {"as given", display, true},
        {"desktop 0", spaceZero, false},
        {"display 0", displayZero, false},
        {"display shows another desktop", withDisplays({otherDesktop}), false},
        {"display shows no user desktop", withDisplays({noDesktop}), false},
        {"no displays", withDisplays({}), false},
        {"strip's display missing", withDisplays({rightDisplay}), false},
        {"duplicate display id",
         withDisplays({mainDisplay, NativeDisplay{1, {5000, 0, 100, 100}, {5000, 0, 100, 100}, 7}}), false},
        {"display with id 0", withDisplays({mainDisplay, idZero}), false},
        {"viewport sticks out of the usable area", viewportOutsideUsable, false},
        {"invalid viewport", invalidViewport, false},
        {"another display's usable area sticks out", withDisplays({mainDisplay, usableOutsideFrame}), false},
        {"usable area out by exactly half a point", withDisplays({mainDisplay, slightlyOutside}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same frame is allowed in the unchanged context, so each refusal comes from the
        // context. This includes faults in a display the frame does not touch, such as the
        // duplicate id at x 5000.
        EXPECT_EQ(NativePlacementPolicy::allows({100, 25, 800, 875}, c.context), c.allowed);
    }
}

TEST(NativePlacementPolicyTest, KeepsWindowsOffOtherDisplays) {
    const auto twoDisplays = withDisplays({mainDisplay, rightDisplay});
    // Touching is not overlapping: 1000 + 440 = 1440 ends at the neighbour's edge, while a width
    // of 441 reaches 1441.
    const struct {
        const char* name;
        StripRect frame;
        bool allowed;
    } cases[] = {
        {"ends exactly at the neighbour", {1000, 25, 440, 875}, true},
        {"reaches one point onto the neighbour", {1000, 25, 441, 875}, false},
        {"inside the strip's display", {100, 25, 800, 875}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NativePlacementPolicy::allows(c.frame, twoDisplays), c.allowed);
    }

    // The window may stick out past the left edge of the strip's display only where no display lies.
    const NativeDisplay leftDisplay{3, {-1920, 0, 1920, 1080}, {-1920, 25, 1920, 1055}, 4};
    // The frame runs from -400 to 400, so 400 points remain in view. The left display covers the
    // other 400 and turns the same frame into a refused one.
    EXPECT_TRUE(NativePlacementPolicy::allows({-400, 25, 800, 875}, display));
    EXPECT_FALSE(NativePlacementPolicy::allows({-400, 25, 800, 875}, withDisplays({mainDisplay, leftDisplay})));
}

}  // namespace
}  // namespace zorlan
