// Hover looks of the program's widgets while their window is drawn inside a picture (a graphics view, as the stand-in
// desktop hosts the program's windows): a pop-up menu opened there takes the pointer, and the widget it opened over
// hears no leave, neither while the pointer goes elsewhere nor when the menu closes; a press the picture never saw
// end (the window system's drag takes its release) leaves the picture handing the pressed widget every move.
#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QDir>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <memory>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Cards/CardControlButtons.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"
#include "ZorlanUI/Kit/DragAndDrop.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"
#include "ZorlanUI/Sidebar/CardCell.hpp"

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

    // The scene owns the window once it is shown; a test skipped before that leaves it here.
    ~HoverInPictureTest() override {
        if (!proxy) delete window;
    }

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
    static OfficeDocument document7() {
        OfficeDocument document;
        document.id = 7;
        document.windowID = 107;
        document.kind = OfficeKind::word;
        document.title = "Отчёт";
        return document;
    }
    static MenuModel twoItems() {
        MenuModel menu;
        menu.items = {MenuItem{.title = "Закрепить", .identifier = "pin"},
                      MenuItem{.title = "Закрыть", .identifier = "close"}};
        return menu;
    }
    // The card of document 7 in the window, its «…» menu of two items; a click on it runs `action`.
    DocumentCard* addCard(std::function<void()> action = {}) {
        auto* card = new DocumentCard(window);
        setCardInputs(*card, std::move(action));
        layout->addWidget(card);
        return card;
    }
    static void setCardInputs(DocumentCard& card, std::function<void()> action) {
        const OfficeDocument document = document7();
        card.setInputs(DocumentCardInputs{.document = document, .displayMode = CardDisplayMode::icons, .columns = 1},
                       CardPictures{.cardIcon = kindIcon(document.kind), .thumbnail = {}},
                       CardActions{.action = std::move(action), .close = [] {}, .actions = twoItems});
    }
    // A move at the middle of `widget`, wherever the pointer is, as the picture hands a widget it still counts as
    // pressed a move from where the press was.
    static void moveHandedTo(QWidget& widget) {
        const QPoint at = widget.rect().center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
        settle();
    }
    // Whether `picture` shows the red of a card's close button.
    static bool showsClose(const QImage& picture) {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                if (pixel.alpha() > 200 && pixel.red() > 220 && pixel.green() < 130 && pixel.blue() < 130) return true;
            }
        return false;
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

// A click on a card brings its document's window in front: the program goes to the background and the panel draws
// the card again. However late that comes, and whatever move of the click the picture hands the card's body after
// the pointer left, the card shows its controls only while the pointer is over it.
TEST_F(HoverInPictureTest, AClickedCardThePointerLeftShowsNoControlsWhateverTheClickLeftBehind) {
    int clicks = 0;
    DocumentCard* card = addCard([&] { ++clicks; });
    show({240, 60});
    auto* close = control<DocumentCloseButton>(*card, "document-close-7");
    auto* body = control<CardButton>(*card, "document-7");
    ASSERT_TRUE(close && body);
    const QPoint onCard = onScreen(*card, QPoint(card->width() / 2, card->height() / 2));

    pointTo(onCard);
    ASSERT_TRUE(waitFor([&] { return card->viewState().hovered; })) << "the pointer never entered the card";
    clickAt(onCard);
    ASSERT_EQ(clicks, 1);
    pointTo(elsewhere());
    ASSERT_TRUE(waitFor([&] { return !card->viewState().hovered; })) << "the pointer never left the card";
    // What the activation brings, on a later turn: the card drawn again, the window no longer the active one.
    setCardInputs(*card, [&] { ++clicks; });
    scene.setActivePanel(nullptr);
    moveHandedTo(*body);
    EXPECT_FALSE(card->viewState().hovered);
    EXPECT_EQ(close->opacity(), 0);
    screenshot(view, "Hover", "card-clicked-pointer-away");

    // The look still follows the pointer: back over the card and away again.
    pointTo(onCard + QPoint(1, 0));
    EXPECT_TRUE(waitFor([&] { return close->opacity() == 1; })) << "no controls with the pointer back on the card";
    pointTo(elsewhere());
    EXPECT_TRUE(waitFor([&] { return close->opacity() == 0; })) << "the controls stay after the pointer left";
}

