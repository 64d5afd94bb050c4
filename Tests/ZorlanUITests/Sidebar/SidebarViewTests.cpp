/*
 * Checks the side panel as a whole: insets, which rows are shown, the inner edge, search, drops,
 * the card list with its selection and scrolling, and how the panel appears to the window list and
 * Accessibility. Tests change the controller or the simulated Mac (sim), call pump, and read the
 * widgets. Animations run on the executor's clock, so a test moves them with executor.advance and
 * can look at a point halfway; pump alone does not finish them. Some tests compare single pixels
 * of a screenshot, which has one pixel per point.
 */
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "MacPlatform/OwnWindowContent.hpp"
#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "SidebarTestWorld.hpp"
#include "Support/QtPump.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/Resources.hpp"
#include "ZorlanUITests/Cards/CardTestSupport.hpp"
#include "ZorlanUI/Kit/DragAndDrop.hpp"
#include "ZorlanUI/Sidebar/DocumentSearchField.hpp"
#include "ZorlanUI/Sidebar/PanelResizeGrip.hpp"
#include "ZorlanUI/Sidebar/SavedSetEditorView.hpp"

namespace zorlan::ui {
namespace {

using testing::sidebarCard;
using testing::SidebarWorld;
using zorlan::testing::control;
using zorlan::testing::screenshot;

// show replaces the whole document list and pumps, so the widgets are up to date when it returns.
// row dereferences its result and needs an identifier that exists in the panel.
class SidebarViewTest : public SidebarWorld {
public:
    // Shows `cards` in «Все».
    void show(std::vector<OfficeDocument> cards) {
        instance->documents = std::move(cards);
        pump();
    }
    QWidget& row(const char* identifier) { return *control(sidebar(), identifier); }
    // isHidden looks at the row's own state, whatever its parents or the window do. A row that was
    // not hidden itself counts as shown even if something above it is invisible.
    bool rowShown(const char* identifier) { return !row(identifier).isHidden(); }
    std::vector<std::string> sectionKeys() {
        std::vector<std::string> keys;
        for (auto* section : list().sections()) keys.push_back(section->objectName().toStdString());
        return keys;
    }
};

// The widths cross the limit both ways, 189 to 190 and 300 back to 180, so a view that only ever
// switched to the wide layout would fail.
TEST_F(SidebarViewTest, TheInsetsOfEveryRowAreEightBelowOneHundredNinetyPointsAndTenFromThere) {
    startOn(0);
    SidebarView view(instance, std::nullopt);
    view.show();
    const struct {
        int width;
        bool compact;
        int inset;
    } cases[] = {{189, true, 8}, {190, false, 10}, {300, false, 10}, {180, true, 8}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.width);
        view.resize(each.width, 500);
        pump();
        // If a minimum size kept the view wider than asked, the inset checks would be testing
        // another width, so the case stops here.
        ASSERT_EQ(view.width(), each.width);
        EXPECT_EQ(view.layout().compact, each.compact);
        EXPECT_EQ(view.cardListView()->layout()->contentsMargins().left(), each.inset);
        EXPECT_EQ(view.cardListView()->layout()->contentsMargins().right(), each.inset);
        EXPECT_EQ(control(view, "document-search-row")->layout()->contentsMargins().left(), each.inset);
    }
}

// No documents are set at first, so there is no group to present. The jump bar needs both a group
// and the preference; the display controls need the group alone.
TEST_F(SidebarViewTest, WithoutAPresentedGroupTheDisplayControlsAndTheJumpBarGo) {
    startOn(2);
    for (const char* identifier : {"sidebar-header", "sidebar-actions", "sidebar-folder-tabs", "sidebar-list",
                                   "sidebar-selection-bar", "sidebar-divider", "sidebar-footer"})
        EXPECT_TRUE(rowShown(identifier)) << identifier;
    EXPECT_FALSE(rowShown("sidebar-display-controls"));
    EXPECT_FALSE(rowShown("sidebar-jump-bar"));

    show({sidebarCard(1, OfficeKind::word, "Отчёт")});
    EXPECT_TRUE(rowShown("sidebar-display-controls"));
    // Whatever value the preference starts with, the bar has to agree with it; after that both
    // values are set explicitly.
    EXPECT_EQ(rowShown("sidebar-jump-bar"), instance->preferences->showsGroupNavigation);
    instance->preferences.modify([](WorkspacePreferences& each) { each.showsGroupNavigation = true; });
    pump();
    EXPECT_TRUE(rowShown("sidebar-jump-bar"));
    instance->preferences.modify([](WorkspacePreferences& each) { each.showsGroupNavigation = false; });
    pump();
    EXPECT_FALSE(rowShown("sidebar-jump-bar"));
    EXPECT_TRUE(rowShown("sidebar-display-controls"));
}

TEST_F(SidebarViewTest, TheLineAndTheGripSitOnTheEdgeThatFacesTheWorkArea) {
    startOn(2);
    QWidget& edge = *control(sidebar(), "sidebar-inner-edge");
    QWidget& line = *control(sidebar(), "sidebar-edge-line");
    EXPECT_EQ(edge.geometry(), QRect(0, 0, 8, 700));  // at the right screen edge: the panel's left side
    EXPECT_EQ(line.geometry(), QRect(0, 0, 1, 700));
    EXPECT_EQ(sidebar().resizeGrip()->geometry(), QRect(0, 0, 8, 700));

    instance->setPanelEdge(PanelEdge::left);
    pump();
    // The numbers below rest on this width: an 8 point strip at the right side starts at 300 - 8 =
    // 292.
    ASSERT_EQ(sidebar().width(), 300);
    EXPECT_EQ(edge.geometry(), QRect(292, 0, 8, 700));
    // The line is placed relative to the 8 point strip, so it sits at 292 + 7 = 299, the panel's
    // last column. That is the column sampled from the picture below.
    EXPECT_EQ(line.geometry(), QRect(7, 0, 1, 700));
    // Light appearance: the primary colour at 0.1 over the window background, a shade darker than it.
    const QImage picture = screenshot(qtWindow(), "Sidebar", "left-edge-300x700");
    const QColor background = picture.pixelColor(150, 650);
    const QColor drawn = picture.pixelColor(299, 650);
    EXPECT_LT(drawn.lightness(), background.lightness());
    // Black at 0.1 over a lightness of 240 leaves 216, a drop of 24, which is a tenth of the
    // background. The tolerance of 6 leaves room for rounding.
    EXPECT_NEAR(background.lightness() - drawn.lightness(), 0.1 * background.lightness(), 6);
}

// Follows the row from a height of 0 through the animation to 31 and back. Hidden and without
// focus at first, the field cannot catch the keyboard while it takes no space.
TEST_F(SidebarViewTest, TheSearchFieldKeepsItsPlaceButIsEmptyUntilPresented) {
    startOn(2);
    QWidget& searchRow = *control(sidebar(), "document-search-row");
    auto* field = control<CardSearchControl>(sidebar(), "document-search");
    EXPECT_EQ(searchRow.height(), 0);
    EXPECT_TRUE(field->isHidden());
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);

