/*
 * Checks the frame arithmetic of the strip: shrinking oversized windows, placing and resizing them
 * in the viewport, repacking a row after one window changed, and reading a width typed as text.
 * The functions are called without any session, so each case is input and expected result alone.
 * An empty optional is the common answer for a refusal, and for some functions also for "nothing
 * to do". Expected frames are compared exactly, so the whole-point rounding is part of what is
 * tested.
 */
#include "ZorlanStripRuntime/StripWindowSizing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using fixtures::token;
namespace Sizing = StripWindowSizing;

constexpr double sizingNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// The right edge is at 1440 and the bottom edge at 25 + 875 = 900; the clamped positions in the
// cases below follow from these two.
const StripRect viewport{0, 25, 1440, 875};

// Each n from 1 up gives a distinct token, pid and non-zero window number, so a test can spoil one
// field and know that it alone causes the refusal.
NativeWindowIdentity sizingIdentity(std::uint32_t n) {
    return NativeWindowIdentity{token(n), static_cast<std::int32_t>(100 + n), n, 1'700'000'000};
}

// An oversized window goes to the viewport top even if its height fits: y 30 becomes 25 in the
// fractional case. Sizes are cut down, not rounded, so 800.7 gives 800. x is kept unless the
// window would stick out: 1000 becomes 1440 - 800 = 640. Viewport edges 0.5 and 1439.5 are taken
// inwards to 1 and 1439, leaving a width of 1438.
TEST(StripWindowSizingTest, FittedFrameShrinksOnlyOversizedWindowsIntoTheWholePointViewport) {
    const struct {
        const char* name;
        StripRect observed;
        StripRect viewport;
        std::optional<StripRect> fitted;
    } cases[] = {
        {"fits both ways", {100, 100, 800, 600}, viewport, std::nullopt},
        {"exactly the viewport", viewport, viewport, std::nullopt},
        {"too wide and too tall", {50, 0, 3000, 900}, viewport, StripRect{0, 25, 1440, 875}},
        {"too tall keeps its x", {300.4, 10, 800.7, 1000}, viewport, StripRect{300, 25, 800, 875}},
        {"too tall pushed back from the right", {1000, 10, 800, 1000}, viewport, StripRect{640, 25, 800, 875}},
        {"fractional viewport edges", {0, 30, 3000, 400}, {0.5, 25, 1439, 875}, StripRect{1, 25, 1438, 400}},
        {"invalid window", {0, 30, 3000, sizingNaN}, viewport, std::nullopt},
        {"invalid viewport", {0, 30, 3000, 400}, {0, 25, 0, 875}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sizing::fittedFrame(c.observed, c.viewport), c.fitted);
    }
}

TEST(StripWindowSizingTest, CollectionTargetFitsAndFillsTheHeightOrSaysNothingChanges) {
    const struct {
        const char* name;
        StripRect observed;
        bool fillHeight;
        std::optional<StripRect> target;
    } cases[] = {
        {"fits, no fill", {100, 100, 800, 600}, false, std::nullopt},
        {"oversized, no fill", {50, 0, 3000, 900}, false, StripRect{0, 25, 1440, 875}},
        {"full height within a point", {100, 25.8, 800, 874.1}, true, std::nullopt},
        {"two points short is stretched", {100, 25, 800, 873}, true, StripRect{100, 25, 800, 875}},
        {"top two points low is stretched", {100, 27, 800, 875}, true, StripRect{100, 25, 800, 875}},
        {"oversized then filled", {50, 0, 3000, 600}, true, StripRect{0, 25, 1440, 875}},
        {"zero width", {100, 100, 0, 600}, true, std::nullopt},
        {"infinite width", {100, 100, infinity, 600}, false, std::nullopt},
        {"non-finite x", {sizingNaN, 100, 800, 600}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sizing::collectionTarget(c.observed, viewport, c.fillHeight), c.target);
    }
    // The viewport is validated as well; a negative height must not lead to a target.
    EXPECT_EQ(Sizing::collectionTarget({100, 100, 800, 600}, {0, 25, 1440, -1}, true), std::nullopt);
}

// The contained flag limits x only: 5000 becomes 1440 - 800 = 640, while without it 5000.5 passes
// through unrounded, since a strip may reach beyond the screen. y is clamped either way, so 500
// becomes 900 - 600 = 300. Size is never adjusted here, and a window one point too wide or too
// tall is refused even without containment.
TEST(StripWindowSizingTest, CollectionFramePlacesAtTheLogicalXAndKeepsTheHeightPositionInside) {
    const struct {
        const char* name;
        StripRect observed;
        double logicalX;
        bool contained;
        std::optional<StripRect> frame;
    } cases[] = {
        {"free x far to the right", {0, 100, 800, 600}, 5000.5, false, StripRect{5000.5, 100, 800, 600}},
        {"contained at the right edge", {0, 100, 800, 600}, 5000, true, StripRect{640, 100, 800, 600}},
        {"contained at the left edge", {0, 100, 800, 600}, -300, true, StripRect{0, 100, 800, 600}},
        {"above the viewport comes down", {0, 0, 800, 600}, 10, false, StripRect{10, 25, 800, 600}},
        {"below the viewport comes up", {0, 500, 800, 600}, 10, false, StripRect{10, 300, 800, 600}},
        {"too wide", {0, 100, 1441, 600}, 10, false, std::nullopt},
        {"too tall", {0, 100, 800, 876}, 10, false, std::nullopt},
        {"non-finite x", {0, 100, 800, 600}, sizingNaN, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sizing::collectionFrame(c.observed, c.logicalX, viewport, c.contained), c.frame);
    }
}

// The width is rounded before centring: half of 1441 is 720.5, hence 721, and x is (1441 - 721) /
// 2 = 360. An unsuitable width is refused rather than clamped, including 0.4 points, which rounds
// to zero. In the last case 100 is below the viewport width of 100.4, but the whole points from 1
// to 100 leave room for only 99.
TEST(StripWindowSizingTest, ResizeFrameCentresTheRoundedWidthOrRefuses) {
    const StripRect window{100, 100.4, 800, 600};
    const struct {
        const char* name;
        WidthPreference preference;
        StripRect viewport;
        StripRect observed;
        std::optional<StripRect> frame;
    } cases[] = {
        {"half of 1441 rounds away from zero",
         WidthPreference::fraction(0.5),
         {0, 25, 1441, 875},
         window,
         StripRect{360, 100, 721, 600}},
        {"points, centred", WidthPreference::points(640), viewport, window, StripRect{400, 100, 640, 600}},
        {"the whole viewport", WidthPreference::fraction(1), viewport, window, StripRect{0, 100, 1440, 600}},
        {"below the viewport is pulled up",
         WidthPreference::points(640),
         viewport,
         {100, 600, 800, 600},
         StripRect{400, 300, 640, 600}},
        {"rounds to zero", WidthPreference::points(0.4), viewport, window, std::nullopt},
        {"wider than the viewport", WidthPreference::points(1500), viewport, window, std::nullopt},
        {"taller than the viewport", WidthPreference::points(640), viewport, {100, 25, 800, 876}, std::nullopt},
        {"negative", WidthPreference::fraction(-0.5), viewport, window, std::nullopt},
        {"not finite", WidthPreference::points(infinity), viewport, window, std::nullopt},
        {"no whole-point room", WidthPreference::points(100), {0.5, 25, 100.4, 875}, {0, 100, 50, 600}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sizing::resizeFrame(c.observed, c.preference, c.viewport), c.frame);
    }
}

// Starts are 500 apart and widths are 480, so the windows begin at 40, 540 and 1040 with gaps of
// 20. Reflow is given other gaps, which makes an unmoved neighbour visible.
std::vector<StripScrollWindow> strip(std::uint32_t count) {
    std::vector<StripScrollWindow> windows;
    for (std::uint32_t n = 1; n <= count; ++n) windows.push_back({sizingIdentity(n), {40.0 + 500 * (n - 1), 25, 480, 875}});
    return windows;
}

TEST(StripWindowSizingTest, ReflowPacksFromTheFirstWindowWithTheConfirmedSize) {
    const auto windows = strip(3);
    // The confirmed x of 999 is ignored, while y, width and height are taken over. Positions run
    // on from the first window: 40 + 480 + 10 = 530, then 530 + 600 + 10 = 1140.
    const auto packed = Sizing::reflow(windows, sizingIdentity(2), {999, 30, 600, 800}, 10);
    ASSERT_TRUE(packed);
    const std::vector<StripScrollWindow> expected{
        {sizingIdentity(1), {40, 25, 480, 875}},
        {sizingIdentity(2), {530, 30, 600, 800}},
        {sizingIdentity(3), {1140, 25, 480, 875}},
    };
    EXPECT_EQ(*packed, expected);

    // The replaced window may be the first: its confirmed x still moves nothing.
    const auto first = Sizing::reflow(windows, sizingIdentity(1), {-700, 25, 300, 875}, 0);
    ASSERT_TRUE(first);
    // The row stays anchored at 40 although the confirmed x is -700; the narrower width then pulls
    // the others to 40 + 300 = 340 and 340 + 480 = 820.
    EXPECT_EQ((*first)[0].frameAtZeroOffset, (StripRect{40, 25, 300, 875}));
    EXPECT_EQ((*first)[1].frameAtZeroOffset.x, 340);
    EXPECT_EQ((*first)[2].frameAtZeroOffset.x, 820);
}

TEST(StripWindowSizingTest, ReflowRefusesListsItCannotPackSafely) {
    auto duplicated = strip(3);
    duplicated[2].identity = sizingIdentity(2);
    auto otherProcess = sizingIdentity(2);
    otherProcess.processStartedAt += 1;
    // The spoiled frame and the spoiled identity below belong to windows that are not being
    // replaced, so the whole list has to be checked and not just the target.
    auto invalidFrame = strip(3);
    invalidFrame[1].frameAtZeroOffset.height = 0;
    auto invalidIdentity = strip(3);
    invalidIdentity[0].identity.windowID = 0;
    // Each number is finite by itself, but 1.7e308 + 1 + 1e308 exceeds the largest double, so the
    // second x becomes infinite and has to be caught after the addition.
    auto overflowing = strip(2);
    overflowing[0].frameAtZeroOffset.x = 1.7e308;
    overflowing[0].frameAtZeroOffset.width = 1;

    const struct {
        const char* name;
        std::vector<StripScrollWindow> windows;
        NativeWindowIdentity replacing;
        StripRect confirmed;
        double gap;
    } cases[] = {
        {"no windows", {}, sizingIdentity(1), {0, 25, 300, 875}, 0},
        {"513 windows", strip(513), sizingIdentity(1), {0, 25, 300, 875}, 0},
        {"negative gap", strip(3), sizingIdentity(1), {0, 25, 300, 875}, -1},
        {"non-finite gap", strip(3), sizingIdentity(1), {0, 25, 300, 875}, sizingNaN},
        {"invalid confirmed frame", strip(3), sizingIdentity(1), {0, 25, 0, 875}, 0},
        {"replacing matches two", duplicated, sizingIdentity(2), {0, 25, 300, 875}, 0},
        {"replacing matches none", strip(3), sizingIdentity(9), {0, 25, 300, 875}, 0},
        {"same token, other process start", strip(3), otherProcess, {0, 25, 300, 875}, 0},
        {"an invalid frame", invalidFrame, sizingIdentity(1), {0, 25, 300, 875}, 0},
        {"an invalid identity", invalidIdentity, sizingIdentity(2), {0, 25, 300, 875}, 0},
        {"x overflows", overflowing, sizingIdentity(2), {0, 25, 1e308, 875}, 1e308},
    };
    // A refusal gives no list at all, so a caller never receives a row that is packed only in
    // part.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sizing::reflow(c.windows, c.replacing, c.confirmed, c.gap), std::nullopt);
    }
    // 512 windows is the largest accepted list, the counterpart of the 513 case, and here the
    // replaced window is the last one.
    EXPECT_TRUE(Sizing::reflow(strip(512), sizingIdentity(512), {0, 25, 300, 875}, 0));
}

// Outer blanks are trimmed, inner ones refuse the text. A comma counts as the decimal separator,
// so "640,5" is 640.5 and "1,000.5" fails for having two. Digits are needed on both sides of a
// separator, and zero is refused. 32 digits are accepted and 33 are not, which bounds the length
// of the number.
TEST(StripWindowSizingTest, ParsePointsReadsOnlyPlainPositiveNumbers) {
    const struct {
        std::string text;
        std::optional<double> points;
    } cases[] = {
        {" 640 ", 640},
        {"\t640\n", 640},
        {"640,5", 640.5},
        {"640.5", 640.5},
        {"007", 7},
        {std::string(32, '9'), 99999999999999999999999999999999.0},
        {"0", std::nullopt},
        {"0.0", std::nullopt},
        {"1e3", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"6 40", std::nullopt},
        {"1,000.5", std::nullopt},
        {"640 pt", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\xD9\xA6\xD9\xA4", std::nullopt},  // Arabic-Indic digits are not ASCII digits
        {std::string(33, '1'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Sizing::parsePoints(c.text), c.points);
    }
}

}  // namespace
}  // namespace zorlan
