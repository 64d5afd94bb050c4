#include "ZorlanApp/ProgramEntry.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QMenu>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>

#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StandInDesktop/StandInDesktop.hpp"
#include "Support/FileTestSupport.hpp"
#include "Support/QtPump.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanApp/StandInState.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

TEST(ProgramEntryTest, OpensAWindowOnlyWhereThereIsADisplay) {
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
        bool display;
    } cases[] = {
        {"nothing set", {}, false},
        {"an X display", {{"DISPLAY", ":0"}}, true},
        {"a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {"a Qt platform of its own (offscreen, VNC)", {{"QT_QPA_PLATFORM", "vnc"}}, true},
        {"set but empty", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Behaves like getenv: null for a variable that is not set, an empty string for one set to
        // nothing. The last case needs that difference, as a display variable that is present but
        // empty must not count.
        const auto environment = [&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(hasDisplay(environment), c.display);
    }
    // Without one it says how to run it anyway.
    EXPECT_NE(noDisplayMessage().find("xvfb-run -a ./scripts/run.sh"), std::string::npos);
    EXPECT_NE(noDisplayMessage().find("--diagnostics"), std::string::npos);
}

TEST(ProgramEntryTest, TheDemoScenarioComesWithTheProgram) {
    EXPECT_TRUE(std::filesystem::is_regular_file(demoScenarioPath())) << demoScenarioPath();
    // Set only after the check above, which needs the program's real file. From here the path must
    // follow the variable.
    const testing::ScopedEnvironment moved("ZORLAN_RESOURCES", "/elsewhere");
    EXPECT_EQ(demoScenarioPath(), "/elsewhere/Scenarios/demo.json");
}

// The stand-in desktop on the demo, shown at a size whose picture holds both displays.
class StandInStateTest : public ::testing::Test {
protected:
    // The order of these members matters: the simulated Mac is installed and filled before the
    // desktop is built on it, and the desktop is destroyed before the Mac.
    ManualExecutor executor;
    mac::SimulatedMac simulated;
    const mac::ScopedSystem installed{simulated};
    // Loaded in an initializer, not in SetUp, so that the desktop below is constructed with the
    // scenario in place. The outcome is kept because ASSERT_TRUE returns from its function and so
    // has to wait for SetUp.
    const bool loaded = static_cast<bool>(mac::loadScenarioFile(simulated, demoScenarioPath()));
    standin::StandInDesktop desktop{simulated};

    void SetUp() override {
        ASSERT_TRUE(loaded);
        desktop.resize(1400, 640);
        desktop.show();
        testing::settle();
    }
};

TEST_F(StandInStateTest, SaysWhereEachWindowAndDisplayIsOnTheScreenAndShowsAPicture) {
    const auto state = nlohmann::json::parse(standInState(desktop, simulated));
    EXPECT_DOUBLE_EQ(state["zoom"].get<double>(), desktop.zoom());
    ASSERT_EQ(state["displays"].size(), 2u);
    EXPECT_EQ(state["displays"][1]["currentSpace"], 201);
    QWidget& viewport = *desktop.view().viewport();
    const auto windows = state["windows"];
    // Finds a window's entry by its number. The recorded failure is essential: the null returned
    // for a missing window would by itself satisfy a check that its title bar is null.
    const auto window = [&](std::uint32_t number) {
        for (const auto& entry : windows)
            if (entry["number"] == number) return entry;
        ADD_FAILURE() << "no window " << number;
        return nlohmann::json();
    };
    // titleBarPoint gives viewport coordinates, while the state gives global ones, which a script
    // can click.
    const QPoint titleBar = viewport.mapToGlobal(*desktop.titleBarPoint(1001));
    EXPECT_EQ(window(1001)["titleBar"], nlohmann::json::array({titleBar.x(), titleBar.y()}));
    EXPECT_EQ(window(1001)["frame"], nlohmann::json::array({80, 60, 900, 700}));
    EXPECT_TRUE(window(1101)["titleBar"].is_null());  // on a desktop not shown
    EXPECT_TRUE(window(1202)["minimized"].get<bool>());
    EXPECT_TRUE(state["displays"][1]["inView"].get<bool>());

    // At actual size on the first display, what lies beyond the view is a scroll away, with no point to click; the
    // points given still land where the picture draws them.
    desktop.view().setFit(standin::ViewFit::actualSize, 1);
    testing::settle();
    const auto alone = nlohmann::json::parse(standInState(desktop, simulated));
    EXPECT_DOUBLE_EQ(alone["zoom"].get<double>(), desktop.zoom());
    EXPECT_GT(desktop.zoom(), state["zoom"].get<double>());
    EXPECT_TRUE(alone["displays"][0]["inView"].get<bool>());
    EXPECT_FALSE(alone["displays"][1]["inView"].get<bool>());
    int clickable = 0;
    int away = 0;
    // Each window is in one of three situations. With a title bar point inside the viewport, the
    // state must give that point in global pixels. With a point outside it, or with no point at
    // all, the state must give null.
    for (const auto& entry : alone["windows"]) {
        const auto point = desktop.titleBarPoint(entry["number"].get<std::uint32_t>());
        if (point && viewport.rect().contains(*point)) {
            ++clickable;
            const QPoint global = viewport.mapToGlobal(*point);
            EXPECT_EQ(entry["titleBar"], nlohmann::json::array({global.x(), global.y()}));
        } else {
            // Adds 1 for a point that exists but lies outside the view, and 0 for a window without
            // a point.
            away += point.has_value();
            EXPECT_TRUE(entry["titleBar"].is_null()) << entry["number"];
        }
    }
    // The loop would also pass with no window of one kind, so both kinds must have been met.
    EXPECT_GT(clickable, 0);
    EXPECT_GT(away, 0) << "a window drawn outside the view has no point to click";
    // Back to the fit in which the first state was taken, since the file written below is compared
    // with that state as a whole.
    desktop.view().setFit(standin::ViewFit::allDisplays);
    testing::settle();

    const testing::TemporaryDirectory folder;
    ASSERT_TRUE(writeStandInState(desktop, simulated, folder.path()));
    EXPECT_EQ(nlohmann::json::parse(*readFile(folder.path() / "state.json")), state);
    const QImage picture(QString::fromStdString((folder.path() / "state.png").string()));
    EXPECT_EQ(picture.size(), desktop.size());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "state.png.partial"));
}