    instance->focusSearch();
    pump();
    // Shown with a 0.18 s ease in and out on the main executor's clock.
    EXPECT_LT(searchRow.height(), 31);
    // 0.1 s lies inside the 0.18 s animation, so the height must be strictly between 0 and 31. The
    // second step brings the total to 0.2 s, past the end.
    executor.advance(0.1);
    zorlan::testing::settle();
    EXPECT_GT(searchRow.height(), 0);
    EXPECT_LT(searchRow.height(), 31);
    executor.advance(0.1);
    pump();
    EXPECT_EQ(searchRow.height(), 31);
    EXPECT_FALSE(field->isHidden());
    EXPECT_EQ(field->height(), 24);
    EXPECT_EQ(field->geometry().top(), 0);
    // QRect::bottom() is the last row inside, 23 for a field 24 high at the top. 31 - 23 - 1 gives
    // the 7 points kept free below it.
    EXPECT_EQ(searchRow.height() - field->geometry().bottom() - 1, 7);

    // With reduce motion the field goes at once.
    sim.setReduceMotion(true);
    instance->searchVisible = false;
    // The clock is not advanced here, so a height of 0 after this pump shows that no animation was
    // run.
    pump();
    EXPECT_EQ(searchRow.height(), 0);
    EXPECT_TRUE(field->isHidden());
}

