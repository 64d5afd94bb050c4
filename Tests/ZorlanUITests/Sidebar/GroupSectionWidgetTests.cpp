/*
 * Checks a single sidebar section by handing it ready-made models and writing down what it asks of
 * its actions. Models go in through show(); clicks, menu presses and header drags come out as
 * lines in the recorder's calls, which the tests compare whole and in order. Nothing leads from a
 * recorded call back to the section, so a test that wants the outcome of a click shows the next
 * model itself. Animation time moves only when a test advances the manual executor, while settle()
 * lets the widgets catch up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "SectionTestSupport.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Cards/ApplicationTile.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Sidebar/GroupReorder.hpp"
#include "ZorlanUITests/Cards/CardTestSupport.hpp"

namespace zorlan::ui {
namespace {

using testing::clickThroughWindow;
using testing::sendMouse;
using zorlan::testing::accessibleName;
using zorlan::testing::accessibleValue;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// A menu with one entry whose action does nothing: there is something to open, and choosing the
// entry would have no effect.
MenuModel oneEntry(const std::string& title) {
    MenuModel menu;
    menu.items.push_back(MenuItem{.title = title, .action = [] {}});
    return menu;
}

// Writes down what a section, its cells and its header drag ask of their actions, one line each. The header's click
// changes the group when `collapses` says so; a header drag starts when `dragAllowed` does.
class RecordingSectionActions final : public GroupSectionActions {
public:
    std::vector<std::string> calls;
    // The answer toggleCollapsed gives: whether the click changed the group. No model changes with
    // it.
    bool collapses = true;
    // The gate canDrag reports. It is separate from dragAllowed in the reorder model, and a test
    // can set the two differently.
    bool dragAllowed = true;

    bool toggleCollapsed(const DocumentGroup& group) override {
        calls.push_back("toggle " + group.rawValue());
        return collapses;
    }
    // Records the number of documents as well, so a test sees that the section passes all its
    // cards and not just its group.
    MenuModel menu(const DocumentGroup& group, const std::vector<OfficeDocument>& documents) override {
        calls.push_back("menu " + group.rawValue() + " of " + std::to_string(documents.size()));
        return oneEntry("Закрыть");
    }

    void click(const OfficeDocument& card, bool commandHeld) override {
        calls.push_back(std::string(commandHeld ? "command-click " : "click ") + std::to_string(card.id));
    }
    void close(std::uint64_t card) override { calls.push_back("close " + std::to_string(card)); }
    // The request is recorded, but the menu handed back is empty.
    MenuModel actionsMenu(const OfficeDocument& card) override {
        calls.push_back("actions " + std::to_string(card.id));
        return {};
    }
    void toggleSelection(const OfficeDocument& card) override { calls.push_back("select " + std::to_string(card.id)); }
    // Leaves no line, so calls does not show whether a card was brought forward.
    void bringForward(const OfficeDocument&) override {}
    MenuModel moveMenu(std::uint64_t card) override {
        calls.push_back("move menu " + std::to_string(card));
        return oneEntry("Переместить выше");
    }
    // Offers no item to drag, so a card drag is recorded as asked for and carries nothing.
    std::optional<DropItem> beginDrag(const OfficeDocument& card) override {
        calls.push_back("card drag " + std::to_string(card.id));
        return std::nullopt;
    }
    void dragEnded() override { calls.push_back("card drag ended"); }
    DropOperation dragEntered(std::uint64_t target, const DropInfo&) override {
        calls.push_back("enter " + std::to_string(target));
        return DropOperation::cancel;
    }
    // Moves are refused like entries but not recorded, so the number of moves cannot change what a
    // test compares.
    DropOperation dragMoved(std::uint64_t, const DropInfo&) override { return DropOperation::cancel; }
    void dragExited(std::uint64_t target) override { calls.push_back("exit " + std::to_string(target)); }
    bool dropped(std::uint64_t target, const DropInfo&) override {
        calls.push_back("drop " + std::to_string(target));
        return false;
    }

    // Asking the gate leaves no line; a drag first shows in calls when begin is reached.
    bool canDrag() override { return dragAllowed; }
    bool begin(const DocumentGroup& source) override {
        calls.push_back("header drag " + source.rawValue());
        return true;
    }
    // A hover over no group is written as "none", which keeps it apart from no hover at all.
    void hover(const std::optional<DocumentGroup>& target) override {
        calls.push_back("hover " + (target ? target->rawValue() : std::string("none")));
    }
    void drop(const DocumentGroup& source, const std::optional<DocumentGroup>& destination) override {
        calls.push_back("header drop " + source.rawValue() + " on " +
                        (destination ? destination->rawValue() : std::string("none")));
    }
    void cancel() override { calls.push_back("header drag cancelled"); }
};

OfficeDocument wordCard(std::uint64_t id, const std::string& title) {
    OfficeDocument card;
    card.id = id;
    // Window ids are offset by 100, so card 2 has window 102 and the two kinds of id cannot be
    // mistaken for each other.
    card.windowID = static_cast<std::uint32_t>(100 + id);
    card.kind = OfficeKind::word;
    card.title = title;
    return card;
}

// A cell as the model hands it: a document card, or a tile when `icons`.
CardCellModel cellModel(const OfficeDocument& card, bool icons = false, bool available = true,
                        CardDropIndicator indicator = {}) {
    // Both kinds of input start empty, and only the one that matches icons is filled in below.
    CardCellModel model{.card = card,
                        .icons = icons,
                        .tile = {},
                        .document = {},
                        .pictures = {},
                        .available = available,
                        .indicator = indicator};
    if (icons)
        model.tile = ApplicationTileInputs{.document = card, .hasClose = true, .hasActions = true};
    else
        model.document = DocumentCardInputs{.document = card, .hasActions = true};
    return model;
}

// A Word section of `cards` in one run of document cards (none while collapsed), its menu as given.
GroupSectionModel sectionModel(const std::vector<OfficeDocument>& cards, bool collapsed,
                               GroupSectionMenuModel menu = {}, GroupReorderModel reorder = {.dragAllowed = true}) {
    // The documents and the header's count come from all the cards whether or not the section is
    // collapsed; only the runs differ.
    GroupSectionModel model{.group = DocumentGroup::word(),
                            .documents = cards,
                            .header = GroupSectionHeaderModel::make("Word", cards.size(), collapsed),
                            .menu = std::move(menu),
                            .reorder = reorder,
                            .runs = {},
                            .columnCount = 1};
    // A collapsed or empty section gets no run at all, rather than a run without cells.
    if (!collapsed && !cards.empty()) {
        CardRunModel run{.icons = false, .cells = {}};
        for (const auto& card : cards) run.cells.push_back(cellModel(card));
        model.runs.push_back(std::move(run));
    }
    return model;
}

// The menu is present in either case; enabled only decides whether it can be pressed.
GroupSectionMenuModel shownMenu(bool enabled) {
    return GroupSectionMenuModel{.present = true,
                                 .enabled = enabled,
                                 .accessibilityLabel = "Действия группы Word",
                                 .help = "Закрыть документы группы Word",
                                 .saveTitle = "Сохранить и закрыть все",
                                 .discardTitle = "Закрыть все без сохранения"};
}

// One section in a window of the side panel's width, over recorded actions and no panel.
class GroupSectionWidgetTest : public ::testing::Test {
public:
    // Order matters among these members: installed refers to sim, and the window and view come
    // after both, so they are destroyed while the simulated system still stands.
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    // Its time stands still until a test advances it, so an animation can be caught halfway and
    // then finished at will.
    ManualExecutor executor;
    // Held by the test as well as handed to the view, which lets the tests change the answers and
    // read the calls between events.
    std::shared_ptr<RecordingSectionActions> actions = std::make_shared<RecordingSectionActions>();
    QWidget window;
    // Owned by the window as its child, which is why a plain pointer is enough and the window has
    // to be declared first.
    DocumentSectionView* view = new DocumentSectionView(DocumentGroup::word(), actions, &window);
    const std::vector<OfficeDocument> cards{wordCard(1, "Отчёт"), wordCard(2, "Письмо")};

    GroupSectionWidgetTest() {
        auto* layout = new QVBoxLayout(&window);
        // The side margins of 10 take 20 from the window's width of 256 and leave the section 236,
        // the width the column test calculates with.
        layout->setContentsMargins(10, 8, 10, 8);
        layout->addWidget(view);
        // The stretch takes the spare height, so the section keeps its own height at the top
        // instead of filling 600 points.
        layout->addStretch(1);
        window.move(200, 100);
        window.resize(256, 600);
        show(sectionModel(cards, false));
        window.show();
        settle();
    }

    void show(const GroupSectionModel& model) {
        view->setModel(model);
        settle();
    }
    // Presses and releases at the same point with no move between, which the header's drag gesture
    // takes as a click. The events go to the tracking view, as that is what receives the mouse
    // over the header.
    void clickHeader() {
        QWidget& tracking = *view->reorder()->trackingView();
        const QPointF middle = QRectF(tracking.rect()).center();
        sendMouse(tracking, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
        sendMouse(tracking, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
        settle();
    }
};

// One view takes all the models in turn, so each row also checks the change from the row before,
// such as cells coming back after the collapsed row.
TEST_F(GroupSectionWidgetTest, TheSectionDrawsTheHeaderMenuAndCellsItIsHanded) {
    const struct {
        const char* name;
        GroupSectionModel model;
        bool runsShown;
        std::size_t cells;
        bool menuShown, menuEnabled;
        const char* headerLabel;
    } cases[] = {
        {"expanded, nothing to close", sectionModel(cards, false), true, 2, false, false, "Свернуть группу Word"},
        {"expanded with its menu", sectionModel(cards, false, shownMenu(true)), true, 2, true, true,
         "Свернуть группу Word"},
        {"a menu the panel holds off", sectionModel(cards, false, shownMenu(false)), true, 2, true, false,
         "Свернуть группу Word"},
        {"collapsed", sectionModel(cards, true, shownMenu(true)), false, 0, true, true, "Развернуть группу Word"},
        {"one card left", sectionModel({cards[1]}, false), true, 1, false, false, "Свернуть группу Word"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.model);
        GroupHeaderButton& header = *view->headerButton();
        // The count follows the documents and not the cells: the collapsed section still says 2
        // while it shows none.
        EXPECT_EQ(header.model().count, std::to_string(c.model.documents.size()));
        EXPECT_EQ(accessibleName(header).toStdString(), c.headerLabel);
        EXPECT_EQ(accessibleValue(header).toStdString(), "Документов: " + std::to_string(c.model.documents.size()));
        EXPECT_EQ(accessibleName(*view->headerRow()), "Группа Word");
        EXPECT_EQ(view->runsView()->isVisible(), c.runsShown);
        EXPECT_EQ(view->cells().size(), c.cells);
        EXPECT_EQ(view->menuButton()->isVisible(), c.menuShown);
        // The button's state and texts are compared only where the model presents a menu.
        if (c.menuShown) {
            EXPECT_EQ(view->menuButton()->isEnabled(), c.menuEnabled);
            EXPECT_EQ(accessibleName(*view->menuButton()), "Действия группы Word");
            EXPECT_EQ(view->menuButton()->toolTip(), "Закрыть документы группы Word");
        }
    }
    EXPECT_EQ(view->objectName(), "group-section-word");
    EXPECT_EQ(view->menuButton()->objectName(), "group-actions-word");
    EXPECT_TRUE(actions->calls.empty());  // drawing asks nothing of the actions
}

TEST_F(GroupSectionWidgetTest, FourCardsFillRowsOfTheColumnCountEightPointsApart) {
    const std::vector<OfficeDocument> four{
        testing::SectionWorld::wordCard(1, "Отчёт"), testing::SectionWorld::wordCard(2, "Письмо"),
        testing::SectionWorld::wordCard(3, "Договор"), testing::SectionWorld::wordCard(4, "План")};
    const struct {
        int columns;
        std::vector<int> rows, places;  // per card: its row and its place in the row
    } cases[] = {
        {1, {0, 1, 2, 3}, {0, 0, 0, 0}},
        {2, {0, 0, 1, 1}, {0, 1, 0, 1}},
        {3, {0, 0, 0, 1}, {0, 1, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        // The column count is set in two places: the section's model, and the inputs of each card.
        GroupSectionModel model = sectionModel(four, false, shownMenu(true));
        model.columnCount = c.columns;
        for (auto& cell : model.runs.front().cells) cell.document.columns = c.columns;
        show(model);
        const auto cells = view->cells();
        ASSERT_EQ(cells.size(), 4u);
        // The gaps come off before dividing, and the division drops the remainder: one column is
        // 236 wide, two are (236 - 8) / 2 = 114, three are (236 - 16) / 3 = 73.
        const int width = (236 - 8 * (c.columns - 1)) / c.columns;
        for (std::size_t index = 0; index < 4; ++index) {
            SCOPED_TRACE(index);
            const QRect frame = cells[index]->geometry();
            EXPECT_EQ(frame.width(), width);
            // Places are measured from the first card, so with three columns the third card starts
            // 2 * (73 + 8) = 162 to its right.
            EXPECT_EQ(frame.left(), cells[0]->x() + c.places[index] * (width + 8));
            if (index == 0) continue;
            // A card in the same row as the one before shares its top. Otherwise it starts 8
            // points under it; the extra 1 is there because QRect::bottom() is the last row inside
            // the rectangle, not the edge below it.
            const int expectedTop = c.rows[index] == c.rows[index - 1] ? cells[index - 1]->y()
                                                                       : cells[index - 1]->geometry().bottom() + 1 + 8;
            EXPECT_EQ(frame.top(), expectedTop);
        }
        if (c.columns == 3) screenshot(window, "GroupSection", "four-cards-in-three-columns");
    }
}

// Whether the next model folds animated depends on what toggleCollapsed answered to the click. If
// it reported no change, a collapsed model arriving afterwards is applied at once.
TEST_F(GroupSectionWidgetTest, OnlyAClickThatChangedTheGroupFoldsTheNextModelAnimated) {
    const struct {
        const char* name;
        bool clickChanges;
        bool animated;
    } cases[] = {
        {"the click collapsed the group", true, true},
        {"the click changed nothing; the change came another way", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(sectionModel(cards, false));
        // The second round opens the section that the first left collapsed, so any movement from
        // that is run out before the click.
        executor.advance(0.2);
        settle();
        actions->calls.clear();
        actions->collapses = c.clickChanges;
        clickHeader();
        EXPECT_EQ(actions->calls, std::vector<std::string>{"toggle word"});
        EXPECT_FALSE(view->collapseAnimating());  // nothing changes before the model that brings it

        show(sectionModel(cards, true));
        // In the animated case both cells are still there right after the model arrives; without
        // animation they are gone at once.
        EXPECT_EQ(view->collapseAnimating(), c.animated);
        // Folding away, the cells it showed stay until the runs are gone.
        EXPECT_EQ(view->cells().size(), c.animated ? 2u : 0u);
        // Advancing by 0.2 is enough to finish the fold, after which both cases must look the
        // same: runs hidden and the chevron at 0 degrees.
        executor.advance(0.2);
        settle();
        EXPECT_FALSE(view->collapseAnimating());
        EXPECT_FALSE(view->runsView()->isVisible());
        EXPECT_EQ(view->headerButton()->drawnChevronDegrees(), 0);
    }
}

TEST_F(GroupSectionWidgetTest, TheMenuAndTheCellsSendTheirPressesToTheActions) {
    show(sectionModel(cards, false, shownMenu(true)));
    view->menuButton()->click();
    settle();
    ASSERT_NE(view->menuButton()->openMenu(), nullptr);
    // Closed here so that the search for open menus further down meets only the context menu.
    view->menuButton()->openMenu()->close();
    settle();

    CardCell& cell = *view->cell(2);
    // The button a card is pressed by is found by its object name, "document-" and the card's id.
    auto* body = cell.findChild<CardButton*>(QStringLiteral("document-2"));
    ASSERT_NE(body, nullptr);
    body->click();
    settle();
    const QPoint middle = cell.rect().center();
    // The event carries the position twice, within the cell and on the screen.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, middle, cell.mapToGlobal(middle));
    QApplication::sendEvent(&cell, &menu);
    settle();
    // A popup menu is a top-level widget, so it is looked for there and not among the cell's
    // children.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* open = qobject_cast<QMenu*>(top); open && open->isVisible()) open->close();
    settle();
    // The group's menu is asked for with both documents, while the context menu is the move menu
    // of the one card under the pointer.
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"menu word of 2", "click 2", "move menu 2"}));
}

// A click on a card or a tile with the modifiers a Mac gives it meaning: Command (the Super key) toggles the card in
// the selection and activates nothing, Control alone is the secondary click that opens the card's context menu, and
// Shift or Option leave it a plain click, which activates the card.
TEST_F(GroupSectionWidgetTest, AClickActivatesACommandClickSelectsAndAControlClickOpensTheContextMenu) {
    // Each row expects exactly one call. Where Control and Command are held together, Command
    // decides: the card is selected and no menu opens.
    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        const char* call;
        bool menuOpens;
    } cases[] = {
        {"plain", Qt::NoModifier, "click 1", false},
        {"⌘", Qt::MetaModifier, "select 1", false},
        {"⌃", Qt::ControlModifier, "move menu 1", true},
        {"⌃⌘", Qt::ControlModifier | Qt::MetaModifier, "select 1", false},
        {"⇧", Qt::ShiftModifier, "click 1", false},
        {"⌥", Qt::AltModifier, "click 1", false},
        {"⇧⌥", Qt::ShiftModifier | Qt::AltModifier, "click 1", false},
        {"⌘⇧", Qt::MetaModifier | Qt::ShiftModifier, "select 1", false},
    };
    // Finds a visible menu if there is one. A menu left open by one row would be found in the
    // next, so the loop closes it before going on.
    const auto openMenu = []() -> QMenu* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) return menu;
        return nullptr;
    };
    // The same rows run for a document card and then for a tile, as both have to read the
    // modifiers alike.
    for (const bool icons : {false, true}) {
        GroupSectionModel model = sectionModel({cards[0]}, false);
        // The run and its cell both carry the icons flag, and they are set together so that they
        // agree.
        model.runs.front().icons = icons;
        model.runs.front().cells = {cellModel(cards[0], icons)};
        show(model);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(icons ? "a tile, " : "a card, ") + c.name);
            actions->calls.clear();
            auto* body = view->cell(1)->findChild<CardButton*>(QStringLiteral("document-1"));
            ASSERT_NE(body, nullptr);
            // The click is sent as mouse input because QAbstractButton::click() cannot carry
            // keyboard modifiers.
            clickThroughWindow(*body, body->rect().center(), c.modifiers);
            EXPECT_EQ(actions->calls, std::vector<std::string>{c.call});
            QMenu* menu = openMenu();
            EXPECT_EQ(menu != nullptr, c.menuOpens);
            if (menu) menu->close();
            settle();
        }
    }
}

// Each row replaces the only cell of a one-card section. The tile column serves twice: it sets the
// run's icons flag and says which of the two widgets must have been drawn.
TEST_F(GroupSectionWidgetTest, ACellDrawsItsTileOrCardAvailabilityAndInsertionBar) {
    const struct {
        const char* name;
        CardCellModel model;
        bool tile;
        bool enabled;
        bool bar;
    } cases[] = {
        {"a document card", cellModel(cards[0]), false, true, false},
        {"an application tile", cellModel(cards[0], true), true, true, false},
        {"unavailable", cellModel(cards[0], false, false), false, false, false},
        {"the drop target below", cellModel(cards[0], false, true, {.shown = true, .atBottom = true}), false, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GroupSectionModel model = sectionModel({cards[0]}, false);
        model.runs.front().icons = c.tile;
        model.runs.front().cells = {c.model};
        show(model);
        CardCell& cell = *view->cell(1);
        EXPECT_EQ(cell.icons(), c.tile);
        // The two pointers have different types, so one is cast to QWidget* to give the
        // conditional a common type.
        QWidget* drawn = c.tile ? static_cast<QWidget*>(cell.tile()) : cell.documentCard();
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(drawn->isEnabled(), c.enabled);
        // The bar must be found in every row, since the model changes its visibility and not its
        // existence.
        auto* bar = cell.findChild<InsertionBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->isVisible(), c.bar);
        if (c.bar) {
            EXPECT_GT(bar->y(), cell.height() / 2);  // at the bottom edge
        }
    }
}

// Two directions are checked: first that opacity, bar and hand follow the model handed in, then
// that a gesture on the header reaches the actions as begin, hover and drop.
TEST_F(GroupSectionWidgetTest, TheHeaderDrawsTheDragItIsHandedAndSendsItsOwnToTheActions) {
    const struct {
        const char* name;
        GroupReorderModel reorder;
        double opacity;
        bool bar;
        bool openHand;
    } cases[] = {
        {"at rest", {.dragAllowed = true}, 1.0, false, true},
        {"the panel busy", {.dragAllowed = false}, 1.0, false, false},
        {"the dragged group", {.dragAllowed = true, .dimmed = true}, 0.55, false, true},
        {"the drop target", {.dragAllowed = true, .showsBar = true}, 1.0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(sectionModel(cards, false, {}, c.reorder));
        GroupReorderModifier& header = *view->reorder();
        EXPECT_DOUBLE_EQ(header.contentOpacity(), c.opacity);
        EXPECT_EQ(header.showsBar(), c.bar);
        // The open hand depends only on whether dragging is allowed; the dimmed header and the
        // drop target keep it.
        EXPECT_EQ(header.trackingView()->testAttribute(Qt::WA_SetCursor), c.openHand);
        if (c.bar) {
            screenshot(window, "GroupSection", "header-drop-target-model");
        }
    }

    // Back to a plain model that allows dragging, as the last row left the header showing a bar.
    show(sectionModel(cards, false));
    GroupReorderView& tracking = *view->reorder()->trackingView();
    sendMouse(tracking, QEvent::MouseButtonPress, {20, 10}, Qt::LeftButton, Qt::LeftButton);
    // Ten points from the press, enough to start a drag. There is no other header in the window to
    // land on, so the one move is recorded both as the start and as a hover over none.
    sendMouse(tracking, QEvent::MouseMove, {30, 10}, Qt::NoButton, Qt::LeftButton);
    // Read before the release, because the closed hand belongs to the drag in progress.
    EXPECT_EQ(tracking.cursor().shape(), Qt::ClosedHandCursor);
    sendMouse(tracking, QEvent::MouseButtonRelease, {30, 10}, Qt::LeftButton, Qt::NoButton);
    settle();
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"header drag word", "hover none", "header drop word on none"}));

    // A gate that holds no more: a press and a move are at most a click.
    actions->calls.clear();
    // The model shown still says dragAllowed is true; only the gate in the actions is shut. The
    // gesture that gave three drag calls above now ends as a click, which shows that the header
    // asks the gate and does not go by the model alone.
    actions->dragAllowed = false;
    sendMouse(tracking, QEvent::MouseButtonPress, {20, 10}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(tracking, QEvent::MouseMove, {30, 10}, Qt::NoButton, Qt::LeftButton);
    sendMouse(tracking, QEvent::MouseButtonRelease, {30, 10}, Qt::LeftButton, Qt::NoButton);
    settle();
    EXPECT_EQ(actions->calls, std::vector<std::string>{"toggle word"});
}

}  // namespace
}  // namespace zorlan::ui
