/*
 * Tests the settings section for the strip's glow: a switch, the accent or an own colour, and
 * sliders for opacity and thickness. The view is given a style through present() and reports edits
 * through its commit callback, which here appends to `committed` and publishes nothing back. A
 * later edit therefore still starts from the style last presented, or from the default one. The
 * last test takes its styles from a coordinator instead.
 */
#include "ZorlanUI/Settings/StripGlowView.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanTests/Modes/ModeCoordinatorWorld.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

void fitGlowSection(QWidget& view) {
    view.setFixedWidth(380);
    settle();
    // Wrapped texts ask for their height at the width they are given.
    const int height = view.hasHeightForWidth() ? view.heightForWidth(380) : view.sizeHint().height();
    view.setFixedHeight(std::max(height, view.minimumSizeHint().height()));
    settle();
}

class StripGlowViewTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    std::vector<StripGlowStyle> committed;
    // Declared last so that it is destroyed first: its callback writes to `committed`, and it
    // lives within the installed simulated system.
    StripGlowView view{[this](const StripGlowStyle& style) { committed.push_back(style); }};

    QLabel& value(const char* row) { return *control<QLabel>(view, QString(row) + "-value"); }
};

TEST_F(StripGlowViewTest, TheDefaultStyleShowsItsValuesAndNoWayBack) {
    fitGlowSection(view);
    view.show();
    settle();
    screenshot(view, "StripSettings", "glow");
    EXPECT_TRUE(control<QCheckBox>(view, "strip-glow-enabled")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(view, "strip-glow-accent")->isChecked());
    // While the accent colour is in use there is no own colour to choose, so the well is off.
    EXPECT_FALSE(control<QPushButton>(view, "strip-glow-color")->isEnabled());
    EXPECT_EQ(value("strip-glow-opacity").text(), "70 %");
    EXPECT_EQ(value("strip-glow-thickness").text(), "8 пт");
    EXPECT_FALSE(control<QPushButton>(view, "strip-glow-reset")->isEnabled());

    // Turning the accent off stores the accent colour the well shows.
    zorlan::testing::click(*control<QCheckBox>(view, "strip-glow-accent"));
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].colorHex, "#007AFF");
}

TEST_F(StripGlowViewTest, AnotherStyleIsShownSlidersIncludedAndTheGlowOffTurnsTheGroupOff) {
    // The two numbers are turned into text differently: 0.125 is 12.5 percent and shows as 13,
    // rounded up, while 8.6 shows as 8, cut down to the whole point.
    view.present({true, "#1E90FF", 0.125, 8.6});
    fitGlowSection(view);
    view.show();
    settle();
    screenshot(view, "StripSettings", "glow-own-colour");
    EXPECT_EQ(value("strip-glow-opacity").text(), "13 %");
    EXPECT_EQ(value("strip-glow-thickness").text(), "8 пт");
    EXPECT_EQ(control<QSlider>(view, "strip-glow-thickness-slider")->value(), 8);
    EXPECT_TRUE(control<QPushButton>(view, "strip-glow-color")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(view, "strip-glow-reset")->isEnabled());

    // This style still differs from the default, yet the reset goes off with the rest. The switch
    // stays usable, or the glow could not be turned on again from here.
    view.present({false, "#1E90FF", 0.5, 4});
    screenshot(view, "StripSettings", "glow-off");
    EXPECT_TRUE(control<QCheckBox>(view, "strip-glow-enabled")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(view, "strip-glow-color")->isEnabled());
    EXPECT_FALSE(control<QSlider>(view, "strip-glow-opacity-slider")->isEnabled());
    EXPECT_FALSE(control<QSlider>(view, "strip-glow-thickness-slider")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(view, "strip-glow-reset")->isEnabled());
    // Showing a style that comes from outside is not an edit; were it committed, each publication
    // would be sent back as a change.
    EXPECT_TRUE(committed.empty());
}

TEST_F(StripGlowViewTest, ADragCommitsOnceWhenItEndsAndTheKeyboardCommitsAtOnce) {
    fitGlowSection(view);
    view.show();
    settle();
    auto* slider = control<QSlider>(view, "strip-glow-thickness-slider");
    // setSliderDown() stands for the press and the release of the mouse. The values 12 and 14 in
    // between change the label alone, and the release commits the last one.
    slider->setSliderDown(true);
    slider->setValue(12);
    slider->setValue(14);
    EXPECT_EQ(value("strip-glow-thickness").text(), "14 пт");
    EXPECT_TRUE(committed.empty());
    slider->setSliderDown(false);  // the release
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].thickness, 14);

    auto* opacity = control<QSlider>(view, "strip-glow-opacity-slider");
    opacity->setFocus();
    QTest::keyClick(opacity, Qt::Key_Right);
    ASSERT_EQ(committed.size(), 2u);
    // One arrow step is a thousandth, from 0.7 to 0.701, compared with a tolerance because such
    // fractions are not exact in binary.
    EXPECT_NEAR(committed[1].opacity, 0.701, 1e-9);
    EXPECT_EQ(committed[1].thickness, 8);  // from the published style, not the refused drag
}

TEST_F(StripGlowViewTest, TheColourPanelCommitsEveryColourItReports) {
    view.present({true, "#00FF00", 0.7, 8});
    QColorDialog* panel = view.openColourPanel();
    ASSERT_NE(panel, nullptr);
    // Each change of the current colour is reported while the panel is still open, hence two
    // commits before close().
    panel->setCurrentColor(QColor(255, 0, 0));
    panel->setCurrentColor(QColor(128, 128, 128));
    ASSERT_EQ(committed.size(), 2u);
    // Each channel becomes two upper-case hexadecimal digits: 255 is FF and 128 is 80.
    EXPECT_EQ(committed[0].colorHex, "#FF0000");
    EXPECT_EQ(committed[1].colorHex, "#808080");
    panel->close();
}

class StripGlowOnTheCoordinatorTest : public ModeCoordinatorWorld {};

TEST_F(StripGlowOnTheCoordinatorTest, AnotherDesktopsPublishedStyleReplacesTheLocalValues) {
    auto& coordinator = make();
    StripGlowView view(coordinator.shared_from_this());
    EXPECT_EQ(view.controls().opacity(), 0.7);
    coordinator.glowStyle = StripGlowStyle{true, "#112233", 0.35, 20};
    settle();
    // Compared exactly, since the published numbers are to be taken over without rounding.
    EXPECT_EQ(view.controls().opacity(), 0.35);
    EXPECT_EQ(view.controls().thickness(), 20);
    EXPECT_EQ(control<QSlider>(view, "strip-glow-thickness-slider")->value(), 20);
    // A style with a colour of its own, here "#112233", does not use the accent.
    EXPECT_FALSE(control<QCheckBox>(view, "strip-glow-accent")->isChecked());
}

}  // namespace
}  // namespace zorlan::ui
