/*
 * Drives the model behind the glow settings: its texts, its enabled states, and the styles it
 * hands to its commit callback. sync gives the model a style and an accent colour; user actions
 * then commit a changed style without altering the synced one. The callback here merely records,
 * so no commit is ever answered by a new sync, which is also how a refused commit looks to the
 * model.
 */
#include "Zorlan/Modes/StripGlowControls.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

// The same colour as "#007AFF": 0x7A is 122. A test below expects that text when the accent is
// stored.
constexpr Colour glowAccent = Colour::sRGB(0, 122.0 / 255, 1);

// The model over a recorder of the styles it commits, synced to `style`.
struct GlowFixture {
    // Stays in commit order. The callback reaches it through this, so a fixture must not be copied
    // or moved.
    std::vector<StripGlowStyle> committed;
    StripGlowControls controls{[this](const StripGlowStyle& style) { committed.push_back(style); }};

    // Without an argument the model starts from the default style: on, no colour of its own,
    // opacity 0.7, thickness 8.
    explicit GlowFixture(const StripGlowStyle& style = {}) { controls.sync(style, glowAccent); }
};

StripGlowStyle glowStyleOf(bool enabled, std::optional<std::string> colour, double opacity, double thickness) {
    return {enabled, std::move(colour), opacity, thickness};
}

TEST(StripGlowControlsTest, WithTheGlowOffOnlyTheFirstToggleStaysUsable) {
    GlowFixture off(glowStyleOf(false, "#112233", 0.5, 4));
    const auto view = off.controls.view();
    EXPECT_FALSE(view.glowOn);
    EXPECT_FALSE(view.groupEnabled);
    EXPECT_FALSE(view.colourEnabled);
    EXPECT_FALSE(view.resetEnabled);
    EXPECT_EQ(view.title, "Подсветка краёв стола");
    EXPECT_EQ(view.enabledTitle, "Подсвечивать края стола с Лентой");

    // Turning the glow on changes that one field; colour, opacity and thickness come through from
    // the synced style.
    off.controls.setEnabled(true);
    ASSERT_EQ(off.committed.size(), 1u);
    EXPECT_EQ(off.committed[0], glowStyleOf(true, "#112233", 0.5, 4));
}