// What a cell's drag needs of the panel: the drag carries the card's title and is over when it ends.
class DragOnlyCellActions final : public CardCellActions {
public:
    int ended = 0;
    void click(const OfficeDocument&, bool) override {}
    void close(std::uint64_t) override {}
    MenuModel actionsMenu(const OfficeDocument&) override { return HoverInPictureTest::twoItems(); }
    void toggleSelection(const OfficeDocument&) override {}
    void bringForward(const OfficeDocument&) override {}
    MenuModel moveMenu(std::uint64_t) override { return {}; }
    std::optional<DropItem> beginDrag(const OfficeDocument& card) override {
        DropItem item;
        item.registerData("public.utf8-plain-text", card.title);
        return item;
    }
    void dragEnded() override { ++ended; }
    DropOperation dragEntered(std::uint64_t, const DropInfo&) override { return DropOperation::cancel; }
    DropOperation dragMoved(std::uint64_t, const DropInfo&) override { return DropOperation::cancel; }
    void dragExited(std::uint64_t) override {}
    bool dropped(std::uint64_t, const DropInfo&) override { return false; }
};

// Takes whatever is dropped on it, as a folder tab takes a card.
class DropSpot final : public QWidget {
public:
    explicit DropSpot(QWidget* parent) : QWidget(parent) {
        setAcceptDrops(true);
        setFixedHeight(30);
    }
    int drops = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        ++drops;
        event->acceptProposedAction();
    }
};

// A card dragged from under the pointer onto a drop target of its window (a folder tab): its picture is the card
// without the controls its hover showed, and once dropped the card's look follows the pointer again, though the
// picture never saw the press end and hands the card every move.
TEST_F(HoverInPictureTest, ADraggedCardsPictureHasNoControlsAndAfterTheDropItsLookFollowsThePointer) {
    ScriptedDragSession session;
    const ScopedDragSession installed(session);
    auto* spot = new DropSpot(window);
    layout->addWidget(spot);
    const auto actions = std::make_shared<DragOnlyCellActions>();
    auto* cell = new CardCell(actions, window);
    OfficeDocument document = document7();
    CardCellModel model{.card = document, .icons = false};
    model.document = DocumentCardInputs{.document = document, .displayMode = CardDisplayMode::icons, .columns = 1};
    cell->setModel(model);
    layout->addWidget(cell);
    show({240, 140});
    DocumentCard* card = cell->documentCard();
    ASSERT_NE(card, nullptr);
    auto* close = control<DocumentCloseButton>(*card, "document-close-7");
    ASSERT_NE(close, nullptr);
    const QPoint onCard = onScreen(*card, QPoint(card->width() / 2, card->height() / 2));

    pointTo(onCard);
    ASSERT_TRUE(waitFor([&] { return close->opacity() == 1; })) << "the pointer never showed the card's controls";
    // Pressed and moved far enough to drag, through the picture's window, which holds the button from then on: the
    // window system's drag takes the release.
    QWindow& shown = *view.windowHandle();
    const QPoint pressed = view.mapFromGlobal(onCard);
    QTest::mousePress(&shown, Qt::LeftButton, Qt::NoModifier, pressed);
    QTest::mouseMove(&shown, pressed + QPoint(QApplication::startDragDistance() + 4, 0));
    ASSERT_TRUE(session.inProgress()) << "the drag never started";
    const QImage picture = session.picture().toImage();
    QDir().mkpath(QStringLiteral(ZORLAN_SCREENSHOT_DIR "/Hover"));
    picture.save(QStringLiteral(ZORLAN_SCREENSHOT_DIR "/Hover/card-drag-picture.png"));
    EXPECT_EQ(picture.size(), card->size());
    EXPECT_FALSE(showsClose(picture)) << "the drag picture shows the card's close button";

    // Dropped on the target, where the pointer is now: the picture hands the card the move that took it there.
    ASSERT_TRUE(session.drop(*spot, spot->rect().center()));
    EXPECT_EQ(spot->drops, 1);
    EXPECT_EQ(actions->ended, 1);
    pointTo(onScreen(*spot, spot->rect().center()));
    EXPECT_FALSE(card->viewState().hovered);
    EXPECT_EQ(close->opacity(), 0);
    screenshot(view, "Hover", "card-after-drop-pointer-on-target");
    pointTo(onCard + QPoint(1, 0));
    EXPECT_TRUE(waitFor([&] { return close->opacity() == 1; })) << "no controls with the pointer back on the card";
    pointTo(elsewhere());
    EXPECT_TRUE(waitFor([&] { return close->opacity() == 0; })) << "the controls stay after the pointer left";
    QTest::mouseRelease(&shown, Qt::LeftButton, Qt::NoModifier, view.mapFromGlobal(elsewhere()));
}

