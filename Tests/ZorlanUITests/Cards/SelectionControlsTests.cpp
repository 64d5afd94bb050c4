/*
 * Drives card selection with synthetic mouse events and counts which callbacks fire. The fixture
 * lays a hit area over one document card and records activations, closes, toggles and forwards, so
 * a test can tell whether a press reached the selection or the card beneath. The background is
 * sent hand-built events at fractional points, because the line between a click and a drag is
 * drawn finer than a whole point. The actions button is pressed through its window, and the menu
 * it reports as open is then inspected.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

#include "CardTestSupport.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Cards/SelectionControls.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"

namespace zorlan::ui {
namespace {

using testing::clickThroughWindow;
using testing::hover;
using testing::wordCard;
using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// The simulated system is declared before the widgets, so it is installed while they are built and
// still there when window goes, since members are destroyed in reverse order. The layout and the
// card are children of window, which deletes them.
class CardSelectionHitAreaTest : public ::testing::Test {
public:
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    DocumentCard* card = new DocumentCard(&window);
    CardSelectionHitArea* hitArea = new CardSelectionHitArea(*card);
    int activations = 0, toggles = 0, forwards = 0, closes = 0;
    // The counters cannot show which of the two hit area callbacks ran first, so both also write
    // their name here. Nothing clears it between clicks.
    std::vector<std::string> order;

    CardSelectionHitAreaTest() {
        const auto document = wordCard(1, "Отчёт");
        card->setInputs({.document = document}, CardPictures{.cardIcon = kindIcon(OfficeKind::word), .thumbnail = {}},
                        CardActions{.action = [this] { ++activations; },
                                    .close = [this] { ++closes; },
                                    .actions = [] { return MenuModel(); }});
        hitArea->toggle = [this] {
            ++toggles;
            order.push_back("toggle");
        };
        hitArea->bringForward = [this] {
            ++forwards;
            order.push_back("forward");
        };
        layout->addWidget(card);
        layout->addStretch(1);
        window.resize(236, 100);
        // The pointer is parked away from the window's place at (400, 300), so the card does not
        // start out hovered and hover effects appear only when a test asks for them.
        QCursor::setPos(0, 0);
        window.move(400, 300);
        window.show();
        settle();
    }
};

TEST_F(CardSelectionHitAreaTest, ACommandClickTogglesWithoutActivatingAndAPlainClickActivates) {
    const QPoint middle = card->rect().center();
    clickThroughWindow(*card, middle);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(toggles, 0);

    // These tests use MetaModifier for the Command key and ControlModifier for the Mac's Control
    // key. The first Command click brings the cell forward before it toggles; activations stays at
    // the 1 left by the plain click.
    clickThroughWindow(*card, middle, Qt::MetaModifier);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"forward", "toggle"}));

    // Over the shown close button too: the card's own controls never see a Command-press.
    hover(*card, true);
    clickThroughWindow(*card, QPoint(11, 11), Qt::MetaModifier);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(toggles, 2);

    // Children made after the hit area was laid over the cell are watched as well.
    card->setInputs({.document = wordCard(1, "Отчёт"), .displayMode = CardDisplayMode::thumbnails},
                    CardPictures{.cardIcon = kindIcon(OfficeKind::word), .thumbnail = {}},
                    CardActions{.action = [this] { ++activations; }, .close = {}, .actions = {}});
    settle();
    // The new inputs switch the card to thumbnails. The toggle count going from 2 to 3 with
    // activations still at 1 shows that the press was caught before the replaced action could run.
    clickThroughWindow(*card, card->rect().center(), Qt::MetaModifier);
    EXPECT_EQ(toggles, 3);
    EXPECT_EQ(activations, 1);
}

TEST_F(CardSelectionHitAreaTest, AHiddenCellCatchesNothing) {
    QWidget* button = control(*card, "document-1");
    ASSERT_NE(button, nullptr);
    window.hide();
    settle();
    // The press goes to the button directly because a hidden window cannot be clicked through.
    // This skips the search for the widget under the pointer, so the zero counts depend on how the
    // hit area treats an event that does arrive.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), QPointF(20, 20), Qt::LeftButton,
                      Qt::LeftButton, Qt::MetaModifier);
    QApplication::sendEvent(button, &press);
    EXPECT_EQ(toggles, 0);
    EXPECT_EQ(forwards, 0);
}

// A press, moves and a release of one button at exact (fractional) window points, straight to the background.
void gesture(QWidget& target, QPointF press, std::vector<QPointF> moves, QPointF release, Qt::MouseButton button,
             Qt::KeyboardModifiers modifiers) {
    // Qt's convention is that buttons holds the state after the event: the pressed button on a
    // press and a move, none on the release. One point serves as both local and window position,
    // so the target must sit at the window's origin.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton changed, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, at, target.mapToGlobal(at), changed, buttons, modifiers);
        QApplication::sendEvent(&target, &event);
    };
    send(QEvent::MouseButtonPress, press, button, button);
    for (const QPointF& at : moves) send(QEvent::MouseMove, at, Qt::NoButton, button);
    send(QEvent::MouseButtonRelease, release, button, Qt::NoButton);
}

TEST(CardSelectionBackgroundTest, ClearsOnAClickNotOnADragOrAReleaseOutside) {
    QWidget window;
    window.resize(200, 200);
    auto* background = new CardSelectionBackground(&window);
    background->setGeometry(0, 0, 200, 200);
    int clears = 0;
    background->clear = [&] { ++clears; };
    // Exactly 4 points of travel is still a click and 4.1 is a drag. Going 4.1 away and back ends
    // at distance 0, so the drag has to be remembered from the moves. The release at 201 is only 3
    // points from the press at 198, within the click limit, so leaving the 200-point background is
    // what rules it out.
    const struct {
        const char* name;
        QPointF press;
        std::vector<QPointF> moves;
        QPointF release;
        int clears;
        Qt::MouseButton button = Qt::LeftButton;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    } cases[] = {
        {"still", {50, 50}, {}, {50, 50}, 1},
        {"moved 4.0", {50, 50}, {{54, 50}}, {54, 50}, 1},
        {"moved 4.1", {50, 50}, {{54.1, 50}}, {54.1, 50}, 0},
        {"moved 4.1 and back", {50, 50}, {{50, 54.1}, {50, 50}}, {50, 50}, 0},
        {"released outside", {198, 50}, {{199, 50}}, {201, 50}, 0},
        {"secondary button", {50, 50}, {}, {50, 50}, 0, Qt::RightButton},
        {"middle button", {50, 50}, {}, {50, 50}, 0, Qt::MiddleButton},
        // The background has no menu, so a Control-click there is a plain click.
        {"Control-click", {50, 50}, {}, {50, 50}, 1, Qt::LeftButton, Qt::ControlModifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clears = 0;
        gesture(*background, c.press, c.moves, c.release, c.button, c.modifiers);
        EXPECT_EQ(clears, c.clears);
    }
    // A secondary press during a primary one neither clears nor spoils the primary click.
    clears = 0;
    // Unlike gesture(), this takes the held buttons separately, so that two can be down at once.
    const auto send = [&](QEvent::Type type, Qt::MouseButton changed, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(50, 50), QPointF(50, 50), background->mapToGlobal(QPointF(50, 50)), changed,
                          held, Qt::NoModifier);
        QApplication::sendEvent(background, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton);
    EXPECT_EQ(clears, 0);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clears, 1);
}

TEST(SelectionActionsButtonTest, OpensAFreshMenuBelowItselfOnlyWhileEnabled) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new SelectionActionsButton(&window);
    layout->addWidget(button);
    layout->addStretch(1);
    window.resize(220, 60);
    window.move(400, 300);
    window.show();
    settle();
    EXPECT_EQ(button->objectName(), "selection-actions");
    EXPECT_EQ(button->text(), "Применить ко всем");
    int builds = 0;
    bool panelGone = false;
    // The number in the title betrays a reused menu: the second press must read "Закрыть 2". An
    // empty result means there is no menu to open, and it returns before the count goes up.
    button->menu = [&]() -> std::optional<MenuModel> {
        if (panelGone) return std::nullopt;
        ++builds;
        MenuModel menu;
        menu.items = {MenuItem{.title = "Закрыть " + std::to_string(builds), .identifier = "close-selected"}};
        return menu;
    };
    screenshot(window, "SelectionControls", "selection-actions");

    button->setEnabled(false);
    clickThroughWindow(*button, button->rect().center());
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(button->openMenu(), nullptr);

    button->setEnabled(true);
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        clickThroughWindow(*button, button->rect().center());
        QPointer<QMenu> menu = button->openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->actions().at(0)->text().toStdString(), "Закрыть " + std::to_string(press));
        EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
        // The menu is closed and settled before the next round, since an open popup would take the
        // following press instead of the button.
        menu->close();
        settle();
    }
    panelGone = true;
    clickThroughWindow(*button, button->rect().center());
    EXPECT_EQ(button->openMenu(), nullptr);
}

}  // namespace
}  // namespace zorlan::ui
