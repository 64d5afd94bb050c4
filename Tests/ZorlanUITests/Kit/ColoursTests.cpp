/*
 * Checks that a paint, made of a colour role or kind and an opacity, resolves to the expected red,
 * green, blue and alpha in light or dark appearance, and that systemFont keeps the pixel size and
 * weight asked for.
 */
#include <gtest/gtest.h>

#include <QColor>

#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {
namespace {

TEST(ColoursTest, RolesResolveToFixedColoursPerAppearanceAndPaintsMultiplyTheirOpacity) {
    // An accent at 0.14 gives alpha 0.14 × 255 = 35.7, so 36. Primary is itself translucent, 217
    // of 255 when dark, and the paint's opacity multiplies that: 217 × 0.08 = 17.4, hence 17
    // rather than 20.
    const struct {
        const char* name;
        Paint paint;
        bool dark;
        QColor expected;
    } cases[] = {
        {"accent light", Paint::of(ColourRole::accent), false, QColor(0, 122, 255)},
        {"accent dark", Paint::of(ColourRole::accent), true, QColor(10, 132, 255)},
        {"accent at 0.14", Paint::of(ColourRole::accent, 0.14), false, QColor(0, 122, 255, 36)},
        {"orange light", Paint::of(ColourRole::orange), false, QColor(255, 149, 0)},
        {"primary light at 0.08", Paint::of(ColourRole::primary, 0.08), false, QColor(0, 0, 0, 17)},
        {"primary dark", Paint::of(ColourRole::primary), true, QColor(255, 255, 255, 217)},
        {"kind green at 0.09", Paint::ofKind(SystemColor::green, 0.09), false, QColor(40, 205, 65, 23)},
        {"window background dark", Paint::of(ColourRole::windowBackground), true, QColor(50, 50, 50)},
        {"clear", Paint::none(), false, QColor(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor made = colour(c.paint, c.dark);
        EXPECT_EQ(made.red(), c.expected.red());
        EXPECT_EQ(made.green(), c.expected.green());
        EXPECT_EQ(made.blue(), c.expected.blue());
        EXPECT_NEAR(made.alpha(), c.expected.alpha(), 1);
    }
    EXPECT_EQ(systemFont(9).pixelSize(), 9);
    EXPECT_EQ(systemFont(10, QFont::Medium).weight(), QFont::Medium);
}

}  // namespace
}  // namespace zorlan::ui