// The same picture on an X server with the window system's own drag, moved by xdotool as a person moves the mouse
// (the test script runs these under Xvfb with the xcb platform).
class HoverInPictureRealInputTest : public HoverInPictureTest {
public:
    QString xdotool;

    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server and the xcb platform (the test script runs it under xvfb-run), not \""
                         << QGuiApplication::platformName().toStdString() << "\"";
        xdotool = QStandardPaths::findExecutable("xdotool");
        if (xdotool.isEmpty()) GTEST_SKIP() << "needs xdotool to send real input";
    }
    // Plays `script` with xdotool, Qt's events running meanwhile (a drag runs its own event loop while the button is
    // down); whether it played to its end.
    bool play(const QStringList& script) {
        QProcess input;
        input.start(xdotool, script);
        if (!input.waitForStarted()) return false;
        QElapsedTimer clock;
        clock.start();
        while (input.state() != QProcess::NotRunning && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        settle();
        return input.state() == QProcess::NotRunning && input.exitStatus() == QProcess::NormalExit &&
               input.exitCode() == 0;
    }
    static QStringList at(QPoint point) { return {QString::number(point.x()), QString::number(point.y())}; }
};

// A card dragged away and back and released where it was pressed, or released over nothing, then left by the
// pointer: its controls go with the pointer, though the drag left the picture not knowing the card was under it.
TEST_F(HoverInPictureRealInputTest, ACardDraggedAndReleasedShowsNoControlsOnceThePointerLeavesIt) {
    const auto actions = std::make_shared<DragOnlyCellActions>();
    auto* cell = new CardCell(actions, window);
    OfficeDocument document = document7();
    CardCellModel model{.card = document, .icons = false};
    model.document = DocumentCardInputs{.document = document, .displayMode = CardDisplayMode::icons, .columns = 1};
    cell->setModel(model);
    layout->addWidget(cell);
    show({240, 140});
    DocumentCard* card = cell->documentCard();
    ASSERT_NE(card, nullptr);
    auto* close = control<DocumentCloseButton>(*card, "document-close-7");
    ASSERT_NE(close, nullptr);
    const QPoint onCard = onScreen(*card, QPoint(card->width() / 2, card->height() / 2));
    const struct {
        const char* name;
        QPoint releasedAt;
    } cases[] = {
        {"released where it was pressed", onCard},
        {"released over nothing", elsewhere()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int ended = actions->ended;
        QStringList script{"mousemove"};
        script << at(onCard - QPoint(120, 0)) << "sleep" << "0.2" << "mousemove" << at(onCard) << "sleep" << "0.3"
               << "mousedown" << "1" << "sleep" << "0.2";
        for (const int step : {6, 14, 30, 50}) script << "mousemove" << at(onCard + QPoint(step, 0)) << "sleep" << "0.1";
        script << "mousemove" << at(c.releasedAt) << "sleep" << "0.3" << "mouseup" << "1" << "sleep" << "0.3";
        ASSERT_TRUE(play(script)) << "the input did not play";
        ASSERT_TRUE(waitFor([&] { return actions->ended == ended + 1; })) << "the drag never ended";
        ASSERT_TRUE(play(QStringList{"mousemove"} << at(elsewhere()) << "sleep" << "0.3"));
        EXPECT_TRUE(waitFor([&] { return !card->viewState().hovered; }));
        EXPECT_EQ(close->opacity(), 0);
    }
    screenshot(view, "Hover", "card-dragged-released-pointer-away");
}

}  // namespace
}  // namespace zorlan::ui
