#include "StandInDesktop/StandInDesktop.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QSvgRenderer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MacPlatform/InputMonitors.hpp"
#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"
#include "StandInDesktop/DesktopItems.hpp"
#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"
#include "Support/QtPump.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan::standin {
namespace {

using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

const std::string demoPath =
    (std::filesystem::path(__FILE__).parent_path() / "../../Resources/Scenarios/demo.json").string();
const std::string suite = "stand-in";

// The demo scenario in a stand-in of 1400 × 640: display 1 (built-in, desktops 101–103 and the full-screen 104 of
// Excel's 1102) shows 101 with Word's 1001 in front of Preview's 1201; display 2 (desktops 201, 202) shows 201 with
// Word's 1002 and TextEdit's 1301 (a sheet); Preview's 1202 is minimised.
class StandInDesktopTest : public ::testing::Test {
protected:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    std::unique_ptr<StandInDesktop> desktop;

    void SetUp() override {
        const auto loaded = mac::loadScenarioFile(sim, demoPath);
        ASSERT_TRUE(loaded) << loaded.error().description();
        executor.runUntilIdle();
        desktop = std::make_unique<StandInDesktop>(sim);
        desktop->resize(1400, 640);
        desktop->show();
        showChanges();
    }

    void TearDown() override { desktop.reset(); }

    // Lets the change notices through and waits for the frame that draws them, and its paint.
    void showChanges() {
        executor.runUntilIdle();
        EXPECT_TRUE(zorlan::testing::pumpUntil(executor, [&] { return !desktop->framePending(); }));
        settle();
    }

    QWidget& viewport() { return *desktop->view().viewport(); }
    QPoint viewPoint(QPointF scene) { return desktop->view().mapFromScene(scene); }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(at), QPointF(viewport().mapToGlobal(at)), button, buttons, modifiers);
        QApplication::sendEvent(&viewport(), &event);
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, at, button, button);
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }

    std::optional<QRectF> shown(std::uint32_t window) { return desktop->scene().shownWindowRect(window); }
    // The colour drawn at a scene point, from a picture of the whole stand-in.
    QColor colourAt(const QImage& picture, QPointF scene) {
        return picture.pixelColor(desktop->view().mapTo(desktop.get(), viewPoint(scene)));
    }
    QPoint buttonPoint(std::uint32_t window, WindowButton button) {
        return viewPoint(shown(window)->topLeft() + TitleBarMetrics::at(desktop->zoom()).buttonCentre(button));
    }
    QPoint dockPoint(DockTile::Kind kind, std::uint32_t window = 0) {
        for (const DockTile& tile : desktop->scene().dock().tiles)
            if (tile.kind == kind && tile.window == window) return viewPoint(tile.rect.center());
        ADD_FAILURE() << "no such Dock tile";
        return {};
    }
    std::vector<std::uint32_t> frontOrder() {
        std::vector<std::uint32_t> numbers;
        for (const mac::SimWorldWindow& window : sim.worldSnapshot().windows) numbers.push_back(window.number);
        return numbers;
    }
};

// Takes every swipe, as the strip does on a desktop it manages.
class TakingSink final : public InputSink {
public:
    bool keyChord(const KeyChord& chord) override {
        chords.push_back(chord);
        return true;
    }
    bool swipe(const Swipe& swipe) override {
        swipes.push_back(swipe);
        return true;
    }
    std::vector<KeyChord> chords;
    std::vector<Swipe> swipes;
};

TEST_F(StandInDesktopTest, TheDemoDesktopShowsEveryDisplayItsWindowsTheDockAndAFullScreenDesktop) {
    EXPECT_EQ(shown(1001), QRectF(80, 60, 900, 700));
    EXPECT_TRUE(shown(1201));
    EXPECT_TRUE(shown(1002));
    EXPECT_TRUE(shown(1301));
    EXPECT_FALSE(shown(1101));  // on desktop 102
    EXPECT_FALSE(shown(1202));  // minimised
    // Word's window shows in Word's colour, in front of Preview's where they overlap.
    const QImage picture = screenshot(*desktop, suite, "demo-desktop");
    const QColor word = desktop->scene().coloursFor(501).body;
    EXPECT_EQ(colourAt(picture, {100, 700}), word);
    EXPECT_EQ(colourAt(picture, {900, 700}), word);
    EXPECT_EQ(colourAt(picture, {1050, 700}), desktop->scene().coloursFor(503).body);
    EXPECT_NE(word, desktop->scene().coloursFor(503).body);
    // The minimised window waits in the Dock, after the program's tile and the five applications' (Finder's too).
    const auto& tiles = desktop->scene().dock().tiles;
    ASSERT_EQ(tiles.size(), 7u);
    EXPECT_EQ(tiles[0].kind, DockTile::Kind::program);
    EXPECT_EQ(tiles[6], (DockTile{DockTile::Kind::minimizedWindow, 503, 1202, tiles[6].rect}));
    EXPECT_TRUE(control<QLabel>(*desktop, "standIn.status")->text().contains("Desktop 1 of 4"));
    EXPECT_TRUE(control<QToolButton>(*desktop, "standIn.desktop.1.1")->isChecked());
    EXPECT_EQ(control<QToolButton>(*desktop, "standIn.desktop.1.4")->text(), "Продажи.xlsx");

    sim.setCurrentSpace(1, 104);
    showChanges();
    screenshot(*desktop, suite, "full-screen-desktop");
    EXPECT_EQ(shown(1102), QRectF(0, 0, 1512, 982));
    EXPECT_TRUE(control<QLabel>(*desktop, "standIn.status")->text().contains("Full screen: Продажи.xlsx"));

    // A hidden application's windows are not drawn.
    sim.setApplicationHidden(502, true);
    showChanges();
    EXPECT_FALSE(shown(1102));
}

// Where a display is drawn in the view's coordinates.
QRect drawnDisplay(StandInDesktop& desktop, std::uint32_t id) {
    const mac::SimWorldSnapshot& world = desktop.scene().world();
    for (const mac::SimDisplay& display : world.displays)
        if (display.id == id) return desktop.view().mapFromScene(displayRect(world, display)).boundingRect();
    return {};
}

