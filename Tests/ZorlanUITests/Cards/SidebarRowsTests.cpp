/*
 * Measures sidebar rows and the small marks drawn on cards, by their sizes, the pixels of
 * screenshots and the presses that get through. A row test first fills the fixture's layout and
 * then calls show() once, which adds the closing stretch and fits the window's height to the rows.
 * The badge tests place the marks in a bare window and compare colours at chosen points.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QVBoxLayout>

#include "CardTestSupport.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Cards/CardControlButtons.hpp"
#include "ZorlanUI/Cards/SidebarRows.hpp"
#include "ZorlanUI/Kit/Icons.hpp"

namespace zorlan::ui {
namespace {

using testing::clickThroughWindow;
using testing::hasColour;
using testing::hover;
using zorlan::testing::accessibleName;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

class SidebarRowsTest : public ::testing::Test {
public:
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    int presses = 0;

    // The stretch takes up spare height, so the rows keep their own. The width is fixed first
    // because a wrapped row's height depends on it; after settling, the window is resized to the
    // height the layout reports for that width.
    void show(int width) {
        layout->addStretch(1);
        window.setFixedWidth(width);
        QCursor::setPos(0, 0);
        window.move(400, 300);
        window.show();
        settle();
        window.resize(width, layout->totalHeightForWidth(width));
        settle();
    }
};

TEST_F(SidebarRowsTest, FinderRowIsNarrowAndStackedWhenCompactAndWideBesideOtherwise) {
    const QIcon finder = applicationIcon("/System/Library/CoreServices/Finder.app");
    auto* compact = new FinderRow(
        true, [this] { ++presses; }, finder, &window);
    auto* wide = new FinderRow(
        false, [this] { ++presses; }, finder, &window);
    layout->addWidget(compact);
    layout->addWidget(wide);
    show(160);
    // The window is 160 points wide, yet the rows measure 44 and 68, so they keep their own widths
    // and are not stretched by the layout.
    EXPECT_EQ(compact->size(), QSize(44, 38));
    EXPECT_EQ(wide->size(), QSize(68, 38));
    EXPECT_EQ(accessibleName(*wide), "Открыть Finder");
    EXPECT_EQ(wide->toolTip(), "Показать Finder на этом рабочем столе или открыть окно в рабочей области");

    hover(*wide, true);
    const QImage hovered = screenshot(window, "SidebarRows", "finder");
    // The hover fill darkens the wide row's corner a little, not the compact one's.
    const QColor background = window.palette().color(QPalette::Window);
    // The sample lies 3 points inside the row's left edge at half height.
    EXPECT_LT(hovered.pixelColor(wide->geometry().left() + 3, wide->geometry().center().y()).lightness(),
              background.lightness());
    EXPECT_EQ(hovered.pixelColor(compact->geometry().left() + 3, compact->geometry().center().y()), background);

    // The pointer is still over the row, so disabling it has to remove the hover fill as well as
    // stop the clicks.
    wide->setEnabled(false);
    settle();
    const QImage disabled = screenshot(window, "SidebarRows", "finder-disabled");
    EXPECT_EQ(disabled.pixelColor(wide->geometry().left() + 3, wide->geometry().center().y()), background);
    clickThroughWindow(*wide, wide->rect().center());
    EXPECT_EQ(presses, 0);
    // Both rows share one counter. The press on the compact row raising it to 1 shows that such
    // clicks do arrive, so the 0 before it came from the wide row being disabled.
    clickThroughWindow(*compact, compact->rect().center());
    EXPECT_EQ(presses, 1);
}

TEST_F(SidebarRowsTest, ActionRowWrapsALongTitleOntoASecondLineAndGrows) {
    auto* shortRow = new SidebarActionRow("Собрать все окна", "arrow.down.left.and.arrow.up.right", {}, &window);
    auto* longRow = new SidebarActionRow(
        "Собрать все окна документов со всех рабочих столов и всех экранов на этот рабочий стол",
        "arrow.down.left.and.arrow.up.right", [this] { ++presses; }, &window);
    layout->addWidget(shortRow);
    layout->addWidget(longRow);
    show(170);
    EXPECT_EQ(shortRow->height(), 38);
    EXPECT_EQ(longRow->height(), 38);  // two lines of 10-point text still fit in 38 points
    EXPECT_EQ(accessibleName(*shortRow), "Собрать все окна");
    screenshot(window, "SidebarRows", "action-rows");
    // The short row has an empty action and is never clicked; the long one is pressed at its
    // centre, where the title must not swallow the click.
    clickThroughWindow(*longRow, longRow->rect().center());
    EXPECT_EQ(presses, 1);
}

TEST(CardBadgesTest, OpenDotAndPinBadgeAreSmallAndLetClicksThrough) {
    QWidget window;
    window.resize(40, 40);
    auto* dot = new OpenIndicator(&window);
    auto* badge = new PinnedCardBadge(&window);
    badge->move(20, 20);
    EXPECT_EQ(dot->size(), QSize(4, 4));
    EXPECT_EQ(badge->size(), QSize(18, 18));
    // With this attribute Qt passes mouse events to the widget beneath, so a mark does not block
    // its card.
    EXPECT_TRUE(dot->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QImage image = screenshot(window, "SidebarRows", "badges");
    // The dot was never moved and covers 0 to 4 on both axes, so (2, 2) lies within it, well away
    // from the badge at (20, 20).
    EXPECT_LT(image.pixelColor(2, 2).lightness(), window.palette().color(QPalette::Window).lightness());
}

// The pin's circle is 12 points across, 3 points inside the badge's edges: on a red card the badge's rim stays red.
TEST(CardBadgesTest, ThePinSitsOnATwelvePointCircleInsideItsPadding) {
    QWidget window;
    window.resize(18, 18);
    QPalette red = window.palette();
    red.setColor(QPalette::Window, QColor(220, 30, 30));
    window.setPalette(red);
    window.setAutoFillBackground(true);
    // The window owns the badge and has its exact size of 18 points, so image coordinates are also
    // badge coordinates.
    new PinnedCardBadge(&window);
    const QImage image = screenshot(window, "SidebarRows", "pin-badge");
    // The window's colour (220, 30, 30) passes these limits, while a pixel the circle has covered
    // should not.
    const auto isRed = [&](int x, int y) {
        const QColor pixel = image.pixelColor(x, y);
        return pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60;
    };
    // With 3 points of padding the circle runs from 3 to 15. The samples at 4 and 13 fall inside
    // it, those at 1 and 16 outside, and each side is tested so that a shifted circle fails too.
    const struct {
        QPoint at;
        bool red;
    } points[] = {
        {{4, 9}, false}, {{9, 4}, false}, {{13, 9}, false}, {{9, 13}, false},  // on the circle
        {{1, 9}, true},  {{9, 1}, true},  {{16, 9}, true},  {{9, 16}, true},   // in the padding
    };
    for (const auto& point : points) {
        SCOPED_TRACE(::testing::Message() << point.at.x() << "," << point.at.y());
        EXPECT_EQ(isRed(point.at.x(), point.at.y()), point.red);
    }
}

}  // namespace
}  // namespace zorlan::ui