TEST_F(SidebarViewTest, AllTakesFinderFilesAndAFolderAlsoTakesCardsAndText) {
    startOn(2);
    const Uuid folder = folderOf({}, {}, "Отчёты");
    QWidget& target = *control(sidebar(), "document-search-top");
    // Sends a drag straight to the drop area without a real mouse drag and returns whether the
    // view accepted it. The highlight stays on after an accepted drag until a leave or a drop
    // follows.
    const auto hover = [&](const QMimeData& data) {
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        const bool accepted = enter.isAccepted();
        zorlan::testing::settle();
        return accepted;
    };
    const auto leave = [&] {
        QDragLeaveEvent left;
        QApplication::sendEvent(&target, &left);
    };
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/Users/me/Отчёт.docx")});
    QMimeData text;
    text.setData(utf8TextMimeType, "Заметка");

    EXPECT_TRUE(hover(file));
    EXPECT_TRUE(sidebar().state.contentDropTarget);
    const QImage hovered = screenshot(qtWindow(), "Sidebar", "file-drag-over-all");
    // The border: the accent colour at 0.5 along the list's left inset of 10 points.
    const QRect list = control(sidebar(), "card-list-scroll")->geometry();
    const QPoint listTop = control(sidebar(), "card-list-scroll")->mapTo(&qtWindow(), QPoint(0, 0));
    EXPECT_TRUE(testing::hasColour(hovered, QRect(listTop.x() + 10, listTop.y() + list.height() / 2, 1, 1),
                                   QColor(0x7f, 0xb9, 0xff), 40));
    leave();
    EXPECT_FALSE(sidebar().state.contentDropTarget);
    // Plain text is refused while all cards are shown, and a refused drag must not light the
    // border. The same data is accepted further down, once a folder is selected.
    EXPECT_FALSE(hover(text));
    EXPECT_FALSE(sidebar().state.contentDropTarget);

    instance->selectSavedSet(folder, false);
    pump();
    EXPECT_TRUE(hover(text));
    leave();
    // No leave follows this one, so the highlight is still on when the drop arrives and the last
    // check shows that the drop itself ends it.
    EXPECT_TRUE(hover(file));
    // A drop hands the items to the folder and ends the highlight.
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(sidebar().state.contentDropTarget);
}

