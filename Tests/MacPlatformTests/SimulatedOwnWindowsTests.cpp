/*
 * Checks the windows a program owns, as the simulated Mac and the host's plain records keep them.
 * A test acts through the OwnWindows interface or as the user would, through the simulation or
 * Accessibility, then compares what the program, the window server's list and Accessibility
 * report. Window observers write to an event log, which makes the exact order of events part of
 * the checks. Two coordinate systems meet here: the program measures y upwards from the bottom of
 * the main display, the window server downwards from its top. The fixture starts with the program
 * in front and desktops 101 and 201 shown.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/HostSystem.hpp"
#include "MacPlatform/OwnWindows.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/WindowServer.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

constexpr std::int32_t own = 999;
constexpr std::int32_t other = 42;

// What the observers of some own windows heard, in order, as "number:event".
class EventLog {
public:
    // The subscription is kept in the log, so events are recorded for as long as the log lives.
    // The handler captures this, so a log must not be copied or moved once it follows a window.
    // Events from before the call are not recorded, which is why tests set a window up first and
    // follow it afterwards.
    void follow(OwnWindows& windows, std::uint32_t number) {
        subscriptions_.push_back(windows.observe(number, [this, number](OwnWindowEvent event) {
            heard.push_back(std::to_string(number) + ":" + ownWindowEventName(event));
        }));
    }
    // Returns the events and empties the log, so each check sees only what happened since the
    // previous one.
    std::vector<std::string> take() { return std::exchange(heard, {}); }

    std::vector<std::string> heard;

private:
    std::vector<zorlan::Subscription> subscriptions_;
};

// Builds an expected entry in the same "number:event" form that follow writes; the two must stay
// in step.
std::string event(std::uint32_t number, const char* name) {
    return std::to_string(number) + ":" + name;
}

// Takes the frame in the program's coordinates, with y counted from the bottom. Whatever is not
// passed here keeps the default of OwnWindowStyle, including the collection behaviour that some
// tests depend on.
OwnWindowStyle styled(Rect frame = {100, 100, 200, 300}, int level = kNormalWindowLevel, std::string title = "") {
    OwnWindowStyle style;
    style.frame = frame;
    style.level = level;
    style.title = std::move(title);
    return style;
}

// Display 1 (1440 × 900, desktops 101 and 102) and display 2 to its right (1920 × 1080, desktop 201); the program
// (pid 999) in front, and another application (pid 42) with window 7 on desktop 101.
class SimulatedOwnWindowsTest : public ::testing::Test {
public:
    // These members are public because the case tables below reach them through a reference to
    // this base class, which protected access would not allow. The order matters as well: windows
    // refers into sim, and log comes last so that its subscriptions end before the simulation is
    // destroyed.
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    ScopedSystem installed{sim};
    OwnWindows& windows = sim.ownWindows();
    EventLog log;

    SimulatedOwnWindowsTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
        sim.addApplication(other, "com.example.other", "Other");
        sim.addWindow(7, other, {101});
        sim.addApplication(own, "com.zorlan.app", "Zorlan");
        sim.setFrontmostApplication(own);
    }

    // Orders the window in without making it key, so a test that needs the key asks for it. It
    // joins the desktop shown at that moment, and while another application is active it may end
    // up behind that application's window.
    std::uint32_t shown(OwnWindowStyle style = styled()) {
        const auto number = windows.create(style);
        windows.orderFront(number);
        return number;
    }

    // Takes a new copy of the window list each time and keeps it in list_, because the returned
    // pointer refers into it. The next call to row therefore invalidates the earlier result. Null
    // means that the window server does not list the number at all.
    const Dictionary* row(std::uint32_t number) {
        list_ = sim.windowServer().copyWindowInfo(kCGWindowListOptionAll, 0);
        for (const Value& each : *list_->asArray())
            if (each.asDictionary()->find(kCGWindowNumber)->uint32Value() == number) return each.asDictionary();
        return nullptr;
    }
    // Window numbers from front to back, so {7, 12} means that 7 covers 12. The result is a copy
    // and stays valid while windows are destroyed.
    std::vector<std::uint32_t> frontOrder(std::uint32_t options = kCGWindowListOptionAll) {
        std::vector<std::uint32_t> result;
        const auto list = sim.windowServer().copyWindowInfo(options, 0);
        for (const Value& each : *list->asArray())
            result.push_back(*each.asDictionary()->find(kCGWindowNumber)->uint32Value());
        return result;
    }
    // The window elements Accessibility lists for the program.
    std::vector<AXUIElement> accessibleWindows() {
        Value value;
        // Asks the element of the whole program, which is the one with window number 0. A failed
        // read is reported here, but the cast below still needs an array.
        EXPECT_EQ(sim.accessibility().copyAttributeValue(AXUIElement{own, 0}, "AXWindows", &value), AXError::success);
        std::vector<AXUIElement> result;
        for (const Value& each : *value.asArray()) result.push_back(*each.asElement());
        return result;
    }
    // Prints the attribute's name when the read fails, since one test reads several.
    Value attribute(const AXUIElement& element, const char* name) {
        Value value;
        EXPECT_EQ(sim.accessibility().copyAttributeValue(element, name, &value), AXError::success) << name;
        return value;
    }

private:
    std::optional<Value> list_;
};

TEST_F(SimulatedOwnWindowsTest, AWindowIsMadeOffScreenAndJoinsTheDesktopShownWhenOrderedIn) {
    const auto number = windows.create(styled({100, 100, 200, 300}, kFloatingWindowLevel, "Zorlan"));
    ASSERT_TRUE(row(number));
    EXPECT_EQ(row(number)->find(kCGWindowOwnerPID)->int64Value(), own);
    EXPECT_EQ(row(number)->find(kCGWindowLayer)->int64Value(), 3);
    // A window that is off screen has no on-screen key in its row; the key is absent, not false.
    EXPECT_FALSE(row(number)->find(kCGWindowIsOnscreen));
    EXPECT_TRUE(sim.window(number).spaces.empty());
    EXPECT_FALSE(windows.isVisible(number));
    EXPECT_TRUE(windows.isOnActiveSpace(number));  // ordering it in would put it on the desktop shown
    EXPECT_FALSE(windows.isKey(number));
    EXPECT_EQ(windows.alpha(number), 1.0);
    EXPECT_TRUE(accessibleWindows().empty());

    // Changes the desktop between creating and ordering in. Landing on 102 shows that the desktop
    // is chosen when the window comes in, not when it is made.
    sim.setCurrentSpace(1, 102);
    windows.orderFront(number);
    EXPECT_EQ(sim.window(number).spaces, std::vector<std::uint64_t>{102});
    EXPECT_EQ(row(number)->find(kCGWindowIsOnscreen)->boolValue(), true);
    EXPECT_TRUE(windows.isVisible(number));
    EXPECT_EQ(accessibleWindows().size(), 1u);

    // Switching away leaves it on its desktop; out and in again it joins the one shown then.
    sim.setCurrentSpace(1, 101);
    EXPECT_FALSE(windows.isOnActiveSpace(number));
    sim.setFrontmostApplication(other);
    // The window is still ordered in on 102, so bringing it forward does not carry it to 101. Only
    // after orderOut does the next ordering choose a desktop again.
    windows.orderFront(number);
    EXPECT_EQ(sim.window(number).spaces, std::vector<std::uint64_t>{102});
    sim.setFrontmostApplication(own);
    windows.orderOut(number);
    EXPECT_FALSE(windows.isVisible(number));
    EXPECT_FALSE(row(number)->find(kCGWindowIsOnscreen));
    EXPECT_TRUE(accessibleWindows().empty());
    windows.makeKeyAndOrderFront(number);
    EXPECT_EQ(sim.window(number).spaces, std::vector<std::uint64_t>{101});

    // On the second display it joins that display's desktop.
    const auto right = windows.create(styled({1500, 100, 300, 300}));
    windows.orderFrontRegardless(right);
    EXPECT_EQ(sim.window(right).spaces, std::vector<std::uint64_t>{201});
}

TEST_F(SimulatedOwnWindowsTest, TheFrameIsTheWindowListsOneSeenFromBelowAndFollowsTheDisplay) {
    const auto number = shown();
    EXPECT_EQ(windows.frame(number), (Rect{100, 100, 200, 300}));
    // Both systems describe the same rectangle: on the 900 high main display a bottom edge at 100
    // and a height of 300 put the top edge at 900 - 100 - 300 = 500.
    EXPECT_EQ(sim.window(number).frame, (Rect{100, 500, 200, 300}));
    EXPECT_EQ(windows.screen(number), sim.screens().screens().at(0));

    // An x of 1500 lies past display 1, which ends at 1440. The window changes its screen and also
    // its desktop, to the one shown on display 2.
    windows.setFrame(number, {1500, 0, 300, 900});
    EXPECT_EQ(windows.screen(number), sim.screens().screens().at(1));
    EXPECT_EQ(sim.window(number).spaces, std::vector<std::uint64_t>{201});

    // The window spans x from -5000 to -4700 and touches no display, so it has no screen; callers
    // must expect null even for a window that exists.
    windows.setFrame(number, {-5000, 0, 300, 900});
    EXPECT_EQ(windows.screen(number), nullptr);

    // A user's move reads back in the program's coordinates.
    sim.setWindowFrame(number, {10, 20, 300, 400});
    // The way back uses the same sum: 900 - 20 - 400 = 480. The stored style has to follow the
    // user's move too, or it would disagree with the frame.
    EXPECT_EQ(windows.frame(number), (Rect{10, 480, 300, 400}));
    EXPECT_EQ(windows.style(number).frame, windows.frame(number));
}

TEST_F(SimulatedOwnWindowsTest, HigherLevelsStayInFrontAndOrderingKeepsToTheLevel) {
    // Ordered in first, yet it stays in front of the normal window ordered in after it: the level
    // decides before the order of calls does.
    const auto floating = shown(styled({100, 100, 200, 300}, kFloatingWindowLevel));
    const auto normal = shown();
    EXPECT_EQ(frontOrder(), (std::vector<std::uint32_t>{floating, normal, 7}));

    // A non-zero number places the window directly next to that one, which may belong to another
    // application. Zero means the whole level, as used further down.
    windows.order(normal, WindowOrdering::below, 7);
    EXPECT_EQ(frontOrder(), (std::vector<std::uint32_t>{floating, 7, normal}));
    windows.order(normal, WindowOrdering::above, 7);
    EXPECT_EQ(frontOrder(), (std::vector<std::uint32_t>{floating, normal, 7}));
    windows.order(normal, WindowOrdering::below, 0);  // the back of its level
    EXPECT_EQ(frontOrder(), (std::vector<std::uint32_t>{floating, 7, normal}));
    windows.order(floating, WindowOrdering::below, 0);  // still above every normal window
    EXPECT_EQ(frontOrder(), (std::vector<std::uint32_t>{floating, 7, normal}));

    // Changing the level reorders at once, with no ordering call needed.
    windows.setLevel(normal, kStatusWindowLevel);
    EXPECT_EQ(frontOrder().front(), normal);
    EXPECT_EQ(row(normal)->find(kCGWindowLayer)->int64Value(), kStatusWindowLevel);
}

TEST_F(SimulatedOwnWindowsTest, WhileAnotherApplicationIsActiveOnlyOrderingRegardlessCoversItsWindow) {
    const auto number = shown();
    sim.setFrontmostApplication(other);
    // Activating the other application brought its window forward, although the program's window
    // had been ordered in front of it.
    ASSERT_EQ(frontOrder().front(), 7u);

    // While the program is inactive, plain ordering stops behind the active application's window.
    // Asking for the key does not change that; only orderFrontRegardless passes it.
    windows.orderFront(number);
    EXPECT_EQ(frontOrder(), (std::vector<std::uint32_t>{7, number}));
    windows.makeKeyAndOrderFront(number);
    EXPECT_EQ(frontOrder(), (std::vector<std::uint32_t>{7, number}));
    windows.orderFrontRegardless(number);
    EXPECT_EQ(frontOrder(), (std::vector<std::uint32_t>{number, 7}));

    // A floating window is in front of it anyway.
    const auto floating = shown(styled({100, 100, 200, 300}, kFloatingWindowLevel));
    EXPECT_EQ(frontOrder().front(), floating);
    // The simulation also keeps a record of raised windows, and the latest entry is the one just
    // ordered in.
    EXPECT_EQ(sim.raisedWindows().back(), floating);
}

TEST_F(SimulatedOwnWindowsTest, TheKeyWindowReceivesKeysOnlyWhileTheProgramIsActive) {
    const auto first = shown();
    const auto second = shown();
    log.follow(windows, first);
    log.follow(windows, second);

    // Only one event is expected: both windows were merely ordered in before, so neither had been
    // key and nobody has to resign.
    windows.makeKeyAndOrderFront(first);
    EXPECT_TRUE(windows.isKey(first));
    EXPECT_EQ(log.take(), std::vector<std::string>{event(first, "didBecomeKey")});

    // The old key window resigns before the new one takes over, so an observer never hears of two
    // key windows at once.
    windows.makeKeyAndOrderFront(second);
    EXPECT_EQ(log.take(), (std::vector<std::string>{event(first, "didResignKey"), event(second, "didBecomeKey")}));
    windows.orderFront(first);  // ordering alone leaves the key window
    EXPECT_TRUE(windows.isKey(second));
    EXPECT_TRUE(log.take().empty());

    // Deactivating takes the key away for as long as the program is inactive, but the program
    // remembers the window: activating it again returns the key to second without any call on the
    // window.
    sim.setFrontmostApplication(other);
    EXPECT_FALSE(windows.isKey(second));
    EXPECT_EQ(log.take(), std::vector<std::string>{event(second, "didResignKey")});
    sim.setFrontmostApplication(own);
    EXPECT_EQ(log.take(), std::vector<std::string>{event(second, "didBecomeKey")});

    // Hiding the program works the same way. After showing it again and putting it in front,
    // exactly one event is expected, not one for each step.
    sim.setApplicationHidden(own, true);
    EXPECT_EQ(log.take(), std::vector<std::string>{event(second, "didResignKey")});
    sim.setApplicationHidden(own, false);
    sim.setFrontmostApplication(own);
    EXPECT_EQ(log.take(), std::vector<std::string>{event(second, "didBecomeKey")});

    // Removes the only other candidate first. It was not key, so this is silent; with it still on
    // screen the key would pass to it when second goes.
    windows.orderOut(first);
    windows.orderOut(second);  // nothing else to take the key
    EXPECT_EQ(log.take(), std::vector<std::string>{event(second, "didResignKey")});
    windows.orderFront(second);  // still the program's key window once back on screen
    EXPECT_EQ(log.take(), std::vector<std::string>{event(second, "didBecomeKey")});
}

// As AppKit hands the key on: the program's next window in front that can be key takes it, so the person's next
// click on it acts instead of only making it key. Overlays, windows that never activate, windows on a desktop not
// shown and windows off screen are passed over.
TEST_F(SimulatedOwnWindowsTest, WhenTheKeyWindowGoesTheProgramsNextWindowInFrontBecomesKey) {
    // Each way of losing the key window is tried with the program active. Closing is also tried
    // while another application is in front, when the key can only be handed on later.
    const struct {
        const char* name;
        std::function<void(OwnWindows&, std::uint32_t)> away;
        bool programActive;
    } cases[] = {
        {"closed", [](OwnWindows& w, std::uint32_t n) { w.close(n); }, true},
        {"ordered out", [](OwnWindows& w, std::uint32_t n) { w.orderOut(n); }, true},
        {"minimised", [](OwnWindows& w, std::uint32_t n) { w.miniaturize(n); }, true},
        {"destroyed", [](OwnWindows& w, std::uint32_t n) { w.destroy(n); }, true},
        {"closed while another application is active", [](OwnWindows& w, std::uint32_t n) { w.close(n); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setFrontmostApplication(own);
        const auto next = shown();  // the one to take the key, behind all the others
        // Makes a window on 102 and returns to 101, so elsewhere is ordered in but not visible to
        // the person.
        sim.setCurrentSpace(1, 102);
        const auto elsewhere = shown();
        sim.setCurrentSpace(1, 101);
        const auto offScreen = windows.create(styled());
        OwnWindowStyle overlay = styled();
        // The windows passed over lie in front of next, so the search must skip each of them
        // instead of taking the first one it meets.
        overlay.activatesOnClick = false;
        const auto neverActivates = shown(overlay);
        OwnWindowStyle through = styled();
        through.ignoresMouseEvents = true;
        const auto clickThrough = shown(through);
        const auto key = shown();
        windows.makeKeyAndOrderFront(key);
        if (!c.programActive) sim.setFrontmostApplication(other);
        // Following begins only now, so next's own setup leaves nothing in the log.
        log.follow(windows, next);

        c.away(windows, key);
        // With the program inactive nobody may hear of a new key window yet. The choice shows once
        // the program is activated, and it must still be next.
        if (!c.programActive) {
            EXPECT_TRUE(log.take().empty());
            sim.setFrontmostApplication(own);
        }
        EXPECT_TRUE(windows.isKey(next));
        EXPECT_EQ(log.take(), std::vector<std::string>{event(next, "didBecomeKey")});
        // Clears the windows so that none is left as a candidate for the key in the following
        // case. The events this causes are thrown away.
        for (const auto number : {next, elsewhere, offScreen, neverActivates, clickThrough, key}) windows.destroy(number);
        EXPECT_FALSE(windows.isKey(next));
        log.take();
    }
}

TEST_F(SimulatedOwnWindowsTest, ObserversHearWhatChangedWhoeverChangedIt) {
    // The expected events are listed without a window number, because the window is made only when
    // the case runs; the loop adds the number.
    struct Case {
        const char* name;
        std::function<void(SimulatedOwnWindowsTest&, std::uint32_t)> change;
        std::vector<const char*> heard;
    };
    const std::vector<Case> cases{
        {"moved",
         [](auto& t, auto n) {
             // Starts from the default frame {100, 100, 200, 300}: only x changes, so no resize is
             // reported.
             t.windows.setFrame(n, {150, 100, 200, 300});
         },
         {"didMove"}},
        {"resized from the bottom left",
         [](auto& t, auto n) {
             // The bottom left corner stays at 100, 100. The top edge moves, but in the program's
             // coordinates that is a change of size and not a move.
             t.windows.setFrame(n, {100, 100, 250, 350});
         },
         {"didResize"}},
        {"moved and resized",
         [](auto& t, auto n) {
             t.windows.setFrame(n, {0, 0, 250, 350});
         },
         {"didMove", "didResize"}},
        {"the same frame",
         [](auto& t, auto n) {
             t.windows.setFrame(n, {100, 100, 200, 300});
         },
         {}},
        {"onto the other display",
         [](auto& t, auto n) {
             // x becomes 1600, beyond the 1440 where display 1 ends, so the change of screen is
             // reported after the move.
             t.windows.setFrame(n, {1600, 100, 200, 300});
         },
         {"didMove", "didChangeScreen"}},
        {"moved by the user",
         [](auto& t, auto n) {
             // This frame is measured from the top, so the window goes to the top left corner with
             // its size unchanged.
             t.sim.setWindowFrame(n, {0, 0, 200, 300});
         },
         {"didMove"}},
        {"moved through Accessibility",
         [](auto& t, auto n) {
             // A failing ASSERT leaves only this lambda; the loop goes on and compares the log,
             // which then fails as well.
             ASSERT_EQ(t.sim.accessibility().setAttributeValue(t.sim.windowElement(n), "AXPosition",
                                                               AXValue{Point{300, 300}}),
                       AXError::success);
         },
         {"didMove"}},
        {"minimised",
         [](auto& t, auto n) { t.windows.miniaturize(n); },
         {"willMiniaturize", "didResignKey", "didMiniaturize"}},
        {"minimised through Accessibility",
         [](auto& t, auto n) {
             // Setting the attribute must take the same path as the program's own call, with the
             // same three events in the same order.
             ASSERT_EQ(t.sim.accessibility().setAttributeValue(t.sim.windowElement(n), "AXMinimized", true),
                       AXError::success);
         },
         {"willMiniaturize", "didResignKey", "didMiniaturize"}},
        {"closed", [](auto& t, auto n) { t.windows.close(n); }, {"willClose", "didResignKey"}},
        {"made transparent and retitled",
         [](auto& t, auto n) {
             // Transparency is not the same as being off screen: alpha 0 and a new title change
             // the window without any event.
             t.windows.setAlpha(n, 0);
             t.windows.setTitle(n, "Другой");
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto number = shown();
        // Made key before it is followed, so becoming key is not recorded, while the didResignKey
        // of the minimising and closing cases is.
        windows.makeKeyAndOrderFront(number);
        log.follow(windows, number);
        c.change(*this, number);
        std::vector<std::string> expected;
        for (const char* name : c.heard) expected.push_back(event(number, name));
        EXPECT_EQ(log.take(), expected);
        windows.destroy(number);
    }
}

TEST_F(SimulatedOwnWindowsTest, RestoredFromTheDockItLandsOnTheDesktopShownNow) {
    // Only ordered in, never made key, so no key events appear among those expected below.
    const auto number = shown();
    log.follow(windows, number);
    windows.miniaturize(number);
    EXPECT_TRUE(windows.isMiniaturized(number));
    EXPECT_FALSE(windows.isVisible(number));
    EXPECT_TRUE(sim.window(number).minimized);
    // Repeating the call on a window already in the Dock has to be silent: the check below allows
    // one pair of events for both calls.
    windows.miniaturize(number);  // once is enough
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{event(number, "willMiniaturize"), event(number, "didMiniaturize")}));

    sim.setCurrentSpace(1, 102);
    // The window went into the Dock from 101 while 102 is shown now; it comes back where the
    // person is, not where it was.
    windows.deminiaturize(number);
    EXPECT_FALSE(windows.isMiniaturized(number));
    EXPECT_TRUE(windows.isVisible(number));
    EXPECT_EQ(sim.window(number).spaces, std::vector<std::uint64_t>{102});
    EXPECT_EQ(log.take(), std::vector<std::string>{event(number, "didDeminiaturize")});
}

// A Mac shows the desktop of a window the active application brings in front, unless the window is not tied to
// one desktop. Display 1 shows 102 and display 2 shows 201 when each case acts; its window, made key when it was
// ordered in, sits on its own desktop.
TEST_F(SimulatedOwnWindowsTest, BringingAWindowForwardWhileActiveShowsItsDesktop) {
    sim.addSpace(202);  // on display 2
    using Act = std::function<void(SimulatedOwnWindowsTest&, std::uint32_t)>;
    const Act makeKey = [](auto& t, auto n) { t.windows.makeKeyAndOrderFront(n); };
    const Act orderFront = [](auto& t, auto n) { t.windows.orderFront(n); };
    const Act regardless = [](auto& t, auto n) { t.windows.orderFrontRegardless(n); };
    // Here the program is activated without touching the window, so any switch of desktop must
    // come from its key window being on 101.
    const Act activate = [](auto& t, auto) {
        t.sim.interactWithApplication(own);
        ASSERT_TRUE(t.sim.workspace().runningApplication(own)->activate(NSApplicationActivateIgnoringOtherApps));
    };
    // Makes a further window, which joins the desktop shown, and clicks that one. The click
    // activates the program, but its key window on 101 must not pull the display away from where
    // the person clicked.
    const Act clickOneShown = [](auto& t, auto) { t.sim.clickWindow(t.shown()); };
    const Act orderedRelative = [](auto& t, auto n) { t.windows.order(n, WindowOrdering::above, 7); };
    // The first frame lies on display 1 and the second on display 2, since its x of 1500 is past
    // 1440. The frame decides which display's desktop the window joins.
    const Rect left{100, 100, 200, 300}, right{1500, 100, 300, 300};
    const OwnWindowStyle plain = styled(left);
    // A floating window counts as tied to its desktop only if it says it is managed, whereas a
    // normal window counts without saying so. The floating style below leaves the behaviour at its
    // default to show the difference.
    OwnWindowStyle panel = styled(left, kFloatingWindowLevel);
    panel.collectionBehavior = kWindowCollectionManaged | kWindowCollectionParticipatesInCycle;
    OwnWindowStyle everywhere = plain;
    everywhere.collectionBehavior = kWindowCollectionCanJoinAllSpaces;
    OwnWindowStyle follows = plain;
    follows.collectionBehavior = kWindowCollectionMoveToActiveSpace;
    OwnWindowStyle overlay = styled(left, kFloatingWindowLevel);
    overlay.collectionBehavior = kWindowCollectionTransient | kWindowCollectionIgnoresCycle;
    const OwnWindowStyle floating = styled(left, kFloatingWindowLevel);
    // To read a row, take the first: the window sits on 101, the program is active and makes it
    // key, so display 1 goes from 102 to 101, display 2 stays on 201 and the window stays on 101.
    // The fourth differs only in the program being inactive, and display 1 stays on 102.
    const struct {
        const char* name;
        OwnWindowStyle style;
        std::uint64_t on;  // the window's desktop
        bool programActive;
        Act act;
        std::uint64_t shown1, shown2;  // what each display shows afterwards
        std::uint64_t windowOn;
    } cases[] = {
        {"a managed panel made key", panel, 101, true, makeKey, 101, 201, 101},
        {"a normal window ordered front", plain, 101, true, orderFront, 101, 201, 101},
        {"ordered front regardless", plain, 101, true, regardless, 101, 201, 101},
        {"made key while another application is active", panel, 101, false, makeKey, 102, 201, 101},
        {"ordered front regardless while another application is active", panel, 101, false, regardless, 102, 201, 101},
        {"the program activates itself with its key window there", panel, 101, false, activate, 101, 201, 101},
        {"a click on one of its windows shown, its key window there", panel, 101, false, clickOneShown, 102, 201, 101},
        {"ordered relative to another window", plain, 101, true, orderedRelative, 102, 201, 101},
        {"a window joining every desktop", everywhere, 101, true, makeKey, 102, 201, 101},
        {"a window moving to the desktop shown", follows, 101, true, makeKey, 102, 201, 102},
        {"a transient overlay", overlay, 101, true, regardless, 102, 201, 101},
        {"a floating window that says nothing", floating, 101, true, makeKey, 102, 201, 101},
        {"already on the desktop shown", panel, 102, true, makeKey, 102, 201, 102},
        {"on the other display's desktop not shown", styled(right), 202, true, makeKey, 102, 202, 202},
    };
    int switches = 0;
    const auto token = sim.workspace().notificationCenter().addObserver(
        NSWorkspaceActiveSpaceDidChangeNotification, [&](const Notification&) { ++switches; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setFrontmostApplication(own);
        // Shows the window's desktop first, because a window can only be made on a desktop by
        // ordering it in while that one is shown. Numbers below 200 belong to display 1, the
        // others to display 2.
        sim.setCurrentSpace(c.on < 200 ? 1 : 2, c.on);
        const auto number = windows.create(c.style);
        windows.makeKeyAndOrderFront(number);
        // Checks the starting point; without it a case could pass for the wrong reason.
        ASSERT_EQ(sim.window(number).spaces, std::vector<std::uint64_t>{c.on});
        sim.setCurrentSpace(1, 102).setCurrentSpace(2, 201);
        if (!c.programActive) sim.setFrontmostApplication(other);
        // Runs the notices caused by the setup's own switches and then resets the counter, so only
        // the act is counted.
        executor.runUntilIdle();
        switches = 0;

        c.act(*this, number);
        executor.runUntilIdle();
        EXPECT_EQ(sim.display(1).currentSpace, c.shown1);
        EXPECT_EQ(sim.display(2).currentSpace, c.shown2);
        EXPECT_EQ(sim.window(number).spaces, std::vector<std::uint64_t>{c.windowOn});
        // Every case starts from 102 and 201, so any other result means that a display switched.
        const bool switched = c.shown1 != 102 || c.shown2 != 201;
        EXPECT_EQ(switches, switched ? 1 : 0) << "the active-desktop notice, as after a person's switch";
        // The window is on a shown desktop either because its own was brought up or because it is
        // on 102. The window joining every desktop is still recorded on 101 and answers false
        // here.
        EXPECT_EQ(windows.isOnActiveSpace(number), switched || c.windowOn == 102);
        // Walks the list instead of destroying only number, since the click case made another
        // window. The exists check leaves out window 7, which the program does not own.
        for (const auto made : frontOrder())
            if (windows.exists(made)) windows.destroy(made);
    }
    // The observer holds a reference to the local counter, so it is removed before that goes out
    // of scope.
    sim.workspace().notificationCenter().removeObserver(token);
}

TEST_F(SimulatedOwnWindowsTest, AccessibilityListsTheProgramsWindowsAtTheirFrames) {
    // As high as the display, so that the top edge is at 900 - 0 - 900 = 0 and the position read
    // through Accessibility is 0, 0.
    const auto panel = shown(styled({0, 0, 300, 900}, kFloatingWindowLevel, "Zorlan"));
    OwnWindowStyle overlayStyle = styled({400, 400, 200, 44}, kStatusWindowLevel);
    // Hides the window from Accessibility only. It remains on screen, so the two lists may differ
    // and neither can replace the other.
    overlayStyle.accessibilityElement = false;
    const auto overlay = shown(overlayStyle);
    ASSERT_EQ(accessibleWindows(), std::vector<AXUIElement>{sim.windowElement(panel)});
    const AXUIElement element = accessibleWindows().front();
    EXPECT_EQ(attribute(element, "AXTitle"), Value("Zorlan"));
    EXPECT_EQ(AXValueGetPoint(*attribute(element, "AXPosition").asAXValue()), (Point{0, 0}));
    EXPECT_EQ(AXValueGetSize(*attribute(element, "AXSize").asAXValue()), (Size{300, 900}));
    EXPECT_EQ(row(overlay)->find(kCGWindowIsOnscreen)->boolValue(), true);  // the window server still lists it

    windows.setAlpha(panel, 0.25);
    EXPECT_EQ(row(panel)->find(kCGWindowAlpha)->doubleValue(), 0.25);
    // An alpha above the range is limited to 1.0, not refused.
    windows.setAlpha(panel, 7);
    EXPECT_EQ(windows.alpha(panel), 1.0);
}

TEST_F(SimulatedOwnWindowsTest, AWindowThatMayNotGoFullScreenStaysAsItIs) {
    OwnWindowStyle style = styled();
    style.collectionBehavior = kWindowCollectionFullScreenNone;
    const auto number = shown(style);
    EXPECT_EQ(windows.style(number).collectionBehavior, kWindowCollectionFullScreenNone);
    // The request reports success although nothing changes, so a caller has to read the state back
    // to learn whether the window went full screen.
    ASSERT_EQ(sim.accessibility().setAttributeValue(sim.windowElement(number), "AXFullScreen", true), AXError::success);
    EXPECT_FALSE(sim.window(number).fullScreen);
    EXPECT_EQ(sim.window(number).spaces, std::vector<std::uint64_t>{101});
}

TEST_F(SimulatedOwnWindowsTest, ADestroyedWindowIsGoneAndOtherNumbersAreNotTouched) {
    const auto number = shown();
    windows.makeKeyAndOrderFront(number);
    log.follow(windows, number);
    // Destroying sends the window's observers nothing, not even didResignKey, although it was key.
    // This differs from close, which announces itself.
    windows.destroy(number);
    EXPECT_FALSE(windows.exists(number));
    EXPECT_FALSE(row(number));
    EXPECT_TRUE(accessibleWindows().empty());
    EXPECT_FALSE(windows.isKey(number));
    // Acting on a number that no longer exists does nothing, so a late call from a callback does
    // no damage.
    windows.setFrame(number, {0, 0, 10, 10});
    EXPECT_TRUE(log.take().empty());

    // Another application's window is no own window: nothing changes it and it answers nothing.
    const Rect before = sim.window(7).frame;
    windows.setFrame(7, {0, 0, 10, 10});
    windows.orderOut(7);
    windows.miniaturize(7);
    EXPECT_EQ(sim.window(7).frame, before);
    EXPECT_FALSE(sim.window(7).minimized);
    EXPECT_TRUE(sim.isOnScreen(7));
    // Queries about a window that is not the program's give empty answers: a zero rectangle, no
    // screen and a subscription that is not connected.
    EXPECT_EQ(windows.frame(7), Rect{});
    EXPECT_EQ(windows.screen(7), nullptr);
    EXPECT_FALSE(windows.observe(7, [](OwnWindowEvent) {}).isConnected());
}

TEST_F(SimulatedOwnWindowsTest, AHandlerMayCallBackOrDestroyTheWindowAndEventsKeepTheirOrder) {
    const auto number = shown();
    windows.makeKeyAndOrderFront(number);
    log.follow(windows, number);
    // The first event's handler moves the window: its move comes after what the first call had queued.
    auto reacting = windows.observe(number, [&](OwnWindowEvent event) {
        // Moves the window in the middle of the miniaturize call. The size stays 200 by 300, so a
        // single didMove is the only event added.
        if (event == OwnWindowEvent::willMiniaturize) windows.setFrame(number, {0, 0, 200, 300});
    });
    // The handler's move is reported right after willMiniaturize and before the rest of the call's
    // events, because those are queued only after that first event has been delivered.
    windows.miniaturize(number);
    EXPECT_EQ(log.take(), (std::vector<std::string>{event(number, "willMiniaturize"), event(number, "didMove"),
                                                    event(number, "didResignKey"), event(number, "didMiniaturize")}));

    // Destroys the window while its own event is being delivered, so whatever runs after a handler
    // returns must not assume that the number still exists.
    auto destroying = windows.observe(number, [&](OwnWindowEvent event) {
        if (event == OwnWindowEvent::didDeminiaturize) windows.destroy(number);
    });
    windows.makeKeyAndOrderFront(number);
    windows.deminiaturize(number);
    EXPECT_FALSE(windows.exists(number));
}

// ---- The host's plain records ----

TEST(RecordedOwnWindowsTest, KeepsEachWindowAsAPlainRecordOnTheOneDesktop) {
    // Two screens side by side, 1000 wide each. The same two objects are returned every time,
    // which lets the test compare screens by pointer.
    class TwoScreens final : public Screens {
    public:
        std::vector<ScreenRef> screens() const override { return {left, right}; }
        std::optional<zorlan::Uuid> displayUUID(std::uint32_t) const override { return std::nullopt; }
        ScreenRef left = screenAt({0, 0, 1000, 800});
        ScreenRef right = screenAt({1000, 0, 1000, 800});
        static ScreenRef screenAt(Rect frame) {
            auto screen = std::make_shared<Screen>();
            screen->frame = frame;
            return screen;
        }
    } screens;
    // Declared after the screens it is given, so it is destroyed before them.
    RecordedOwnWindows windows(screens);
    EventLog log;
    const auto first = windows.create(styled({0, 0, 200, 300}, kFloatingWindowLevel, "Zorlan"));
    const auto second = windows.create({});
    EXPECT_NE(first, second);
    log.follow(windows, first);
    EXPECT_EQ(windows.style(first).level, kFloatingWindowLevel);
    EXPECT_FALSE(windows.isVisible(first));
    EXPECT_TRUE(windows.isOnActiveSpace(first));
    EXPECT_EQ(windows.screen(first), screens.left);

    windows.makeKeyAndOrderFront(first);
    // x 1100 is on the right screen, which starts at 1000, so this gives didMove and
    // didChangeScreen. The next call changes only the width and gives didResize alone.
    windows.setFrame(first, {1100, 0, 200, 300});
    windows.setFrame(first, {1100, 0, 250, 300});
    EXPECT_EQ(windows.screen(first), screens.right);
    windows.miniaturize(first);
    // Restoring returns the key as well, and didBecomeKey comes before didDeminiaturize.
    windows.deminiaturize(first);
    // Serves only to take the key from first and let it be won back; second is not followed, so
    // its own events do not appear.
    windows.makeKeyAndOrderFront(second);
    windows.makeKeyAndOrderFront(first);
    windows.close(first);
    EXPECT_EQ(log.take(), (std::vector<std::string>{
                              event(first, "didBecomeKey"), event(first, "didMove"), event(first, "didChangeScreen"),
                              event(first, "didResize"), event(first, "willMiniaturize"), event(first, "didResignKey"),
                              event(first, "didMiniaturize"), event(first, "didBecomeKey"),
                              event(first, "didDeminiaturize"), event(first, "didResignKey"),
                              event(first, "didBecomeKey"), event(first, "willClose"), event(first, "didResignKey")}));
    // Closing hides the window but keeps its record, which can still be queried. Only destroy
    // removes it, and from then on the frame reads as empty.
    EXPECT_FALSE(windows.isVisible(first));
    EXPECT_TRUE(windows.exists(first));

    windows.destroy(first);
    EXPECT_FALSE(windows.exists(first));
    EXPECT_EQ(windows.frame(first), Rect{});
}

TEST(RecordedOwnWindowsTest, EverySystemKeepsItsOwnRecords) {
    SimulatedMac sim;
    HostSystem host;
    const auto number = host.ownWindows().create(styled({0, 0, 10, 10}));
    EXPECT_TRUE(host.ownWindows().exists(number));
    // A second host system does not know the number, so the records belong to the object and not
    // to the process.
    EXPECT_FALSE(HostSystem().ownWindows().exists(number));
    EXPECT_NE(&sim.ownWindows(), &host.ownWindows());
}

}  // namespace
}  // namespace mac