// A script chooses a menu item by its title once the menu is open, at the point the state gives: that point lands on
// the item in the picture, and the menu's frame is the one drawn there.
TEST_F(StandInStateTest, ListsTheOpenMenusItemsWhereThePictureDrawsThem) {
    EXPECT_TRUE(nlohmann::json::parse(standInState(desktop, simulated))["menus"].empty());

    // With this parent Qt embeds the menu in the graphics scene. A menu in a window of its own
    // would have no graphicsProxyWidget, on which the position checks below depend.
    QMenu menu(&desktop.popUpParent());
    // The ampersand marks the keyboard mnemonic. It stays in the action's text but must not appear
    // in the title a script searches for.
    menu.addAction(QStringLiteral("&Настройки…"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Скрыть Zorlan"))->setEnabled(false);
    menu.addMenu(QStringLiteral("Экран панели"))->addAction(QStringLiteral("DELL U2720Q"));
    menu.addAction(QStringLiteral("О программе Zorlan"));
    const QPoint global = desktop.globalPosition({600, 40});
    // The menu lives inside the scene, so popup() gets the position popUpPoint makes of the screen
    // position, not the screen position itself.
    menu.popup(desktop.popUpPoint(global));
    testing::settle();

    const auto menus = nlohmann::json::parse(standInState(desktop, simulated))["menus"];
    // The submenu has not been opened, so neither it nor its one item may appear.
    ASSERT_EQ(menus.size(), 1u);
    const auto& items = menus[0]["items"];
    // Five entries were added, one of them the separator. The count must hold before the loop
    // below, which uses the same index for expected.
    ASSERT_EQ(items.size(), 4u) << "separators are left out";
    const struct {
        const char* title;
        bool enabled;
        bool submenu;
    } expected[] = {{"Настройки…", true, false},
                    {"Скрыть Zorlan", false, false},
                    {"Экран панели", true, true},
                    {"О программе Zorlan", true, false}};
    ASSERT_NE(menu.graphicsProxyWidget(), nullptr) << "the menu is drawn in the picture";
    QWidget& viewport = *desktop.view().viewport();
    // Its frame is where the picture draws it, in screen pixels.
    const QRectF drawn = menu.graphicsProxyWidget()->sceneBoundingRect();
    // From scene to viewport to screen. Each step gives whole pixels, so the corner may be off by
    // 1.
    const QPoint corner = viewport.mapToGlobal(desktop.view().mapFromScene(drawn.topLeft()));
    const auto& frame = menus[0]["frame"];
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_NEAR(frame[0].get<int>(), corner.x(), 1);
    EXPECT_NEAR(frame[1].get<int>(), corner.y(), 1);
    // Sizes in the scene are scaled by the zoom: a menu 200 wide at zoom 0.5 would be reported as
    // about 100 pixels. Rounding at both edges explains the tolerance of 2.
    EXPECT_NEAR(frame[2].get<int>(), drawn.width() * desktop.zoom(), 2);
    EXPECT_NEAR(frame[3].get<int>(), drawn.height() * desktop.zoom(), 2);
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(items[i]["title"], expected[i].title);
        EXPECT_EQ(items[i]["enabled"], expected[i].enabled);
        EXPECT_EQ(items[i]["submenu"], expected[i].submenu);
        const QPoint at(items[i]["at"][0].get<int>(), items[i]["at"][1].get<int>());
        // The same way back: the point a script would click goes from screen to viewport to scene,
        // then into the menu's own coordinates, where Qt names the action under it.
        const QPointF scene = desktop.view().mapToScene(viewport.mapFromGlobal(at));
        const QAction* under = menu.actionAt(menu.graphicsProxyWidget()->mapFromScene(scene).toPoint());
        ASSERT_NE(under, nullptr);
        EXPECT_EQ(under->text().remove(QLatin1Char('&')).toStdString(), expected[i].title);
    }
    menu.hide();
    testing::settle();
    EXPECT_TRUE(nlohmann::json::parse(standInState(desktop, simulated))["menus"].empty());
}

// A script asking for the state more slowly than a panel stays (the strip's minimap under valgrind) still finds
// every showing in the record, with where the panel stood.
TEST_F(StandInStateTest, RecordsEachShowingOfAnOwnWindowAfterItHasGone) {
    // Must exist before the first window is shown, because it has to notice showings as they
    // happen; by the time the state is asked for, the window is gone.
    const OwnWindowShowings showings(simulated);
    const auto recorded = [&] {
        return nlohmann::json::parse(standInState(desktop, simulated, &showings))["ownWindowsShown"];
    };
    EXPECT_TRUE(recorded().empty());
    auto& own = simulated.ownWindows();
    const std::uint32_t panel = own.create({.title = "", .frame = {300, 100, 400, 60}});
    const std::uint32_t faded = own.create({.title = "Faded", .frame = {0, 0, 200, 200}});
    // Made fully transparent before it is ordered front, so nobody could see it and it must not
    // count as a showing.
    own.setAlpha(faded, 0);
    own.orderFront(faded);
    own.orderFront(panel);
    testing::settle();
    own.setFrame(panel, {300, 120, 400, 60});  // moved while shown: the same showing, where it came
    testing::settle();
    own.orderOut(panel);
    testing::settle();
    const auto once = recorded();
    ASSERT_EQ(once.size(), 1u) << once;
    EXPECT_EQ(once[0]["order"], 1);
    EXPECT_EQ(once[0]["number"], panel);
    EXPECT_EQ(once[0]["title"], "");
    // Own windows measure y upwards from the bottom, the record downwards from the top. The panel
    // came at y 100 with height 60, so its upper edge was at 160 and lies at top - 160. The later
    // move to y 120 would give top - 180, so the record keeps where the window first appeared.
    const double top = simulated.display(1).frame.maxY();
    EXPECT_EQ(once[0]["frame"], nlohmann::json::array({300, top - 160, 400, 60}));

    // Shown again and again: each time counts, and the latest are kept.
    for (std::size_t i = 0; i < OwnWindowShowings::kept + 5; ++i) {
        own.orderFront(panel);
        testing::settle();
        own.orderOut(panel);
        testing::settle();
    }
    const auto many = recorded();
    ASSERT_EQ(many.size(), OwnWindowShowings::kept);
    // With the first showing there were kept + 6 in all. Only the latest kept remain, so numbers 1
    // to 6 have dropped out and the oldest left is 7; numbering goes on across the dropped ones.
    EXPECT_EQ(many.back()["order"], OwnWindowShowings::kept + 6);
    EXPECT_EQ(many.front()["order"], 7);
}

}  // namespace
}  // namespace zorlan
