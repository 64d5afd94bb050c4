/*
 * Sends synthetic clicks, menu requests and drags to sidebar card cells and checks what they do to
 * the selection, the notice, the document order and the log. The fixture builds a section from the
 * instance's cards, finds a cell's button by its object name and sends the events there. Drags run
 * through a scripted session that must be installed before the press, so the test itself moves,
 * drops or ends them step by step. Once the order has changed, update(view) has to run before the
 * cells match the documents again. A drag leaves the mouse button down, so its test also sends the
 * release.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QMimeData>
#include <QPixmap>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <string>
#include <vector>

#include "SectionTestSupport.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanUI/Cards/ApplicationTile.hpp"
#include "ZorlanUI/Cards/CardControlButtons.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/DragAndDrop.hpp"
#include "ZorlanUITests/Cards/CardTestSupport.hpp"

namespace zorlan::ui {
namespace {

using testing::SectionWorld;
using testing::clickThroughWindow;
using testing::hasColour;
using testing::sendMouse;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

class CardCellViewTest : public SectionWorld {
public:
    // The tests read two categories from it: "Workspace" for moves of a card and "CardDrag" for
    // the steps of a drag.
    LogCapture log;

    // The order is read from the documents and not from the widgets, so a move shows here even
    // before update(view) lays the cells out again.
    std::vector<std::uint64_t> shown() const { return ids(*instance->documents); }
    // Counts whatever is logged under "Workspace", so a test that uses it must do nothing else
    // that logs in that category.
    std::size_t moves() const { return log.messages("Workspace").size(); }

    // The clickable body of the cell's tile or card.
    static QWidget& body(CardCell& cell) {
        // The lookup rests on the button's object name: card 5 needs a CardButton named
        // "document-5" inside its cell. The result is dereferenced at once, so the cell must
        // already hold that button.
        return *cell.findChild<CardButton*>(QStringLiteral("document-") + QString::number(cell.card().id));
    }

    // A press on the cell's body moved far enough to start a drag; the press stays down.
    static void pressAndDrag(CardCell& cell) {
        QWidget& button = body(cell);
        const QPointF middle = QRectF(button.rect()).center();
        sendMouse(button, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
        // Two points past the platform's own threshold, whatever its setting: with a threshold of
        // 10 the pointer travels 12.
        const QPointF away = middle + QPointF(QApplication::startDragDistance() + 2, 0);
        // A move changes no button, so the button argument is NoButton, while the held buttons
        // still include the left one. Without that the move would not count as a drag.
        sendMouse(button, QEvent::MouseMove, away, Qt::NoButton, Qt::LeftButton);
    }
    // Ends the press that pressAndDrag leaves down. Call it after the session has dropped or
    // ended, as the last step of the gesture.
    static void release(CardCell& cell) {
        QWidget& button = body(cell);
        sendMouse(button, QEvent::MouseButtonRelease, QRectF(button.rect()).center(), Qt::LeftButton,
                  Qt::NoButton);
        settle();
    }
    // In the widget's own coordinates, rounded down to whole points: a widget 10 wide gives 4.
    static QPoint middleOf(QWidget& widget) { return widget.rect().center(); }

    // The pinned card of a remembered file that is missing: activating it shows a notice, which tells a click
    // activated it.
    DocumentSectionView& missingPinnedFile() {
        const auto file = reference(1, "/Users/me/gone.docx");
        pin(file);
        // The file has to be pinned and resolved before the section is built below, because the
        // card is made from that state. No window is opened for it, so the pin is what supplies
        // the card.
        resolve(file, SavedFileStatus::missing);
        return section(DocumentGroup::word(), instance->cardDocuments(DocumentGroup::word()));
    }
};

// The order of the clicks matters: the first leaves a selection for the second to clear, and the
// second must both clear it and activate the card.
TEST_F(CardCellViewTest, ACommandClickTogglesTheCardAndAPlainClickClearsTheSelectionThenActivates) {
    auto& view = missingPinnedFile();
    ASSERT_EQ(view.cells().size(), 1u);
    CardCell& cell = *view.cells().front();
    // A copy, so the checks below do not depend on what the cell holds after the clicks.
    const OfficeDocument card = cell.card();

    clickThroughWindow(body(cell), middleOf(body(cell)), Qt::MetaModifier);
    EXPECT_TRUE(instance->isCardSelected(card));
    // Still no notice: the click with Command toggled the card instead of activating it.
    EXPECT_FALSE(instance->operationNotice->has_value());
    EXPECT_TRUE(cell.documentCard()->model().accessibilitySelected);

    clickThroughWindow(body(cell), middleOf(body(cell)));
    EXPECT_TRUE(instance->selectedCardKeys->empty());
    EXPECT_TRUE(instance->operationNotice->has_value());
}

// A secondary click is the card's menu with Command held as well: only a click of the primary button toggles.
TEST_F(CardCellViewTest, ACommandSecondaryClickOpensTheCardsMenuAndTogglesNothing) {
    auto& view = missingPinnedFile();
    CardCell& cell = *view.cells().front();
    QWidget& button = body(cell);
    // The press goes to the native window and not to the widget, so that Qt itself derives the
    // context menu event from it. A mouse event sent straight to the widget would bring no menu.
    QWindow* window = button.window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // Events for a window take their position in the window's coordinates, so the button's middle
    // is mapped up to it.
    const QPoint at = button.mapTo(button.window(), middleOf(button));
    QTest::mousePress(window, Qt::RightButton, Qt::MetaModifier, at);
    QTest::mouseRelease(window, Qt::RightButton, Qt::MetaModifier, at);
    settle();
    EXPECT_TRUE(instance->selectedCardKeys->empty());
    QMenu* menu = nullptr;
    // An open menu is a top-level widget of its own and not a child of the cell, so it is looked
    // for among all the windows.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* each = qobject_cast<QMenu*>(top); each && each->isVisible()) menu = each;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().at(0)->text(), "Переместить выше");
    // An open popup grabs the mouse, so it has to be gone before the plain click below can reach
    // the card.
    menu->close();
    settle();

    // The next plain click is the card's own.
    clickThroughWindow(button, middleOf(button));
    EXPECT_TRUE(instance->operationNotice->has_value());
}

TEST_F(CardCellViewTest, AnUnavailableCardIgnoresClicksCommandClicksAndItsButtons) {
    auto& view = missingPinnedFile();
    instance->workspaceActive = false;
    settle();
    CardCell& cell = *view.cells().front();
    // Makes sure the card really is unavailable; otherwise the checks that nothing happened would
    // say nothing about this state.
    ASSERT_FALSE(instance->cardAvailable(cell.card()));
    EXPECT_FALSE(cell.documentCard()->isEnabled());

    clickThroughWindow(body(cell), middleOf(body(cell)), Qt::MetaModifier);
    clickThroughWindow(body(cell), middleOf(body(cell)));
    EXPECT_TRUE(instance->selectedCardKeys->empty());
    EXPECT_FALSE(instance->operationNotice->has_value());
    for (auto* control : cell.findChildren<CardControlButton*>()) EXPECT_FALSE(control->isEnabled());
}

// In the plain section the dot needs a pinned file: card 5 carries a pinnedFileID and has one,
// card 6 has just a savedFileID and none. Built as a folder, with the last argument true, the
// section shows the dot for the same card 6.
TEST_F(CardCellViewTest, ACardInAFolderOrPinnedInAllShowsTheOpenDotWhileItsWindowIsOpen) {
    const auto file = reference(1, "/Users/me/Отчёт.docx");
    pin(file);
    auto open = wordCard(5, "Отчёт");
    open.savedFileID = file.id;
    open.pinnedFileID = file.id;
    auto unpinned = wordCard(6, "План");
    unpinned.savedFileID = reference(2, "/Users/me/План.docx").id;
    auto& all = section(DocumentGroup::word(), {open, unpinned});
    EXPECT_TRUE(all.cell(5)->documentCard()->model().showsOpenDot);
    EXPECT_FALSE(all.cell(6)->documentCard()->model().showsOpenDot);
    auto& folder = section(DocumentGroup::word(), {unpinned}, {}, true);
    EXPECT_TRUE(folder.cell(6)->documentCard()->model().showsOpenDot);
}

TEST_F(CardCellViewTest, TheContextMenuMovesTheCardOnePlaceWithinItsGroup) {
    instance->documents = {wordCard(1, "Отчёт"), wordCard(2, "Письмо")};
    auto& view = section(DocumentGroup::word(), instance->cardDocuments(DocumentGroup::word()));
    // Opens the card's menu, triggers the entry with this title and updates the view, so that the
    // next call finds its cell in the new order.
    const auto choose = [&](std::uint64_t card, const QString& title) {
        CardCell& cell = *view.cell(card);
        QContextMenuEvent event(QContextMenuEvent::Mouse, middleOf(cell), cell.mapToGlobal(middleOf(cell)));
        QApplication::sendEvent(&cell, &event);
        settle();
        QMenu* menu = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* each = qobject_cast<QMenu*>(top); each && each->isVisible()) menu = each;
        // A failed ASSERT returns from the lambda alone; the test itself goes on to the checks
        // after the call.
        ASSERT_NE(menu, nullptr);
        QStringList titles;
        for (QAction* action : menu->actions()) titles << action->text();
        // Both entries are there for the first card too. A move past the end of the group is a
        // command that changes nothing, not an entry left out.
        EXPECT_EQ(titles, (QStringList{"Переместить выше", "Переместить ниже"}));
        for (QAction* action : menu->actions())
            if (action->text() == title) action->trigger();
        menu->close();
        settle();
        update(view);
    };
    choose(1, "Переместить выше");  // the group's first card: nothing moves
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{1, 2}));
    choose(1, "Переместить ниже");
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{2, 1}));
}

TEST_F(CardCellViewTest, ALiveDragMovesOncePerEntryAndItsEndOutsideForgetsTheCard) {
    ScriptedDragSession session;
    // Declared after the session and so destroyed before it: the session is uninstalled while it
    // still exists.
    const ScopedDragSession installed(session);
    instance->documents = {wordCard(1, "Отчёт"), wordCard(2, "Письмо"), wordCard(3, "План")};
    // Selects card 2, while card 1 is the one dragged, so the empty selection below shows that
    // starting a drag clears other cards as well.
    instance->toggleCardSelection(instance->documents->at(1));
    auto& view = section(DocumentGroup::word(), instance->cardDocuments(DocumentGroup::word()));

    // With the scripted session the drag stays in progress after this call returns, so the test
    // can look at the state between one step and the next.
    pressAndDrag(*view.cell(1));
    ASSERT_TRUE(session.inProgress());
    EXPECT_EQ(*drag->draggedDocumentID, 1u);
    EXPECT_TRUE(instance->selectedCardKeys->empty());
    EXPECT_EQ(log.messages("CardDrag"), std::vector<std::string>{"Drag began id=1"});

    EXPECT_TRUE(session.moveTo(*view.cell(2), middleOf(*view.cell(2))));
    EXPECT_EQ(session.lastAction(), Qt::MoveAction);  // a reorder moves the card, it copies nothing
    update(view);
    // Card 1 entered card 2 from above and took the place after it: 1, 2, 3 became 2, 1, 3 without
    // a release.
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{2, 1, 3}));
    EXPECT_TRUE(session.moveTo(*view.cell(2), middleOf(*view.cell(2))));  // still over it: no new entry
    EXPECT_EQ(moves(), 1u);
    EXPECT_TRUE(session.moveTo(*view.cell(3), middleOf(*view.cell(3))));
    update(view);
    // The pointer has been over card 3 in between, so this is a new entry to card 2 and counts
    // again: 2, 3, 2 makes three moves.
    EXPECT_TRUE(session.moveTo(*view.cell(2), middleOf(*view.cell(2))));
    update(view);
    EXPECT_EQ(moves(), 3u);
    EXPECT_FALSE(view.cell(2)->indicator().shown);  // live moves draw no bar

    // Released over nothing: the panel forgets the drag.
    session.end();
    settle();
    EXPECT_FALSE(drag->draggedDocumentID->has_value());
    EXPECT_FALSE(drag->lastDragTarget->has_value());
    // The drag has used up this press, so its release must not activate the card.
    release(*view.cell(1));
    EXPECT_FALSE(instance->operationNotice->has_value());

    // Plain text from elsewhere now passes for no card: the card holds the drag, and proposes no drop.
    QMimeData text;
    text.setText(QStringLiteral(R"({"kind":"word"})"));
    QDragEnterEvent enter(middleOf(*view.cell(3)), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.cell(3), &enter);
    // Accepting the enter keeps the following move and leave events coming to this card. The
    // ignore action along with it says that nothing would be dropped here.
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction);
    QDragMoveEvent over(middleOf(*view.cell(3)), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.cell(3), &over);
    EXPECT_FALSE(over.isAccepted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(view.cell(3), &leave);
    EXPECT_EQ(moves(), 3u);
    EXPECT_EQ(log.messages("CardDrag").back(), "Drop entered target=3 valid=false");

    // Files from elsewhere are no card's: they go on to the list behind it.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/Users/me/Отчёт.docx"))});
    // The data carries a path as text as well as the URL, so the card must not take it for plain
    // text like the case above.
    files.setText(QStringLiteral("/Users/me/Отчёт.docx"));
    QDragEnterEvent fileEnter(middleOf(*view.cell(3)), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.cell(3), &fileEnter);
    EXPECT_FALSE(fileEnter.isAccepted());
    EXPECT_EQ(log.messages("CardDrag").back(), "Drop entered target=3 valid=false");
}

// A dragged card's picture is the card as drawn, translucent as a Mac draws a dragged item, so what it passes over
// shows through it.
TEST_F(CardCellViewTest, ADragShowsATranslucentPictureOfItsCardHeldWhereThePressWas) {
    ScriptedDragSession session;
    const ScopedDragSession installed(session);
    instance->documents = {wordCard(1, "Отчёт"), wordCard(2, "Письмо")};
    auto& view = section(DocumentGroup::word(), instance->cardDocuments(DocumentGroup::word()));
    CardCell& cell = *view.cell(2);
    QWidget& button = body(cell);
    QWidget& card = *cell.documentCard();

    // Pressed off the middle, a little right of the card's leading edge, and moved far enough to drag.
    const QPointF pressed(14, 9);
    sendMouse(button, QEvent::MouseButtonPress, pressed, Qt::LeftButton, Qt::LeftButton);
    sendMouse(button, QEvent::MouseMove, pressed + QPointF(QApplication::startDragDistance() + 2, 0), Qt::NoButton,
              Qt::LeftButton);
    ASSERT_TRUE(session.inProgress());

    const QPixmap& picture = session.picture();
    ASSERT_FALSE(picture.isNull());
    // Compared in points and not in pixels: at a ratio of 2 a picture 400 pixels wide counts as
    // 200.
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), card.size());
    // The picture is the card as drawn, not an empty image, and nowhere opaque.
    const QImage drawn = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    EXPECT_GT(middle.alpha(), 0);
    int mostOpaque = 0;
    // The whole picture is searched, since the middle pixel alone would miss an opaque letter or
    // edge elsewhere.
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) mostOpaque = std::max(mostOpaque, qAlpha(drawn.pixel(x, y)));
    EXPECT_GT(mostOpaque, 0);
    // The one extra step allows for rounding: an opacity of 0.5 gives 127 after the cast, and 128
    // still passes.
    EXPECT_LE(mostOpaque, static_cast<int>(255 * dragPictureOpacity) + 1);
    // The pointer holds the picture where it held the card.
    EXPECT_EQ(session.hotSpot(), button.mapTo(&card, pressed.toPoint()));

    // Drawn over the section between the two cards, as it passes there: both show through it.
    QImage over = host.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Half a card's height below the top of card 1 and 24 points in, so the picture overlaps that
    // card and what lies under it.
    const QPoint cardAt = view.cell(1)->documentCard()->mapTo(&host, QPoint(0, 0)) + QPoint(24, card.height() / 2);
    {
        // The inner scope ends the painter before the image is turned into a pixmap.
        QPainter painter(&over);
        painter.drawPixmap(cardAt, picture);
    }
    QLabel shown;
    shown.setPixmap(QPixmap::fromImage(over));
    shown.resize(over.size() / over.devicePixelRatio());
    screenshot(shown, "GroupSection", "card-drag-picture-over-the-section");
    session.end();
    release(cell);
}

TEST_F(CardCellViewTest, AnApplicationsWindowsMoveOnReleaseUnderTheAccentBar) {
    ScriptedDragSession session;
    const ScopedDragSession installed(session);
    // One column stacks the three cards, so the drop bar runs along a card's top or bottom edge.
    instance->columnCount = 1;
    instance->documents = {applicationWindow(1, "com.example.A", true), applicationWindow(2, "com.example.A"),
                           applicationWindow(3, "com.example.A")};
    const std::map<std::string, int> windows{{"com.example.A", 3}};
    auto& view = section(DocumentGroup::applications(),
                         instance->cardDocuments(DocumentGroup::applications()), windows);
    // Gives the host the height of the whole section, so that card 3 can be hovered and appears in
    // the picture.
    host.resize(host.width(), view.heightForWidth(panelWidth) + 40);
    settle();

    pressAndDrag(*view.cell(1));
    EXPECT_TRUE(session.moveTo(*view.cell(3), middleOf(*view.cell(3))));
    settle();
    // Unlike the live drag of word cards, hovering leaves the order alone; the bar announces the
    // move and the drop makes it.
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{1, 2, 3}));
    const CardDropIndicator& indicator = view.cell(3)->indicator();
    EXPECT_TRUE(indicator.shown);
    EXPECT_TRUE(indicator.atBottom);  // dragged downwards
    EXPECT_FALSE(view.cell(2)->indicator().shown);
    const QImage picture = screenshot(host, "GroupSection", "card-drag-bar");
    // The cell's geometry is relative to the runs view, so it is shifted into the host's
    // coordinates, which the picture uses.
    const QRect target = view.cell(3)->geometry().translated(view.runsView()->mapTo(&host, QPoint()));
    const QColor accent = colour(ColourRole::accent);
    // QRect::bottom() is the last row inside the cell, so the strip covers its last two rows: for
    // a cell at 40 with height 50 these are 88 and 89. Four points are left out at either end.
    EXPECT_TRUE(hasColour(picture, QRect(target.left() + 4, target.bottom() - 1, target.width() - 8, 2), accent));
    EXPECT_FALSE(hasColour(picture, QRect(target.left() + 4, target.top(), target.width() - 8, 2), accent));

    EXPECT_TRUE(session.drop(*view.cell(3), middleOf(*view.cell(3))));
    EXPECT_EQ(session.lastAction(), Qt::MoveAction);
    update(view, windows);
    // Dropped at the bottom of card 3, card 1 lands after it: 1, 2, 3 becomes 2, 3, 1.
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{2, 3, 1}));
    // The drop itself clears the drag; session.end() is not needed here.
    EXPECT_FALSE(drag->draggedDocumentID->has_value());
    for (CardCell* cell : view.cells()) EXPECT_FALSE(cell->indicator().shown);
    release(*view.cell(1));
}

}  // namespace
}  // namespace zorlan::ui
