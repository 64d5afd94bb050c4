/*
 * Builds group sections from a set of documents and checks their layout, their folding and their
 * menu. A click on the header goes through the tracking view laid over it and changes the
 * instance's set of collapsed groups, which the section follows with an animation. The animation
 * runs on the executor's clock, so a test clicks, advances the time, settles and then reads
 * heights, angles and visibility. A search keeps its own set of collapsed groups, and a query has
 * to be followed by update(view) before the cells match it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>

#include <algorithm>
#include <string>
#include <vector>

#include "SectionTestSupport.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Cards/ApplicationTile.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Sidebar/GroupReorder.hpp"

namespace zorlan::ui {
namespace {

using testing::SectionWorld;
using testing::sendMouse;
using zorlan::testing::accessibleName;
using zorlan::testing::accessibleValue;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

class DocumentSectionViewTest : public SectionWorld {
public:
    // The section's menu button is enabled just while this is allowed, so the tests start with it
    // on.
    DocumentSectionViewTest() { instance->accessibilityAllowed = true; }

    // A click on the header as a person makes it: through the tracking view laid over it.
    void clickHeader(DocumentSectionView& view) {
        QWidget& tracking = *view.reorder()->trackingView();
        const QPointF middle = QRectF(tracking.rect()).center();
        sendMouse(tracking, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
        // Released at the point of the press, so the tracking view takes it for a click and not
        // for a drag of the header.
        sendMouse(tracking, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
        settle();
    }
};

TEST_F(DocumentSectionViewTest, AnExpandedSectionShowsItsTileAndCardRunsInTheirGrids) {
    instance->columnCount = 2;
    instance->documents = {applicationWindow(3, "com.example.B"),  applicationWindow(1, "com.example.A", true),
                           applicationWindow(2, "com.example.A"),  applicationWindow(5, "com.example.D"),
                           window(4, OfficeKind::applications, std::nullopt)};
    auto shortcut = instance->documents->back();
    shortcut.isApplicationShortcut = true;
    shortcut.applicationBundleID = "com.example.C";
    // Turns the last card, 4, into a shortcut of an application with no window count. The list is
    // changed through modify, since it is a watched value and not a plain vector.
    instance->documents.modify([&](std::vector<OfficeDocument>& cards) { cards.back() = shortcut; });
    auto& view = section(DocumentGroup::applications(), instance->cardDocuments(DocumentGroup::applications()),
                         {{"com.example.A", 2}, {"com.example.B", 1}, {"com.example.D", 1}});
    // The host is made as tall as the section needs at this width, so that the rows can all be
    // laid out and drawn.
    host.resize(host.width(), view.heightForWidth(panelWidth) + 40);
    settle();

    // Neighbours of the same kind share a run: 3 is a tile, 1 and 2 are cards because their
    // application has two windows, and 5 and the shortcut 4 are tiles again. That makes three
    // runs.
    ASSERT_EQ(view.model().runs.size(), 3u);
    const auto cells = view.cells();
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_TRUE(view.cell(3)->icons());
    EXPECT_FALSE(view.cell(1)->icons());
    EXPECT_FALSE(view.cell(2)->icons());
    EXPECT_TRUE(view.cell(5)->icons());
    EXPECT_TRUE(view.cell(4)->icons());

    // Two card columns 8 apart; tiles of 52 to 72 points, 6 apart, side by side.
    const QRect first = view.cell(1)->geometry(), second = view.cell(2)->geometry();
    EXPECT_EQ(first.top(), second.top());
    EXPECT_EQ(first.width(), second.width());
    // The gap is taken off before halving: a panel 300 wide would give two columns of 146.
    EXPECT_EQ(first.width(), (panelWidth - 8) / 2);
    // QRect::right() is the last column inside the rectangle, hence the extra 1: a card at 0 with
    // width 146 ends at 145, the next starts at 154, and the gap is 8.
    EXPECT_EQ(second.left() - first.right() - 1, 8);
    const QRect tile = view.cell(5)->geometry(), next = view.cell(4)->geometry();
    EXPECT_EQ(tile.top(), next.top());
    EXPECT_GE(tile.width(), 52);
    EXPECT_LE(tile.width(), 72);
    EXPECT_EQ(next.left() - tile.right() - 1, 6);
    // The runs follow each other 7 points apart, below the header row.
    EXPECT_EQ(first.top() - view.cell(3)->geometry().bottom() - 1, 7);
    EXPECT_GE(view.headerRow()->height(), 24);
    EXPECT_EQ(view.headerButton()->model().chevronDegrees, 90);
    EXPECT_FALSE(view.menuButton()->isVisible());  // applications only: nothing a batch could close
    screenshot(host, "GroupSection", "expanded-tiles-and-two-card-columns");
}

TEST_F(DocumentSectionViewTest, ACollapsedSectionShowsOnlyItsHeaderWithTheCountAndTheChevronTurnedRight) {
    instance->documents = {wordCard(1, "Отчёт"), wordCard(2, "Письмо")};
    auto& view = section(DocumentGroup::word(), instance->cardDocuments(DocumentGroup::word()));
    // Taken before the click, to be compared with the header's picture once it is collapsed.
    const QImage expanded = view.headerButton()->grab().toImage();

    clickHeader(view);
    EXPECT_TRUE(instance->collapsedGroups->contains(DocumentGroup::word()));
    // Past the end of the folding, so the checks below see the final state and not a step of the
    // animation.
    executor.advance(0.2);
    settle();
    EXPECT_FALSE(view.runsView()->isVisible());
    GroupHeaderButton& header = *view.headerButton();
    EXPECT_EQ(header.model().chevronDegrees, 0);
    EXPECT_EQ(header.toolTip(),
              "Нажмите, чтобы развернуть группу. Перетащите заголовок, чтобы изменить порядок.");
    EXPECT_EQ(accessibleName(header), "Развернуть группу Word");
    EXPECT_EQ(accessibleValue(header), "Документов: 2");
    EXPECT_EQ(accessibleName(*view.headerRow()), "Группа Word");
    // The height no longer depends on the cards: the header row and 3 points are all that is left.
    EXPECT_EQ(view.heightForWidth(panelWidth), 3 + view.headerRow()->height());

    // Only the chevron changed in the header's picture.
    const QImage collapsed = header.grab().toImage();
    ASSERT_EQ(collapsed.size(), expanded.size());
    // The first 10 pixels hold the chevron and must differ; from 14 on the picture must be the
    // same. The strip between is left out of both checks.
    const QRect chevron(0, 0, 10, collapsed.height());
    EXPECT_NE(collapsed.copy(chevron), expanded.copy(chevron));
    const QRect rest(14, 0, collapsed.width() - 14, collapsed.height());
    EXPECT_EQ(collapsed.copy(rest), expanded.copy(rest));
    screenshot(host, "GroupSection", "collapsed");

    clickHeader(view);
    EXPECT_FALSE(instance->collapsedGroups->contains(DocumentGroup::word()));
    executor.advance(0.2);
    settle();
    EXPECT_TRUE(view.runsView()->isVisible());
}

TEST_F(DocumentSectionViewTest, AClickFoldsTheRunsAwayAndTurnsTheChevronInAboutAFifthOfASecond) {
    instance->documents = {wordCard(1, "Отчёт"), wordCard(2, "Письмо"), wordCard(3, "Договор")};
    auto& view = section(DocumentGroup::word(), instance->cardDocuments(DocumentGroup::word()));
    const int expanded = view.height();
    const int collapsed = 3 + view.headerRow()->height();
    // Makes sure there is enough height to fold, so that a half-way value can be told from either
    // end.
    ASSERT_GT(expanded, collapsed + 40);

    // Collapsing: half-way the section is part folded and the chevron part turned.
    clickHeader(view);
    EXPECT_TRUE(view.collapseAnimating());
    // About half of the time. The bounds below are wide, from 0.2 to 0.8 and from 15 to 75 of 90
    // degrees, so they do not fix the exact curve of the animation.
    executor.advance(0.09);
    settle();
    EXPECT_GT(view.reveal(), 0.2);
    EXPECT_LT(view.reveal(), 0.8);
    EXPECT_GT(view.headerButton()->drawnChevronDegrees(), 15);
    EXPECT_LT(view.headerButton()->drawnChevronDegrees(), 75);
    EXPECT_LT(view.height(), expanded);
    EXPECT_GT(view.height(), collapsed);
    EXPECT_TRUE(view.runsView()->isVisible());
    // The cards fold away with the section rather than vanishing when the click lands.
    const auto folding = view.runsView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_TRUE(std::any_of(folding.begin(), folding.end(), [](QWidget* cell) { return cell->isVisible(); }));
    screenshot(host, "GroupSection", "collapsing-half-way");
    // With the 0.09 from before this makes 0.19, by which time the folding must be over.
    executor.advance(0.1);
    settle();
    EXPECT_FALSE(view.collapseAnimating());
    EXPECT_FALSE(view.runsView()->isVisible());
    EXPECT_EQ(view.height(), collapsed);
    EXPECT_EQ(view.headerButton()->drawnChevronDegrees(), 0);

    // Expanding runs the other way; a change that is not the header's own click shows at once.
    clickHeader(view);
    executor.advance(0.09);
    settle();
    EXPECT_GT(view.height(), collapsed);
    EXPECT_LT(view.height(), expanded);
    executor.advance(0.1);
    settle();
    EXPECT_EQ(view.height(), expanded);
    EXPECT_EQ(view.headerButton()->drawnChevronDegrees(), 90);
    // Set on the instance directly and not by a click, so the section takes its final height with
    // no animation, and no time is advanced.
    instance->setGroupCollapsed(DocumentGroup::word(), true);
    settle();
    EXPECT_FALSE(view.collapseAnimating());
    EXPECT_EQ(view.height(), collapsed);
}

TEST_F(DocumentSectionViewTest, CollapsingDuringASearchLastsOnlyAsLongAsTheSearch) {
    instance->documents = {wordCard(1, "Отчёт"), wordCard(2, "Письмо")};
    auto& view = section(DocumentGroup::word(), instance->cardDocuments(DocumentGroup::word()));
    instance->setSearchQuery("Отчёт");
    update(view);
    clickHeader(view);
    EXPECT_TRUE(instance->searchCollapsedGroups->contains(DocumentGroup::word()));
    // The lasting set stays empty, which is why the group opens again once the query is cleared
    // below.
    EXPECT_TRUE(instance->collapsedGroups->empty());
    executor.advance(0.2);
    settle();
    EXPECT_FALSE(view.runsView()->isVisible());
    // The header counts the cards that match the query, one of the two, and does so while
    // collapsed too.
    EXPECT_EQ(view.headerButton()->model().count, "1");

    instance->setSearchQuery("");
    update(view);
    EXPECT_TRUE(view.runsView()->isVisible());
    EXPECT_EQ(view.cells().size(), 2u);
}

TEST_F(DocumentSectionViewTest, TheSectionMenuIsOffWhileBusyOrWithoutAccessibilityAndClosesTheGroup) {
    instance->documents = {wordCard(1, "Отчёт"), window(2, OfficeKind::folders, "/Users/me")};
    auto& folders = section(DocumentGroup::folders(), instance->cardDocuments(DocumentGroup::folders()));
    // A section of folders has no menu to show at all, unlike the word section below, whose button
    // stays visible while it is disabled.
    EXPECT_FALSE(folders.menuButton()->isVisible());

    auto& word = section(DocumentGroup::word(), instance->cardDocuments(DocumentGroup::word()));
    GroupSectionMenuButton& button = *word.menuButton();
    EXPECT_TRUE(button.isVisible());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.objectName(), "group-actions-word");
    EXPECT_EQ(accessibleName(button), "Действия группы Word");
    EXPECT_EQ(button.toolTip(), "Закрыть документы группы Word");

    instance->accessibilityAllowed = false;
    settle();
    EXPECT_TRUE(button.isVisible());
    EXPECT_FALSE(button.isEnabled());
    instance->accessibilityAllowed = true;
    // Accessibility is allowed again first, so the button can be off for this reason alone.
    instance->closingDocuments = true;
    settle();
    EXPECT_FALSE(button.isEnabled());
    instance->closingDocuments = false;
    settle();
    ASSERT_TRUE(button.isEnabled());

    button.click();
    settle();
    QMenu* menu = button.openMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> titles;
    // A separator has no text of its own, so a dash marks its place in the compared list.
    for (QAction* action : menu->actions())
        titles.push_back(action->isSeparator() ? "—" : action->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Сохранить и закрыть все", "—", "Закрыть все без сохранения"}));
    menu->close();
    settle();

    // While a query is set the button's tip speaks of the documents found and no longer of the
    // whole group.
    instance->setSearchQuery("Отчёт");
    settle();
    EXPECT_EQ(button.toolTip(), "Закрыть найденные документы группы Word");
}

}  // namespace
}  // namespace zorlan::ui
