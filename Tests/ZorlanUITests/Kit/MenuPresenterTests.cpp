#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "QtPanelStub.hpp"
#include "Support/FileTestSupport.hpp"
#include "Support/ViewTestKit.hpp"
#include "Zorlan/Controls/MenuModel.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"

namespace zorlan::ui {
namespace {

using testing::screenshot;
using testing::settle;

mac::Image solid(int size, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    mac::Image image;
    image.width = size;
    image.height = size;
    for (int i = 0; i < size * size; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
    return image;
}

MenuItem named(std::string title, std::string identifier, std::vector<std::string>& ran) {
    MenuItem item{.title = std::move(title), .identifier = identifier};
    item.action = [&ran, identifier] { ran.push_back(identifier); };
    return item;
}

// A card's menu with every kind of entry the presenter draws.
MenuModel cardMenu(std::vector<std::string>& ran) {
    MenuModel menu;
    MenuItem pin = named("Закрепить", "pin", ran);
    pin.image = MenuImage::symbolNamed("pin");
    pin.toolTip = "Оставить ссылку во «Все» после закрытия. Общее для всех панелей.";
    MenuItem reveal = named("Показать в Finder", "reveal", ran);
    reveal.enabled = false;
    MenuItem share = named("Поделиться…", "share", ran);
    share.image = MenuImage::symbolNamed("square.and.arrow.up");
    MenuItem pages = named("Pages", "open-pages", ran);
    pages.image = MenuImage::image(solid(32, 255, 149, 0));
    MenuItem numbers = named("Numbers · Только открытие", "open-numbers", ran);
    numbers.image = MenuImage::image(solid(32, 52, 199, 89));
    numbers.checked = true;
    MenuItem openWith{.title = "По умолчанию для карточки…", .identifier = "open-with", .submenu = {pages, numbers}};
    MenuItem automatic = named("Автоматически", "group-automatic", ran);
    automatic.checked = true;
    MenuItem group{.title = "Группа",
                   .identifier = "group",
                   .submenu = {automatic, MenuItem::separatorItem(), named("Браузеры", "group-browsers", ran)}};
    MenuItem remove = named("Удалить из папки", "remove", ran);
    remove.destructive = true;
    remove.toolTip = "Удалить карточку из этой папки. Файл останется на диске.";
    MenuItem quit = named("Выйти из Zorlan", "quit", ran);
    quit.keyEquivalent = "q";
    menu.items = {pin,    MenuItem::separatorItem(), reveal, share, openWith, group, MenuItem::separatorItem(),
                  remove, MenuItem::separatorItem(), quit};
    return menu;
}

QAction* actionNamed(QMenu& menu, const QString& identifier) {
    QAction* found = menu.findChild<QAction*>(identifier);
    if (!found)
        for (QAction* action : menu.actions())
            if (action->objectName() == identifier) found = action;
    EXPECT_NE(found, nullptr) << identifier.toStdString();
    return found;
}

// The text a menu draws for `action`, its key equivalent after the tab.
struct StyleOptionAccess : QMenu {
    using QMenu::initStyleOption;
};
QString drawnText(QMenu& menu, QAction* action) {
    QStyleOptionMenuItem option;
    const auto initStyleOption = &StyleOptionAccess::initStyleOption;
    (menu.*initStyleOption)(&option, action);
    return option.text;
}

// How many pixels of `image` in the band of `rect` are dark (ink of a glyph or a mark).
int darkPixels(const QImage& image, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom() && y < image.height(); ++y)
        for (int x = std::max(rect.left(), 0); x <= rect.right() && x < image.width(); ++x)
            count += image.pixelColor(x, y).lightness() < 110;
    return count;
}

// How many pixels of `image` in the band of `rect` are clearly red.
int redPixels(const QImage& image, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom() && y < image.height(); ++y)
        for (int x = rect.left(); x <= rect.right() && x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.red() > 180 && colour.green() < 120 && colour.blue() < 120) ++count;
        }
    return count;
}