// Goes through the list's states in order: nothing read, read but empty, filled, filtered, no
// match, no permission. Each has its own mix of sections, empty text and permission card.
TEST_F(SidebarViewTest, TheListShowsOneSectionPerGroupKeptByItsKeyAndSaysWhyWhenEmpty) {
    startOn(2);
    // Nothing read yet: the list neither shows cards nor says that no document is open.
    EXPECT_TRUE(list().emptyLabel()->isHidden());
    EXPECT_TRUE(list().sections().empty());
    screenshot(qtWindow(), "Sidebar", "empty-before-first-reading");
    instance->refresh();  // reads a desktop without document windows
    pump();
    // This flag separates the two empty states. Until it is set the list stays silent, because it
    // cannot yet tell an empty desktop from one that has not been looked at.
    ASSERT_TRUE(*instance->desktopRead);
    EXPECT_EQ(list().emptyLabel()->text().toStdString(),
              "Откройте документ на этом рабочем столе или нажмите «Собрать все окна».");
    EXPECT_FALSE(list().emptyLabel()->isHidden());
    screenshot(qtWindow(), "Sidebar", "empty-after-first-reading");

    show({sidebarCard(1, OfficeKind::word, "Отчёт"), sidebarCard(2, OfficeKind::pdf, "Счёт")});
    EXPECT_TRUE(list().emptyLabel()->isHidden());
    ASSERT_EQ(list().sections().size(), 2u);
    GroupSectionView* word = list().section(DocumentGroup::word());
    ASSERT_NE(word, nullptr);

    instance->setSearchQuery("отчёт");
    pump();
    // Compares pointers, not titles: filtering must keep the existing section widget for a group
    // that stays, instead of building an equal one.
    EXPECT_EQ(list().sections(), std::vector<GroupSectionView*>{word});
    instance->setSearchQuery("смета");
    pump();
    EXPECT_TRUE(list().sections().empty());
    EXPECT_EQ(list().emptyLabel()->text().toStdString(), "Ничего не найдено. Измените запрос или очистите поиск.");

    // Without Accessibility and with no pinned file, «Все» shows the permission card alone.
    instance->setSearchQuery("");
    // The query is emptied first, so the text about finding nothing cannot be the reason for what
    // is shown next.
    instance->accessibilityAllowed = false;
    pump();
    EXPECT_TRUE(list().sections().empty());
    EXPECT_TRUE(list().emptyLabel()->isHidden());
    EXPECT_FALSE(list().permissionSlot()->isHidden());
}

TEST_F(SidebarViewTest, AClickOnEmptySpaceOrEscapeClearsTheSelection) {
    startOn(2);
    const auto card = sidebarCard(1, OfficeKind::word, "Отчёт");
    show({card});
    qtWindow().activateWindow();
    QApplication::setActiveWindow(&qtWindow());
    pump();

    instance->toggleCardSelection(card);
    // In a panel 300 wide and 700 high with a single card at the top, this point lies in the empty
    // lower part of the list. The click goes in through the window, so Qt picks the widget under
    // it.
    testing::clickThroughWindow(qtWindow(), QPoint(150, 600));
    EXPECT_TRUE(instance->selectedCardKeys->empty());

    // The click has emptied the selection, so the card is selected again to give Escape something
    // to clear.
    instance->toggleCardSelection(card);
    QTest::keyClick(&qtWindow(), Qt::Key_Escape);
    EXPECT_TRUE(instance->selectedCardKeys->empty());
}

TEST_F(SidebarViewTest, ACardThatCanNoLongerBeSelectedLeavesTheSelection) {
    startOn(2);
    const auto kept = sidebarCard(1, OfficeKind::word, "Отчёт");
    const auto gone = sidebarCard(2, OfficeKind::word, "План");
    show({kept, gone});
    instance->toggleCardSelection(kept);
    instance->toggleCardSelection(gone);
    // The second card simply disappears from the documents and nobody deselects it. The selection
    // has to be trimmed to what is still there, or later actions would reach a card that is gone.
    show({kept});
    EXPECT_EQ(*instance->selectedCardKeys, (std::set<CardSelectionKey>{CardSelectionKey::window(1)}));
}

