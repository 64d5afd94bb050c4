/*
 * Checks two independent pieces of control logic: the small state machine that decides whether a
 * press on the background clears the selection, and the models that give sidebar rows their size,
 * colours and label. Each works on plain values, with no view or controller behind it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Zorlan/Controls/CardControls.hpp"

namespace zorlan {
namespace {

TEST(SelectionBackgroundPressTest, OnlyAPressThatStayedWithinFourPointsAndEndsInsideClears) {
    const struct {
        const char* name;
        // Each row plays a gesture on a fresh press object and returns the answer of its last
        // release.
        std::function<bool(SelectionBackgroundPress&)> run;
        bool clears;
    } cases[] = {
        {"still",
         [](auto& p) {
             p.press(10, 10);
             return p.release(10, 10, true);
         },
         true},
        {"moved 4.0",
         [](auto& p) {
             p.press(10, 10);
             p.drag(14, 10);
             return p.release(14, 10, true);
         },
         true},
        {"released 4.0 away without a drag",
         [](auto& p) {
             p.press(10, 10);
             return p.release(10, 14, true);
         },
         true},
        {"moved 4.1",
         [](auto& p) {
             p.press(10, 10);
             p.drag(14.1, 10);
             return p.release(14.1, 10, true);
         },
         false},
        {"moved 4.1 and back",
         [](auto& p) {
             p.press(10, 10);
             // Going past the limit is remembered: the pointer is back at its start on release,
             // distance 0, yet the press no longer clears.
             p.drag(10, 14.1);
             p.drag(10, 10);
             return p.release(10, 10, true);
         },
         false},
        {"released 4.1 away",
         [](auto& p) {
             p.press(10, 10);
             // The distance is a straight line, not per axis. The offsets are 3 and 2.9, each
             // below 4, but the square root of 9 + 8.41 is about 4.17.
             return p.release(13, 12.9, true);
         },
         false},
        {"released outside the view",
         [](auto& p) {
             p.press(10, 10);
             return p.release(10, 10, false);
         },
         false},
        {"a release without a press", [](auto& p) { return p.release(10, 10, true); }, false},
        {"a second release of one press",
         [](auto& p) {
             p.press(10, 10);
             // The first release uses up the press, and its answer is dropped here because the row
             // is about the second one, which must be refused.
             p.release(10, 10, true);
             return p.release(10, 10, true);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionBackgroundPress press;
        EXPECT_EQ(c.run(press), c.clears);
        // However the gesture ended, refused releases included, nothing may stay pending for the
        // next one.
        EXPECT_FALSE(press.pending());
    }
}

TEST(SidebarRowModelTest, FinderRowIsNarrowAndStackedWhenCompactAndShowsHoverOnlyWhileEnabled) {
    const struct {
        const char* name;
        bool compact, enabled, hovered;
        double width, fontPoints;
        ColourRole text;
        Paint fill;
    } cases[] = {
        {"compact", true, true, false, 44, 9, ColourRole::primary, Paint::none()},
        {"wide, hovered", false, true, true, 68, 10, ColourRole::primary, Paint::of(ColourRole::primary, 0.05)},
        {"disabled under the pointer", false, false, true, 68, 10, ColourRole::secondary, Paint::none()},
    };
    // Compact changes layout, width and font size, while the height stays 38. The disabled row is
    // under the pointer too, so its empty fill shows that enabled is checked before hover.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = FinderRowModel::make(c.compact, c.enabled, c.hovered);
        EXPECT_EQ(model.vertical, c.compact);
        EXPECT_EQ(model.width, c.width);
        EXPECT_EQ(model.height, 38);
        EXPECT_EQ(model.fontPoints, c.fontPoints);
        EXPECT_EQ(model.textColour, c.text);
        EXPECT_EQ(model.background, c.fill);
        EXPECT_EQ(model.label, "Открыть Finder");
    }
    // The arguments after the title are enabled and hovered. Disabled under the pointer gives
    // secondary text and a clear fill; enabled under the pointer gives the same 0.05 fill as the
    // Finder row.
    const auto action = SidebarActionRowModel::make("Собрать все окна", false, true);
    EXPECT_EQ(action.textColour, ColourRole::secondary);
    EXPECT_TRUE(action.background.isClear());
    EXPECT_EQ(action.label, "Собрать все окна");
    EXPECT_EQ(SidebarActionRowModel::make("Собрать все окна", true, true).background,
              Paint::of(ColourRole::primary, 0.05));
}

}  // namespace
}  // namespace zorlan
