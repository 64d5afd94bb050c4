/*
 * Tests the card list inside a real panel: how cards are split into group sections, how sections
 * and cards are reordered by dragging, and how often sections render. Changes go into the instance
 * and reach the sections after `pump()`, while drags start from mouse events sent to the widgets.
 * Card drags run through a scripted session, which the test moves, drops or ends itself. Section
 * moves are animated on the fixture's executor, so the test decides how much time passes.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <map>

#include <string>
#include <vector>

#include "SidebarTestWorld.hpp"
#include "Support/ViewTestKit.hpp"
#include "Zorlan/Controls/SidebarLayout.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Kit/DragAndDrop.hpp"
#include "ZorlanUI/Sidebar/CardCell.hpp"
#include "ZorlanUI/Sidebar/DocumentSectionView.hpp"
#include "ZorlanUI/Sidebar/GroupReorder.hpp"

namespace zorlan::ui {
namespace {

using testing::SidebarWorld;
using testing::sidebarCard;
using zorlan::testing::screenshot;

// The side panel's own card list with its group sections, on a 300-point panel.
class SidebarSectionsTest : public SidebarWorld {
public:
    // The bundle id tells which application a window belongs to. Cards that share one count as
    // windows of the same application.
    static OfficeDocument panelApplication(std::uint64_t id, const std::string& bundle, const std::string& title) {
        OfficeDocument card = sidebarCard(id, OfficeKind::applications, title);
        card.applicationBundleID = bundle;
        return card;
    }

    void fill() {
        // Seven cards in three groups: 1 to 3 are word, 4 is the one pdf, 5 to 7 are application
        // windows. The tests below refer to these ids and to this order.
        instance->documents = {sidebarCard(1, OfficeKind::word, "Отчёт за квартал"),
                               sidebarCard(2, OfficeKind::word, "Письмо"),
                               sidebarCard(3, OfficeKind::word, "Договор аренды"),
                               sidebarCard(4, OfficeKind::pdf, "Счёт"),
                               panelApplication(5, "com.example.Mail", "Почта"),
                               panelApplication(6, "com.example.Notes", "Заметки — список"),
                               panelApplication(7, "com.example.Notes", "Заметки — план")};
        pump();
    }
    DocumentSectionView& sectionOf(const DocumentGroup& group) {
        // The list hands out sections by their base type; the cells and the model belong to the
        // derived one.
        auto* section = dynamic_cast<DocumentSectionView*>(list().section(group));
        EXPECT_NE(section, nullptr);
        return *section;
    }
    std::vector<std::uint64_t> cellsOf(const DocumentGroup& group) {
        std::vector<std::uint64_t> ids;
        // The ids come in the order of the cells, so comparing them checks the arrangement within
        // a section too.
        for (CardCell* cell : sectionOf(group).cells()) ids.push_back(cell->card().id);
        return ids;
    }
};

TEST_F(SidebarSectionsTest, TheListShowsTheGroupSectionsWithTheirRunsInCardsAndInColumns) {
    startOn(2);
    fill();
    ASSERT_EQ(list().sections().size(), 3u);
    EXPECT_EQ(cellsOf(DocumentGroup::word()), (std::vector<std::uint64_t>{1, 2, 3}));
    // Notes has two windows in the tab: each is a card; Mail's only window is a tile.
    const auto runs = sectionOf(DocumentGroup::applications()).model().runs;
    // Card 5 is alone in its application and forms the run of icons. Cards 6 and 7 share a bundle
    // id and form the run of cards.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].icons);
    EXPECT_FALSE(runs[1].icons);
    screenshot(qtWindow(), "GroupSection", "panel-one-column");

    instance->setColumnCount(2);
    pump();
    const auto cells = sectionOf(DocumentGroup::word()).cells();
    // With two columns the three word cards take two rows: the first two side by side, the third
    // below them.
    EXPECT_EQ(cells[0]->y(), cells[1]->y());
    EXPECT_GT(cells[2]->y(), cells[0]->y());
    screenshot(qtWindow(), "GroupSection", "panel-two-columns");
}

TEST_F(SidebarSectionsTest, ADroppedHeaderMovesTheSectionsToTheirNewPlacesInAFifthOfASecond) {
    startOn(2);
    fill();
    const auto shown = list().sections();
    ASSERT_EQ(shown.size(), 3u);
    // The positions before the drag. The animation is judged against `tops[0]`, where the dragged
    // section starts.
    std::vector<int> tops;
    for (auto* each : shown) tops.push_back(each->y());
    auto& first = dynamic_cast<DocumentSectionView&>(*shown[0]);
    auto& last = dynamic_cast<DocumentSectionView&>(*shown[2]);
    GroupReorderView& header = *first.reorder()->trackingView();
    GroupReorderView& target = *last.reorder()->trackingView();
    const QPointF start(20, 10);
    // The mouse events go to the header that was pressed, so the centre of the target is converted
    // through global coordinates into the header's own.
    const QPointF onTarget = header.mapFromGlobal(target.mapToGlobal(QRectF(target.rect()).center()));
    testing::sendMouse(header, QEvent::MouseButtonPress, start);
    testing::sendMouse(header, QEvent::MouseMove, start + QPointF(0, 10));
    testing::sendMouse(header, QEvent::MouseMove, onTarget);
    testing::sendMouse(header, QEvent::MouseButtonRelease, onTarget);
    pump();

    // The order changed at once; the first section sets out from where it stood.
    const auto moved = list().sections();
    ASSERT_EQ(moved.size(), 3u);
    // The same view object is now last in the list. Sections are moved, not rebuilt, so `first`
    // stays valid for the rest of the test.
    EXPECT_EQ(moved[2], &first);
    EXPECT_TRUE(list().movingSections());
    EXPECT_EQ(first.y(), tops[0]);
    // 0.09 s falls inside the 0.2 s move, so the section must have left its place and still be on
    // its way.
    executor.advance(0.09);
    zorlan::testing::settle();
    EXPECT_GT(first.y(), tops[0]);
    const int halfWay = first.y();
    screenshot(qtWindow(), "GroupSection", "reorder-half-way");
    // Together with the earlier 0.09 s this makes 0.21 s, just past the end of the move.
    executor.advance(0.12);
    pump();
    EXPECT_FALSE(list().movingSections());
    EXPECT_GT(first.y(), halfWay);
    EXPECT_GT(first.y(), moved[1]->y());
    // The section that is now first has taken over the top position, so the list closed the gap
    // left by the dragged one.
    EXPECT_EQ(moved[0]->y(), tops[0]);
    screenshot(qtWindow(), "GroupSection", "reorder-done");

    // A reorder made any other way shows at once.
    instance->reorderGroup(first.group(), dynamic_cast<DocumentSectionView&>(*moved[0]).group());
    pump();
    EXPECT_FALSE(list().movingSections());
    EXPECT_EQ(first.y(), tops[0]);
}

TEST_F(SidebarSectionsTest, ALiveCardDragReordersTheSectionsCellsThroughThePanel) {
    ScriptedDragSession session;
    // Installed before the press, because the drag has to start in the scripted session and not in
    // the system's.
    const ScopedDragSession installed(session);
    startOn(2);
    fill();
    CardCell& dragged = *sectionOf(DocumentGroup::word()).cell(1);
    QWidget& body = *dragged.findChild<CardButton*>(QStringLiteral("document-1"));
    const QPointF middle = QRectF(body.rect()).center();
    testing::sendMouse(body, QEvent::MouseButtonPress, middle);
    // Two points beyond Qt's drag distance, so that the move counts as a drag and not as an
    // unsteady click.
    testing::sendMouse(body, QEvent::MouseMove, middle + QPointF(QApplication::startDragDistance() + 2, 0));
    ASSERT_TRUE(session.inProgress());
    EXPECT_EQ(*sidebar().state.cardDrag->draggedDocumentID, 1u);

    CardCell& target = *sectionOf(DocumentGroup::word()).cell(3);
    // Moving over a card is enough to reorder. No drop follows, yet carrying card 1 onto card 3
    // turns 1, 2, 3 into 2, 3, 1.
    EXPECT_TRUE(session.moveTo(target, target.rect().center()));
    pump();
    EXPECT_EQ(cellsOf(DocumentGroup::word()), (std::vector<std::uint64_t>{2, 3, 1}));
    EXPECT_EQ(sectionOf(DocumentGroup::word()).cell(1), &dragged);  // the drag keeps its source

    session.end();
    pump();
    // Ending the session must clear the dragged id, or the panel would still treat the card as
    // being dragged.
    EXPECT_FALSE(sidebar().state.cardDrag->draggedDocumentID->has_value());
    testing::sendMouse(body, QEvent::MouseButtonRelease, middle);
}

// A card of another group refuses the dragged card and holds its drag: the list behind it (which in «Все» takes
// what carries a file URL, as the card's own drag does, and proposes a new folder) never hears of it, neither over the
// card nor on the release there. Dropped on the list outside the cards, the same drag is the list's.
TEST_F(SidebarSectionsTest, ACardOfAnotherGroupHoldsTheDraggedCardItRefusesAndTheListNeverGetsIt) {
    ScriptedDragSession session;
    const ScopedDragSession installed(session);
    LogCapture log;
    startOn(2);
    fill();
    // Edited in a copy and assigned back as one change. Indexes 0 and 3 are cards 1 and 4, the
    // dragged one and the one that refuses it.
    auto documents = *instance->documents;
    documents[0].fileURL = FileUrl::fromPath("/Users/me/Отчёт за квартал.docx");
    documents[3].fileURL = FileUrl::fromPath("/Users/me/Счёт.pdf");
    instance->documents = documents;
    pump();
    ASSERT_FALSE(instance->activeSavedSetID().has_value());
    QWidget& listBackground = *sidebar().findChild<QWidget*>(QString::fromLatin1(cardListTopIdentity));
    const auto startDrag = [&] {
        // The cell is looked up on each call, as the drag is started twice with renderings in
        // between.
        QWidget& body = *sectionOf(DocumentGroup::word()).cell(1)->findChild<CardButton*>(QStringLiteral("document-1"));
        const QPointF middle = QRectF(body.rect()).center();
        testing::sendMouse(body, QEvent::MouseButtonPress, middle);
        testing::sendMouse(body, QEvent::MouseMove, middle + QPointF(QApplication::startDragDistance() + 2, 0));
        // The button is released at once. The scripted session goes on until a drop or an explicit
        // end, which the check after the first call relies on.
        testing::sendMouse(body, QEvent::MouseButtonRelease, middle);
    };

    startDrag();
    ASSERT_TRUE(session.inProgress());
    CardCell& pdf = *sectionOf(DocumentGroup::pdf()).cell(4);
    // The refusal must hold for the move and again for the drop, and the list's own drop mark must
    // stay off in between.
    EXPECT_FALSE(session.moveTo(pdf, pdf.rect().center()));
    EXPECT_FALSE(sidebar().state.contentDropTarget);
    EXPECT_FALSE(session.drop(pdf, pdf.rect().center()));
    pump();
    // Comparing the full log shows that the move and the drop on the same card count as one entry,
    // and that nothing was reordered.
    EXPECT_EQ(log.messages("CardDrag"),
              (std::vector<std::string>{"Drag began id=1", "Drop entered target=4 valid=false"}));
    EXPECT_TRUE(log.messages("SavedSetDrop").empty());
    EXPECT_FALSE(instance->savedSetEditor->has_value());
    EXPECT_EQ(cellsOf(DocumentGroup::word()), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(cellsOf(DocumentGroup::pdf()), (std::vector<std::uint64_t>{4}));
    // A refused drop still finishes the drag, which leaves the panel ready for the second one.
    EXPECT_FALSE(sidebar().state.cardDrag->draggedDocumentID->has_value());

    // Below the last section, outside every card: the list takes the card by its file URL.
    startDrag();
    // Halfway across and four points above the bottom edge. The loop then climbs from the deepest
    // widget there through its parents, to make sure that no card cell would receive the drag
    // first.
    const QPoint below(listBackground.width() / 2, listBackground.height() - 4);
    for (QWidget* under = listBackground.childAt(below); under; under = under->parentWidget())
        ASSERT_EQ(qobject_cast<CardCell*>(under), nullptr);
    EXPECT_TRUE(session.moveTo(listBackground, below));
    EXPECT_TRUE(sidebar().state.contentDropTarget);
    EXPECT_TRUE(session.drop(listBackground, below));
    EXPECT_EQ(session.lastAction(), Qt::CopyAction);  // added to a folder, the card stays where it is
    pump();
    // The log has been captured since the start of the test, so a single message also confirms
    // that the refused drop did not reach the list.
    EXPECT_EQ(log.messages("SavedSetDrop"), std::vector<std::string>{"Drop received items=1"});
}

TEST_F(SidebarSectionsTest, OneChangeRendersEverySectionOnceWithThePanel) {
    startOn(2);
    fill();
    // The cases run on one panel and their changes add up, so each one has to alter something that
    // the earlier ones left alone.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"the card columns", [&] { instance->setColumnCount(2); }},
        {"a card selected", [&] { instance->toggleCardSelection(instance->documents->front()); }},
        {"a group collapsed", [&] { instance->setGroupCollapsed(DocumentGroup::pdf(), true); }},
        {"a card drag entering a card", [&] { sidebar().state.cardDrag->lastDragTarget = 2; }},
        {"the panel busy", [&] { instance->closingDocuments = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, int> renderings;
        // Declared after the map, so the subscriptions are destroyed before the counts their
        // callbacks write to. The key is captured by value because it ends with the loop's body.
        std::vector<Subscription> counting;
        for (GroupSectionView* each : list().sections()) {
            auto& section = dynamic_cast<DocumentSectionView&>(*each);
            const std::string key = section.group().rawValue();
            counting.push_back(section.rendered.connect([&renderings, key] { ++renderings[key]; }));
        }
        int panelRenderings = 0;
        const Subscription panel = sidebar().rendered.connect([&] { ++panelRenderings; });
        c.change();
        pump();
        EXPECT_EQ(panelRenderings, 1);
        // Comparing the whole map catches a section that rendered twice and one that did not
        // render at all. Collapsing the pdf group, for example, must still render the word section
        // once.
        EXPECT_EQ(renderings, (std::map<std::string, int>{{DocumentGroup::applications().rawValue(), 1},
                                                          {DocumentGroup::pdf().rawValue(), 1},
                                                          {DocumentGroup::word().rawValue(), 1}}));
    }
}

}  // namespace
}  // namespace zorlan::ui