// Drag state lives in two places, group drags in the controller and card drags in the view's
// state. Both are filled here, because a drag left over in either would still mark a target when
// the user returns.
TEST_F(SidebarViewTest, AnotherProgramComingForwardDropsDragsAndEndsSearchEditingButKeepsTheQuery) {
    startOn(2);
    sim.addApplication(500, "com.apple.TextEdit", "TextEdit");
    instance->setSearchQuery("отчёт");
    instance->searchEditing = true;
    instance->draggedGroup = DocumentGroup::word();
    instance->groupDropTarget = DocumentGroup::pdf();
    sidebar().state.cardDrag->draggedDocumentID = 1;
    sidebar().state.cardDrag->lastDragTarget = 2;
    pump();

    sim.setFrontmostApplication(ownPID);  // the program itself: nothing
    pump();
    // The first notice names the program's own process and must not end the editing; only a
    // different program in front does.
    EXPECT_TRUE(instance->searchEditing);

    sim.setFrontmostApplication(500);
    pump();
    EXPECT_FALSE(instance->searchEditing);
    EXPECT_FALSE(instance->draggedGroup->has_value());
    EXPECT_FALSE(instance->groupDropTarget->has_value());
    EXPECT_FALSE(sidebar().state.cardDrag->draggedDocumentID->has_value());
    EXPECT_FALSE(sidebar().state.cardDrag->lastDragTarget->has_value());
    EXPECT_EQ(*instance->searchQuery, "отчёт");
}

TEST_F(SidebarViewTest, AClickInTheSearchFieldWhileAnotherProgramIsInFrontBringsTheProgramAndThePanelForward) {
    // Before macOS 14 the program may bring itself forward from the background.
    sim.setOperatingSystemVersion({13, 6, 0});
    startOn(2);
    instance->focusSearch();
    pump();
    // Runs the 0.18 s animation to its end, so the field has its full height and its centre can be
    // clicked.
    executor.advance(0.2);
    pump();
    sim.addApplication(500, "com.apple.TextEdit", "TextEdit");
    sim.setFrontmostApplication(500);
    pump();
    auto* field = control<CardSearchControl>(sidebar(), "document-search");
    testing::clickThroughWindow(*field, field->rect().center());
    // Coming forward is not finished when the click returns, so the test keeps pumping until the
    // simulated workspace names this program. There may be no frontmost application for a moment,
    // hence the check before the dereference.
    ASSERT_TRUE(zorlan::testing::pumpUntil(executor, [&] {
        const auto front = sim.workspace().frontmostApplication();
        return front && front->processIdentifier() == ownPID;
    }));
    // The program in front is not enough for typing: the panel's window must also be key and the
    // field must hold the focus, and only then does editing count as begun.
    EXPECT_TRUE(sim.ownWindows().isKey(instance->panel->windowNumber()));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(instance->searchEditing);
}

class SidebarScrollTest : public SidebarViewTest {
public:
    QScrollBar& bar() { return *sidebar().scrollArea()->verticalScrollBar(); }
    // The result is in the coordinates of document-search-top, which mapTo requires to be an
    // ancestor of the section. The jump test compares it with the scroll bar's value.
    int sectionTop(const DocumentGroup& group) {
        return list().section(group)->mapTo(control(sidebar(), "document-search-top"), QPoint(0, 0)).y();
    }
    // Many cards of three groups, so the list scrolls.
    void fill() {
        std::vector<OfficeDocument> cards;
        // Ids 1 to 6 become Word cards, 7 to 10 PDF and 11 to 12 text, so the PDF group starts
        // well below the top and has something after it.
        for (std::uint64_t i = 1; i <= 12; ++i)
            cards.push_back(sidebarCard(i, i <= 6 ? OfficeKind::word : i <= 10 ? OfficeKind::pdf : OfficeKind::text,
                                        "Документ " + std::to_string(i)));
        show(cards);
        // Scroll checks mean nothing if everything fits. A failure here returns from this helper
        // only; the calling test goes on.
        ASSERT_GT(bar().maximum(), 0);
    }
};

