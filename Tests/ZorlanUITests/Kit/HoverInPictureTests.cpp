// Hover looks of the program's widgets while their window is drawn inside a picture (a graphics view, as the stand-in
// desktop hosts the program's windows): a pop-up menu opened there takes the pointer, and the widget it opened over
// hears no leave, neither while the pointer goes elsewhere nor when the menu closes.
#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Cards/CardControlButtons.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// One window of the program drawn in a picture 600 × 400, its top left at (40, 40) of the picture.
class HoverInPictureTest : public ::testing::Test {
public:
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    QGraphicsScene scene{0, 0, 600, 400};
    QGraphicsView view{&scene};
    QWidget* window = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(window);
    QGraphicsProxyWidget* proxy = nullptr;

    void show(QSize size) {
        layout->addStretch(1);
        window->resize(size);
        proxy = scene.addWidget(window);
        proxy->setPos(40, 40);
        view.setFixedSize(602, 402);
        view.move(100, 100);
        QCursor::setPos(0, 0);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
    }
    // The screen point of `at` in `widget`, as the picture shows it.
    QPoint onScreen(const QWidget& widget, QPoint at) const {
        const QPointF inScene = proxy->mapToScene(QPointF(widget.mapTo(window, at)));
        return view.viewport()->mapToGlobal(view.mapFromScene(inScene));
    }
    // The pointer moves there, as a person moves it.
    void pointTo(QPoint global) {
        QCursor::setPos(global);
        settle();
    }
    void clickAt(QPoint global) {
        const QPoint inViewport = view.viewport()->mapFromGlobal(global);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, inViewport);
        settle();
    }
    static bool waitFor(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 3000) QTest::qWait(10);
        return done();
    }
    // Far from the window and its menus, still over the picture.
    QPoint elsewhere() const { return view.viewport()->mapToGlobal(QPoint(580, 380)); }
    // The card of document 7 in the window, its «…» menu of two items.
    DocumentCard* addCard() {
        auto* card = new DocumentCard(window);
        OfficeDocument document;
        document.id = 7;
        document.windowID = 107;
        document.kind = OfficeKind::word;
        document.title = "Отчёт";
        card->setInputs(DocumentCardInputs{.document = document, .displayMode = CardDisplayMode::icons, .columns = 1},
                        CardPictures{.cardIcon = kindIcon(document.kind), .thumbnail = {}},
                        CardActions{.action = {}, .close = {}, .actions = [] {
                                        MenuModel menu;
                                        menu.items = {MenuItem{.title = "Закрепить", .identifier = "pin"},
                                                      MenuItem{.title = "Закрыть", .identifier = "close"}};
                                        return menu;
                                    }});
        layout->addWidget(card);
        return card;
    }
};

TEST_F(HoverInPictureTest, ACardWhoseMenuTookThePointerAwayIsNoLongerHoveredWhenTheMenuCloses) {
    DocumentCard* card = addCard();
    show({240, 140});
    auto* close = control<DocumentCloseButton>(*card, "document-close-7");
    auto* actions = control<DocumentActionsButton>(*card, "document-actions-7");
    ASSERT_TRUE(close && actions);

    // Over the card's leading part, clear of where its menu opens.
    pointTo(onScreen(*card, QPoint(12, card->height() / 2)));
    ASSERT_TRUE(waitFor([&] { return card->viewState().hovered; })) << "the pointer never entered the card";
    actions->click();
    const QPointer<QMenu> menu = actions->openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    ASSERT_TRUE(card->viewState().hovered);

    // Elsewhere, where a click closes the menu.
    pointTo(elsewhere());
    clickAt(elsewhere());
    ASSERT_TRUE(waitFor([&] { return !menu || !menu->isVisible(); }));
    EXPECT_FALSE(card->viewState().hovered);
    EXPECT_EQ(close->opacity(), 0);
    EXPECT_EQ(actions->opacity(), 0);
    screenshot(view, "Hover", "card-after-menu-pointer-away");
}