TEST(MenuPresenterTest, DrawsEveryItemAsTheModelGivesIt) {
    std::vector<std::string> ran;
    QWidget source;
    source.resize(200, 40);
    source.show();
    QPointer<QMenu> menu = MenuPresenter::popUp(cardMenu(ran), source, QPoint(0, 40));
    ASSERT_TRUE(menu);
    settle();
    ASSERT_TRUE(menu->isVisible());

    int separators = 0;
    for (QAction* action : menu->actions()) separators += action->isSeparator();
    EXPECT_EQ(separators, 3);
    EXPECT_EQ(menu->actions().size(), 10);

    QAction* pin = actionNamed(*menu, "pin");
    EXPECT_EQ(pin->text(), "Закрепить");
    EXPECT_FALSE(pin->icon().isNull());
    EXPECT_EQ(pin->toolTip(), "Оставить ссылку во «Все» после закрытия. Общее для всех панелей.");
    EXPECT_TRUE(pin->isEnabled());
    EXPECT_FALSE(pin->isCheckable());
    EXPECT_FALSE(actionNamed(*menu, "reveal")->isEnabled());
    // Command is the Super key (Qt's Meta), drawn as a Mac draws it.
    EXPECT_EQ(actionNamed(*menu, "quit")->shortcut(), QKeySequence(Qt::META | Qt::Key_Q));
    EXPECT_EQ(drawnText(*menu, actionNamed(*menu, "quit")), QStringLiteral("Выйти из Zorlan\t⌘Q"));
    EXPECT_EQ(drawnText(*menu, pin), QStringLiteral("Закрепить"));

    QAction* openWith = actionNamed(*menu, "open-with");
    ASSERT_NE(openWith->menu(), nullptr);
    QMenu& submenu = *openWith->menu();
    QAction* numbers = actionNamed(submenu, "open-numbers");
    EXPECT_TRUE(numbers->isChecked());
    EXPECT_FALSE(actionNamed(submenu, "open-pages")->isChecked());
    EXPECT_FALSE(numbers->icon().isNull());

    const QImage picture = screenshot(*menu, "MenuPresenter", "card-menu");
    const QRect removeRow = menu->actionGeometry(actionNamed(*menu, "remove"));
    const QRect shareRow = menu->actionGeometry(actionNamed(*menu, "share"));
    EXPECT_GT(redPixels(picture, removeRow), 20) << "the destructive entry's title is red";
    EXPECT_EQ(redPixels(picture, shareRow), 0);

    // The check mark stands in a column of its own before the picture, which keeps its place.
    submenu.popup(menu->mapToGlobal(menu->actionGeometry(openWith).topRight()));
    settle();
    const QImage opened = screenshot(submenu, "MenuPresenter", "open-with-submenu");
    const auto checkColumn = [&](QMenu& shown, QAction* action) {
        const QRect row = shown.actionGeometry(action);
        return QRect(0, row.top(), row.left(), row.height());
    };
    const QRect numbersRow = submenu.actionGeometry(numbers);
    const QRect pagesRow = submenu.actionGeometry(actionNamed(submenu, "open-pages"));
    EXPECT_GT(darkPixels(opened, checkColumn(submenu, numbers)), 5);
    EXPECT_EQ(darkPixels(opened, checkColumn(submenu, actionNamed(submenu, "open-pages"))), 0);
    EXPECT_EQ(numbersRow.left(), pagesRow.left());
    submenu.hide();

    QMenu& groups = *actionNamed(*menu, "group")->menu();
    groups.popup(menu->mapToGlobal(menu->actionGeometry(actionNamed(*menu, "group")).topRight()));
    settle();
    const QImage grouped = screenshot(groups, "MenuPresenter", "group-submenu");
    EXPECT_GT(darkPixels(grouped, checkColumn(groups, actionNamed(groups, "group-automatic"))), 5);
    EXPECT_EQ(darkPixels(grouped, checkColumn(groups, actionNamed(groups, "group-browsers"))), 0);
    groups.hide();
    menu->hide();
}

