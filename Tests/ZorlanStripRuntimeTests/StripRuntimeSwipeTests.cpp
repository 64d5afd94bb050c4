/*
 * Checks swipes, minimap scrolling and sending the selected window to another display. The swipe
 * tests lay columns in the strip's model, set the gesture offset by hand, feed in steps and
 * compare the resulting offset, the selected column and whether a scroll runs. The display tests
 * build a separate world for each case, with one simulated window that is really moved, and
 * compare its frame and the single status text. Expected frames count y from the top, while the
 * displays are described from the bottom, as AppKit does, so the expected y values include that
 * flip.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StripRuntimeColumnsTest.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace zorlan {
namespace {

using Access = StripModeRuntimeTestAccess;
using PinSide = StripModeRuntime::PinSide;

// Three 600-point columns in the 1440-point viewport: centred at offsets −420, 192 and 804.
class StripRuntimeSwipeTest : public StripRuntimeColumnsTest {
public:
    int minimaps = 0;
    StripRuntimeSwipeTest() {
        runtime.onMinimap = [this](const StripMinimap&) { ++minimaps; };
    }
    double position() { return Access::animator(runtime).position(); }
};

// ---- Swipes ----

TEST_F(StripRuntimeSwipeTest, ASwipeMovesWithinTheEndsAndSelectsTheNearestColumn) {
    // A step of 1 is 2.5 viewport widths, 3600 points, so 0.05 gives 180, which is 12 short of the
    // second column's 192. In the halfway row −1014 + 900 = −114: the base lies outside the ends,
    // and only the sum is held between −420 and 804.
    const struct {
        const char* name;
        double base;
        double delta;
        double offset;
        int selected;  // a window number
    } cases[] = {
        {"a little right", 0, 0.05, 180, 8},
        {"far past the last", 0, 100, 804, 9},
        {"far past the first", 0, -100, -420, 7},
        // −114 lies 306 points from both the first and the second column.
        {"halfway: the earlier column", -1014, 0.25, -114, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay({600, 600, 600}, 2);
        Access::gestureOffset(runtime) = c.base;
        runtime.scrollGesture(c.delta, true);
        ASSERT_TRUE(Access::gestureOffset(runtime));
        EXPECT_DOUBLE_EQ(*Access::gestureOffset(runtime), c.offset);
        EXPECT_EQ(selected(), token(c.selected));
        EXPECT_TRUE(Access::animator(runtime).isRunning());
        runtime.cancelInputMotion();
    }
}

TEST_F(StripRuntimeSwipeTest, AStepThatMovesNothingOnlyRedrawsTheMinimap) {
    // A step of 1e-9 would be 0.0000036 points, too little to count, and the other two are held at
    // the ends. The selection has to stay at 1 even at 804 and −420, where another column is
    // nearer.
    const struct {
        const char* name;
        double base;
        double delta;
    } cases[] = {
        {"a tiny step", 100, 1e-9},
        {"at the last column", 804, 1},
        {"at the first column", -420, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay({600, 600, 600}, 1);
        Access::gestureOffset(runtime) = c.base;
        const int before = minimaps;
        runtime.scrollGesture(c.delta, true);
        EXPECT_EQ(*Access::gestureOffset(runtime), c.base);
        EXPECT_EQ(minimaps, before + 1);
        EXPECT_FALSE(Access::animator(runtime).isRunning());
        EXPECT_EQ(runtime.selectedIndex(), 1);
    }
}

TEST_F(StripRuntimeSwipeTest, ASwipeIsIgnoredWhenNothingMayScroll) {
    // Each row spoils one condition of a strip that could otherwise scroll, and both ways in,
    // scrollGesture and scrollBy, must then stop before a gesture offset is recorded. NaN times
    // 100 is still NaN, so that row serves both calls.
    const struct {
        const char* name;
        std::function<void(StripRuntimeSwipeTest&)> set;
        double delta;
    } cases[] = {
        {"every window pinned",
         [](auto& t) {
             t.lay({600});
             Access::setPin(t.runtime, StripModeRuntime::Pin{t.token(7), PinSide::left});
         },
         1},
        {"busy", [](auto& t) { Access::isArranging(t.runtime) = true; }, 1},
        {"not a number", [](auto&) {}, std::numeric_limits<double>::quiet_NaN()},
        {"the pointer on no screen of the strip",
         [](auto& t) {
             t.sim.setMouseLocation({-500, 450});
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay({600, 600, 600}, 1);
        c.set(*this);
        runtime.scrollGesture(c.delta, true);
        runtime.scrollBy(c.delta * 100, true);
        EXPECT_FALSE(Access::gestureOffset(runtime));
        EXPECT_FALSE(Access::animator(runtime).isRunning());
        Access::isArranging(runtime) = false;
        Access::setPin(runtime, std::nullopt);
        sim.setMouseLocation({700, 450});
    }
}

TEST_F(StripRuntimeSwipeTest, AMinimapScrollMovesTheStripFurtherThanThePointer) {
    // A left pin of 428 points leaves a 1000-point scroll viewport; the columns right of it centre at −200 and 412.
    lay({428, 600, 600}, 1);
    // The pin and its 12-point gap take 440 of the 1440 points. Window 8 lies at 440, so centring
    // it means 440 + 300 − (440 + 500) = −200; window 9 at 1052 gives 412.
    Access::setPin(runtime, StripModeRuntime::Pin{token(7), PinSide::left});
    ASSERT_EQ(Access::scrollViewport(runtime, context).width, 1000);
    Access::gestureOffset(runtime) = 0;
    runtime.scrollBy(100, true);
    ASSERT_TRUE(Access::gestureOffset(runtime));
    // The pointer's 100 points become 130, a factor of 1.3 that a double cannot hold exactly,
    // hence the tolerance.
    EXPECT_NEAR(*Access::gestureOffset(runtime), 130, 1e-9);
    // The pinned column is never chosen, even where it would be nearest.
    runtime.scrollBy(-10000, true);
    EXPECT_NEAR(*Access::gestureOffset(runtime), -200, 1e-9);
    EXPECT_EQ(selected(), token(8));
}

TEST_F(StripRuntimeSwipeTest, TheEndOfASwipeSettlesWhereTheCentreModeWants) {
    // Without a swipe: nothing.
    lay({600, 600, 600}, 1);
    runtime.endScrollGesture();
    EXPECT_FALSE(Access::animator(runtime).isRunning());

    const struct {
        const char* name;
        CentreMode mode;
        double rest;
    } cases[] = {
        {"free: stays", CentreMode::free, 180},
        {"always: back to the selected column", CentreMode::always, 192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay({600, 600, 600}, 1);
        runtime.setCentreMode(c.mode);
        Access::gestureOffset(runtime) = 0;
        // The step moves the strip to 180, nearest to the second column. Free mode rests there;
        // always goes on by 12 points to 192, that column's centred offset.
        runtime.scrollGesture(0.05, true);
        runtime.endScrollGesture();
        // The gesture has to be over before the scroll settles, because a settle during a gesture
        // asks for no focus.
        EXPECT_FALSE(Access::gestureOffset(runtime));
        EXPECT_TRUE(Access::focusOnSettle(runtime));
        finish();
        EXPECT_DOUBLE_EQ(position(), c.rest);
        EXPECT_EQ(selected(), token(8));
        EXPECT_FALSE(Access::animator(runtime).isRunning());
    }
}

// ---- Sending to the next display ----

mac::SimDisplay display(std::uint32_t id, mac::Rect frame, mac::Rect visible) {
    mac::SimDisplay made;
    made.id = id;
    Uuid::Bytes bytes{};
    bytes[0] = 0xD1;
    bytes[15] = static_cast<std::uint8_t>(id);
    made.uuid = Uuid(bytes);  // desktops are found through the display's UUID
    made.frame = frame;
    made.visibleFrame = visible;
    made.name = "Display " + std::to_string(id);
    made.screenNumber = mac::Value(static_cast<std::int64_t>(id));
    return made;
}

// Displays side by side or stacked, each with desktop 100 + its id; TextEdit's window 7 stands on the desktop of the
// strip's display, inside its usable area, and is the strip's only window.
struct DisplayWorld {
    // The order of the members matters: the simulated Mac is installed before the runtime is built
    // and, as members are destroyed in reverse, stays installed until the runtime is gone. The
    // status callback holds this, so a world must not be copied or moved.
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    NativeProcessIdentity::ScopedProcessInfoQuery processes{platformProcessInfoQuery()};
    ModeAuthority authority{Uuid::random()};
    StripModeRuntime runtime{authority};
    std::vector<std::string> texts;

    // strip has to be the id of one of the displays, because its entry is looked up and used
    // directly. size is the window's, which starts at the top left corner of the usable area.
    DisplayWorld(const std::vector<mac::SimDisplay>& displays, std::uint32_t strip, mac::Size size) {
        for (const auto& each : displays) sim.addDisplay(each).addSpace(100 + each.id);
        sim.addApplication(columnsTextEdit, "com.apple.TextEdit", "TextEdit");
        sim.setFrontmostApplication(columnsTextEdit);
        sim.setReduceMotion(true);
        executor.runUntilIdle();
        auto& backend = Access::backend(runtime);
        const auto current = backend.displays();
        const auto own =
            std::find_if(current.begin(), current.end(), [&](const NativeDisplay& each) { return each.id == strip; });
        const NativePlacementContext context{strip, 100 + strip, own->usable, current};
        const StripRect at{own->usable.x, own->usable.y, size.width, size.height};
        sim.addWindow(7, columnsTextEdit, {100 + strip});
        sim.setWindowFrame(7, {at.x, at.y, at.width, at.height});
        sim.setMouseLocation({at.x + 10, at.y + 10});
        // The identity comes from discovery and not from a made-up token, so that the model's
        // window leads to the simulated window 7 when it is moved.
        const auto found = backend.discover(columnsTextEdit, *FileUrl::parse("file:///Applications/TextEdit.app/"),
                                            WindowDiscoveryGeometry::current, std::nullopt);
        EXPECT_TRUE(found && found->size() == 1);
        const NativeWindowIdentity identity = found->front().identity;
        Access::arm(runtime, *authority.grant(WorkspaceMode::strip, 1, 1e9), context, sim.screens().screens().front());
        StripArrangement arrangement;
        EXPECT_TRUE(arrangement.synchronize({{identity.token, at, true}}, {}, std::nullopt));
        Access::setWindows(runtime, {{identity, at}}, 0);
        Access::setArrangement(runtime, std::move(arrangement));
        runtime.onStatus = [this](const std::string& text) { texts.push_back(text); };
    }
};

// 1440 × 900 displays in a row at these AppKit x positions, each with a 25-point menu bar.
std::vector<mac::SimDisplay> row(std::initializer_list<double> xs) {
    // Ids follow the order of the list, from 1, whatever the positions: {0, -1920, 2560} puts
    // display 2 on the left and 3 on the right. With y counted from the bottom, a visible height
    // of 875 leaves the menu bar at the top.
    std::vector<mac::SimDisplay> displays;
    std::uint32_t id = 1;
    for (const double x : xs) {
        displays.push_back(display(id, {x, 0, 1440, 900}, {x, 0, 1440, 875}));
        ++id;
    }
    return displays;
}

TEST(StripRuntimeNextDisplayTest, AWindowGoesToTheNextDisplayFromLeftToRightThenTopToBottom) {
    // A window that fits keeps its size and is centred in the usable area: on the display at 2560,
    // x = 2560 + (1440 − 800) / 2 = 2880 and y = 25 + (875 − 600) / 2 = 162.5, rounded to 163.
    // Counted from the top, the upper display's usable area starts at −875, so y is −737.5 there,
    // and the half goes away from zero to −738.
    const struct {
        const char* name;
        std::vector<mac::SimDisplay> displays;
        std::uint32_t from;
        mac::Size size;
        mac::Rect to;
    } cases[] = {
        // Listed as the system lists them: the order is the displays' places, not the list's.
        {"to the right", row({0, -1920, 2560}), 1, {800, 600}, {2880, 163, 800, 600}},
        {"wrapping to the leftmost", row({0, -1920, 2560}), 3, {800, 600}, {-1600, 163, 800, 600}},
        {"to the left of two", row({0, -1920}), 1, {800, 600}, {-1600, 163, 800, 600}},
        // The second display stands above the first, at the same x: it comes first, so each sends to the other.
        {"up",
         {display(1, {0, 0, 1440, 900}, {0, 0, 1440, 875}), display(2, {0, 900, 1440, 900}, {0, 900, 1440, 875})},
         1,
         {800, 600},
         {320, -738, 800, 600}},
        {"down",
         {display(1, {0, 0, 1440, 900}, {0, 0, 1440, 875}), display(2, {0, 900, 1440, 900}, {0, 900, 1440, 875})},
         2,
         {800, 600},
         {320, 163, 800, 600}},
        // Usable area (1440, 25, 1280, 775): a larger window is fitted, a smaller one centred (112.5 rounds up).
        {"fitted",
         {display(1, {0, 0, 1440, 900}, {0, 0, 1440, 875}), display(2, {1440, 100, 1280, 800}, {1440, 100, 1280, 775})},
         1,
         {1440, 875},
         {1440, 25, 1280, 775}},
        {"centred",
         {display(1, {0, 0, 1440, 900}, {0, 0, 1440, 875}), display(2, {1440, 100, 1280, 800}, {1440, 100, 1280, 775})},
         1,
         {800, 600},
         {1680, 113, 800, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayWorld world(c.displays, c.from, c.size);
        // The executor is not advanced before the checks, so the move and its text have to be
        // complete when perform returns. Only the reconciliation is left for later.
        world.runtime.perform(StripKeyCommand::sendToNextDisplay());
        EXPECT_EQ(world.texts, std::vector<std::string>{"Окно перенесено на другой дисплей."});
        EXPECT_EQ(world.sim.window(7).frame, c.to);
        EXPECT_TRUE(Access::hasReconciliationTask(world.runtime));
    }
}

TEST(StripRuntimeNextDisplayTest, AWindowThatCannotGoStaysAndTheUserReadsWhy) {
    // The rows fail at different points: no second display, a second display whose current desktop
    // is set to 0 for none, and a window that refuses the write. Each has a text of its own, and
    // the window must keep the frame the world gave it.
    const struct {
        const char* name;
        std::vector<mac::SimDisplay> displays;
        std::function<void(DisplayWorld&)> set;
        std::string text;
    } cases[] = {
        {"one display", row({0}), [](auto&) {}, "Другой дисплей не подключён."},
        {"no desktop shown there", row({0, 1440}), [](auto& w) { w.sim.setCurrentSpace(2, 0); },
         "На другом дисплее сейчас нет обычного рабочего стола."},
        {"the window refuses", row({0, 1440}),
         [](auto& w) { w.sim.window(7).writeError = mac::AXError::cannotComplete; },
         "Окно не удалось перенести: дисплей или окно сейчас недоступны."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayWorld world(c.displays, 1, {800, 600});
        c.set(world);
        world.runtime.sendSelectedToNextDisplay();
        EXPECT_EQ(world.texts, std::vector<std::string>{c.text});
        EXPECT_EQ(world.sim.window(7).frame, (mac::Rect{0, 25, 800, 600}));
    }
}

}  // namespace
}  // namespace zorlan
