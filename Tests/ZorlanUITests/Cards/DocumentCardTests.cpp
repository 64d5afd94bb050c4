/*
 * Shows document cards in a window and checks their sizes, colours, accessibility texts, and when
 * their close and actions buttons appear and take clicks. The fixture's counters record which
 * callback a click reached. A test normally calls add() for its cards, then show() once, and then
 * changes the state by hovering, moving the focus or calling setInputs() again. The outcome is
 * read from the counters, the card's model, its child buttons or a screenshot. Buttons are looked
 * up by object names that end in the card's id, such as "document-close-4" for card 4.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "CardTestSupport.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Cards/CardControlButtons.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"

namespace zorlan::ui {
namespace {

using testing::clickThroughWindow;
using testing::hasColour;
using testing::hover;
using testing::wordCard;
using zorlan::testing::accessibleChildren;
using zorlan::testing::accessibleHint;
using zorlan::testing::accessibleName;
using zorlan::testing::accessibleRole;
using zorlan::testing::accessibleSelected;
using zorlan::testing::accessibleValue;
using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// A window's picture: a sky over a page, so a thumbnail reads as one.
QImage thumbnail() {
    QImage image(320, 200, QImage::Format_ARGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    // The thumbnail test searches its screenshot for exactly this blue, so the two have to change
    // together.
    painter.fillRect(0, 0, 320, 28, QColor(70, 130, 200));
    painter.setPen(QColor(120, 120, 120));
    for (int y = 50; y < 190; y += 14) painter.drawLine(24, y, 296, y);
    return image;
}

class DocumentCardTest : public ::testing::Test {
public:
    // The order of these members matters: installed is built from sim, and both come before the
    // window, so the widgets are destroyed before either of them.
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    // The panel's own content holds the keyboard focus; a card's controls have it only when the user moves it there.
    QWidget* elsewhere = new QWidget(&window);
    // Counts of callback runs, shared by all cards of a test. menus counts how often a menu was
    // built, not how often a button was pressed.
    int actions = 0, closes = 0, menus = 0;

    DocumentCardTest() {
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        // It is outside the layout and has no size, so it can hold the focus without moving the
        // cards or taking a click.
        elsewhere->setFixedSize(0, 0);
        elsewhere->setFocus();
        layout->setContentsMargins(8, 8, 8, 8);
        window.resize(236, 120);
    }

    // Without a menu the actions member stays an empty function, which is how a card is told to
    // have no actions button.
    CardActions callbacks(bool withMenu = true) {
        CardActions made{.action = [this] { ++actions; }, .close = [this] { ++closes; }, .actions = {}};
        if (withMenu)
            made.actions = [this] {
                ++menus;
                return MenuModel();
            };
        return made;
    }

    // The icon follows the card's kind; without a thumbnail the image is null, not blank.
    CardPictures pictures(const OfficeDocument& card, bool withThumbnail = false) {
        return CardPictures{.cardIcon = kindIcon(card.kind), .thumbnail = withThumbnail ? thumbnail() : QImage()};
    }

    // One flag sets both hasThumbnail and the picture itself, so the inputs and the pictures
    // cannot disagree. The window owns the new card, so the reference stays good for the rest of
    // the test.
    DocumentCard& add(const OfficeDocument& card, CardDisplayMode mode = CardDisplayMode::icons, int columns = 1,
                      bool withThumbnail = false) {
        auto* view = new DocumentCard(&window);
        DocumentCardInputs in{.document = card, .displayMode = mode, .columns = columns};
        in.hasThumbnail = withThumbnail;
        view->setInputs(in, pictures(card, withThumbnail), callbacks());
        layout->addWidget(view);
        return *view;
    }

    // Call it once, after the last add(). The stretch takes the spare height so that the cards
    // keep their own, and a card added later would land below it.
    void show() {
        layout->addStretch(1);
        // Away from wherever an earlier test left the pointer, so nothing starts hovered.
        QCursor::setPos(0, 0);
        window.move(400, 300);
        window.show();
        // Qt gives keyboard focus to widgets of the active window, so the focus tests depend on
        // this.
        QApplication::setActiveWindow(&window);
        settle();
    }
};

TEST_F(DocumentCardTest, LaysOutBothModesInOneToThreeColumnsAtTheirHeights) {
    // The height is exact for icons and for a single column. For thumbnails in two or three
    // columns it is just a lower bound, as the check at the end of the loop shows.
    const struct {
        CardDisplayMode mode;
        int columns;
        int minimumHeight;
        const char* name;
    } cases[] = {
        {CardDisplayMode::icons, 1, 54, "icons-1"},
        {CardDisplayMode::icons, 2, 78, "icons-2"},
        {CardDisplayMode::icons, 3, 78, "icons-3"},
        {CardDisplayMode::thumbnails, 1, 88, "thumbnails-1"},
        {CardDisplayMode::thumbnails, 2, 102, "thumbnails-2"},
        {CardDisplayMode::thumbnails, 3, 102, "thumbnails-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget row;
        auto* grid = new QGridLayout(&row);
        grid->setContentsMargins(8, 8, 8, 8);
        grid->setSpacing(6);
        // The row is a window of its own, so the fixture's focus holder does not serve it and it
        // needs another.
        auto* focusHolder = new QWidget(&row);
        focusHolder->setFocusPolicy(Qt::StrongFocus);
        focusHolder->setFixedSize(0, 0);
        focusHolder->setFocus();
        std::vector<DocumentCard*> cards;
        for (int column = 0; column < c.columns; ++column) {
            // The columns differ on purpose: the first has a title too long for its width, the
            // second is active and has a thumbnail, the third is minimized.
            auto card = wordCard(10 + column,
                                 column == 0 ? "Годовой отчёт о работе отдела продаж за 2026 год.docx" : "План.docx");
            card.active = column == 1;
            if (column == 2) card.minimized = true;
            auto* view = new DocumentCard(&row);
            DocumentCardInputs in{.document = card, .displayMode = c.mode, .columns = c.columns};
            in.hasThumbnail = column == 1;
            view->setInputs(in, pictures(card, column == 1), callbacks());
            // Aligned to the top, a card keeps its own height instead of being stretched to the
            // tallest in the row, which would spoil the exact checks.
            grid->addWidget(view, 0, column, Qt::AlignTop);
            grid->setColumnStretch(column, 1);
            cards.push_back(view);
        }
        // Of the 236 points the margins take 16, leaving 220. Three columns with two gaps of 6
        // share 208, about 69 each.
        row.setFixedWidth(236);
        row.move(400, 300);
        row.show();
        settle();
        // The height depends on the width, because text may wrap, so the grid is asked for the
        // height that goes with 236 before the screenshot and the checks.
        row.resize(236, grid->totalHeightForWidth(236));
        screenshot(row, "DocumentCard", c.name);
        for (DocumentCard* view : cards) {
            EXPECT_GE(view->height(), c.minimumHeight);
            if (c.mode == CardDisplayMode::icons || c.columns == 1) {
                EXPECT_EQ(view->height(), c.minimumHeight);
            }
        }
    }
}

TEST_F(DocumentCardTest, ASelectedCardHasATwoPointAccentBorderAndSaysSo) {
    auto card = wordCard(3, "Отчёт");
    card.pinnedFileID = 30;
    DocumentCard& view = add(card);
    // add() has no parameter for the selection, so the card gets a second set of inputs that
    // replaces the first.
    DocumentCardInputs in{.document = card, .displayMode = CardDisplayMode::icons, .columns = 1, .selected = true};
    view.setInputs(in, pictures(card), callbacks());
    show();
    QWidget* button = control(view, "document-3");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(accessibleName(*button), "Word: Отчёт");
    // Three facts are joined here: the icon display, the pin that comes from pinnedFileID, and the
    // selection.
    EXPECT_EQ(accessibleValue(*button), "Значок, закреплено, выбрано");
    EXPECT_EQ(accessibleHint(*button), "Показать документ в рабочей области");
    EXPECT_TRUE(accessibleSelected(*button));
    // The card itself is one element around its button and both controls, each reachable on its own; only the
    // button inside is the selected one.
    EXPECT_EQ(accessibleRole(view), QAccessible::Grouping);
    EXPECT_FALSE(accessibleSelected(view));
    const QStringList inside = accessibleChildren(view);
    for (const char* identifier : {"document-3", "document-close-3", "document-actions-3"})
        EXPECT_TRUE(inside.contains(identifier)) << identifier;

    const QImage image = screenshot(view, "DocumentCard", "selected-pinned");
    const QColor accent(0, 122, 255);
    // Halfway down, the left edge is straight and clear of the corners. Pixels 0 and 1 must be the
    // accent and pixel 3 must be far from it, so a border of one point or of four fails; pixel 2
    // is left open.
    const int middle = view.height() / 2;
    EXPECT_TRUE(hasColour(image, QRect(0, middle, 1, 1), accent, 10));
    EXPECT_TRUE(hasColour(image, QRect(1, middle, 1, 1), accent, 10));
    EXPECT_FALSE(hasColour(image, QRect(3, middle, 1, 1), accent, 40));
}

TEST_F(DocumentCardTest, HoverShowsTheControlsInPlaceOfTheIconAndTheCloseFillBesideItsCross) {
    auto card = wordCard(4, "Отчёт");
    DocumentCard& view = add(card);
    show();
    auto* close = control<DocumentCloseButton>(view, "document-close-4");
    auto* actionsButton = control<DocumentActionsButton>(view, "document-actions-4");
    ASSERT_TRUE(close && actionsButton);
    // Invisible and transparent to the mouse go together: a button that is not drawn must not
    // catch a press meant for the card.
    EXPECT_EQ(close->opacity(), 0);
    EXPECT_TRUE(close->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(close->geometry(), QRect(2, 2, 18, 18));
    // The mirror image of the close button: 18 wide with 2 left at the edge. On a card 220 wide it
    // starts at x = 200.
    EXPECT_EQ(actionsButton->geometry(), QRect(view.width() - 20, 2, 18, 18));

    screenshot(view, "DocumentCard", "idle");
    // This sends the enter event without moving the pointer, so the hover lasts until the matching
    // call with false.
    hover(view, true);
    EXPECT_EQ(close->opacity(), 1);
    EXPECT_EQ(actionsButton->opacity(), 1);
    EXPECT_EQ(view.model().iconOpacity, 0);
    const QImage hovered = screenshot(view, "DocumentCard", "hovered");
    // The button starts at (2, 2), so this area covers x from 3 to 5 and y from 7 to 10 inside it,
    // to the left of the cross.
    EXPECT_TRUE(hasColour(hovered, QRect(5, 9, 3, 4), QColor(255, 95, 88), 4));

    // A press on the visible button must close and not also activate the card beneath, hence both
    // counters are checked.
    clickThroughWindow(view, close->geometry().center());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(actions, 0);
    hover(view, false);
    EXPECT_EQ(close->opacity(), 0);
}

TEST_F(DocumentCardTest, ControlsFollowFocusDragAndTheMenuBuilder) {
    auto card = wordCard(5, "Отчёт");
    DocumentCard& view = add(card);
    show();
    auto* close = control<DocumentCloseButton>(view, "document-close-5");
    ASSERT_NE(close, nullptr);

    // Focus keeps the controls after the pointer left.
    close->setFocus(Qt::TabFocusReason);
    // The focus change and the card's reaction are given time to run before the state is read.
    settle();
    EXPECT_TRUE(view.viewState().closeFocused);
    EXPECT_EQ(close->opacity(), 1);
    elsewhere->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_EQ(close->opacity(), 0);

    // Dragged: nothing shows even under the pointer.
    DocumentCardInputs dragged{.document = card, .displayMode = CardDisplayMode::icons, .columns = 1};
    // Dragging has to win over hovering, so the card is hovered after the flag is set and both
    // controls must still be hidden.
    dragged.dragging = true;
    view.setInputs(dragged, pictures(card), callbacks());
    hover(view, true);
    EXPECT_EQ(close->opacity(), 0);
    EXPECT_EQ(control<DocumentActionsButton>(view, "document-actions-5")->opacity(), 0);
    // The hover ends first, so that in the next step the controls can appear only because of
    // previewHovered.
    hover(view, false);

    // The preview of a neighbouring folder shows the controls but keeps the idle fill.
    DocumentCardInputs preview{.document = card, .displayMode = CardDisplayMode::icons, .columns = 1};
    preview.previewHovered = true;
    view.setInputs(preview, pictures(card), callbacks());
    EXPECT_EQ(close->opacity(), 1);
    EXPECT_EQ(view.model().background, Paint::of(ColourRole::primary, 0.025));

    // No builder: no actions button at all.
    view.setInputs({.document = card}, pictures(card), callbacks(false));
    // The name must be gone, but the widget itself may remain as a child; the loop below accepts
    // that as long as it is not visible.
    EXPECT_EQ(view.findChild<QWidget*>("document-actions-5"), nullptr);
    for (auto* button : view.findChildren<DocumentActionsButton*>()) EXPECT_FALSE(button->isVisible());
}

// Two different ways of being unusable: the folder's button is hidden altogether, while the one on
// a card with a sheet is shown faded and explains itself in its tooltip.
TEST_F(DocumentCardTest, ACardThatCannotBeClosedOrHasASheetKeepsItsCloseButtonUnusable) {
    auto folder = wordCard(6, "Проекты");
    folder.kind = OfficeKind::folders;
    folder.folderPath = "/Users/me/Документы/Работа/Проекты";
    auto sheet = wordCard(7, "Отчёт");
    sheet.hasSheet = true;
    DocumentCard& folderView = add(folder);
    DocumentCard& sheetView = add(sheet);
    show();
    // Both cards can be hovered at once because hover() sends events to a widget and leaves the
    // pointer alone.
    hover(folderView, true);
    hover(sheetView, true);
    auto* folderClose = control<DocumentCloseButton>(folderView, "document-close-6");
    auto* sheetClose = control<DocumentCloseButton>(sheetView, "document-close-7");
    ASSERT_TRUE(folderClose && sheetClose);
    EXPECT_EQ(folderClose->opacity(), 0);
    EXPECT_FALSE(folderClose->isEnabled());
    EXPECT_EQ(sheetClose->opacity(), 1);
    EXPECT_FALSE(sheetClose->isEnabled());
    EXPECT_EQ(sheetClose->toolTip(), "Сначала завершите диалог документа");
    EXPECT_EQ(accessibleValue(*control(folderView, "document-6")), "/Users/me/Документы/Работа/Проекты");
    EXPECT_NE(control(folderView, "folder-path-6"), nullptr);

    const QImage image = screenshot(window, "DocumentCard", "folder-and-sheet");
    // The disabled close fill: 0.4 of the red over the card's light fill.
    const QImage sheetCard = image.copy(sheetView.geometry());
    EXPECT_FALSE(hasColour(sheetCard, QRect(5, 9, 3, 4), QColor(255, 95, 88), 4));
    // The point is (4, 9) inside the button, in its middle row and left of the cross.
    const QColor faded = sheetCard.pixelColor(6, 11);
    EXPECT_GT(faded.red(), 225);
    // Of the expected 171, the fill gives 0.4 of 95, which is 38. The other 133 is 0.6 of about
    // 222, the card's own light grey.
    EXPECT_NEAR(faded.green(), 171, 12);
    EXPECT_NEAR(faded.blue(), 168, 12);

    clickThroughWindow(sheetView, sheetClose->geometry().center());
    EXPECT_EQ(closes, 0);
    // A press on the invisible close button of the folder card is a press on the card.
    clickThroughWindow(folderView, folderClose->geometry().center());
    // The total is one after both clicks, so the press on the sheet card's disabled button did not
    // fall through to that card's action either.
    EXPECT_EQ(actions, 1);
}

TEST_F(DocumentCardTest, ThePinBadgeLetsClicksThroughToTheCardAndTheStatusLineIsOrangeUnlessAvailable) {
    auto pinned = wordCard(8, "Отчёт");
    pinned.pinnedFileID = 80;
    pinned.fullScreen = true;  // status "На весь экран", no saved status known: orange
    DocumentCard& view = add(pinned);
    show();
    auto* badge = view.findChild<PinnedCardBadge*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->geometry().bottomRight(), view.rect().bottomRight());
    // The click goes to whichever widget Qt finds at the badge's centre, so the count shows that
    // the badge itself did not take it.
    clickThroughWindow(view, badge->geometry().center());
    EXPECT_EQ(actions, 1);

    const QImage image = screenshot(view, "DocumentCard", "pinned-full-screen");
    // The search covers the lower half, where the status line is drawn, with a wide tolerance
    // because the edges of thin text blend with the background.
    EXPECT_TRUE(
        hasColour(image, QRect(0, view.height() / 2, view.width(), view.height() / 2), QColor(255, 149, 0), 40));
    EXPECT_EQ(view.model().statusLine, "На весь экран");
}

TEST_F(DocumentCardTest, ThumbnailsModeShowsThePictureOrTheFadedIcon) {
    auto card = wordCard(9, "Отчёт");
    DocumentCard& without = add(card, CardDisplayMode::thumbnails, 1, false);
    auto second = wordCard(10, "План");
    DocumentCard& with = add(second, CardDisplayMode::thumbnails, 1, true);
    // Two such cards are at least 88 high each, 192 with the margins and more with the gap between
    // them, which the fixture's 120 could not hold.
    window.resize(236, 240);
    show();
    // The spoken value follows what is actually drawn: in thumbnails mode a card without a picture
    // still calls itself an icon.
    EXPECT_EQ(accessibleValue(*control(without, "document-9")), "Значок");
    EXPECT_EQ(accessibleValue(*control(with, "document-10")), "Миниатюра");
    const QImage image = screenshot(window, "DocumentCard", "thumbnails");
    // The thumbnail's blue sky shows in the second card's box only.
    EXPECT_FALSE(hasColour(image.copy(without.geometry()), without.rect(), QColor(70, 130, 200), 6));
    // The copy is already cut to the card, so the search area is given in the card's own
    // coordinates, starting at zero.
    EXPECT_TRUE(hasColour(image.copy(with.geometry()), with.rect(), QColor(70, 130, 200), 6));
}

}  // namespace
}  // namespace zorlan::ui

namespace zorlan::ui {
namespace {

TEST_F(DocumentCardTest, AnUnavailableCardTakesNoPressesOnItselfOrItsControls) {
    DocumentCard& view = add(testing::wordCard(11, "Отчёт"));
    show();
    // Qt passes the disabled state on to child widgets, so this one call covers the close and
    // actions buttons as well as the card.
    view.setEnabled(false);
    // The card is hovered all the same, so that a press is tried in the state that would normally
    // bring up its controls.
    hover(view, true);
    auto* close = zorlan::testing::control<DocumentCloseButton>(view, "document-close-11");
    ASSERT_NE(close, nullptr);
    clickThroughWindow(view, close->geometry().center());
    clickThroughWindow(view, view.rect().center());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(menus, 0);
}

}  // namespace
}  // namespace zorlan::ui