// Escape closes the card's menu while the pointer rests on the menu, off the card: the card's controls go, and they
// come back as soon as the pointer is over the card again, though the picture still counts the pointer as inside it.
TEST_F(HoverInPictureTest, ACardIsHoveredAgainWhenThePointerComesBackAfterEscapeClosedItsMenu) {
    DocumentCard* card = addCard();
    show({240, 60});
    auto* actions = control<DocumentActionsButton>(*card, "document-actions-7");
    ASSERT_NE(actions, nullptr);
    const QPoint onCard = onScreen(*card, QPoint(12, card->height() / 2));

    pointTo(onCard);
    ASSERT_TRUE(waitFor([&] { return card->viewState().hovered; })) << "the pointer never entered the card";
    pointTo(onScreen(*actions, actions->rect().center()));
    actions->click();
    const QPointer<QMenu> menu = actions->openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    // On the menu's last item, below the card.
    QGraphicsProxyWidget* shown = menu->graphicsProxyWidget();
    ASSERT_NE(shown, nullptr) << "the menu should open inside the picture";
    const QRect last = menu->actionGeometry(menu->actions().constLast());
    const QPoint onMenu =
        view.viewport()->mapToGlobal(view.mapFromScene(shown->mapToScene(QPointF(last.center()))));
    ASSERT_FALSE(onScreen(*card, QPoint()).y() + card->height() > onMenu.y() &&
                 onScreen(*card, QPoint()).x() + card->width() > onMenu.x())
        << "the menu's last item should lie off the card";
    pointTo(onMenu);
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !menu || !menu->isVisible(); }));
    EXPECT_FALSE(card->viewState().hovered) << "the pointer rests off the card";

    pointTo(onCard);
    EXPECT_TRUE(waitFor([&] { return card->viewState().hovered; })) << "the card should be hovered again";
    EXPECT_TRUE(waitFor([&] { return actions->opacity() == 1; })) << "the card's «…» should show again";
    screenshot(view, "Hover", "card-after-menu-escape-pointer-back");
}

TEST_F(HoverInPictureTest, ASegmentDrawsNoHoverLookOnceAMenuTookThePointerAwayAndDrawsItWhenItComesBack) {
    auto* picker = new SegmentedControl(QStringLiteral("section"), QStringLiteral("Раздел"),
                                        {{QStringLiteral("Общие"), {}}, {QStringLiteral("Окна"), {}}}, window);
    picker->setCurrent(1);
    layout->addWidget(picker);
    show({240, 140});
    QAbstractButton& plain = *picker->segment(0);
    // A point of the segment clear of its text: its fill as the window draws it.
    const QPoint sample(6, plain.height() / 2);
    const auto fill = [&] { return window->grab().toImage().pixelColor(plain.mapTo(window, sample)); };
    const QColor idle = fill();

    pointTo(onScreen(plain, plain.rect().center()));
    ASSERT_TRUE(waitFor([&] { return plain.underMouse(); })) << "the pointer never entered the segment";
    EXPECT_NE(fill(), idle) << "no hover look under the pointer";
    // A menu of the window opens below the picker, as a pop-up button's would, and the pointer goes elsewhere.
    auto* menu = new QMenu(window);
    menu->addAction(QStringLiteral("Вариант"));
    menu->popup(onScreen(*window, QPoint(20, 80)));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    pointTo(elsewhere());
    menu->close();
    settle();
    EXPECT_EQ(fill(), idle) << "the segment still draws its hover look";
    screenshot(view, "Hover", "segment-after-menu-pointer-away");
    // Back over the segment, where the picture never saw the pointer leave.
    pointTo(onScreen(plain, plain.rect().center() + QPoint(1, 0)));
    EXPECT_TRUE(waitFor([&] { return fill() != idle; })) << "no hover look once the pointer is back";
}

}  // namespace
}  // namespace zorlan::ui
