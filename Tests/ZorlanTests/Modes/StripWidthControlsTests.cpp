/*
 * Drives the strip's width controls with made-up state and no windows. A snapshot of the strip
 * decides whether the controls are usable and which width the text field starts with; typed text
 * goes out as points and a preset as a fraction. Both leave through one callback, whose calls the
 * fixture collects, so a test sees what was sent as well as what the view shows.
 */
#include "Zorlan/Modes/StripWidthControls.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zorlan {
namespace {

// Without a width there is no selection. The token is random, so two calls give different
// selections even for the same width, which matters because a changed selection replaces the
// draft.
StripRuntimeControls widthControlsWith(int windows, std::optional<double> width, bool busy = false,
                                       bool arrangement = true) {
    StripRuntimeControls controls;
    controls.windowCount = windows;
    controls.isBusy = busy;
    controls.arrangementAvailable = arrangement;
    if (width) controls.selection = StripWidthSelection{WindowToken{Uuid::random()}, *width, true};
    return controls;
}

class StripWidthControlsTest : public ::testing::Test {
protected:
    std::vector<WidthPreference> applied;
    StripWidthControls::Apply recordWidth() {
        // The callback appends to the fixture's list through this. The controls are locals of the
        // tests, so they are gone before the list is.
        return [this](const WidthPreference& width) { applied.push_back(width); };
    }
};

TEST_F(StripWidthControlsTest, UnusableControlsDisableBothRowsAndSendNothing) {
    struct Case {
        const char* name;
        StripRuntimeControls controls;
        const char* footer;
    };
    const std::string placeFirst = "Разместите окна, чтобы изменить их ширину.";
    // A null footer means that the text is left open, except that it must not ask for windows to
    // be placed when there are three already.
    const Case cases[] = {
        {"no window", widthControlsWith(0, std::nullopt), "Разместите окна, чтобы изменить их ширину."},
        {"busy", widthControlsWith(3, 800.0, true), nullptr},
        {"no arrangement", widthControlsWith(3, 800.0, false, false), nullptr},
    };
    for (const auto& [name, controls, footer] : cases) {
        StripWidthControls widths(controls, recordWidth());
        // A draft that would be valid, so that the state of the strip is what disables Apply and
        // not the text.
        widths.edit("640");
        const auto view = widths.view();
        EXPECT_FALSE(view.usable) << name;
        EXPECT_FALSE(view.applyEnabled) << name;
        if (footer)
            EXPECT_EQ(view.footer, footer) << name;
        else
            EXPECT_NE(view.footer, placeFirst) << name;
        widths.choosePreset(0);
        widths.submit();
        widths.pressApply();
    }
    EXPECT_TRUE(applied.empty());
}

TEST_F(StripWidthControlsTest, OnlyPlainPositiveDecimalsApplyAsPoints) {
    StripWidthControls widths(widthControlsWith(2, std::nullopt), recordWidth());
    EXPECT_EQ(widths.draft(), "") << "no selection, an empty field";
    EXPECT_FALSE(widths.view().currentWidth);

    // Spaces around the number are dropped and the comma is read as a decimal point, giving 640.5.
    // Submitting and pressing the button both send it, hence two equal entries.
    widths.edit(" 640,5 ");
    ASSERT_TRUE(widths.view().applyEnabled);
    widths.pressApply();
    widths.submit();
    EXPECT_EQ(applied, (std::vector{WidthPreference::points(640.5), WidthPreference::points(640.5)}));

    // Digits are needed on both sides of a separator, and signs, exponents and a second separator
    // are refused. So is a run of 33 digits, although it is a plain number.
    const std::vector<std::string> refusedDrafts{"0", "-5", "12.", ".5", "1e3", std::string(33, '1'), "", "12,5,0"};
    for (const std::string& refused : refusedDrafts) {
        widths.edit(refused);
        EXPECT_FALSE(widths.view().applyEnabled) << refused;
        widths.submit();
        widths.pressApply();
    }
    EXPECT_EQ(applied.size(), 2u);
}

TEST_F(StripWidthControlsTest, PresetsHandOverExactFractions) {
    StripWidthControls widths(widthControlsWith(2, 900.0), recordWidth());
    for (std::size_t index = 0; index < 4; ++index) widths.choosePreset(index);
    // There are four presets, 0 to 3. An index past the end is ignored, so the list below still
    // has four entries.
    widths.choosePreset(4);
    // The callback gets the exact third, not the rounded percentage: 2/3 is sent although its
    // identifier ends in 67.
    EXPECT_EQ(applied, (std::vector{WidthPreference::fraction(1.0 / 3.0), WidthPreference::fraction(0.5),
                                    WidthPreference::fraction(2.0 / 3.0), WidthPreference::fraction(1.0)}));
    const auto view = widths.view();
    EXPECT_EQ(view.presets[2].title, "⅔");
    EXPECT_EQ(view.presets[2].identifier, "strip-width-67");
    EXPECT_EQ(view.presets[3].title, "Вся ширина");
    EXPECT_EQ(view.presets[3].label, "Все окна — вся ширина экрана");
}

TEST_F(StripWidthControlsTest, TheCurrentWidthIsGroupedWhileTheDraftIsNot) {
    const StripNumberStyle russian{",", "\u00A0"};
    StripWidthControls widths(widthControlsWith(2, 1280.0), recordWidth(), russian);
    EXPECT_EQ(widths.view().currentWidth, "Выбранное окно сейчас: 1\u00A0280 пт");
    EXPECT_EQ(widths.draft(), "1280");
    EXPECT_TRUE(widths.view().applyEnabled) << "the draft parses";

    struct Case {
        double width;
        bool grouping;
        const char* text;
    };
    // Widths are rounded to one decimal before they are grouped, and a zero decimal is dropped:
    // 640.04 becomes 640, and 1279.96 becomes 1280 and then gets its separator. A half goes up, so
    // 0.25 gives 0,3 where rounding to even would give 0,2.
    const Case cases[] = {
        {640.5, false, "640,5"}, {640.04, false, "640"}, {1279.96, true, "1\u00A0280"},
        {1234567, true, "1\u00A0234\u00A0567"}, {999, true, "999"}, {0.25, false, "0,3"},
    };
    for (const auto& [width, grouping, text] : cases)
        EXPECT_EQ(StripWidthControls::formatWidth(width, russian, grouping), text) << width;
    EXPECT_EQ(StripWidthControls::formatWidth(640.5, {}, false), "640.5");
}

TEST_F(StripWidthControlsTest, ANewSelectionReplacesWhatWasTypedAndTheSameOneKeepsIt) {
    auto controls = widthControlsWith(2, 800.0);
    StripWidthControls widths(controls, recordWidth());
    widths.edit("777");
    // Only the busy flag differs from the state shown before, so the typed 777 must survive.
    controls.isBusy = true;
    widths.present(controls);
    EXPECT_EQ(widths.draft(), "777") << "only the selection replaces the draft";

    controls.selection->canResize = false;
    widths.present(controls);
    EXPECT_EQ(widths.draft(), "800") << "any field of the selection counts";

    widths.edit("900");
    controls.selection = StripWidthSelection{WindowToken{Uuid::random()}, 1000, true};
    widths.present(controls);
    EXPECT_EQ(widths.draft(), "1000");
    // Losing the selection empties the field; the last width does not stay behind.
    controls.selection.reset();
    widths.present(controls);
    EXPECT_EQ(widths.draft(), "");
}

}  // namespace
}  // namespace zorlan
