/*
 * Checks how a window reading and a placement context turn into either a centred frame or no frame
 * at all, and how the result counters add up. Two builders produce a reading and a context that
 * agree with each other, so a test alters one thing and any refusal comes from that change. Frames
 * are compared exactly, which pins the rounding as well as the choice to move.
 */
#include "ZorlanStripRuntime/StripExitPlacement.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using fixtures::token;

// The display keeps its usable area of {0, 25, 1440, 875} whatever viewport is passed, so a caller
// can make the two disagree. Desktop 7 must match the one in reading().
NativePlacementContext context(StripRect viewport = {0, 25, 1440, 875}) {
    const NativeDisplay display{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
    return NativePlacementContext{1, 7, viewport, {display}};
}

// A fresh, writable reading of a window on the strip's desktop.
NativeWindowSnapshot reading(StripRect frame) {
    return NativeWindowSnapshot{
        NativeWindowIdentity{token(1), 101, 1, 1'700'000'000}, frame, 7, true, true, std::nullopt, true};
}

// For 600 x 400, x is (1440 - 600) / 2 = 420 and y is 25 + (875 - 400) / 2 = 262.5, which rounds
// to 263. Only the origin is rounded: 600.5 x 400.5 gives 419.75 and 262.25, so 420 and 262, with
// the size untouched. In the narrow viewport x is 0.3 + 0.2 = 0.5, rounded to 1, and the right
// edge at 101 passes the viewport's 100.7.
TEST(StripExitPlacementTest, CentresAtTheWindowsSizeRoundingHalvesAwayFromZero) {
    const struct {
        const char* name;
        StripRect frame;
        StripRect viewport;
        std::optional<StripRect> exit;
    } cases[] = {
        {"600 x 400", {-500, 25, 600, 400}, {0, 25, 1440, 875}, StripRect{420, 263, 600, 400}},
        {"exactly the viewport", {300, 25, 1440, 875}, {0, 25, 1440, 875}, StripRect{0, 25, 1440, 875}},
        {"fractional size kept", {900, 40, 600.5, 400.5}, {0, 25, 1440, 875}, StripRect{420, 262, 600.5, 400.5}},
        {"1 pt wider", {0, 25, 1441, 400}, {0, 25, 1440, 875}, std::nullopt},
        {"1 pt taller", {0, 25, 600, 876}, {0, 25, 1440, 875}, std::nullopt},
        {"rounding leaves the viewport", {0, 100, 100, 400}, {0.3, 25, 100.4, 875}, std::nullopt},
        {"invalid frame", {0, 100, 0, 400}, {0, 25, 1440, 875}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripExitPlacement::centered(reading(c.frame), context(c.viewport)), c.exit);
    }
}

TEST(StripExitPlacementTest, LeavesAWindowAloneWhenItsReadingForbidsAMove) {
    const struct {
        const char* name;
        // Each change spoils one field of a reading that would otherwise be centred at {420, 263}.
        std::function<void(NativeWindowSnapshot&)> change;
    } cases[] = {
        {"another desktop", [](auto& s) { s.spaceID = 8; }},
        {"no desktop", [](auto& s) { s.spaceID.reset(); }},
        {"position not writable", [](auto& s) { s.positionWritable = false; }},
        {"stale geometry", [](auto& s) { s.geometryIsCurrent = false; }},
        {"minimised", [](auto& s) { s.blockReason = WindowBlockReason::minimized; }},
        {"modal", [](auto& s) { s.blockReason = WindowBlockReason::modal; }},
        {"unavailable", [](auto& s) { s.blockReason = WindowBlockReason::unavailable; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto snapshot = reading({-500, 25, 600, 400});
        c.change(snapshot);
        EXPECT_EQ(StripExitPlacement::centered(snapshot, context()), std::nullopt);
    }
    // A size that is not writable does not matter: only the position changes.
    auto fixedSize = reading({-500, 25, 600, 400});
    fixedSize.sizeWritable = false;
    EXPECT_EQ(StripExitPlacement::centered(fixedSize, context()), (StripRect{420, 263, 600, 400}));
}

// The window has a size that other cases centre without trouble. What differs is the viewport,
// which ends at y 25 + 975 = 1000 while the display ends at 900.
TEST(StripExitPlacementTest, RefusesAFrameThePlacementRuleRefuses) {
    // A viewport reaching below the display's usable area: the centred frame fits the viewport but not the display.
    EXPECT_EQ(StripExitPlacement::centered(reading({0, 25, 600, 400}), context({0, 25, 1440, 975})), std::nullopt);
}

TEST(StripExitPlacementTest, ResultsStartAtZeroAndAddFieldByField) {
    EXPECT_EQ(StripExitResult(), (StripExitResult{0, 0, 0}));
    const StripExitResult first{3, 1, 0};
    // The zeros sit in different fields of the two operands, so a sum that mixed up or skipped a
    // field would show.
    const StripExitResult second{2, 0, 4};
    StripExitResult total;
    total += first;
    total += second;
    EXPECT_EQ(total, (StripExitResult{5, 1, 4}));
    EXPECT_EQ(first + second, total);
}

}  // namespace
}  // namespace zorlan
