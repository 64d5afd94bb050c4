/*
 * Feeds wanted window rectangles to NativeScrollProjection::frame and compares what comes back
 * with the rectangle to be written, or with no value where the projection refuses. A one-display
 * context is the shared starting point, and tests copy it before adding or removing displays.
 * Expected values combine two steps, rounding to whole points and then limiting the horizontal
 * position, while a vertical misfit is refused instead of corrected.
 */
#include "ZorlanModeContracts/NativeScrollProjection.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

const NativeDisplay mainDisplay{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
const NativePlacementContext oneDisplay{1, 7, {0, 25, 1440, 875}, {mainDisplay}};

// Works on a copy, so the shared one-display context stays as it is for the other rows. The second
// display only joins the list; the viewport and the context's own display remain those of display
// 1.
NativePlacementContext withSecond(StripRect frame, StripRect usable) {
    auto context = oneDisplay;
    context.displays.push_back(NativeDisplay{2, frame, usable, 9});
    return context;
}

TEST(NativeScrollProjectionTest, RoundsAndKeepsTheWindowInView) {
    const auto rightNeighbour = withSecond({1440, 0, 1920, 1080}, {1440, 25, 1920, 1055});
    const auto leftNeighbour = withSecond({-1920, 0, 1920, 1080}, {-1920, 25, 1920, 1055});
    const auto below = withSecond({0, 900, 1440, 900}, {0, 900, 1440, 900});
    // The limits follow from the 1440-point viewport and the 800-point window. Uncontained, 32
    // points must stay visible: 32 - 800 = -768 on the left and 1440 - 32 = 1408 on the right.
    // Contained, x runs from 0 to 1440 - 800 = 640. A neighbour at one side makes that side behave
    // as contained, so 1000.5 gives 640 instead of 1001.
    const struct {
        const char* name;
        NativePlacementContext context;
        StripRect wanted;
        bool contained;
        std::optional<StripRect> written;
    } cases[] = {
        {"far left keeps 32 points in view", oneDisplay, {-1000.4, 25, 800, 875}, false, StripRect{-768, 25, 800, 875}},
        {"far left contained", oneDisplay, {-1000.4, 25, 800, 875}, true, StripRect{0, 25, 800, 875}},
        {"half rounds away from zero", oneDisplay, {1000.5, 25, 800, 875}, false, StripRect{1001, 25, 800, 875}},
        {"right side contained", oneDisplay, {1000.5, 25, 800, 875}, true, StripRect{640, 25, 800, 875}},
        {"far right keeps 32 points in view", oneDisplay, {5000, 25, 800, 875}, false, StripRect{1408, 25, 800, 875}},
        {"negative half rounds away from zero",
         oneDisplay,
         {-0.5, 24.6, 799.5, 874.5},
         true,
         StripRect{0, 25, 800, 875}},
        {"display to the right stops sticking out",
         rightNeighbour,
         {1000.5, 25, 800, 875},
         false,
         StripRect{640, 25, 800, 875}},
        {"display to the left stops sticking out",
         leftNeighbour,
         {-1000.4, 25, 800, 875},
         false,
         StripRect{0, 25, 800, 875}},
        {"display below the band changes nothing",
         below,
         {-1000.4, 25, 800, 875},
         false,
         StripRect{-768, 25, 800, 875}},
        {"display reaching into the viewport",
         withSecond({1000, 0, 1920, 1080}, {1000, 25, 1920, 1055}),
         {100, 25, 800, 875},
         false,
         std::nullopt},
        {"width rounding to 0", oneDisplay, {100, 25, 0.4, 875}, false, std::nullopt},
        {"contained but wider than the viewport", oneDisplay, {0, 25, 1500, 875}, true, std::nullopt},
        {"above the viewport is not moved down", oneDisplay, {100, 10, 800, 875}, false, std::nullopt},
        {"invalid wanted frame", oneDisplay, {100, 25, -800, 875}, false, std::nullopt},
        {"neighbour with an invalid frame",
         withSecond({1440, 0, 0, 1080}, {1440, 25, 1920, 1055}),
         {100, 25, 800, 875},
         false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NativeScrollProjection::frame(c.wanted, c.context, c.contained), c.written);
    }
}

TEST(NativeScrollProjectionTest, AcceptsOneToSixtyFourDisplays) {
    const StripRect wanted{100, 25, 800, 875};
    auto context = oneDisplay;
    context.displays.clear();
    // An empty list is refused although the viewport and the wanted frame are still good.
    EXPECT_FALSE(NativeScrollProjection::frame(wanted, context, false));

    // Displays stacked far below the strip's band: they take no part but count towards the limit.
    context.displays.push_back(mainDisplay);
    // Ids 2 to 64 add 63 displays to the main one, which makes exactly 64, the largest accepted
    // count.
    for (std::uint32_t id = 2; context.displays.size() < 64; ++id)
        context.displays.push_back(NativeDisplay{id, {0, 1000.0 * id, 100, 100}, {0, 1000.0 * id, 100, 100}, id});
    EXPECT_EQ(NativeScrollProjection::frame(wanted, context, false), wanted);

    // The 65th display lies as far out of the way as the others, so its number alone causes the
    // refusal.
    context.displays.push_back(NativeDisplay{65, {0, 65'000, 100, 100}, {0, 65'000, 100, 100}, 65});
    EXPECT_FALSE(NativeScrollProjection::frame(wanted, context, false));
}

}  // namespace
}  // namespace zorlan