TEST_F(SidebarScrollTest, AJumpOpensTheGroupAndScrollsToItInAFifthOfASecond) {
    startOn(2);
    fill();
    // Collapsed beforehand, so the jump has to open the group as well as scroll to it.
    instance->setGroupCollapsed(DocumentGroup::pdf(), true);
    pump();
    sidebar().jump(DocumentGroup::pdf());
    pump();
    EXPECT_FALSE(instance->collapsedGroups->contains(DocumentGroup::pdf()));
    // The bar cannot go past its maximum, so a group near the end does not reach the top: with a
    // section at 500 and a maximum of 420 the scroll ends at 420.
    const int target = std::min(sectionTop(DocumentGroup::pdf()), bar().maximum());
    ASSERT_GT(target, 0);
    executor.advance(0.1);
    zorlan::testing::settle();
    EXPECT_GT(bar().value(), 0);
    EXPECT_LT(bar().value(), target);
    // Together with the first step this makes 0.22 s, just past the 0.2 s the scroll takes; the
    // check before it caught the bar on its way.
    executor.advance(0.12);
    pump();
    EXPECT_EQ(bar().value(), target);

    // The same group again still scrolls, also with reduce motion on.
    bar().setValue(0);
    sim.setReduceMotion(true);
    sidebar().jump(DocumentGroup::pdf());
    pump();
    // Still navigating after a pump means that the scroll is under way and was not replaced by an
    // immediate move, although reduce motion is on.
    EXPECT_TRUE(sidebar().navigating());
    executor.advance(0.25);
    pump();
    EXPECT_EQ(bar().value(), target);
}

TEST_F(SidebarScrollTest, ANewQueryOrAnotherTabScrollsToTheTopAtOnce) {
    startOn(2);
    const Uuid folder = folderOf({}, {}, "Отчёты");
    fill();
    bar().setValue(bar().maximum());
    // Every title made by fill contains this word, so the list keeps its length. The bar can reach
    // 0 only because the new query resets it, not because the content got shorter.
    instance->setSearchQuery("Документ");
    pump();
    EXPECT_EQ(bar().value(), 0);

    bar().setValue(bar().maximum());
    // Card ids of a drag begun on the old tab must not survive the switch, so they are set here
    // and expected to be empty afterwards.
    sidebar().state.cardDrag->draggedDocumentID = 3;
    sidebar().state.cardDrag->lastDragTarget = 4;
    instance->selectSavedSet(folder, false);
    pump();
    // As with the query, the clock was not advanced, so the list went to the top without an
    // animated scroll.
    EXPECT_EQ(bar().value(), 0);
    EXPECT_FALSE(sidebar().state.cardDrag->draggedDocumentID->has_value());
    EXPECT_FALSE(sidebar().state.cardDrag->lastDragTarget->has_value());
}

TEST_F(SidebarViewTest, AControllerStartedWithTheRealContentShowsThePanelWithItsControls) {
    startOn(2);
    const mac::Rect frame = instance->panel->frame();
    EXPECT_EQ(frame, (mac::Rect{3360 + 2000 - 300, 0, 300, 700}));
    const auto listed = sim.windowServer().copyWindowInfo(mac::kCGWindowListOptionAll, 0);
    bool found = false;
    for (const mac::Value& each : *listed->asArray())
        if (each.asDictionary()->find(mac::kCGWindowNumber)->uint32Value() == instance->panel->windowNumber()) {
            found = true;
            // The panel's own frame counts y upwards from 0 and is 700 high, so its top lies at
            // 700 and the window list gives 900 - 700 = 200. x is the same in both: 3360 + 2000 -
            // 300 = 5060.
            const auto bounds = mac::rectFromDictionary(*each.asDictionary()->find(mac::kCGWindowBounds)->asDictionary());
            // The window list's y runs down from the primary screen's top (900 points high).
            EXPECT_EQ(bounds, (mac::Rect{3360 + 2000 - 300, 200, 300, 700}));
        }
    EXPECT_TRUE(found);

    std::set<std::string> identifiers;
    // Gathers the identifiers of the whole element tree into one set. It is a std::function
    // because a lambda stored with auto cannot call itself by name.
    const std::function<void(const std::vector<mac::OwnWindowElement>&)> collect =
        [&](const std::vector<mac::OwnWindowElement>& elements) {
            for (const auto& element : elements) {
                identifiers.insert(element.identifier);
                collect(element.children);
            }
        };
    const auto content = mac::OwnWindowContent::read(instance->panel->windowNumber());
    ASSERT_TRUE(content);
    collect(*content);
    for (const char* identifier : {"sidebar", "panel-resize-grip", "card-list", "window-close", "window-minimize"})
        EXPECT_TRUE(identifiers.contains(identifier)) << identifier;
    // The search field is not shown, so Accessibility does not find it.
    EXPECT_FALSE(identifiers.contains("document-search"));
}