// An application's icon beside its item is drawn whatever form the platform hands it in: pixels, a picture file
// (the simulated Mac's applications) or a theme icon.
TEST(MenuPresenterTest, AnApplicationsIconIsDrawnInEveryFormThePlatformGivesIt) {
    zorlan::testing::TemporaryDirectory dir;
    const std::string drawing = (dir.path() / "Tile.svg").string();
    std::ofstream(drawing) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                              R"(<rect width="16" height="16" fill="#2060C0"/></svg>)";
    const struct {
        const char* name;
        mac::Image picture;
        QColor middle;  // invalid: any opaque picture
    } cases[] = {
        {"pixels", solid(32, 255, 149, 0), QColor(255, 149, 0)},
        {"a drawing", mac::Image::file(drawing), QColor(0x20, 0x60, 0xC0)},
        {"a theme icon", mac::Image::named("folder"), QColor()},
    };
    MenuModel model;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        MenuItem item{.title = cases[i].name, .identifier = "application-" + std::to_string(i)};
        item.action = [] {};
        item.image = MenuImage::image(cases[i].picture);
        model.items.push_back(std::move(item));
    }
    QWidget source;
    source.resize(200, 40);
    source.show();
    QPointer<QMenu> menu = MenuPresenter::popUp(model, source, QPoint(0, 40));
    ASSERT_TRUE(menu);
    settle();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QIcon icon = actionNamed(*menu, QString::fromStdString("application-" + std::to_string(i)))->icon();
        ASSERT_FALSE(icon.isNull());
        const QImage drawn = icon.pixmap(QSize(16, 16)).toImage();
        ASSERT_FALSE(drawn.isNull());
        const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
        EXPECT_EQ(middle.alpha(), 255);
        if (cases[i].middle.isValid()) {
            EXPECT_EQ(middle.rgb(), cases[i].middle.rgb());
        }
    }
    screenshot(*menu, "MenuPresenter", "application-icons");
    menu->hide();
}

TEST(MenuPresenterTest, AChoiceRunsThroughTheModelOnlyForAnEnabledItemAndTheMenuGoesAfterClosing) {
    std::vector<std::string> ran;
    QWidget source;
    QPointer<QMenu> menu = MenuPresenter::popUp(cardMenu(ran), source, QPoint(0, 0));
    settle();
    actionNamed(*menu, "share")->trigger();
    actionNamed(*actionNamed(*menu, "open-with")->menu(), "open-pages")->trigger();
    // A choice that reaches a disabled entry anyway (its signal sent from outside) runs nothing.
    Q_EMIT actionNamed(*menu, "reveal")->triggered(false);
    EXPECT_TRUE(ran.empty()) << "choices run on the next turn of the event loop";
    settle();
    EXPECT_EQ(ran, (std::vector<std::string>{"share", "open-pages"}));

    menu->hide();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull()) << "the popped-up menu deletes itself once it has closed";
}

// An action may run a modal loop (an alert, the About box) in which deferred deletions happen: it runs only once the
// menu's own handling of the click has returned, so the menu is never deleted under its own event handler.
TEST(MenuPresenterTest, AChosenActionRunsAfterTheMenuHasHandledTheClickEvenWhenItRunsANestedLoop) {
    QWidget source;
    source.resize(200, 40);
    source.show();
    bool clickReturned = false;
    std::vector<bool> clickReturnedWhenRun;
    MenuModel model;
    MenuItem about{.title = "О программе Zorlan", .identifier = "about"};
    about.action = [&] {
        clickReturnedWhenRun.push_back(clickReturned);
        QEventLoop modal;
        QTimer::singleShot(0, &modal, &QEventLoop::quit);
        modal.exec();
    };
    model.items = {about};
    QPointer<QMenu> menu = MenuPresenter::popUp(std::move(model), source, QPoint(0, 40));
    settle();
    ASSERT_TRUE(menu && menu->isVisible());
    const QPoint row = menu->actionGeometry(actionNamed(*menu, "about")).center();
    QTest::mouseMove(menu, row);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, row);
    clickReturned = true;
    settle();
    EXPECT_EQ(clickReturnedWhenRun, std::vector<bool>{true}) << "the action runs once, after the menu's click";
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
}

