/*
 * Checks the geometry and lookup functions behind the strip's overlays: turning top-left
 * rectangles into bottom-left ones, placing the focus ring and glow bands, deciding what a drop on
 * a tab means and finding a screen by display number. These are called directly with values and
 * need no simulated system. The last test covers the recording double for overlays, whose record
 * of visible glows is keyed by owner.
 */
#include "Zorlan/Modes/StripOverlayGeometry.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/RecordingStripOverlays.hpp"

namespace zorlan {
namespace {

TEST(StripOverlayGeometryTest, TheFocusRingGrowsTheFocusedFrameByThreeInPlatformCoordinates) {
    // The second argument is the height of the primary screen, and y is flipped as height - y -
    // rect height: 900 - 50 - 600 = 250. The ring then moves the origin out by 3 and adds 6 to
    // each side: 97, 247, 806, 606. The same flip gives 1080 - 25 - 34 = 1021 and 900 + 1000 - 100
    // = 1800 below.
    EXPECT_EQ(platformRect({100, 50, 800, 600}, 900), (Rect{100, 250, 800, 600}));
    EXPECT_EQ(focusRingFrame({100, 50, 800, 600}, 900), (Rect{97, 247, 806, 606}));
    // A tab header at the top of a 1,080-point primary screen.
    EXPECT_EQ(platformRect({100, 25, 600, 34}, 1080), (Rect{100, 1021, 600, 34}));
    // A display above the primary one has negative top-left y.
    EXPECT_EQ(platformRect({0, -1000, 100, 100}, 900), (Rect{0, 1800, 100, 100}));
}

TEST(StripOverlayGeometryTest, GlowBandsLieAlongTheEdgesAndFadeInwards) {
    const struct { double thickness; } cases[] = {{2}, {8}, {24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thickness);
        const double t = c.thickness;
        // Bands come in the fixed order top, bottom, left, right, with y growing upwards: for a
        // thickness of 8 the top band starts at y 892. The two points are the gradient's start and
        // end in unit coordinates, and the start lies on the outer screen edge.
        const auto bands = glowBands({1440, 900}, t);
        EXPECT_EQ(bands[0], (GlowBand{{0, 900 - t, 1440, t}, {0.5, 1}, {0.5, 0}}));  // top
        EXPECT_EQ(bands[1], (GlowBand{{0, 0, 1440, t}, {0.5, 0}, {0.5, 1}}));        // bottom
        EXPECT_EQ(bands[2], (GlowBand{{0, 0, t, 900}, {0, 0.5}, {1, 0.5}}));         // left
        EXPECT_EQ(bands[3], (GlowBand{{1440 - t, 0, t, 900}, {1, 0.5}, {0, 0.5}}));  // right
    }
}

TEST(StripOverlayGeometryTest, ATabAcceptsOnlyOneTextNamingAWindowOfItsColumn) {
    StripColumnControl column;
    column.id = Uuid::random();
    const WindowToken first{Uuid::random()}, second{Uuid::random()};
    column.windows = {{first, "Первое", 1}, {second, "Второе", 1}};
    column.selected = first;
    const std::string firstText = first.rawValue.uuidString();
    std::string lower = second.rawValue.uuidString();
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const struct {
        const char* name;
        std::vector<std::string> items;
        std::optional<WindowToken> source;
    } cases[] = {
        {"a window of the column", {firstText}, first},
        {"in lower case", {lower}, second},
        {"two items", {firstText, firstText}, std::nullopt},
        {"no items", {}, std::nullopt},
        {"no UUID", {"окно"}, std::nullopt},
        {"a UUID in braces", {"{" + firstText + "}"}, std::nullopt},
        {"another column's window", {Uuid::random().uuidString()}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tabDropSource(c.items, column), c.source);
    }
}

TEST(StripOverlayGeometryTest, AScreenIsFoundByItsDisplayNumber) {
    auto screen = [](std::optional<mac::Value> number) {
        auto made = std::make_shared<mac::Screen>();
        if (number) made->deviceDescription.set(mac::kNSScreenNumber, *number);
        return mac::ScreenRef(made);
    };
    const auto unnumbered = screen(std::nullopt);
    const auto first = screen(mac::Value(std::uint32_t{2}));
    // The same number as the screen before it, so the lookup has to return the earlier of the two.
    // The screen without a number comes first to show that it is passed over.
    const auto second = screen(mac::Value(std::uint32_t{2}));
    const std::vector<mac::ScreenRef> screens{unnumbered, first, second};
    EXPECT_EQ(screenForDisplay(screens, 2), first);
    EXPECT_EQ(screenForDisplay(screens, 3), nullptr);
    EXPECT_EQ(screenForDisplay({}, 2), nullptr);
}

TEST(StripOverlayGeometryTest, TheRecordingOverlaysKeepWhatIsUpPerOwner) {
    testing::RecordingStripOverlayFactory factory;
    const auto indicator = factory.makeScreenIndicator();
    // The integers only lend their addresses as owner keys; their values are not used.
    int a = 0, b = 0;
    indicator->show(&a, 1, StripGlowStyle{});
    indicator->show(&b, 2, StripGlowStyle{});
    StripGlowStyle off;
    off.enabled = false;
    // Showing a disabled style takes down the glow of that owner and leaves the other owner's in
    // place.
    indicator->show(&a, 1, off);
    EXPECT_EQ(factory.screenIndicators.front()->glows.size(), 1u);
    EXPECT_TRUE(factory.screenIndicators.front()->glows.contains(&b));
}

}  // namespace
}  // namespace zorlan