// The button needs the glow on and at least one value away from the default. With the glow off it
// stays off, even at opacity 0.3.
TEST(StripGlowControlsTest, TheResetButtonIsOffExactlyAtTheDefaultStyle) {
    const struct {
        const char* name;
        StripGlowStyle style;
        bool resetOn;
    } cases[] = {
        {"default", glowStyleOf(true, std::nullopt, 0.7, 8), false},
        {"own colour", glowStyleOf(true, "#FF0000", 0.7, 8), true},
        {"brightness", glowStyleOf(true, std::nullopt, 0.71, 8), true},
        {"thickness", glowStyleOf(true, std::nullopt, 0.7, 8.5), true},
        {"off", glowStyleOf(false, std::nullopt, 0.7, 8), false},
        {"off and changed", glowStyleOf(false, std::nullopt, 0.3, 8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlowFixture fixture(c.style);
        EXPECT_EQ(fixture.controls.view().resetEnabled, c.resetOn);
    }
    GlowFixture changed(glowStyleOf(true, "#FF0000", 0.3, 20));
    // One commit carries the complete default style, not one commit for each changed field.
    changed.controls.reset();
    ASSERT_EQ(changed.committed.size(), 1u);
    EXPECT_EQ(changed.committed[0], StripGlowStyle{});
}

TEST(StripGlowControlsTest, ValueTextsRoundBrightnessAndDropTheThicknessFraction) {
    const struct {
        double opacity;
        const char* text;
    } opacities[] = {{0.7, "70 %"}, {0.125, "13 %"}, {0.1, "10 %"}, {1, "100 %"}, {0.994, "99 %"}};
    for (const auto& c : opacities) EXPECT_EQ(StripGlowControls::opacityText(c.opacity), c.text) << c.opacity;
    const struct {
        double thickness;
        const char* text;
    } thicknesses[] = {{8.6, "8 пт"}, {8, "8 пт"}, {2, "2 пт"}, {24, "24 пт"}, {23.99, "23 пт"}};
    for (const auto& c : thicknesses) EXPECT_EQ(StripGlowControls::thicknessText(c.thickness), c.text) << c.thickness;
}

// Channels are scaled to 255 and rounded, so 0.5 gives 127.5 and is stored as 80 in hex. A colour
// without an sRGB form cannot be written as hex: picking it commits no colour, and turning the
// accent off afterwards stores the fallback "#FF9500".
TEST(StripGlowControlsTest, TheAccentToggleStoresTheWellsColourOrTheFallbackAndTheWellStoresWhatItPicks) {
    const struct {
        const char* name;
        Colour picked;
        std::optional<std::string> afterPick;
        std::optional<std::string> accentOff;
    } cases[] = {
        {"red", Colour::sRGB(1, 0, 0), "#FF0000", "#FF0000"},
        {"half grey", Colour::sRGB(0.5, 0.5, 0.5), "#808080", "#808080"},
        {"no sRGB form", Colour{0, 0, 0, 1, false}, std::nullopt, "#FF9500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlowFixture fixture(glowStyleOf(true, "#00FF00", 0.7, 8));
        // The synced style has a colour of its own, so the accent toggle is off and the well can
        // be used.
        EXPECT_FALSE(fixture.controls.view().accentOn);
        EXPECT_TRUE(fixture.controls.view().colourEnabled);
        fixture.controls.pickColour(c.picked);
        ASSERT_EQ(fixture.committed.size(), 1u);
        EXPECT_EQ(fixture.committed[0].colorHex, c.afterPick);
        // The coordinator did not take it yet: the toggle is turned off again from the same style.
        fixture.controls.setAccent(false);
        EXPECT_EQ(fixture.committed.back().colorHex, c.accentOff);
        // Turning the accent on removes the stored colour; the other values remain those of the
        // synced style.
        fixture.controls.setAccent(true);
        EXPECT_EQ(fixture.committed.back(), glowStyleOf(true, std::nullopt, 0.7, 8));
    }
    // Without a colour of its own the well shows the accent, and turning the toggle off stores it.
    GlowFixture accent;
    EXPECT_TRUE(accent.controls.view().accentOn);
    EXPECT_FALSE(accent.controls.view().colourEnabled);
    accent.controls.setAccent(false);
    EXPECT_EQ(accent.committed.back().colorHex, "#007AFF");
}

TEST(StripGlowControlsTest, SlidersCommitOnlyWhenTheDragEnds) {
    GlowFixture fixture;
    fixture.controls.dragOpacity(0.42);
    fixture.controls.dragOpacity(0.45);
    fixture.controls.dragThickness(12);
    // Dragging changes the values shown, as the two texts below confirm, but commits nothing.
    EXPECT_TRUE(fixture.committed.empty());
    EXPECT_EQ(fixture.controls.view().opacityText, "45 %");
    EXPECT_EQ(fixture.controls.view().thicknessText, "12 пт");
    // Ending a drag commits its last value: 0.45, not the earlier 0.42. The order of these two
    // calls is the order of the commits checked below.
    fixture.controls.endOpacityDrag();
    fixture.controls.endThicknessDrag();
    ASSERT_EQ(fixture.committed.size(), 2u);
    EXPECT_EQ(fixture.committed[0], glowStyleOf(true, std::nullopt, 0.45, 8));
    // Each commit starts from the coordinator's style: a refused first commit does not carry into the second.
    EXPECT_EQ(fixture.committed[1], glowStyleOf(true, std::nullopt, 0.7, 12));
    // Refused: the style stays, and so does the dragged value.
    EXPECT_EQ(fixture.controls.opacity(), 0.45);
}

TEST(StripGlowControlsTest, SyncTakesAnotherDesktopsStyleIntoTheLocalValues) {
    GlowFixture fixture;
    // This value was never committed, so the sync that follows must replace it and not keep it.
    fixture.controls.dragOpacity(0.2);
    fixture.controls.sync(glowStyleOf(true, "#1e90ff", 0.35, 14.6), glowAccent);
    EXPECT_EQ(fixture.controls.opacity(), 0.35);
    EXPECT_EQ(fixture.controls.thickness(), 14.6);
    // Hex digits are read without regard to case, so the lower-case text gives the same colour.
    EXPECT_EQ(fixture.controls.colour(), *colourFromHex("#1E90FF"));
    EXPECT_EQ(fixture.controls.view().opacityText, "35 %");
    EXPECT_EQ(fixture.controls.view().thicknessText, "14 пт");
    // A colour text that does not read is the accent colour, with the accent toggle on.
    fixture.controls.sync(glowStyleOf(true, "#GGGGGG", 0.7, 8), glowAccent);
    EXPECT_EQ(fixture.controls.colour(), glowAccent);
    EXPECT_TRUE(fixture.controls.view().accentOn);
    EXPECT_FALSE(fixture.controls.view().colourEnabled);
}

// No sync takes place here, so the checks see the values the model is constructed with.
TEST(StripGlowControlsTest, TheWellStartsAtThePlatformsAccentColour) {
    ManualExecutor executor;
    mac::SimulatedMac sim;
    // The simulated system has to be installed before the model is built, because the model takes
    // its first colour from the platform. Destruction runs in reverse, so the model goes before
    // the system it used.
    mac::ScopedSystem installed{sim};
    // Nothing in this test commits a style, so an empty callback is enough.
    StripGlowControls controls{nullptr};
    EXPECT_EQ(controls.colour(), StripGlowControls::accentColour());
    EXPECT_EQ(controls.opacity(), 0.7);
    EXPECT_EQ(controls.thickness(), 8);
}

}  // namespace
}  // namespace zorlan