TEST(MenuPresenterTest, ActionsFindTheWidgetTheMenuWasOpenedFromInThePanelWindowUntilItGoes) {
    testing::QtPanelStub panel;
    testing::QtPanelStub otherPanel;
    auto* button = new QPushButton("…", &panel.window);
    button->setGeometry(20, 30, 100, 24);
    panel.window.show();
    settle();

    std::vector<std::optional<mac::Rect>> frames;
    MenuModel menu;
    const MenuModel::SourceHandle handle = menu.sourceHandle();
    MenuItem share{.title = "Поделиться…", .identifier = "share"};
    share.action = [&] {
        const auto view = handle.sourceView();
        frames.push_back(view ? view->frameIn(panel) : std::nullopt);
        frames.push_back(view ? view->frameIn(otherPanel) : std::nullopt);
    };
    menu.items = {share};
    QPointer<QMenu> shown = MenuPresenter::popUp(menu, *button, QPoint(0, 24));
    settle();
    actionNamed(*shown, "share")->trigger();
    settle();
    EXPECT_EQ(frames, (std::vector<std::optional<mac::Rect>>{mac::Rect{20, 30, 100, 24}, std::nullopt}));
    EXPECT_EQ(menuSourceView(*button), menuSourceView(*button)) << "one source view per widget";

    delete button;
    EXPECT_EQ(handle.sourceView(), nullptr) << "the menu's hold on its source view ends with the widget";
    shown->hide();
}

// Escape in an open submenu closes the whole menu, as a Mac's does, not only the submenu; choosing runs nothing.
TEST(MenuPresenterTest, EscapeInASubmenuClosesTheWholeMenu) {
    std::vector<std::string> ran;
    QWidget source;
    source.resize(200, 40);
    source.show();
    QPointer<QMenu> menu = MenuPresenter::popUp(cardMenu(ran), source, QPoint(0, 40));
    settle();
    ASSERT_TRUE(menu);
    QAction* group = actionNamed(*menu, "group");
    menu->setActiveAction(group);
    settle();
    QPointer<QMenu> submenu = group->menu();
    ASSERT_TRUE(submenu->isVisible());
    QTest::keyClick(submenu, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(submenu.isNull() || !submenu->isVisible());
    EXPECT_TRUE(menu.isNull() || !menu->isVisible());
    EXPECT_TRUE(ran.empty());
    if (menu) menu->hide();
}

// A window of `size` with a "…" button at 20, 30, standing at `at` in a 1000 × 800 scene drawn at half size, as the
// stand-in desktop draws the program's windows.
struct WindowInAScaledScene {
    QGraphicsScene scene{0, 0, 1000, 800};
    QGraphicsView view{&scene};
    QPushButton* source = nullptr;

    WindowInAScaledScene(QSize size, QPointF at) {
        view.setTransform(QTransform::fromScale(0.5, 0.5));
        view.resize(520, 420);
        auto* window = new QWidget;
        window->resize(size);
        source = new QPushButton(QStringLiteral("…"), window);
        source->setGeometry(20, 30, 40, 24);
        scene.addWidget(window)->setPos(at);
        view.show();
        settle();
    }
};

// One simulated display of 1000 × 800 points, as large as the scene, for menus that keep to their screen.
class MenuOnTheSimulatedScreenTest : public ::testing::Test {
public:
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};

    MenuOnTheSimulatedScreenTest() { sim.addDisplay(1, {0, 0, 1000, 800}).addSpace(101); }

    // Where an open menu stands in its scene; empty when it did not open inside the scene.
    static QRectF shownInScene(const QPointer<QMenu>& menu) {
        settle();
        if (!menu || !menu->graphicsProxyWidget()) return {};
        return menu->graphicsProxyWidget()->sceneBoundingRect();
    }
};

// A window drawn inside a graphics scene (the stand-in desktop's) opens its menus inside that scene, at its scale and
// at the point asked for, rather than at full size on the screen.
TEST(MenuPresenterTest, AWindowInAScaledSceneOpensItsMenuInsideTheScene) {
    std::vector<std::string> ran;
    const WindowInAScaledScene scene({300, 200}, {100, 120});
    QPointer<QMenu> menu = MenuPresenter::popUp(cardMenu(ran), *scene.source, QPoint(0, 24));
    settle();
    ASSERT_TRUE(menu);
    ASSERT_NE(menu->graphicsProxyWidget(), nullptr);
    const QPointF at = menu->graphicsProxyWidget()->scenePos();
    EXPECT_NEAR(at.x(), 100 + 20, 2);
    EXPECT_NEAR(at.y(), 120 + 30 + 24, 2);
    menu->hide();
}

