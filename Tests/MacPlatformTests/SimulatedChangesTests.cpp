/*
 * Tests how a simulated Mac counts visible changes, tells its observers about them and reports its
 * state. The fixture builds a small world on a hand-driven executor, so nothing queued happens
 * until a test runs or advances that executor. A test then changes the world, runs what is pending
 * and checks the change generation, the observer calls or a snapshot. Snapshots are read
 * repeatedly along the way, which works because taking one leaves the generation alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"
#include "MacPlatform/WindowServer.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

// One of the program's own windows at the floating level, ordered out.
std::uint32_t floatingOwnWindow(SimulatedMac& sim) {
    OwnWindowStyle style;
    style.level = kFloatingWindowLevel;
    return sim.ownWindows().create(style);
}

// Display 1 (desktops 101, 102) and display 2 (desktop 201) to its right; TextEdit (42) with windows 7 and 8 on
// desktop 101, Notes (43) with window 9 on desktop 201.
class SimulatedChangesTest : public ::testing::Test {
protected:
    // Declared before sim, so it exists when the simulation is built and is destroyed after it.
    // Keep this member order.
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    ScopedSystem installed{sim};

    SimulatedChangesTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
        sim.addApplication(42, "com.apple.TextEdit", "TextEdit").addApplication(43, "com.apple.Notes", "Notes");
        sim.addWindow(7, 42, {101}).addWindow(8, 42, {101}).addWindow(9, 43, {201});
        sim.setFrontmostApplication(42);
        // Runs whatever the setup queued, so that a test which counts callbacks starts with
        // nothing pending from the constructor.
        executor.runUntilIdle();
    }

    // Takes a fresh snapshot on each call. An unknown number records a failure without stopping
    // the test and yields a default window, so the caller's own checks still run on that.
    SimWorldWindow seen(std::uint32_t number) {
        for (const SimWorldWindow& window : sim.worldSnapshot().windows)
            if (window.number == number) return window;
        ADD_FAILURE() << "no window " << number;
        return {};
    }

    // Windows on desktops not currently shown are listed too, so switching desktops does not
    // shorten the result.
    std::vector<std::uint32_t> frontOrder() {
        std::vector<std::uint32_t> result;
        for (const SimWorldWindow& window : sim.worldSnapshot().windows) result.push_back(window.number);
        return result;
    }
};

// The rows share one world and run in order, so they depend on each other: showing desktop 102 a
// second time is no change only because the row before already showed it, and window 10 must be
// added before it can be closed. A new row belongs where the state it needs exists.
TEST_F(SimulatedChangesTest, EveryChangeAPersonCouldSeeRaisesTheGenerationAndReadsDoNot) {
    const std::uint32_t own = floatingOwnWindow(sim);
    const struct {
        const char* name;
        std::function<void()> act;
        bool changes;
    } cases[] = {
        {"a frame set",
         [&] {
             sim.setWindowFrame(7, {10, 40, 500, 400});
         },
         true},
        {"a desktop shown", [&] { sim.setCurrentSpace(1, 102); }, true},
        {"the same desktop shown again", [&] { sim.setCurrentSpace(1, 102); }, false},
        {"a window added", [&] { sim.addWindow(10, 42, {102}); }, true},
        {"a window closed", [&] { sim.removeWindow(10); }, true},
        {"an application hidden", [&] { sim.setApplicationHidden(43, true); }, true},
        {"an application activated", [&] { sim.setFrontmostApplication(43); }, true},
        {"full screen", [&] { sim.setWindowFullScreen(9, true); }, true},
        {"a sheet", [&] { sim.addChild(7, "AXSheet"); }, true},
        {"a window minimised through Accessibility",
         [&] { sim.accessibility().setAttributeValue(sim.windowElement(8), "AXMinimized", Value(true)); }, true},
        {"a window raised through Accessibility",
         [&] { sim.accessibility().performAction(sim.windowElement(7), "AXRaise"); }, true},
        {"an own window moved",
         [&] {
             sim.ownWindows().setFrame(own, {100, 100, 300, 200});
         },
         true},
        {"an own window ordered front", [&] { sim.ownWindows().makeKeyAndOrderFront(own); }, true},
        {"an own window faded", [&] { sim.ownWindows().setAlpha(own, 0.5); }, true},
        {"an own window ordered out", [&] { sim.ownWindows().orderOut(own); }, true},
        {"a display added",
         [&] {
             sim.addDisplay(3, {-1280, 0, 1280, 800}).addSpace(301);
         },
         true},
        {"the window list read", [&] { sim.windowServer().copyWindowInfo(kCGWindowListOptionAll, 0); }, false},
        {"a snapshot taken", [&] { sim.worldSnapshot(); }, false},
        {"the pointer moved",
         [&] {
             sim.setMouseLocation({5, 5});
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = sim.changeGeneration();
        c.act();
        // Compares for difference rather than for a step of one, since a row may make several
        // changes, as adding a display together with its desktop does.
        EXPECT_EQ(sim.changeGeneration() != before, c.changes);
    }
}

TEST_F(SimulatedChangesTest, AMoveThatLandsLaterCountsWhenSomebodyLooks) {
    sim.window(7).moveDelay = 0.5;
    auto image = sim.dynamicLoader().open(kSkyLightPath, RTLD_LAZY_MAC | RTLD_LOCAL_MAC);
    const auto move = lookupSymbol<SLSMoveWindowsToManagedSpaceFunction>(*image, kSLSMoveWindowsToManagedSpace);
    move(SimulatedMac::connectionID, Array{7u}, 102);
    // Read after the request, so that a rise caused by asking for the move cannot satisfy the last
    // check.
    const std::uint64_t requested = sim.changeGeneration();
    executor.advance(0.5);
    // This takes a snapshot before the generation is compared, so the test does not claim that the
    // passing of time alone raises it.
    EXPECT_EQ(seen(7).spaces, std::vector<std::uint64_t>{102});
    EXPECT_GT(sim.changeGeneration(), requested);
}

TEST_F(SimulatedChangesTest, ObserversHearOnceAfterABurstOnALaterTurnAndNotAfterTheyLeave) {
    int heard = 0;
    zorlan::Subscription subscription = sim.observeChanges([&] { ++heard; });
    // Twenty different frames, x from 0 to 19, yet the observer is called once when the executor
    // runs.
    for (int i = 0; i < 20; ++i) sim.setWindowFrame(7, {double(i), 40, 500, 400});
    EXPECT_EQ(heard, 0);  // never inside the change, where the lock is held
    executor.runUntilIdle();
    EXPECT_EQ(heard, 1);

    executor.runUntilIdle();
    EXPECT_EQ(heard, 1);  // nothing changed since
    sim.setCurrentSpace(1, 102);
    executor.runUntilIdle();
    EXPECT_EQ(heard, 2);

    subscription.reset();
    sim.setCurrentSpace(1, 101);
    executor.runUntilIdle();
    EXPECT_EQ(heard, 2);
}

TEST_F(SimulatedChangesTest, AnObserverMayLookAtTheWorldAndAWorldThatWentTellsNobody) {
    std::vector<std::uint64_t> shown;
    // On the heap so that the test can destroy it halfway, while the subscription and the executor
    // live on.
    auto other = std::make_unique<SimulatedMac>();
    other->addDisplay(1, {0, 0, 800, 600}).addSpace(1).addSpace(2);
    // The callback reads the world when it is delivered, not when the change is made, and it takes
    // a snapshot itself, so it has to be called with the lock released.
    zorlan::Subscription looking =
        other->observeChanges([&] { shown.push_back(other->worldSnapshot().displays.at(0).currentSpace); });
    other->setCurrentSpace(1, 2);
    executor.runUntilIdle();
    EXPECT_EQ(shown, std::vector<std::uint64_t>{2});

    other->setCurrentSpace(1, 1);
    // The world goes while the notice of the last change is still undelivered. A late call would
    // go through the now null pointer, so the unchanged list shows that it was dropped.
    other.reset();
    executor.runUntilIdle();
    EXPECT_EQ(shown, std::vector<std::uint64_t>{2});
    looking.reset();  // after its world went
}

// Uses TEST rather than the fixture, so no executor is set up here to deliver a notice.
TEST(SimulatedChangesWithoutExecutorTest, ChangesAreOnlyCounted) {
    int heard = 0;
    SimulatedMac alone;
    zorlan::Subscription subscription = alone.observeChanges([&] { ++heard; });
    alone.addDisplay(1, {0, 0, 800, 600}).addSpace(1);
    EXPECT_EQ(heard, 0);
    // A new world starts at 0, and the two calls addDisplay and addSpace bring it to 2.
    EXPECT_EQ(alone.changeGeneration(), 2u);
}

TEST_F(SimulatedChangesTest, ASnapshotShowsDisplaysWindowsFrontToBackAndRunningApplications) {
    const std::uint32_t own = floatingOwnWindow(sim);
    sim.ownWindows().setFrame(own, {0, 0, 300, 900});
    sim.ownWindows().orderFront(own);
    sim.ownWindows().setAlpha(own, 0.25);
    sim.addChild(8, "AXSheet");
    sim.addApplication(44, "com.example.Gone", "Gone").terminateApplication(44);
    sim.setCurrentSpace(1, 102);

    const SimWorldSnapshot snapshot = sim.worldSnapshot();
    ASSERT_EQ(snapshot.displays.size(), 2u);
    EXPECT_EQ(snapshot.displays[0].currentSpace, 102u);
    EXPECT_EQ(snapshot.displays[1].spaces, std::vector<std::uint64_t>{201});
    // Window server coordinates count down from the top of the first display, so y is 900 - (0 +
    // 1080) = -180: the taller display reaches 180 above it.
    EXPECT_EQ(snapshot.displayFrameInWindowServer(snapshot.displays[1]), (Rect{1440, -180, 1920, 1080}));
    EXPECT_EQ(snapshot.spaces.at(201).displayID, 2u);
    EXPECT_EQ(frontOrder(), (std::vector<std::uint32_t>{own, 7, 8, 9}));
    const SimWorldWindow& ownWindow = snapshot.windows[0];
    EXPECT_TRUE(ownWindow.own && ownWindow.ownVisible);
    EXPECT_EQ(ownWindow.ownAlpha, 0.25);
    // The floating level given when the window was created comes back as layer 3.
    EXPECT_EQ(ownWindow.layer, 3);
    // The window is as tall as display 1, so y is 0 measured from the top or from the bottom.
    EXPECT_EQ(ownWindow.frame, (Rect{0, 0, 300, 900}));
    EXPECT_FALSE(snapshot.windows[1].hasSheet);
    EXPECT_TRUE(snapshot.windows[2].hasSheet);
    ASSERT_EQ(snapshot.applications.size(), 2u);  // the one that quit is gone
    EXPECT_EQ(snapshot.applications[1].name, "Notes");
    EXPECT_EQ(snapshot.frontmostPID, 42);
    EXPECT_EQ(snapshot.ownPID, sim.workspace().ownProcessIdentifier());
    // Still equal although frontOrder took another snapshot in between.
    EXPECT_EQ(snapshot.generation, sim.changeGeneration());
}

TEST_F(SimulatedChangesTest, AClickBringsTheApplicationAndTheWindowToTheFrontEvenWhenItDoesNotAnswer) {
    sim.application(43).unresponsive = true;
    sim.setApplicationHidden(43, true);
    sim.clickWindow(9);
    EXPECT_EQ(frontOrder(), (std::vector<std::uint32_t>{9, 7, 8}));
    EXPECT_EQ(sim.worldSnapshot().frontmostPID, 43);
    EXPECT_FALSE(sim.application(43).hidden);

    sim.clickWindow(8);
    // The whole application comes forward, not just the window: from 9, 7, 8 a click on 8 also
    // lifts 7 above 9. Raising 8 alone would give 8, 9, 7.
    EXPECT_EQ(frontOrder(), (std::vector<std::uint32_t>{8, 7, 9}));
    EXPECT_EQ(sim.raisedWindows().back(), 8u);
}

TEST_F(SimulatedChangesTest, AWindowMinimisedByItsButtonComesBackInFrontOnTheDesktopShownNow) {
    // Hides the fixture's method of the same name, so this test asks sim about window 7 directly.
    std::vector<std::string> seen;
    AXObserverRef observer;
    Accessibility& ax = sim.accessibility();
    ASSERT_EQ(ax.createObserver(
                  42, [&](AXObserverRef, const AXUIElement&, const std::string& name, void*) { seen.push_back(name); },
                  &observer),
              AXError::success);
    for (const char* name : {"AXWindowMiniaturized", "AXWindowDeminiaturized"})
        ASSERT_EQ(ax.addNotification(observer, Accessibility::createApplication(42), name, nullptr), AXError::success);

    sim.minimizeWindowByUser(7, true);
    EXPECT_TRUE(sim.window(7).minimized);
    EXPECT_FALSE(sim.isOnScreen(7));
    // Window 7 was minimised on desktop 101. Switching first makes its return to 102
    // distinguishable from a return to where it was.
    sim.setCurrentSpace(1, 102);
    sim.minimizeWindowByUser(7, false);
    // The notification names are compared only after this, so the test does not depend on their
    // arriving during the calls.
    executor.runUntilIdle();
    EXPECT_FALSE(sim.window(7).minimized);
    EXPECT_EQ(sim.spacesOf(7), std::vector<std::uint64_t>{102});
    EXPECT_EQ(frontOrder().front(), 7u);
    EXPECT_EQ(seen, (std::vector<std::string>{"AXWindowMiniaturized", "AXWindowDeminiaturized"}));
}

TEST_F(SimulatedChangesTest, TheCloseButtonClosesLeavesFullScreenFirstOrShowsTheSaveSheet) {
    sim.setWindowFullScreen(9, true);
    // Must be read while window 9 exists. Full screen gave it a desktop of its own, which has to
    // vanish with the window and leave 201 showing.
    const std::uint64_t fullScreenSpace = sim.spacesOf(9).front();
    ASSERT_EQ(sim.display(2).currentSpace, fullScreenSpace);
    sim.pressWindowCloseButton(9);
    EXPECT_THROW(sim.window(9), std::out_of_range);
    EXPECT_EQ(sim.display(2).spaces, std::vector<std::uint64_t>{201});
    EXPECT_EQ(sim.display(2).currentSpace, 201u);

    sim.window(8).closeAsksToSave = true;
    // Read after the flag is set, so only pressing the button can account for the rise.
    const std::uint64_t before = sim.changeGeneration();
    sim.pressWindowCloseButton(8);
    EXPECT_GT(sim.changeGeneration(), before);  // the sheet shows
    ASSERT_EQ(sim.window(8).children.size(), 1u);
    EXPECT_EQ(sim.window(8).children[0].role, "AXSheet");
    // With window 9 closed the order is 7, 8, so index 1 is window 8.
    EXPECT_TRUE(sim.worldSnapshot().windows.at(1).hasSheet);
}

}  // namespace
}  // namespace mac