TEST_F(SidebarViewTest, TheFolderEditorShowsAsASheetOnThePanelsWindow) {
    startOn(2);
    instance->presentSavedSetEditor(std::nullopt, std::nullopt);
    pump();
    auto* host = qtWindow().findChild<SavedSetEditorHost*>();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->sheet(), nullptr);
    EXPECT_EQ(host->sheet()->parentWidget(), &qtWindow());
    // The controller's field is the only thing changed. The sheet has to follow it both ways, or
    // the editor would stay open after the controller has dropped it.
    instance->savedSetEditor = std::nullopt;
    pump();
    EXPECT_EQ(host->sheet(), nullptr);
}

// The click goes to the title bar's own button, so the path from the window to the controller is
// covered, and the busy flag is what makes the controller refuse.
TEST_F(SidebarViewTest, TheCloseButtonAsksThePanelFirst) {
    startOn(2);
    instance->collectingWindows = true;  // a busy panel stays
    pump();
    testing::clickThroughWindow(*control(qtWindow(), "window-close"), QPoint(7, 7));
    EXPECT_TRUE(instance->panel->isVisible());
}

TEST_F(SidebarViewTest, ScreenshotsOfThePanelWithCardsAndTheSearchField) {
    const auto cards = std::vector<OfficeDocument>{
        sidebarCard(1, OfficeKind::word, "Отчёт за квартал"), sidebarCard(2, OfficeKind::word, "План"),
        sidebarCard(3, OfficeKind::pdf, "Счёт № 17"), sidebarCard(4, OfficeKind::text, "Заметки")};
    for (const auto& [display, name] : {std::pair<std::size_t, const char*>{2, "panel-300x700"},
                                        std::pair<std::size_t, const char*>{3, "panel-180x700"}}) {
        SCOPED_TRACE(name);
        startOn(display);
        show(cards);
        instance->focusSearch();
        pump();
        executor.advance(0.2);
        pump();
        const QImage picture = screenshot(qtWindow(), "Sidebar", name);
        const int width = display == 2 ? 300 : 180;
        // Confirms one pixel per point, which the pixel positions in these tests depend on.
        ASSERT_EQ(picture.size(), QSize(width, 700));
        // The grip bar, 3 × 36 in the middle of the inner edge's 8 points.
        const QImage grip = sidebar().resizeGrip()->grab().toImage();
        const QColor barColour = grip.pixelColor(4, 350);
        const QColor beside = grip.pixelColor(1, 350);
        EXPECT_LT(barColour.lightness(), beside.lightness());
        EXPECT_EQ(grip.pixelColor(4, 330).lightness(), grip.pixelColor(4, 300).lightness());
        // The field: 24 high under the title bar, inset by 10 (8 when compact).
        auto* field = control<CardSearchControl>(sidebar(), "document-search");
        EXPECT_EQ(field->height(), 24);
        EXPECT_EQ(field->mapTo(&sidebar(), QPoint(0, 0)).x(), width < 190 ? 8 : 10);
        // Stopped and released before the loop starts the next panel, since startOn puts a new
        // controller into the same field.
        instance->stop();
        instance.reset();
    }
}