// Near the simulated screen's right or bottom edge the menu stays on that screen, as a Mac keeps a menu on its
// display: past the right edge it opens leftwards from its point, past the bottom it moves up. Qt alone keeps it on
// the host's screen only.
TEST_F(MenuOnTheSimulatedScreenTest, AMenuInASceneStaysOnTheSimulatedScreenItOpensOn) {
    const struct {
        const char* name;
        QPointF window;  // where the window stands in the scene; its button is at 20, 30
        bool leftwards;
        bool movedUp;
    } cases[] = {
        {"room enough", {100, 120}, false, false},
        {"at the right edge", {900, 120}, true, false},
        {"at the bottom right corner", {900, 700}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ran;
        const WindowInAScaledScene scene({100, 100}, c.window);
        QPointer<QMenu> menu = MenuPresenter::popUp(cardMenu(ran), *scene.source, QPoint(0, 24));
        const QRectF shown = shownInScene(menu);
        ASSERT_FALSE(shown.isEmpty()) << "the menu should open inside the scene";
        const QPointF anchor = c.window + QPointF(20, 30 + 24);
        EXPECT_GE(shown.left(), 0);
        EXPECT_LE(shown.right(), 1000);
        EXPECT_LE(shown.bottom(), 800);
        if (c.leftwards)
            EXPECT_NEAR(shown.right(), anchor.x(), 2);
        else
            EXPECT_NEAR(shown.left(), anchor.x(), 2);
        if (c.movedUp)
            EXPECT_NEAR(shown.bottom(), 800, 2);
        else
            EXPECT_NEAR(shown.top(), anchor.y(), 2);
        menu->hide();
        settle();
    }
}

// A button's menu pulled down in a scene hangs under the button, as a Mac's does; on the simulated screen it moves
// left to fit at the right edge and opens above the button where there is no room below.
TEST_F(MenuOnTheSimulatedScreenTest, AButtonsMenuInASceneHangsUnderTheButtonOnTheSimulatedScreen) {
    const struct {
        const char* name;
        QPointF window;  // where the window stands in the scene; its button is at 20, 30, 40 × 24
        bool movedLeft;
        bool above;
    } cases[] = {
        {"room enough", {100, 120}, false, false},
        {"at the right edge", {900, 120}, true, false},
        {"at the bottom", {100, 700}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ran;
        const WindowInAScaledScene scene({100, 100}, c.window);
        QPointer<QMenu> menu = MenuPresenter::pullDown(cardMenu(ran), *scene.source);
        const QRectF shown = shownInScene(menu);
        ASSERT_FALSE(shown.isEmpty()) << "the menu should open inside the scene";
        const QRectF button(c.window + QPointF(20, 30), QSizeF(40, 24));
        if (c.movedLeft)
            EXPECT_NEAR(shown.right(), 1000, 1);
        else
            EXPECT_NEAR(shown.left(), button.left(), 1);
        if (c.above)
            EXPECT_NEAR(shown.bottom(), button.top(), 1);
        else
            EXPECT_NEAR(shown.top(), button.bottom(), 1);
        menu->hide();
        settle();
    }
}

// A card's menu whose last item opens a submenu of `folders` folders.
MenuModel folderMenu(std::vector<std::string>& ran, int folders) {
    MenuModel menu;
    MenuItem add{.title = "Добавить в папку", .identifier = "add-to-folder"};
    for (int i = 1; i <= folders; ++i)
        add.submenu.push_back(named("Папка " + std::to_string(i), "folder-" + std::to_string(i), ran));
    menu.items = {named("Закрепить", "pin", ran), named("Показать в Finder", "reveal", ran), MenuItem::separatorItem(),
                  add};
    return menu;
}

// A submenu drawn inside a scene adjoins the item it hangs from, as a Mac's does: its first item level with that item
// and its edge touching the parent menu's, on the right, or on the left where the right has no room; it too stays on
// the simulated screen.
TEST_F(MenuOnTheSimulatedScreenTest, ASubmenuInASceneAdjoinsItsParentItemOnTheSimulatedScreen) {
    const struct {
        const char* name;
        QPointF window;  // where the window stands in the scene; its button is at 20, 30
        int folders;
        bool onTheLeft;
        bool movedUp;
        const char* picture;
    } cases[] = {
        {"room on the right", {100, 120}, 3, false, false, "submenu-on-the-right"},
        {"no room on the right", {700, 120}, 3, true, false, "submenu-on-the-left"},
        {"too low for its items", {100, 560}, 12, false, true, "submenu-moved-up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ran;
        WindowInAScaledScene scene({100, 100}, c.window);
        QPointer<QMenu> menu = MenuPresenter::popUp(folderMenu(ran, c.folders), *scene.source, QPoint(0, 24));
        settle();
        ASSERT_TRUE(menu);
        QAction* add = actionNamed(*menu, "add-to-folder");
        menu->setActiveAction(add);
        settle();
        QMenu* submenu = add->menu();
        ASSERT_TRUE(submenu->isVisible());
        ASSERT_NE(submenu->graphicsProxyWidget(), nullptr);
        const QGraphicsProxyWidget& parentProxy = *menu->graphicsProxyWidget();
        const QGraphicsProxyWidget& proxy = *submenu->graphicsProxyWidget();
        const QRectF parent = parentProxy.sceneBoundingRect();
        const QRectF shown = proxy.sceneBoundingRect();
        const QRectF item = parentProxy.mapRectToScene(QRectF(menu->actionGeometry(add)));
        const QRectF first = proxy.mapRectToScene(QRectF(submenu->actionGeometry(submenu->actions().at(0))));
        if (c.onTheLeft)
            EXPECT_NEAR(shown.right(), parent.left(), 1);
        else
            EXPECT_NEAR(shown.left(), parent.right(), 1);
        if (c.movedUp)
            EXPECT_NEAR(shown.bottom(), 800, 1);
        else
            EXPECT_NEAR(first.top(), item.top(), 1);
        EXPECT_GE(shown.left(), 0);
        EXPECT_LE(shown.right(), 1000);
        EXPECT_GE(shown.top(), 0);
        EXPECT_LE(shown.bottom(), 800);
        screenshot(scene.view, "MenuPresenter", c.picture);
        menu->hide();
        settle();
    }
}

// A menu opened in a picture is a light panel with rounded corners, through which the picture shows, and it casts a
// soft shadow below itself there, outside its frame: it still hangs right under its button.
TEST_F(MenuOnTheSimulatedScreenTest, AMenuInAPictureHasRoundedCornersAndCastsAShadowBelowIt) {
    const QColor desktop(52, 120, 186);
    QGraphicsScene scene{0, 0, 400, 300};
    scene.setBackgroundBrush(desktop);
    QGraphicsView view{&scene};
    view.setFixedSize(402, 302);
    // The window ends where its button does, so the menu hangs over the desktop.
    auto* window = new QWidget;
    window->resize(200, 44);
    auto* source = new QPushButton(QStringLiteral("…"), window);
    source->setGeometry(20, 20, 40, 24);
    scene.addWidget(window)->setPos(60, 40);
    view.show();
    settle();
    std::vector<std::string> ran;
    QPointer<QMenu> menu = MenuPresenter::pullDown(folderMenu(ran, 2), *source);
    const QRectF shown = shownInScene(menu);
    ASSERT_FALSE(shown.isEmpty()) << "the menu should open inside the scene";
    EXPECT_NEAR(shown.left(), 60 + 20, 1);
    EXPECT_NEAR(shown.top(), 40 + 20 + 24, 1);

    const QImage picture = screenshot(view, "MenuPresenter", "menu-in-picture");
    const auto at = [&](QPointF inScene) {
        return picture.pixelColor(view.viewport()->mapTo(&view, view.mapFromScene(inScene)));
    };
    const QColor corner = at(shown.topLeft() + QPointF(1, 1));
    EXPECT_LT(corner.lightness(), 200) << "the picture shows at the rounded corner, not " << corner.name().toStdString();
    const QColor edge = at(QPointF(shown.left() + 2, shown.center().y()));
    EXPECT_GT(edge.lightness(), 230) << "a light panel, not " << edge.name().toStdString();
    const QColor below = at(QPointF(shown.center().x(), shown.bottom() + 3));
    const QColor far = at(QPointF(shown.center().x(), shown.bottom() + 60));
    EXPECT_LT(below.lightness(), far.lightness() - 8) << "no shadow below the menu";
    menu->hide();
    settle();
}

}  // namespace
}  // namespace zorlan::ui