TEST_F(StandInDesktopTest, TheFirstViewOnALaptopScreenDrawsTheMainDisplayReadablyAndTheViewMenuRefits) {
    desktop->openOn(QRect(0, 0, 1600, 1000));
    showChanges();
    screenshot(*desktop, suite, "first-view-1600x1000");
    const QRect inside = viewport().rect();
    EXPECT_GE(desktop->zoom(), DesktopView::readableZoom);
    EXPECT_TRUE(inside.contains(drawnDisplay(*desktop, 1))) << drawnDisplay(*desktop, 1).width();
    // The second display is a scroll away.
    EXPECT_GT(desktop->view().horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(inside.contains(drawnDisplay(*desktop, 2)));
    // An upright wheel over the desktop scrolls the view over the rest of the picture.
    const int scrolled = desktop->view().verticalScrollBar()->value();
    const QPoint over = viewPoint({1400, 500});
    QWheelEvent wheel(QPointF(over), QPointF(viewport().mapToGlobal(over)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewport(), &wheel);
    EXPECT_GT(desktop->view().verticalScrollBar()->value(), scrolled);

    const struct {
        const char* action;
        double minZoom, maxZoom;
        std::vector<std::uint32_t> wholly;  // displays drawn whole in the view
    } cases[] = {
        {"standIn.view.all", 0.3, 0.45, {1, 2}},
        {"standIn.view.display.2", 0.6, 0.7, {2}},
        {"standIn.view.actual", 1, 1, {}},
        {"standIn.view.display.1", 0.9, 1.1, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        QAction* action = desktop->findChild<QAction*>(c.action);
        ASSERT_NE(action, nullptr);
        action->trigger();
        showChanges();
        EXPECT_GE(desktop->zoom(), c.minZoom);
        EXPECT_LE(desktop->zoom(), c.maxZoom);
        for (std::uint32_t display : c.wholly)
            EXPECT_TRUE(viewport().rect().contains(drawnDisplay(*desktop, display))) << "display " << display;
    }
    // Actual size stays centred on the display shown alone before.
    desktop->findChild<QAction*>("standIn.view.display.2")->trigger();
    desktop->findChild<QAction*>("standIn.view.actual")->trigger();
    EXPECT_TRUE(drawnDisplay(*desktop, 2).contains(inside.center()));
    screenshot(*desktop, suite, "actual-size-display-2");
    // Every view still takes a drag at its own zoom.
    const QPoint from = *desktop->titleBarPoint(1002);
    drag(from, from + QPoint(100, 50));
    EXPECT_NEAR(sim.window(1002).frame.x, 1600 + 100, 1e-6);

    // A large screen shows every display at a readable zoom.
    desktop->openOn(QRect(0, 0, 4600, 1800));
    showChanges();
    EXPECT_GE(desktop->zoom(), DesktopView::readableZoom);
    EXPECT_TRUE(viewport().rect().contains(drawnDisplay(*desktop, 2)));
    EXPECT_EQ(desktop->view().shownDisplay(), 0u);
    EXPECT_EQ(desktop->view().horizontalScrollBar()->isVisible(), false);
}

TEST_F(StandInDesktopTest, DraggingATitleBarMovesTheWindowThroughTheSimulatedMacAndThePictureFollows) {
    std::vector<std::string> seen;
    mac::AXObserverRef observer;
    mac::Accessibility& ax = sim.accessibility();
    ASSERT_EQ(
        ax.createObserver(
            501,
            [&](mac::AXObserverRef, const mac::AXUIElement&, const std::string& name, void*) { seen.push_back(name); },
            &observer),
        mac::AXError::success);
    ASSERT_EQ(ax.addNotification(observer, mac::Accessibility::createApplication(501), "AXWindowMoved", nullptr),
              mac::AXError::success);

    const QPoint from = *desktop->titleBarPoint(1001);
    const QPoint by(120, 45);
    drag(from, from + by);
    const mac::Rect frame = sim.window(1001).frame;
    EXPECT_NEAR(frame.x, 80 + by.x() / desktop->zoom(), 1e-6);
    EXPECT_NEAR(frame.y, 60 + by.y() / desktop->zoom(), 1e-6);
    EXPECT_EQ(frame.width, 900);
    executor.runUntilIdle();
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "AXWindowMoved");  // the program hears of it as of any move

    showChanges();
    EXPECT_EQ(shown(1001), QRectF(frame.x, frame.y, 900, 700));
    screenshot(*desktop, suite, "after-drag");

    // Never under the menu band.
    drag(*desktop->titleBarPoint(1001), *desktop->titleBarPoint(1001) - QPoint(0, 400));
    EXPECT_EQ(sim.window(1001).frame.y, 33);
}

// A window's picture is made once and copied where the window shows: it must follow a move and a new size, and be
// made again when the window stops being the key window, wherever the repaint reaches.
TEST_F(StandInDesktopTest, AWindowsPictureFollowsItsMovesItsSizeAndItsKeyState) {
    const QImage before = desktop->grab().toImage();
    const QPointF body(20, 680);  // near the bottom left of Word's 1001, clear of the watermark
    const QColor word = colourAt(before, QPointF(80, 60) + body);
    const QPointF close = QPointF(80, 60) + TitleBarMetrics::at(desktop->zoom()).buttonCentre(WindowButton::close);
    const QColor key = colourAt(before, close);

    sim.setWindowFrame(1001, {400, 60, 900, 700});
    showChanges();
    const QImage moved = desktop->grab().toImage();
    EXPECT_EQ(colourAt(moved, QPointF(400, 60) + body), word) << "drawn where it went";
    EXPECT_NE(colourAt(moved, QPointF(80, 60) + body), word) << "gone from where it was";

    sim.setWindowFrame(1001, {400, 60, 500, 300});
    showChanges();
    const QImage smaller = desktop->grab().toImage();
    EXPECT_EQ(colourAt(smaller, QPointF(400, 60) + QPointF(20, 280)), word) << "its new bottom";
    EXPECT_NE(colourAt(smaller, QPointF(400, 60) + body), word) << "no longer as tall";

    sim.setFrontmostApplication(503);  // Preview
    showChanges();
    const QImage inactive = desktop->grab().toImage();
    EXPECT_NE(colourAt(inactive, QPointF(400, 60) + (close - QPointF(80, 60))), key) << "its buttons go grey";
}

TEST_F(StandInDesktopTest, AClickRaisesAWindowAndItsApplication) {
    click(viewPoint({1050, 600}));  // Preview's window, where Word's does not cover it
    EXPECT_EQ(frontOrder().front(), 1201u);
    EXPECT_EQ(sim.worldSnapshot().frontmostPID, 503);
    showChanges();
    const QImage picture = screenshot(*desktop, suite, "after-raise");
    EXPECT_EQ(colourAt(picture, {900, 700}), desktop->scene().coloursFor(503).body);
}

TEST_F(StandInDesktopTest, ButtonsKeysAndAnUnclaimedSwipeSwitchADisplaysDesktop) {
    const auto current = [&](std::uint32_t display) { return sim.display(display).currentSpace; };
    zorlan::testing::click(*control<QToolButton>(*desktop, "standIn.desktop.1.2"));
    EXPECT_EQ(current(1), 102u);
    showChanges();
    EXPECT_TRUE(shown(1101));
    EXPECT_FALSE(shown(1001));
    EXPECT_TRUE(control<QToolButton>(*desktop, "standIn.desktop.1.2")->isChecked());
    screenshot(*desktop, suite, "after-desktop-switch");

    // ⌃→ acts on the display under the pointer.
    mouse(QEvent::MouseMove, viewPoint({2500, 600}), Qt::NoButton, Qt::NoButton);
    QTest::keyClick(&desktop->view(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(current(2), 202u);
    QTest::keyClick(&desktop->view(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(current(2), 202u);  // the last desktop: no wrapping round
    QTest::keyClick(&desktop->view(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(current(2), 201u);
    showChanges();

    // Shift-drag to the left a third of the display's width: the next desktop, as a swipe would.
    const double width = 1512 * desktop->zoom();
    const QPoint start = viewPoint({700, 500});
    drag(start, start - QPoint(int(width / 3), 0), Qt::ShiftModifier);
    EXPECT_EQ(current(1), 103u);
    EXPECT_EQ(sim.window(1001).frame, (mac::Rect{80, 60, 900, 700}));  // nothing was dragged
    const auto& swipes = desktop->recordedInput().swipes;
    ASSERT_GE(swipes.size(), 3u);
    EXPECT_EQ(swipes.front().phase, SwipePhase::began);
    EXPECT_EQ(swipes.back().phase, SwipePhase::ended);
    EXPECT_EQ(swipes.back().display, 1u);
    EXPECT_EQ(swipes.back().direction, SwipeDirection::left);
    EXPECT_NEAR(swipes.back().progress, 1.0 / 3, 0.01);

    // A short one switches nothing; a horizontal wheel to the right goes back.
    drag(start, start + QPoint(int(width / 10), 0), Qt::ShiftModifier);
    EXPECT_EQ(current(1), 103u);
    QWheelEvent wheel(QPointF(start), QPointF(viewport().mapToGlobal(start)), QPoint(), QPoint(120, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewport(), &wheel);
    EXPECT_EQ(current(1), 103u);  // once the wheel is quiet
    EXPECT_TRUE(zorlan::testing::pumpUntil(executor, [&] { return current(1) == 102u; }));
}

TEST_F(StandInDesktopTest, SwitchingADesktopMakesItsFrontWindowsApplicationActive) {
    sim.setApplicationHidden(504, true);
    const struct {
        const char* button;
        std::int32_t active;  // 510: Finder
    } cases[] = {
        {"standIn.desktop.1.2", 502},  // Excel's 1101
        {"standIn.desktop.1.1", 501},  // Word's 1001 in front of Preview's 1201
        {"standIn.desktop.1.3", 510},  // no window
        {"standIn.desktop.2.2", 510},  // Preview's 1202 is minimised
        {"standIn.desktop.2.1", 501},  // TextEdit's 1301 stands in front, but TextEdit is hidden
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        zorlan::testing::click(*control<QToolButton>(*desktop, c.button));
        EXPECT_EQ(sim.worldSnapshot().frontmostPID, c.active);
        showChanges();
        // The menu band is the active application's.
        EXPECT_EQ(desktop->scene().menuBand().application(), desktop->scene().applicationName(c.active));
    }
}

TEST_F(StandInDesktopTest, KeysAndSwipesGoToTheInputSinkFirstAndWhatItTakesGoesNoFurther) {
    zorlan::testing::click(*control<QToolButton>(*desktop, "standIn.chord.right"));
    QTest::keyClick(&desktop->view(), Qt::Key_A);
    const auto& chords = desktop->recordedInput().chords;
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(chords[0], (KeyChord{Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, false}));
    EXPECT_EQ(chords[1], (KeyChord{Qt::Key_A, Qt::NoModifier, false}));
    EXPECT_LT(sim.inputEvents().secondsSinceLastEvent(mac::kCGEventKeyDown), 1);

    TakingSink taking;
    desktop->setInputSink(&taking);
    QTest::keyClick(&desktop->view(), Qt::Key_Right, Qt::ControlModifier);
    const QPoint start = viewPoint({700, 500});
    drag(start, start - QPoint(400, 0), Qt::ShiftModifier);
    EXPECT_EQ(sim.display(1).currentSpace, 101u);
    ASSERT_FALSE(taking.chords.empty());
    EXPECT_EQ(taking.chords.back(), (KeyChord{Qt::Key_Right, Qt::ControlModifier, false}));
    EXPECT_EQ(taking.swipes.back().phase, SwipePhase::ended);
    desktop->setInputSink(nullptr);
    EXPECT_EQ(desktop->recordedInput().chords.size(), 2u);
}

TEST_F(StandInDesktopTest, AKeyAnEventTapSwallowsGoesNoFurther) {
    // As a strip's tap takes its chords: ⌃→ swallowed switches no desktop and reaches no sink.
    const auto tap = sim.inputMonitors().createEventTap(
        mac::EventTapLocation::session, mac::EventTapPlacement::headInsert, mac::EventTapOptions::active,
        mac::eventMask(mac::InputEventType::keyDown),
        [](const mac::InputEvent&) -> std::optional<mac::InputEvent> { return std::nullopt; });
    ASSERT_TRUE(tap);
    QTest::keyClick(&desktop->view(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(sim.display(1).currentSpace, 101u);
    EXPECT_TRUE(desktop->recordedInput().chords.empty());
}

TEST_F(StandInDesktopTest, ThePointerOverThePictureIsTheSimulatedPointer) {
    const QPoint at = viewPoint({500, 300});
    mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    const mac::Point location = sim.pointer().mouseLocation();
    const QPointF scene = desktop->view().mapToScene(at);
    EXPECT_DOUBLE_EQ(location.x, scene.x());
    EXPECT_DOUBLE_EQ(location.y, 982 - scene.y());  // AppKit's y runs up from the primary display's bottom
    EXPECT_TRUE(control<QLabel>(*desktop, "standIn.status")
                    ->text()
                    .contains(QString("pointer %1, %2").arg(std::lround(location.x)).arg(std::lround(location.y))));

    mouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(sim.pointer().pressedMouseButtons(), 2u);
    EXPECT_LT(sim.inputEvents().secondsSinceLastEvent(mac::kCGEventRightMouseDown), 1);
    mouse(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(sim.pointer().pressedMouseButtons(), 0u);
}

TEST_F(StandInDesktopTest, TitleBarButtonsMinimiseCloseAndFillTheDisplayAndTheDockBringsBack) {
    click(buttonPoint(1001, WindowButton::minimize));
    EXPECT_TRUE(sim.window(1001).minimized);
    showChanges();
    EXPECT_FALSE(shown(1001));
    screenshot(*desktop, suite, "minimised-to-the-dock");
    click(dockPoint(DockTile::Kind::minimizedWindow, 1001));
    EXPECT_FALSE(sim.window(1001).minimized);
    EXPECT_EQ(frontOrder().front(), 1001u);
    showChanges();

    click(buttonPoint(1001, WindowButton::fullScreen));
    EXPECT_TRUE(sim.window(1001).fullScreen);
    showChanges();
    EXPECT_EQ(shown(1001), QRectF(0, 0, 1512, 982));
    click(buttonPoint(1001, WindowButton::fullScreen));
    EXPECT_FALSE(sim.window(1001).fullScreen);
    EXPECT_EQ(sim.display(1).currentSpace, 101u);
    showChanges();

    // A press that leaves the button before it is let go does nothing, as on a Mac.
    mouse(QEvent::MouseButtonPress, buttonPoint(1001, WindowButton::close), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, viewPoint({500, 400}), Qt::LeftButton, Qt::NoButton);
    EXPECT_NO_THROW(sim.window(1001));
    click(buttonPoint(1001, WindowButton::close));
    EXPECT_THROW(sim.window(1001), std::out_of_range);
}

// A press in the picture that opens a pop-up menu (the menu band's, a card's) is let go in that menu, which takes
// the mouse: its release ends the press on the simulated Mac too, or the button would count as held until the next
// click.
TEST_F(StandInDesktopTest, AReleaseInAPopUpMenuEndsThePressOnTheSimulatedMac) {
    const QPoint at = viewPoint({500, 300});
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(sim.pointer().pressedMouseButtons(), 1u);
    QMenu menu;
    menu.addAction(QStringLiteral("Вернуться в режим «Панель»"));
    menu.popup(viewport().mapToGlobal(at));
    settle();
    ASSERT_TRUE(menu.isVisible());
    QTest::mouseRelease(&menu, Qt::LeftButton, Qt::NoModifier, menu.rect().center());
    EXPECT_EQ(sim.pointer().pressedMouseButtons(), 0u);
    menu.hide();
}

TEST_F(StandInDesktopTest, TheProgramsDockTileReachesTheProgramAndAnApplicationsBringsItForward) {
    QSignalSpy reopen(desktop.get(), &StandInDesktop::dockReopenRequested);
    QSignalSpy menu(desktop.get(), &StandInDesktop::dockMenuRequested);
    click(dockPoint(DockTile::Kind::program));
    click(dockPoint(DockTile::Kind::program), Qt::RightButton);
    EXPECT_EQ(reopen.size(), 1);
    // Once the program runs as an application, its tile activates it first, as a Mac does before the reopen.
    const std::int32_t own = sim.workspace().ownProcessIdentifier();
    sim.addApplication(own, "com.zorlan.app", "Zorlan");
    std::int32_t frontmostAtReopen = 0;
    QObject::connect(desktop.get(), &StandInDesktop::dockReopenRequested, desktop.get(),
            [&] { frontmostAtReopen = sim.worldSnapshot().frontmostPID; });
    click(dockPoint(DockTile::Kind::program));
    EXPECT_EQ(reopen.size(), 2);
    EXPECT_EQ(frontmostAtReopen, own);
    ASSERT_EQ(menu.size(), 1);
    // The Dock's menu opens above its tile.
    const QRectF tile = desktop->scene().dock().tiles.front().rect;
    EXPECT_EQ(menu[0][0].toPoint(), viewport().mapToGlobal(viewPoint({tile.center().x(), tile.top()})));

    const auto& tiles = desktop->scene().dock().tiles;
    const auto excel = std::find_if(tiles.begin(), tiles.end(), [](const DockTile& tile) { return tile.pid == 502; });
    ASSERT_NE(excel, tiles.end());
    click(viewPoint(excel->rect.center()));
    EXPECT_EQ(sim.worldSnapshot().frontmostPID, 502);
}

// An application's tile is the picture of its icon, the one the program's panel draws for it, so that it looks the
// same in the Dock and in the panel; drawn as lines and shapes at the view's zoom, it stays sharp at every zoom.
TEST_F(StandInDesktopTest, TheDockDrawsEachApplicationsIconPicture) {
    desktop->openOn(QRect(0, 0, 1600, 1000));
    showChanges();
    const QImage shown = viewport().grab().toImage().convertToFormat(QImage::Format_ARGB32);
    std::set<std::string> pictures;
    for (const DockTile& tile : desktop->scene().dock().tiles) {
        if (tile.kind != DockTile::Kind::application) continue;
        SCOPED_TRACE(tile.pid);
        std::string file;
        for (const mac::SimWorldApplication& application : sim.worldSnapshot().applications)
            if (application.pid == tile.pid && application.icon) file = application.icon->iconFile;
        ASSERT_FALSE(file.empty()) << "every application of the demo has a picture";
        EXPECT_TRUE(pictures.insert(file).second);
        // The picture as the view's transform draws it; where it is opaque the Dock must show exactly it.
        QImage expected(shown.size(), QImage::Format_ARGB32);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setTransform(desktop->view().viewportTransform());
            QSvgRenderer(QString::fromStdString(file)).render(&painter, tile.rect);
        }
        int opaque = 0, same = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb want = expected.pixel(x, y);
                if (qAlpha(want) < 255) continue;
                ++opaque;
                const QRgb got = shown.pixel(x, y);
                same += std::abs(qRed(want) - qRed(got)) <= 8 && std::abs(qGreen(want) - qGreen(got)) <= 8 &&
                        std::abs(qBlue(want) - qBlue(got)) <= 8;
            }
        EXPECT_GT(opaque, 20 * 20) << "the tile is drawn " << tile.rect.width() * desktop->zoom() << " pixels wide";
        EXPECT_GE(same, opaque * 98 / 100) << same << " of " << opaque << " pixels as the picture draws them";
    }
    EXPECT_EQ(pictures.size(), 5u);
    screenshot(*desktop, suite, "dock-pictures");
}

TEST_F(StandInDesktopTest, TheMenuBandOpensTheProgramsMenusFromItsStatusItemAndFromItsNameWhileInFront) {
    QSignalSpy status(desktop.get(), &StandInDesktop::statusMenuRequested);
    QSignalSpy application(desktop.get(), &StandInDesktop::applicationMenuRequested);
    EXPECT_TRUE(desktop->scene().menuBand().statusItemRect().isEmpty()) << "no status item until the program has one";
    desktop->setStatusItem(StatusItemLook{});
    showChanges();
    const QRectF mark = desktop->scene().menuBand().statusItemRect();
    ASSERT_FALSE(mark.isEmpty());
    screenshot(*desktop, suite, "menu-band-status-item");
    click(viewPoint(mark.center()));
    ASSERT_EQ(status.size(), 1);
    // The menu goes under the mark, at the band's bottom edge.
    EXPECT_EQ(status[0][0].toPoint(),
              viewport().mapToGlobal(viewPoint({mark.left(), desktop->scene().menuBand().boundingRect().bottom()})));

    // The name in the band is Word's: the program's application menu opens only while the program is in front.
    click(viewPoint(desktop->scene().menuBand().applicationRect().center()));
    EXPECT_EQ(application.size(), 0);
    const std::int32_t word = sim.worldSnapshot().frontmostPID;
    sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
    showChanges();
    click(viewPoint(desktop->scene().menuBand().applicationRect().center()));
    EXPECT_EQ(application.size(), 1);
    EXPECT_EQ(status.size(), 1);

    // The program's other menus follow its name in the band while it is in front, each opening on its own.
    QSignalSpy programMenus(desktop.get(), &StandInDesktop::programMenuRequested);
    desktop->setProgramMenuTitles({QStringLiteral("Правка"), QStringLiteral("Окно")});
    showChanges();
    screenshot(*desktop, suite, "menu-band-program-menus");
    const MenuBandItem& band = desktop->scene().menuBand();
    ASSERT_FALSE(band.menuRect(1).isEmpty());
    EXPECT_TRUE(band.menuRect(2).isEmpty());
    EXPECT_GT(band.menuRect(0).left(), band.applicationRect().right());
    EXPECT_GT(band.menuRect(1).left(), band.menuRect(0).right());
    click(viewPoint(band.menuRect(1).center()));
    ASSERT_EQ(programMenus.size(), 1);
    EXPECT_EQ(programMenus[0][0].toInt(), 1);
    EXPECT_EQ(application.size(), 1);

    // A menu opened there with the stand-in's pop-up parent is drawn inside the picture, under its title, at the
    // picture's zoom.
    const QPoint under = programMenus[0][1].toPoint();
    EXPECT_EQ(under, viewport().mapToGlobal(viewPoint({band.menuRect(1).left() - 8, band.boundingRect().bottom()})));
    const QImage withoutMenu = desktop->grab().toImage();
    auto* menu = new QMenu(&desktop->popUpParent());
    menu->addAction(QStringLiteral("Свернуть"));
    menu->addAction(QStringLiteral("Переместить окно на другой рабочий стол"));
    menu->popup(desktop->popUpParent().mapToGlobal(desktop->popUpPoint(under)));
    settle();
    ASSERT_NE(menu->graphicsProxyWidget(), nullptr);
    EXPECT_TRUE(menu->graphicsProxyWidget()->isVisible());
    const QRectF drawn = menu->graphicsProxyWidget()->sceneBoundingRect();
    EXPECT_NEAR(drawn.left(), band.menuRect(1).left() - 8, 2 / desktop->zoom());
    EXPECT_NEAR(drawn.top(), band.boundingRect().bottom(), 2 / desktop->zoom());
    const QRect onScreen = desktop->view().mapFromScene(drawn).boundingRect();
    EXPECT_NEAR(onScreen.width(), menu->width() * desktop->zoom(), 2);
    // It is drawn in the picture.
    const QImage picture = screenshot(*desktop, suite, "menu-inside-the-picture");
    EXPECT_NE(colourAt(picture, drawn.center()), colourAt(withoutMenu, drawn.center()));
    menu->close();
    delete menu;
    // Another application in front shows its usual run of titles, none of them the program's.
    sim.setFrontmostApplication(word);
    showChanges();
    EXPECT_FALSE(band.menuRect(4).isEmpty());
    click(viewPoint(band.menuRect(1).center()));
    EXPECT_EQ(programMenus.size(), 1);
}

// An open menu in the picture takes the keys, as a menu does on a Mac: Escape closes it even while the input sink
// would take every key, and the sink hears nothing of the keys the menu took.
TEST_F(StandInDesktopTest, AMenuInThePictureTakesTheKeysBeforeTheInputSinkAndEscapeClosesIt) {
    TakingSink sink;
    desktop->setInputSink(&sink);
    desktop->activateWindow();
    desktop->view().setFocus();
    settle();
    auto* menu = new QMenu(&desktop->popUpParent());
    menu->addAction(QStringLiteral("Свернуть"));
    menu->addAction(QStringLiteral("Закрыть"));
    menu->popup(desktop->popUpParent().mapToGlobal(desktop->popUpPoint(viewport().mapToGlobal(QPoint(200, 200)))));
    settle();
    ASSERT_NE(menu->graphicsProxyWidget(), nullptr);
    ASSERT_TRUE(menu->isVisible());
    QTest::keyClick(desktop->windowHandle(), Qt::Key_Down);
    QTest::keyClick(desktop->windowHandle(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(sink.chords.empty());
    // With the menu gone the keys go to the sink again.
    QTest::keyClick(desktop->windowHandle(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(sink.chords.size(), 1u);
    desktop->setInputSink(nullptr);
    delete menu;
}

// Escape closes an open menu of the picture and only it, as on a Mac, even when the window drawn under it has Escape as
// a shortcut of its own (the side panel clears its selection with it): the menu, opened with a click and not yet
// moved in with the keys, holds no keyboard focus, and the key would go to that shortcut.
TEST_F(StandInDesktopTest, EscapeClosesAnOpenMenuOfThePictureAndNotTheShortcutOfTheWindowUnderIt) {
    // The program is in front, so its key window takes the keys the menu leaves.
    sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
    const std::uint32_t own = sim.ownWindows().create({});
    sim.ownWindows().setFrame(own, {300, 300, 360, 240});
    sim.ownWindows().makeKeyAndOrderFront(own);
    auto window = std::make_unique<QWidget>();
    auto* field = new QPushButton("A control of the window", window.get());
    field->setGeometry(20, 20, 200, 30);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
    escape->setContext(Qt::WindowShortcut);
    QSignalSpy cancelled(escape, &QShortcut::activated);
    desktop->hostWindow(window.get(), own);
    desktop->activateWindow();
    desktop->view().setFocus();
    showChanges();
    QGraphicsProxyWidget* proxy = desktop->scene().proxyOf(own);
    ASSERT_NE(proxy, nullptr);
    click(viewPoint(proxy->mapToScene(QPointF(field->geometry().center()))));
    settle();
    // Without a menu, the window's shortcut takes Escape.
    QTest::keyClick(desktop->windowHandle(), Qt::Key_Escape);
    settle();
    ASSERT_EQ(cancelled.count(), 1);

    const struct {
        const char* name;
        QWidget* parent;
    } cases[] = {
        {"a menu of the window (a card's)", window.get()},
        {"a menu over the picture (the status item's)", &desktop->popUpParent()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* menu = new QMenu(c.parent);
        menu->addAction(QStringLiteral("Свернуть"));
        menu->addAction(QStringLiteral("Закрыть"));
        const QPoint at = viewport().mapToGlobal(viewPoint(proxy->mapToScene(QPointF(40, 60))));
        if (c.parent == window.get())
            menu->popup(window->mapToGlobal(QPoint(40, 60)));
        else
            menu->popup(desktop->popUpParent().mapToGlobal(desktop->popUpPoint(at)));
        settle();
        ASSERT_NE(menu->graphicsProxyWidget(), nullptr);
        ASSERT_TRUE(menu->isVisible());
        QTest::keyClick(desktop->windowHandle(), Qt::Key_Escape);
        settle();
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(cancelled.count(), 1) << "the window's shortcut heard nothing of the menu's key";
        delete menu;
    }
    desktop->unhostWindow(window.get());
}

// A press in an open menu of the picture is the menu's, as on a Mac: the window drawn under the menu hears nothing of
// it (a press there would make its application the one the person addressed, and the program could not bring forward
// what it shows for the choice).
TEST_F(StandInDesktopTest, APressInAMenuOfThePictureGoesToTheProgramNotToTheWindowUnderIt) {
    desktop->activateWindow();
    settle();
    const QPoint at(200, 200);
    // Without a menu the press reaches the application whose window is drawn there.
    const std::size_t before = sim.receivedInput().size();
    click(at);
    showChanges();
    ASSERT_GT(sim.receivedInput().size(), before);
    const std::int32_t under = sim.receivedInput().back().pid;
    const std::int32_t own = sim.worldSnapshot().ownPID;
    ASSERT_NE(under, own);
    sim.setFrontmostApplication(under);
    showChanges();

    auto* menu = new QMenu(&desktop->popUpParent());
    QAction* minimise = menu->addAction(QStringLiteral("Свернуть"));
    menu->addAction(QStringLiteral("Закрыть"));
    QSignalSpy chosen(minimise, &QAction::triggered);
    menu->popup(desktop->popUpParent().mapToGlobal(desktop->popUpPoint(viewport().mapToGlobal(at))));
    settle();
    ASSERT_NE(menu->graphicsProxyWidget(), nullptr);
    const QPointF item = menu->graphicsProxyWidget()->mapToScene(QPointF(menu->actionGeometry(minimise).center()));
    const std::size_t heard = sim.receivedInput().size();
    QTest::mouseClick(desktop->windowHandle(), Qt::LeftButton, {}, viewport().mapTo(desktop.get(), viewPoint(item)));
    settle();
    showChanges();
    EXPECT_EQ(chosen.count(), 1) << "the menu took the press";
    EXPECT_EQ(sim.receivedInput().size(), heard) << "the window under the menu heard nothing";
    delete menu;
}

TEST_F(StandInDesktopTest, TheMenuOpensTheNextApplicationsNextDocumentWindowInFront) {
    QAction* open = desktop->findChild<QAction*>("standIn.openNextDocument");
    ASSERT_NE(open, nullptr);
    open->trigger();
    executor.runUntilIdle();
    open->trigger();
    executor.runUntilIdle();
    std::vector<mac::SimWorldWindow> opened;
    for (const mac::SimWorldWindow& window : sim.worldSnapshot().windows)
        if (window.title.starts_with("Документ")) opened.push_back(window);
    ASSERT_EQ(opened.size(), 2u);
    const mac::SimWorldWindow& excel = opened[0];  // the newest in front
    const mac::SimWorldWindow& word = opened[1];
    EXPECT_EQ(word.title, "Документ 1.docx");
    EXPECT_EQ(word.ownerPID, 501);
    EXPECT_EQ(excel.title, "Документ 1.xlsx");
    EXPECT_EQ(excel.spaces, std::vector<std::uint64_t>{101});
    EXPECT_EQ(frontOrder().front(), excel.number);
    EXPECT_EQ(sim.window(excel.number).document,
              mac::Value(mac::Url{"file:///Users/demo/Documents/"
                                  "%D0%94%D0%BE%D0%BA%D1%83%D0%BC%D0%B5%D0%BD%D1%82%201.xlsx"}));
    EXPECT_EQ(sim.worldSnapshot().frontmostPID, 502);
    showChanges();
    EXPECT_TRUE(shown(excel.number));
    screenshot(*desktop, suite, "next-document-windows");
}

TEST_F(StandInDesktopTest, AHostedOwnWindowSitsAtItsFrameAmongTheOthersAndTakesAClick) {
    const std::uint32_t own = sim.ownWindows().create({});
    sim.ownWindows().setFrame(own, {900, 300, 360, 240});  // AppKit: from the bottom left
    sim.ownWindows().makeKeyAndOrderFront(own);
    auto panel = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(panel.get());
    auto* titleBar = new QLabel("A drawn title bar");
    titleBar->setProperty("zorlanTitleBar", true);
    layout->addWidget(titleBar);
    auto* button = new QPushButton("Press me");
    button->setObjectName("hosted.button");
    layout->addWidget(new QLabel("A window of the program"));
    layout->addWidget(button);
    panel->setAutoFillBackground(true);
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });

    desktop->hostWindow(panel.get(), own);
    showChanges();
    QGraphicsProxyWidget* proxy = desktop->scene().proxyOf(own);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->geometry(), QRectF(900, 982 - 540, 360, 240));
    EXPECT_EQ(shown(own), proxy->geometry());
    screenshot(*desktop, suite, "hosted-own-window");

    const QPointF centre = proxy->mapToScene(QRectF(button->geometry()).center());
    click(viewPoint(centre));
    EXPECT_EQ(presses, 1);
    const auto before = frontOrder();

    // Its drawn title bar moves it, as the window server moves a window by its title bar.
    const QPointF onBar = proxy->mapToScene(QRectF(titleBar->geometry()).center());
    drag(viewPoint(onBar), viewPoint(onBar + QPointF(-120, 60)));
    showChanges();
    const mac::Rect moved = sim.ownWindows().frame(own);
    EXPECT_NEAR(moved.x, 900 - 120, 4);
    EXPECT_NEAR(moved.y, 300 - 60, 4);
    EXPECT_EQ(frontOrder(), before);
    sim.ownWindows().setFrame(own, {900, 300, 360, 240});
    showChanges();

    // Word's window, raised, covers it where they overlap; another desktop takes it out of the picture.
    sim.clickWindow(1001);
    showChanges();
    const QList<QGraphicsItem*> atOverlap = desktop->scene().items(QPointF(950, 500));
    ASSERT_GE(atOverlap.size(), 2);
    EXPECT_NE(atOverlap.front(), proxy);
    EXPECT_LT(proxy->zValue(), atOverlap.front()->zValue());
    sim.setCurrentSpace(1, 102);
    showChanges();
    EXPECT_FALSE(shown(own));
    EXPECT_TRUE(panel->isVisible());  // the widget itself is left as its owner put it

    desktop->unhostWindow(panel.get());
    EXPECT_EQ(desktop->scene().proxyOf(own), nullptr);
    EXPECT_TRUE(panel->isWindow());
    // A widget that goes while hosted takes its proxy along, and the picture goes on without it.
    auto gone = std::make_unique<QWidget>();
    desktop->hostWindow(gone.get(), own);
    gone.reset();
    EXPECT_EQ(desktop->scene().proxyOf(own), nullptr);
    sim.setCurrentSpace(1, 101);
    showChanges();
    EXPECT_TRUE(shown(own));  // drawn plain again

    desktop->hostWindow(panel.get(), own);
    desktop.reset();  // the widget outlives the stand-in that hosted it
    EXPECT_TRUE(panel->isWindow());
}

// A window of the program that writes down each press, move and release of the primary button it hears, with the
// modifiers held.
class MouseRecordingWindow final : public QWidget {
public:
    MouseRecordingWindow() { resize(300, 200); }
    std::vector<std::string> heard;

protected:
    void mousePressEvent(QMouseEvent* event) override { note("press", *event); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (heard.empty() || heard.back().rfind("move", 0) != 0) note("move", *event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override { note("release", *event); }

private:
    void note(const char* what, const QMouseEvent& event) {
        std::string modifiers;
        if (event.modifiers() & Qt::ShiftModifier) modifiers += "⇧";
        if (event.modifiers() & Qt::AltModifier) modifiers += "⌥";
        if (event.modifiers() & Qt::MetaModifier) modifiers += "⌘";
        heard.push_back(std::string(what) + (modifiers.empty() ? "" : " " + modifiers));
    }
};

// A Shift-drag sideways is the stand-in's swipe, but a click with Shift, Option or both reaches the window under the
// pointer as that click, and so does a Shift-drag upright, as a drag: a Mac's window hears them all.
TEST_F(StandInDesktopTest, AClickWithShiftOrOptionAndAnUprightShiftDragReachTheWindowUnderThePointer) {
    MouseRecordingWindow window;
    const std::uint32_t own = sim.ownWindows().create({});
    sim.ownWindows().setFrame(own, {900, 300, 300, 200});
    sim.ownWindows().makeKeyAndOrderFront(own);
    desktop->hostWindow(&window, own);
    showChanges();
    QGraphicsProxyWidget* proxy = desktop->scene().proxyOf(own);
    ASSERT_NE(proxy, nullptr);
    const QPoint middle = viewPoint(proxy->mapToScene(QRectF(window.rect()).center()));
    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        QPoint to;  // where the release is, from the press
        std::vector<std::string> heard;
    } cases[] = {
        {"a click", Qt::NoModifier, {}, {"press", "release"}},
        {"⇧-click", Qt::ShiftModifier, {}, {"press ⇧", "release ⇧"}},
        {"⌥-click", Qt::AltModifier, {}, {"press ⌥", "release ⌥"}},
        {"⇧⌥-click", Qt::ShiftModifier | Qt::AltModifier, {}, {"press ⇧⌥", "release ⇧⌥"}},
        {"⇧⌘-click", Qt::ShiftModifier | Qt::MetaModifier, {}, {"press ⇧⌘", "release ⇧⌘"}},
        {"⇧, the hand shaking a little", Qt::ShiftModifier, {4, 0}, {"press ⇧", "release ⇧"}},
        {"⇧-drag upright", Qt::ShiftModifier, {2, 60}, {"press ⇧", "move ⇧", "release ⇧"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.heard.clear();
        if (c.to.isNull()) {
            mouse(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton, c.modifiers);
            mouse(QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton, c.modifiers);
        } else {
            drag(middle, middle + c.to, c.modifiers);
        }
        settle();
        EXPECT_EQ(window.heard, c.heard);
    }
    EXPECT_TRUE(desktop->recordedInput().swipes.empty());
    EXPECT_EQ(sim.display(1).currentSpace, 101u);
    desktop->unhostWindow(&window);
}

// A window of the program that records the keys typed into it and its Escape shortcut, as the side panel has one.
class KeyRecordingWindow final : public QWidget {
public:
    KeyRecordingWindow() {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, [this] { keys.push_back(Qt::Key_Escape); });
        resize(300, 200);
    }
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// The key window takes the keys typed into the picture, its shortcuts included, even when another window of the
// program was ordered in front of it since (the panel after its windows were laid out beside it); no other window of
// the program hears them, and none does while another application is active.
TEST_F(StandInDesktopTest, TheProgramsKeyWindowTakesTheKeysAndNoOtherOfItsWindowsDoes) {
    sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
    KeyRecordingWindow settings;
    KeyRecordingWindow panel;
    const std::uint32_t settingsNumber = sim.ownWindows().create({});
    const std::uint32_t panelNumber = sim.ownWindows().create({});
    sim.ownWindows().setFrame(settingsNumber, {200, 300, 300, 200});
    sim.ownWindows().setFrame(panelNumber, {700, 300, 300, 200});
    desktop->hostWindow(&settings, settingsNumber);
    desktop->hostWindow(&panel, panelNumber);
    sim.ownWindows().makeKeyAndOrderFront(settingsNumber);
    sim.ownWindows().orderFront(panelNumber);
    showChanges();
    ASSERT_TRUE(sim.ownWindows().isKey(settingsNumber));
    ASSERT_EQ(frontOrder().front(), panelNumber);

    QTest::keyClick(&desktop->view(), Qt::Key_Return);
    QTest::keyClick(&desktop->view(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(settings.keys, (std::vector<int>{Qt::Key_Return, Qt::Key_Escape}));
    EXPECT_TRUE(panel.keys.empty());

    sim.setFrontmostApplication(501);
    showChanges();
    QTest::keyClick(&desktop->view(), Qt::Key_Return);
    settle();
    EXPECT_EQ(settings.keys.size(), 2u) << "Word is active";
    EXPECT_TRUE(panel.keys.empty());
    desktop->unhostWindow(&panel);
    desktop->unhostWindow(&settings);
}

// A press whose handler lets go of its window, the widget kept until later (the strip's minimap does so on its panel
// half), is delivered to its end before the window's proxy goes, and the proxy goes on the next turn.
TEST_F(StandInDesktopTest, AWindowTakenOutByItsOwnPressKeepsItsProxyUntilThePressIsDelivered) {
    const std::uint32_t own = sim.ownWindows().create({});
    sim.ownWindows().setFrame(own, {900, 300, 360, 240});
    sim.ownWindows().makeKeyAndOrderFront(own);
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* button = new QPushButton("Panel");
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::pressed, [&] { desktop->unhostWindow(window.get()); });
    desktop->hostWindow(window.get(), own);
    showChanges();
    const QPointer<QGraphicsProxyWidget> proxy = desktop->scene().proxyOf(own);
    ASSERT_TRUE(proxy);

    click(viewPoint(proxy->mapToScene(QRectF(button->geometry()).center())));
    EXPECT_EQ(desktop->scene().proxyOf(own), nullptr);
    settle();
    EXPECT_FALSE(proxy);
    EXPECT_TRUE(window->isWindow());
}

// A window sized by its content that grew while ordered out (the sign-in window given a note after a sign-out) is
// drawn whole at its new frame when it comes back, not cut at the size it had before.
TEST_F(StandInDesktopTest, AHostedWindowThatGrewWhileOrderedOutComesBackWhole) {
    const std::uint32_t own = sim.ownWindows().create({});
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* text = new QLabel("Welcome");
    text->setFixedSize(300, 120);
    layout->addWidget(text);
    window->adjustSize();
    const QSize small = window->size();
    sim.ownWindows().setFrame(own, {500, 300, double(small.width()), double(small.height())});
    sim.ownWindows().makeKeyAndOrderFront(own);
    desktop->hostWindow(window.get(), own);
    showChanges();
    ASSERT_EQ(shown(own)->height(), small.height());

    sim.ownWindows().orderOut(own);
    showChanges();
    auto* note = new QLabel("You signed out");
    note->setFixedSize(300, 100);
    layout->addWidget(note);
    // The note shows on the next turn, and the layout, its window visible all along, grows the window then.
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    const QSize grown = window->size();
    ASSERT_GT(grown.height(), small.height());
    // The top edge stays: AppKit's y runs up.
    sim.ownWindows().setFrame(own, {500, 300.0 - (grown.height() - small.height()), double(grown.width()),
                                    double(grown.height())});
    sim.ownWindows().makeKeyAndOrderFront(own);
    showChanges();
    ASSERT_TRUE(shown(own));
    EXPECT_EQ(shown(own)->size(), QSizeF(grown));
    EXPECT_EQ(desktop->scene().proxyOf(own)->geometry().size(), QSizeF(grown));
    screenshot(*desktop, suite, "hosted-window-grown");
    desktop->unhostWindow(window.get());
}

// The wheel over one of the program's windows is that window's, as a Mac hands it to the window under the pointer: a
// page in it scrolls, and where nothing scrolls (a plain window, a page at its end) the picture behind stays put. A
// window that lets clicks through (the strip's edge glow over the whole display) lets the wheel through as well, and
// another application's window in front takes it from the program's behind it.
TEST_F(StandInDesktopTest, TheWheelOverAHostedWindowScrollsItsPageAndNeverThePicture) {
    // The picture larger than the view, scrolled half way: it could move either way.
    desktop->openOn(QRect(0, 0, 1600, 1000));
    showChanges();
    QScrollBar& pictureY = *desktop->view().verticalScrollBar();
    ASSERT_GT(pictureY.maximum(), pictureY.minimum());
    pictureY.setValue((pictureY.minimum() + pictureY.maximum()) / 2);
    ASSERT_GT(pictureY.value(), pictureY.minimum());
    ASSERT_LT(pictureY.value(), pictureY.maximum());

    // A window with a tall page in a scroll view and a plain one, both under a click-through overlay as large as the
    // display.
    QWidget paged;
    auto* area = new QScrollArea;
    auto* page = new QWidget;
    auto* lines = new QVBoxLayout(page);
    for (int line = 1; line <= 40; ++line) lines->addWidget(new QLabel(QStringLiteral("Line %1").arg(line)));
    area->setWidget(page);
    (new QVBoxLayout(&paged))->addWidget(area);
    QWidget plain;
    (new QVBoxLayout(&plain))->addWidget(new QLabel("Nothing here scrolls"));
    QWidget glow;
    mac::OwnWindowStyle clickThrough;
    clickThrough.level = mac::kStatusWindowLevel;
    clickThrough.ignoresMouseEvents = true;
    const std::uint32_t pagedNumber = sim.ownWindows().create({});
    const std::uint32_t plainNumber = sim.ownWindows().create({});
    const std::uint32_t glowNumber = sim.ownWindows().create(clickThrough);
    // AppKit frames, from the bottom left: right of Word's and Preview's windows, one above the other.
    sim.ownWindows().setFrame(pagedNumber, {1150, 532, 300, 300});
    sim.ownWindows().setFrame(plainNumber, {1150, 182, 300, 300});
    sim.ownWindows().setFrame(glowNumber, sim.worldSnapshot().displays.front().frame);
    sim.ownWindows().makeKeyAndOrderFront(plainNumber);
    sim.ownWindows().makeKeyAndOrderFront(pagedNumber);
    sim.ownWindows().orderFrontRegardless(glowNumber);
    desktop->hostWindow(&paged, pagedNumber);
    desktop->hostWindow(&plain, plainNumber);
    desktop->hostWindow(&glow, glowNumber);
    showChanges();
    QScrollBar& pageY = *area->verticalScrollBar();
    ASSERT_GT(pageY.maximum(), 0) << "the page is taller than its view";
    ASSERT_EQ(desktop->scene().items(*shown(pagedNumber)).front(), desktop->scene().proxyOf(glowNumber));

    const auto wheel = [&](std::uint32_t window, int degrees) {
        const QPoint at = viewPoint(shown(window)->center());
        ASSERT_TRUE(viewport().rect().contains(at)) << "the window is in view";
        QWheelEvent event(QPointF(at), QPointF(viewport().mapToGlobal(at)), QPoint(), QPoint(0, degrees),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&viewport(), &event);
        settle();
    };
    const struct {
        const char* name;
        std::uint32_t window;
        int degrees;
        bool pageMoves;
    } cases[] = {
        {"down over the page", pagedNumber, -120, true},
        {"back up over the page", pagedNumber, 120, true},
        {"up over the page at its top", pagedNumber, 120, false},
        {"down over the plain window", plainNumber, -120, false},
        {"up over the plain window", plainNumber, 120, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int pageBefore = pageY.value(), pictureBefore = pictureY.value();
        wheel(c.window, c.degrees);
        EXPECT_EQ(pageY.value() != pageBefore, c.pageMoves);
        EXPECT_EQ(pictureY.value(), pictureBefore) << "the picture behind the window scrolled";
    }

    // Word's window moved over the page and raised takes the wheel there: the page stays, the picture scrolls.
    sim.setWindowFrame(1001, {1100, 100, 400, 400});
    sim.clickWindow(1001);
    showChanges();
    const int pageBefore = pageY.value(), pictureBefore = pictureY.value();
    wheel(pagedNumber, -120);
    EXPECT_EQ(pageY.value(), pageBefore);
    EXPECT_NE(pictureY.value(), pictureBefore);

    desktop->unhostWindow(&glow);
    desktop->unhostWindow(&plain);
    desktop->unhostWindow(&paged);
}

// A part of a hosted window drawn through a graphics effect (a notice's glow, an entry fading in) is drawn whole at
// its place, as the window draws it on its own.
TEST_F(StandInDesktopTest, AHostedWindowDrawsThePartsUnderAnEffectWhole) {
    const struct {
        const char* name;
        const char* picture;
        std::function<QGraphicsEffect*()> effect;  // none: drawn plain
        QColor expected;  // the part's red over the window's white
    } cases[] = {
        {"no effect", "hosted-effect-none", [] { return nullptr; }, QColor(255, 0, 0)},
        {"a glow around it", "hosted-effect-glow",
         [] {
             auto* glow = new QGraphicsDropShadowEffect;
             glow->setOffset(0, 0);
             glow->setBlurRadius(6);
             glow->setColor(QColor(0, 160, 0, 115));
             return glow;
         },
         QColor(255, 0, 0)},
        {"half faded", "hosted-effect-fade",
         [] {
             auto* fade = new QGraphicsOpacityEffect;
             fade->setOpacity(0.5);
             return fade;
         },
         QColor(255, 128, 128)},
    };
    // At actual size, the window beside the documents on display 1.
    desktop->view().setFit(ViewFit::actualSize, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t own = sim.ownWindows().create({});
        sim.ownWindows().setFrame(own, {1150, 300, 280, 240});
        sim.ownWindows().makeKeyAndOrderFront(own);
        QWidget window;
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::white));
        auto* part = new QWidget(&window);
        part->setAutoFillBackground(true);
        part->setPalette(QPalette(QColor(255, 0, 0)));
        part->setGeometry(30, 150, 220, 60);
        part->setGraphicsEffect(c.effect());
        desktop->hostWindow(&window, own);
        showChanges();
        QGraphicsProxyWidget* proxy = desktop->scene().proxyOf(own);
        ASSERT_NE(proxy, nullptr);
        const QImage picture = desktop->grab().toImage();
        screenshot(*desktop, suite, c.picture);
        // Its corners' neighbourhoods and its middle.
        for (const QPointF inPart :
             {QPointF(6, 4), QPointF(214, 4), QPointF(110, 30), QPointF(6, 56), QPointF(214, 56)}) {
            const QColor drawn = colourAt(picture, proxy->mapToScene(inPart + QPointF(part->geometry().topLeft())));
            EXPECT_NEAR(drawn.red(), c.expected.red(), 8) << "at " << inPart.x() << "," << inPart.y();
            EXPECT_NEAR(drawn.green(), c.expected.green(), 8) << "at " << inPart.x() << "," << inPart.y();
            EXPECT_NEAR(drawn.blue(), c.expected.blue(), 8) << "at " << inPart.x() << "," << inPart.y();
        }
        desktop->unhostWindow(&window);
        sim.ownWindows().close(own);
        showChanges();
    }
}

// A script clicks a window's named controls at the points the stand-in gives: each control is listed under the window
// that draws it — a sheet's under the sheet, a pop-up's under the window it opened from — at the middle of the part of
// it shown, which the picture draws in the control's colour; a control scrolled out of view or hidden is left out.
TEST_F(StandInDesktopTest, NamedControlsAreListedUnderTheWindowThatDrawsThemWhereTheyAreShown) {
    desktop->view().setFit(ViewFit::actualSize, 1);
    const auto patch = [](const char* name, QColor colour, QRect at, QWidget* parent) {
        auto* widget = new QWidget(parent);
        widget->setObjectName(QString::fromLatin1(name));
        widget->setAutoFillBackground(true);
        widget->setPalette(QPalette(colour));
        widget->setGeometry(at);
        return widget;
    };
    // A panel with a page of three parts in a scroll view shorter than the page, and a sheet hanging from its top.
    const std::uint32_t panelNumber = sim.ownWindows().create({});
    const std::uint32_t sheetNumber = sim.ownWindows().create({});
    // AppKit frames, from the bottom left: right of Word's and Preview's windows, in the view at actual size.
    sim.ownWindows().setFrame(panelNumber, {1110, 312, 300, 420});
    sim.ownWindows().setFrame(sheetNumber, {1160, 622, 200, 110});
    sim.ownWindows().makeKeyAndOrderFront(panelNumber);
    sim.ownWindows().makeKeyAndOrderFront(sheetNumber);
    QWidget panel;
    panel.setAutoFillBackground(true);
    panel.setPalette(QPalette(Qt::white));
    patch("panel.hidden", QColor(90, 90, 90), QRect(20, 120, 40, 8), &panel)->hide();
    auto* area = new QScrollArea(&panel);
    area->setFrameShape(QFrame::NoFrame);
    area->setGeometry(20, 130, 260, 200);
    auto* page = new QWidget;
    page->resize(240, 720);
    patch("page.first", QColor(0, 0, 255), QRect(0, 0, 240, 60), page);
    patch("page.tall", QColor(255, 0, 0), QRect(0, 60, 240, 600), page);
    patch("page.last", QColor(255, 255, 0), QRect(0, 660, 240, 60), page);
    area->setWidget(page);
    QWidget* anchor = patch("panel.anchor", QColor(0, 160, 0), QRect(20, 350, 120, 30), &panel);
    // The sheet stays a Qt child of the panel, as the program's sheets do, but is a window of its own.
    auto* sheet = new QWidget(&panel, Qt::Window | Qt::FramelessWindowHint | Qt::BypassGraphicsProxyWidget);
    sheet->setAutoFillBackground(true);
    sheet->setPalette(QPalette(QColor(230, 230, 230)));
    sheet->resize(200, 110);
    patch("sheet.field", QColor(255, 0, 255), QRect(20, 20, 160, 24), sheet);
    patch("sheet.confirm", QColor(0, 200, 200), QRect(100, 70, 80, 24), sheet);
    desktop->hostWindow(&panel, panelNumber);
    desktop->hostWindow(sheet, sheetNumber);
    // A pop-up opened under the panel's control, as a popover is.
    auto* popUp = new QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint);
    popUp->setObjectName("popUp");
    popUp->setAutoFillBackground(true);
    popUp->setPalette(QPalette(QColor(200, 170, 120)));
    popUp->resize(140, 60);
    patch("popUp.item", QColor(255, 128, 0), QRect(8, 8, 40, 20), popUp);
    showChanges();
    popUp->move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    popUp->show();
    showChanges();
    ASSERT_NE(popUp->graphicsProxyWidget(), nullptr) << "the pop-up is drawn in the picture";

    using Names = std::set<std::string>;
    const struct {
        const char* name;
        const char* picture;
        std::function<void()> change;
        Names panel;
        Names sheet;
    } cases[] = {
        {"the page at its top, the pop-up open", "named-controls-pop-up", [] {},
         {"page.first", "page.tall", "panel.anchor", "popUp", "popUp.item"}, {"sheet.field", "sheet.confirm"}},
        {"the page scrolled to its end", "named-controls-scrolled", [&] { area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum()); },
         {"page.tall", "page.last", "panel.anchor", "popUp", "popUp.item"}, {"sheet.field", "sheet.confirm"}},
        {"the pop-up closed", "named-controls-closed", [&] { popUp->hide(); },
         {"page.tall", "page.last", "panel.anchor"}, {"sheet.field", "sheet.confirm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        showChanges();
        const QImage picture = screenshot(*desktop, suite, c.picture);
        for (const auto& [number, expected] : {std::pair{panelNumber, c.panel}, std::pair{sheetNumber, c.sheet}}) {
            Names listed;
            for (const auto& [name, at] : desktop->namedControlPoints(number)) {
                SCOPED_TRACE(name.toStdString());
                EXPECT_TRUE(listed.insert(name.toStdString()).second) << "listed twice";
                const QWidget* control = panel.findChild<QWidget*>(name);
                ASSERT_NE(control, nullptr);
                // On the window drawing it: the pop-up is drawn by a proxy of its own, over and beyond the panel.
                const QRectF drawnBy = control->window()->graphicsProxyWidget()->sceneBoundingRect();
                const QPointF scene = desktop->view().mapToScene(at);
                EXPECT_TRUE(drawnBy.contains(scene)) << "at " << scene.x() << "," << scene.y();
                const QColor drawn = picture.pixelColor(viewport().mapTo(desktop.get(), at));
                const QColor own = control->palette().color(QPalette::Window);
                EXPECT_EQ(drawn.rgb(), own.rgb()) << "at " << scene.x() << "," << scene.y() << " the picture shows "
                                                  << drawn.name().toStdString();
            }
            EXPECT_EQ(listed, expected) << "window " << number;
        }
    }
    desktop->unhostWindow(sheet);
    desktop->unhostWindow(&panel);
}

// The main display's visible frame leaves out the menu band and the Dock, as on a Mac, and a window above the Dock's
// level (the strip's minimap) is drawn over the Dock and takes the clicks there; a click-through one lets them by.
TEST_F(StandInDesktopTest, TheDockLiesOutsideTheVisibleFrameAndWindowsAboveItsLevelAreDrawnOverIt) {
    const mac::SimDisplay main = sim.worldSnapshot().displays.front();
    const double visibleBottom = main.frame.maxY() - main.visibleFrame.y;  // window-server y of its foot
    ASSERT_FALSE(desktop->scene().dock().band.isEmpty());
    EXPECT_GE(desktop->scene().dock().band.top(), visibleBottom) << "the Dock covers the visible frame";
    for (const double zoom : {0.1, 0.5, 1.0, 4.0})
        EXPECT_GE(layoutDock(sim.worldSnapshot(), zoom).band.top(), visibleBottom) << "at zoom " << zoom;

    const auto overlayOver = [&](bool clickThrough) {
        mac::OwnWindowStyle style;
        style.level = mac::kStatusWindowLevel;
        style.ignoresMouseEvents = clickThrough;
        const std::uint32_t number = sim.ownWindows().create(style);
        const QRectF dock = desktop->scene().dock().band;
        // AppKit: from the bottom left of the main display.
        sim.ownWindows().setFrame(number, {dock.left() - 20, 982 - dock.bottom() + 4, dock.width() + 40,
                                           dock.height() - 8});
        sim.ownWindows().orderFrontRegardless(number);
        return number;
    };
    int overlayPresses = 0;
    QWidget overlay;
    overlay.setAutoFillBackground(true);
    overlay.setPalette(QPalette(Qt::darkBlue));
    auto* pressable = new QPushButton("minimap", &overlay);
    pressable->setGeometry(0, 0, 10000, 10000);
    QObject::connect(pressable, &QPushButton::clicked, [&] { ++overlayPresses; });
    const std::uint32_t above = overlayOver(false);
    desktop->hostWindow(&overlay, above);
    showChanges();
    QSignalSpy reopen(desktop.get(), &StandInDesktop::dockReopenRequested);
    QGraphicsProxyWidget* proxy = desktop->scene().proxyOf(above);
    ASSERT_NE(proxy, nullptr);
    const QPointF programTile = desktop->scene().dock().tiles.front().rect.center();
    EXPECT_EQ(desktop->scene().items(programTile).front(), proxy) << "drawn over the Dock";
    screenshot(*desktop, suite, "overlay-over-the-dock");
    click(viewPoint(programTile));
    EXPECT_EQ(overlayPresses, 1);
    EXPECT_EQ(reopen.count(), 0) << "the click went through the overlay to the Dock";
    desktop->unhostWindow(&overlay);
    sim.ownWindows().destroy(above);

    // A click-through overlay lets the Dock have its clicks.
    QWidget passing;
    const std::uint32_t through = overlayOver(true);
    desktop->hostWindow(&passing, through);
    showChanges();
    click(viewPoint(programTile));
    EXPECT_EQ(reopen.count(), 1);
    desktop->unhostWindow(&passing);
}

// A screen capture of a window, sized as a panel's thumbnail asks: 480 pixels wide, the window's proportion high.
// Saved beside the screenshots for review.
std::optional<mac::Image> captureLikeAThumbnail(ManualExecutor& executor, mac::SimulatedMac& sim, std::uint32_t window,
                                                const std::string& name) {
    const mac::Rect frame = sim.window(window).frame;
    const mac::StreamConfiguration configuration{
        .width = 480, .height = static_cast<std::int32_t>(std::trunc(frame.height * 480 / frame.width))};
    std::optional<std::expected<mac::Image, mac::CaptureError>> answer;
    sim.screenCapture().captureImage({window}, configuration, [&](auto result) { answer = std::move(result); });
    executor.runUntilIdle();
    if (!answer || !answer->has_value()) {
        ADD_FAILURE() << "no picture of window " << window;
        return std::nullopt;
    }
    const mac::Image& image = **answer;
    EXPECT_EQ(image.width, configuration.width);
    EXPECT_EQ(image.height, configuration.height);
    QImage saved(image.rgba.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
    const QString folder = QString(ZORLAN_SCREENSHOT_DIR) + "/" + QString::fromStdString(suite);
    QDir().mkpath(folder);
    saved.save(folder + "/" + QString::fromStdString(name) + ".png");
    return image;
}

// The colour of a captured picture where a point of its window (in points from the window's top left) lands.
QColor capturedColour(const mac::Image& image, const mac::Rect& frame, QPointF inWindow) {
    const int x = static_cast<int>(inWindow.x() * image.width / frame.width);
    const int y = static_cast<int>(inWindow.y() * image.height / frame.height);
    const auto row = static_cast<std::size_t>(image.width);
    const std::size_t at = 4 * (static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x));
    return QColor(image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]);
}

bool sameColour(const QColor& a, const QColor& b) {
    const int tolerance = 6;  // scaling blends a few values in
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && a.alpha() == b.alpha();
}

// A thumbnail must be recognisably its window: the capture answers the window as the picture draws it (its title
// bar's buttons lit only on the key window, its body in its application's colour, its sheet), also where another
// window covers it, drawn at the view's zoom or scaled from the picture kept for the screen.
TEST_F(StandInDesktopTest, AScreenCaptureOfAWindowIsTheWindowAsThePictureDrawsIt) {
    const auto colours = [&](std::int32_t pid) { return desktop->scene().coloursFor(pid).body; };
    const struct {
        const char* name;
        ViewFit fit;
    } views[] = {{"every display, zoomed out", ViewFit::allDisplays}, {"actual size", ViewFit::actualSize}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        desktop->view().setFit(view.fit);
        showChanges();
        const TitleBarMetrics bar = TitleBarMetrics::at(desktop->zoom());
        const struct {
            const char* name;
            std::uint32_t window;
            QPointF inWindow;
            QColor colour;
        } points[] = {
            {"Word's close button, key", 1001, bar.buttonCentre(WindowButton::close), look::close},
            {"Word's minimise button", 1001, bar.buttonCentre(WindowButton::minimize), look::minimize},
            {"Word's full-screen button", 1001, bar.buttonCentre(WindowButton::fullScreen), look::fullScreen},
            {"Word's body", 1001, {30, 660}, colours(501)},
            {"Preview's close button, not key", 1201, bar.buttonCentre(WindowButton::close), look::buttonInactive},
            {"Preview's body under Word's window", 1201, {30, 500}, colours(503)},
            {"TextEdit's sheet", 1301, {300, bar.height + 60}, look::sheet},
            {"TextEdit's body beside the sheet", 1301, {30, 460}, colours(504)},
        };
        std::map<std::uint32_t, mac::Image> captured;
        for (const std::uint32_t window : {1001u, 1201u, 1301u}) {
            const auto image = captureLikeAThumbnail(
                executor, sim, window,
                "capture-" + std::to_string(window) + (view.fit == ViewFit::actualSize ? "-actual-size" : "-all"));
            ASSERT_TRUE(image);
            captured[window] = *image;
        }
        for (const auto& point : points) {
            SCOPED_TRACE(point.name);
            const QColor found = capturedColour(captured[point.window], sim.window(point.window).frame, point.inWindow);
            EXPECT_TRUE(sameColour(found, point.colour)) << found.name().toStdString() << " for "
                                                         << point.colour.name().toStdString();
        }
    }

    // The picture answers what the screen shows by the time of the capture, before the stand-in drew it: Preview
    // comes in front, and Word's buttons go grey.
    sim.setFrontmostApplication(503);
    executor.runUntilIdle();
    const TitleBarMetrics bar = TitleBarMetrics::at(desktop->zoom());
    const auto word = captureLikeAThumbnail(executor, sim, 1001, "capture-1001-inactive");
    ASSERT_TRUE(word);
    EXPECT_TRUE(sameColour(capturedColour(*word, sim.window(1001).frame, bar.buttonCentre(WindowButton::close)),
                           look::buttonInactive));

    // Without the stand-in, a capture answers the simulated Mac's own picture again.
    desktop.reset();
    const auto plain = captureLikeAThumbnail(executor, sim, 1001, "capture-1001-without-stand-in");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->rgba[0], mac::SimulatedScreenCapture::colourOf(1001) >> 24);
}

TEST_F(StandInDesktopTest, ManyWritesInOneFrameArePaintedOnceAndNothingIsPaintedWithoutAChange) {
    settle();
    const int paints = desktop->view().paintCount();
    const int frames = desktop->framesPresented();
    for (int i = 0; i < 50; ++i) sim.setWindowFrame(1001, {80.0 + i, 60, 900, 700});
    showChanges();
    zorlan::testing::pumpFor(executor, 0.1);
    EXPECT_EQ(desktop->framesPresented(), frames + 1);
    EXPECT_EQ(desktop->view().paintCount(), paints + 1);
    EXPECT_EQ(shown(1001), QRectF(129, 60, 900, 700));

    zorlan::testing::pumpFor(executor, 0.1);
    EXPECT_EQ(desktop->view().paintCount(), paints + 1);
}

}  // namespace
}  // namespace zorlan::standin
