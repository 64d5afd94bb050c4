// Tooltips of the program's windows drawn inside a picture (as the stand-in desktop draws them) are drawn in that
// picture, as a Mac draws them: light, rounded, small text, under the pointer.
#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGraphicsObject>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHelpEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <utility>
#include <memory>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "Zorlan/Controls/MenuModel.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::screenshot;
using zorlan::testing::settle;

// A desktop's blue under the windows, so a window's, a menu's or a tooltip's edge shows against it.
const QColor desktopBlue(52, 120, 186);

// Draws the program's own windows in a picture, at 40, 40.
class PictureHost final : public OwnWindowHost {
public:
    explicit PictureHost(QGraphicsScene& scene) : scene_(scene) {}
    bool host(QWidget& window, std::uint32_t) override {
        QGraphicsProxyWidget* proxy = scene_.addWidget(&window);
        proxy->setPos(40, 40);
        return true;
    }
    void unhost(QWidget& window) override {
        if (QGraphicsProxyWidget* proxy = window.graphicsProxyWidget()) proxy->setWidget(nullptr);
    }

private:
    QGraphicsScene& scene_;
};

// A window of the program with two buttons, «…» with a menu whose first item has a tooltip and, at its foot, «⚙» with
// one, drawn in a picture 600 × 400 on a display as large; the tooltips come out over the desktop.
class ToolTipsInAPictureTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    QGraphicsScene scene{0, 0, 600, 400};
    QGraphicsView view{&scene};
    PictureHost host{scene};
    QWidget* window = new QWidget;
    QPushButton* settings = new QPushButton(QStringLiteral("⚙"), window);
    QPushButton* more = new QPushButton(QStringLiteral("…"), window);
    std::unique_ptr<OwnWindow> own;

    ToolTipsInAPictureTest() {
        sim.addDisplay(1, {0, 0, 600, 400}).addSpace(101);
        sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
        scene.setBackgroundBrush(desktopBlue);
        window->resize(240, 120);
        settings->setGeometry(20, 90, 40, 24);
        settings->setToolTip(QStringLiteral("Настройки панели"));
        more->setGeometry(80, 30, 40, 24);
        OwnWindowHost::install(&host);
        mac::OwnWindowStyle style;
        style.title = "Zorlan";
        style.frame = fromQt(QRectF(40, 40, 240, 120), primaryScreenTop());
        own = std::make_unique<OwnWindow>(*window, style);
        OwnWindowHost::install(nullptr);
        own->makeKeyAndOrderFront();
        window->show();
        view.setFixedSize(602, 402);
        view.move(100, 100);
        QCursor::setPos(0, 0);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
    }
    ~ToolTipsInAPictureTest() override {
        own.reset();
        delete window;
    }

    // The screen point of `at` in `widget`, as the picture shows it.
    QPoint onScreen(const QWidget& widget, QPoint at) const {
        const QGraphicsProxyWidget* proxy = widget.window()->graphicsProxyWidget();
        const QPointF inScene = proxy->mapToScene(QPointF(widget.mapTo(widget.window(), at)));
        return view.viewport()->mapToGlobal(view.mapFromScene(inScene));
    }
    // The pointer comes to rest at `global`, over `under`, and Qt asks what to show there, as it does once the pointer
    // has rested.
    void restAt(QPoint global, QWidget& under) {
        QCursor::setPos(global);
        settle();
        EXPECT_TRUE(waitFor([&] { return under.underMouse(); })) << "the pointer never came over the control";
        QHelpEvent help(QEvent::ToolTip, view.viewport()->mapFromGlobal(global), global);
        QCoreApplication::sendEvent(view.viewport(), &help);
        settle();
    }
    // The tooltip drawn in the picture, if one is.
    QGraphicsObject* shownToolTip() {
        for (QGraphicsItem* item : scene.items())
            if (QGraphicsObject* object = item->toGraphicsObject();
                object && object->isVisible() && object->objectName() == "tooltip")
                return object;
        return nullptr;
    }
    static bool waitFor(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 3000) QTest::qWait(10);
        return done();
    }
};

TEST_F(ToolTipsInAPictureTest, AControlsAndAMenuItemsTooltipsAreDrawnInThePictureAsAMacDrawsThem) {
    QPointer<QMenu> menu;
    const struct {
        const char* name;
        // Where the pointer rests, on the screen, and what it rests over.
        std::function<std::pair<QPoint, QWidget*>(ToolTipsInAPictureTest&)> rest;
        QString text;
    } cases[] = {
        {"control",
         [](ToolTipsInAPictureTest& t) {
             return std::pair<QPoint, QWidget*>(t.onScreen(*t.settings, t.settings->rect().center()), t.settings);
         },
         QStringLiteral("Настройки панели")},
        {"menu-item",
         [&menu](ToolTipsInAPictureTest& t) {
             MenuModel model;
             MenuItem pin{.title = "Закрепить", .identifier = "pin"};
             pin.toolTip = "Оставить ссылку во «Все» после закрытия.";
             model.items = {pin, MenuItem{.title = "Закрыть", .identifier = "close"}};
             menu = MenuPresenter::pullDown(std::move(model), *t.more);
             EXPECT_TRUE(t.waitFor([&] { return menu && menu->isVisible(); }));
             return std::pair<QPoint, QWidget*>(
                 t.onScreen(*menu, menu->actionGeometry(menu->actions().at(0)).center()), menu.data());
         },
         QStringLiteral("Оставить ссылку во «Все» после закрытия.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [pointer, under] = c.rest(*this);
        ASSERT_NE(under, nullptr);
        restAt(pointer, *under);
        EXPECT_FALSE(QToolTip::isVisible()) << "Qt's own tooltip window, outside the picture";
        QGraphicsObject* tip = shownToolTip();
        ASSERT_NE(tip, nullptr) << "no tooltip in the picture";
        EXPECT_EQ(tip->property("text").toString(), c.text);
        const QPointF inScene = view.mapToScene(view.viewport()->mapFromGlobal(pointer));
        const QRectF shown = tip->sceneBoundingRect();
        EXPECT_NEAR(shown.left(), inScene.x(), 1) << "starting where the pointer is";
        EXPECT_GT(shown.top(), inScene.y() + 12) << "under the pointer's arrow";

        const QImage picture = screenshot(view, "ToolTips", c.name);
        const QPoint topLeft = view.viewport()->mapTo(&view, view.mapFromScene(shown.topLeft()));
        const QColor inside = picture.pixelColor(topLeft + QPoint(3, int(shown.height() / 2)));
        EXPECT_GT(inside.lightness(), 235) << "a light box, not " << inside.name().toStdString();
        EXPECT_LE(std::abs(inside.red() - inside.blue()), 6) << "grey, not Qt's yellow " << inside.name().toStdString();
        const QColor corner = picture.pixelColor(topLeft);
        EXPECT_LT(corner.lightness(), 200) << "rounded: the picture shows at its corner, not "
                                           << corner.name().toStdString();

        // A press takes it away.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.mapFromScene(QPointF(560, 360)));
        settle();
        EXPECT_TRUE(waitFor([&] { return !shownToolTip(); }));
        if (menu) menu->close();
        settle();
    }
}

}  // namespace
}  // namespace zorlan::ui