// A window's picture for a thumbnail: a white page with grey lines of text under a title bar.
std::shared_ptr<const mac::Image> pageThumbnail() {
    QImage page(240, 160, QImage::Format_RGBA8888);
    page.fill(QColor(0xFA, 0xFA, 0xFA));
    {
        // The painter lives in its own block so that it has finished with the page before the
        // bytes are copied out.
        QPainter painter(&page);
        painter.fillRect(0, 0, 240, 14, QColor(0xE6, 0xE6, 0xE8));
        // Ten lines from y = 30 to 138. The remainder is 6 at 42, 78 and 114, so those three are
        // 120 wide and the others 200, like the ends of paragraphs.
        for (int y = 30; y < 150; y += 12) painter.fillRect(20, y, y % 36 == 6 ? 120 : 200, 5, QColor(0xC8, 0xC8, 0xCC));
    }
    mac::Image image;
    image.width = page.width();
    image.height = page.height();
    // Four bytes per pixel make rows of 240 × 4 = 960 bytes without padding, so the whole buffer
    // can be copied in one piece. The copy also outlives the local page.
    image.rgba.assign(page.constBits(), page.constBits() + page.sizeInBytes());
    return std::make_shared<const mac::Image>(std::move(image));
}

// The demo's applications on cards in both views, their groups' headers and the jump row: each shows its own
// picture, the one the stand-in's Dock shows for it.
TEST_F(SidebarViewTest, ScreenshotsOfTheDemosApplicationsOnCardsInBothViews) {
    // A second simulated Mac that only supplies the demo's application bundles. They are copied
    // into the test's own Mac before startOn, so the panel is built with the applications already
    // installed.
    mac::SimulatedMac demo;
    const auto loaded = mac::loadScenarioFile(demo, (resourceFolder() / "Scenarios" / "demo.json").string());
    ASSERT_TRUE(loaded) << loaded.error().description();
    for (const mac::SimBundle& bundle : demo.simulatedLaunchServices().bundles())
        sim.simulatedLaunchServices().installBundle(bundle);
    startOn(2);
    show({sidebarCard(1, OfficeKind::word, "Квартальный отчёт"), sidebarCard(2, OfficeKind::excel, "Бюджет 2027"),
          sidebarCard(3, OfficeKind::pdf, "Презентация"), sidebarCard(4, OfficeKind::text, "Заметки")});
    const QImage picture = screenshot(qtWindow(), "Sidebar", "demo-applications-icons");
    // Each card shows its application's colour (the middle of its tile, the band of the PDF page), and no other's.
    const struct {
        const char* card;
        QColor colour;
    } cards[] = {
        {"document-1", QColor(0x34, 0x70, 0xCD)},  // Word
        {"document-2", QColor(0x32, 0x99, 0x4E)},  // Excel
        {"document-3", QColor(0xF5, 0x98, 0x3F)},  // Preview's PDF
        {"document-4", QColor(0x8D, 0x51, 0xBF)},  // TextEdit
    };
    for (const auto& c : cards) {
        SCOPED_TRACE(c.card);
        QWidget& card = *control(sidebar(), c.card);
        const QRect area(card.mapTo(&qtWindow(), QPoint(0, 0)), card.size());
        // Every card is checked against all four colours, 16 checks in all. The expected value is
        // true only when both loops point at the same entry, so a card with another application's
        // picture fails twice: its own colour is absent and a foreign one is found.
        for (const auto& other : cards)
            EXPECT_EQ(testing::hasColour(picture, area, other.colour, 20), &other == &c) << other.card;
    }

    instance->preferences.modify([](WorkspacePreferences& each) { each.cardDisplayMode = CardDisplayMode::thumbnails; });
    // Only cards 1 and 3 get a picture, so the screenshot shows cards with and without a thumbnail
    // next to each other.
    instance->cardThumbnails = std::map<std::uint64_t, std::shared_ptr<const mac::Image>>{{1, pageThumbnail()},
                                                                                         {3, pageThumbnail()}};
    pump();
    screenshot(qtWindow(), "Sidebar", "demo-applications-thumbnails");
}

}  // namespace
}  // namespace zorlan::ui
