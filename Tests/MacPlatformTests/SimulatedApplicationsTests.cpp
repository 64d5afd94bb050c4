/*
 * Checks a simulated macOS desktop by changing its world and reading the result back through the
 * interfaces a program would use: Accessibility elements, the window list and the workspace. The
 * base fixture builds a small world and installs it as the system, and tests then alter it
 * directly through sim or by writes through ax. State such as a frame or a hidden flag is often
 * visible at once, while notifications wait on the manual executor, so a test must call
 * runUntilIdle before it looks at what observers saw. Time-outs and delayed writes run on the
 * executor's virtual clock, which lets tests check exact waits. A derived fixture logs both kinds
 * of notification in one list, so that their relative order can be checked too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

// One display with two desktops; TextEdit (pid 42) with windows 7 and 8 on the current desktop and 9 on the other.
class SimulatedApplicationsTest : public ::testing::Test {
protected:
    zorlan::ManualExecutor executor;
    // Members are built in declaration order: installed and ax are both made from sim, so sim must
    // stay above them. Destruction runs in reverse, which takes the installation down before the
    // world it points to.
    SimulatedMac sim;
    ScopedSystem installed{sim};
    Accessibility& ax = sim.accessibility();

    // Desktop 101 is the one shown until a test switches, and window 7, added first, starts out as
    // the main and focused one. No frame is given, so the tests that compare positions rely on the
    // simulator's default of 800 by 600 at (100, 100). Only 7 gets a document, which leaves 8 to
    // show the case without one.
    SimulatedApplicationsTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        sim.addApplication(42, "com.apple.TextEdit", "TextEdit");
        sim.addWindow(7, 42, {101}).addWindow(8, 42, {101}).addWindow(9, 42, {102});
        sim.window(7).title = "Report.txt";
        sim.window(7).document = Value(Url{"file:///Users/me/Report.txt"});
    }

    // Checks the error code of one attribute read and hands back the value. It uses EXPECT, not
    // ASSERT, because it returns a value, so a failed read is reported under the attribute's name
    // and the test goes on with whatever value holds. Calls that drop the result are there for the
    // error code alone.
    Value read(const AXUIElement& element, const char* attribute, AXError expected = AXError::success) {
        Value value;
        EXPECT_EQ(ax.copyAttributeValue(element, attribute, &value), expected) << attribute;
        return value;
    }
};

TEST_F(SimulatedApplicationsTest, WindowAttributesFollowTheWorld) {
    const AXUIElement window = sim.windowElement(7);
    EXPECT_EQ(read(window, "AXTitle"), Value("Report.txt"));
    EXPECT_EQ(read(window, "AXRole"), Value("AXWindow"));
    EXPECT_EQ(read(window, "AXPosition"), Value(AXValue{Point{100, 100}}));
    EXPECT_EQ(read(window, "AXDocument"), Value(Url{"file:///Users/me/Report.txt"}));
    EXPECT_EQ(read(window, "AXMain"), Value(true));
    EXPECT_EQ(read(sim.windowElement(8), "AXMain"), Value(false));
    // A known attribute with nothing in it and an unknown attribute give different errors: noValue
    // for window 8's document, attributeUnsupported for a name no window has.
    read(sim.windowElement(8), "AXDocument", AXError::noValue);
    read(window, "AXNoSuchThing", AXError::attributeUnsupported);

    const AXUIElement app = Accessibility::createApplication(42);
    EXPECT_EQ(read(app, "AXWindows"), Value(Array{sim.windowElement(7), sim.windowElement(8)}));  // 9: not shown
    EXPECT_EQ(read(app, "AXFocusedWindow"), Value(window));
    // Adding an application does not bring it to the front, so the system-wide element has no
    // focused application until setFrontmostApplication is called.
    read(Accessibility::createSystemWide(), "AXFocusedApplication", AXError::noValue);
    sim.setFrontmostApplication(42);
    EXPECT_EQ(read(Accessibility::createSystemWide(), "AXFocusedApplication"), Value(app));
    // An element is invalid in two ways: its process exists but the object does not (42 with
    // 9999), or no process has that pid (77).
    read(AXUIElement{42, 9999}, "AXRole", AXError::invalidUIElement);
    read(Accessibility::createApplication(77), "AXRole", AXError::invalidUIElement);
}

TEST_F(SimulatedApplicationsTest, AnUnresponsiveApplicationTimesOutOnTheVirtualClock) {
    sim.application(42).unresponsive = true;
    const AXUIElement window = sim.windowElement(7);
    // Taken once for the whole test, so the expected waits add up: 6.0, then 0.25 more for 6.25,
    // then 0.5 more for 6.75. Both time-outs are exact in binary, so the float arguments bring no
    // rounding into the sums.
    const double start = executor.virtualClock().uptime();
    read(window, "AXTitle", AXError::cannotComplete);
    EXPECT_DOUBLE_EQ(executor.virtualClock().uptime() - start, 6.0);  // the system default

    ASSERT_EQ(ax.setMessagingTimeout(window, 0.25f), AXError::success);
    read(window, "AXTitle", AXError::cannotComplete);
    EXPECT_DOUBLE_EQ(executor.virtualClock().uptime() - start, 6.25);

    ASSERT_EQ(ax.setMessagingTimeout(Accessibility::createSystemWide(), 0.5f), AXError::success);
    read(sim.windowElement(8), "AXTitle", AXError::cannotComplete);  // the global time-out; 7 keeps its own
    EXPECT_DOUBLE_EQ(executor.virtualClock().uptime() - start, 6.75);
}

// Time-outs are stored per reference, so a program that keeps making references must not make that
// store grow without limit. The store is bounded by keptTimeouts, yet a reference still in use
// must not lose its setting to the newer ones.
TEST_F(SimulatedApplicationsTest, TheTimeOutsOfFreshReferencesOnEveryPassDoNotGrowAndAKeptOneInUseStays) {
    const AXUIElement kept = sim.windowElement(7);
    ASSERT_EQ(ax.setMessagingTimeout(kept, 0.25f), AXError::success);
    // A program making fresh references on every pass, for hours, and using the one it keeps now and then.
    for (int pass = 0; pass < 20'000; ++pass) {
        const AXUIElement fresh = sim.windowElement(7);
        ASSERT_EQ(ax.setMessagingTimeout(fresh, 0.5f), AXError::success);
        // Uses the kept reference on passes 0, 1000 and so on up to 19000. The reads succeed
        // because the application is made unresponsive only after the loop.
        if (pass % 1'000 == 0) read(kept, "AXTitle");
    }
    EXPECT_LE(sim.keptReferenceTimeouts(), SimulatedMac::keptTimeouts);
    sim.application(42).unresponsive = true;
    const AXUIElement copy = kept;  // a copy is the same reference and keeps its setting
    const double start = executor.virtualClock().uptime();
    read(copy, "AXTitle", AXError::cannotComplete);
    // A wait of 0.25 shows that the kept reference's own setting survived. Had it been dropped,
    // the read would have waited the default 6 seconds, and had the fresh references overwritten
    // it, 0.5.
    EXPECT_DOUBLE_EQ(executor.virtualClock().uptime() - start, 0.25);
}

TEST_F(SimulatedApplicationsTest, WritesClampAndNotifyObserversOnTheMainExecutor) {
    std::vector<std::string> seen;
    AXObserverRef observer;
    ASSERT_EQ(ax.createObserver(
                  42, [&](AXObserverRef, const AXUIElement&, const std::string& name, void*) { seen.push_back(name); },
                  &observer),
              AXError::success);
    const AXUIElement window = sim.windowElement(7);
    ASSERT_EQ(ax.addNotification(observer, window, "AXWindowMoved", nullptr), AXError::success);
    // Registered on the application element, while the move is registered on the window itself.
    // The resize of window 7 is still delivered, so a registration on the application covers its
    // windows.
    ASSERT_EQ(ax.addNotification(observer, Accessibility::createApplication(42), "AXWindowResized", nullptr),
              AXError::success);
    // The same observer, element and name may be registered once only. The refused second call
    // adds nothing, which is why the move shows up just once in seen further down.
    EXPECT_EQ(ax.addNotification(observer, window, "AXWindowMoved", nullptr), AXError::notificationAlreadyRegistered);
    EXPECT_EQ(ax.addNotification(observer, window, "AXBogus", nullptr), AXError::notificationUnsupported);

    sim.window(7).minimumSize = {300, 200};
    // The write succeeds although its value is not taken as given: 50 by 40 grows to the minimum
    // of 300 by 200. The position that follows keeps its x of 20, and its y of -300 becomes 0.
    ASSERT_EQ(ax.setAttributeValue(window, "AXSize", AXValue{Size{50, 40}}), AXError::success);
    ASSERT_EQ(ax.setAttributeValue(window, "AXPosition", AXValue{Point{20, -300}}), AXError::success);
    EXPECT_EQ(sim.window(7).frame, (Rect{20, 0, 300, 200}));  // never smaller than the minimum, never above the top

    EXPECT_TRUE(seen.empty());  // nothing runs inside the write
    executor.runUntilIdle();
    // Delivery follows the order of the writes, size first and then position, not the order in
    // which the notifications were registered.
    EXPECT_EQ(seen, (std::vector<std::string>{"AXWindowResized", "AXWindowMoved"}));

    sim.window(7).maximumSize = Size{600, 400};
    // Each side is limited by itself: the width of 900 is cut to 600, while the height of 300 is
    // under the limit of 400 and stays. The call reports success all the same, so a caller learns
    // the real size only by reading it back.
    ASSERT_EQ(ax.setAttributeValue(window, "AXSize", AXValue{Size{900, 300}}), AXError::success);
    EXPECT_EQ(sim.window(7).frame, (Rect{20, 0, 600, 300}));  // the application keeps its own largest size

}

TEST_F(SimulatedApplicationsTest, ScriptedWriteFaults) {
    const AXUIElement window = sim.windowElement(7);
    // With a delay, success means only that the write was accepted. The old position is read back
    // until the virtual clock has moved on by the full 0.3 seconds.
    sim.window(7).writeDelay = 0.3;
    ASSERT_EQ(ax.setAttributeValue(window, "AXPosition", AXValue{Point{500, 400}}), AXError::success);
    EXPECT_EQ(read(window, "AXPosition"), Value(AXValue{Point{100, 100}}));
    executor.advance(0.3);
    EXPECT_EQ(read(window, "AXPosition"), Value(AXValue{Point{500, 400}}));

    sim.window(7).writeDelay = 0;
    sim.window(7).writesLandPartly = true;
    // Only the x coordinate lands: the window stood at (500, 400), is asked to go to (10, 20) and
    // ends at (10, 400).
    ax.setAttributeValue(window, "AXPosition", AXValue{Point{10, 20}});
    EXPECT_EQ(read(window, "AXPosition"), Value(AXValue{Point{10, 400}}));

    sim.window(7).positionSettable = false;
    // Starts as true so that the check below proves the call wrote false into it. The query itself
    // succeeds, since a fixed position is an answer and not an error.
    bool settable = true;
    EXPECT_EQ(ax.isAttributeSettable(window, "AXPosition", &settable), AXError::success);
    EXPECT_FALSE(settable);
    EXPECT_EQ(ax.setAttributeValue(window, "AXPosition", AXValue{Point{1, 1}}), AXError::attributeUnsupported);

    sim.window(7).writeError = AXError::cannotComplete;
    // Writes the size because the position is already refused as unsupported, which would hide the
    // scripted error.
    EXPECT_EQ(ax.setAttributeValue(window, "AXSize", AXValue{Size{400, 400}}), AXError::cannotComplete);
}

TEST_F(SimulatedApplicationsTest, AWindowVanishesBetweenReads) {
    // One read is answered and the next finds the window gone. The element is made while the
    // window still exists, as a program would hold it, and the simulator's own lookup by number
    // throws afterwards.
    sim.window(8).vanishAfterReads = 1;
    const AXUIElement window = sim.windowElement(8);
    read(window, "AXTitle");
    read(window, "AXTitle", AXError::invalidUIElement);
    EXPECT_THROW(sim.window(8), std::out_of_range);
}

TEST_F(SimulatedApplicationsTest, BatchAndRangedReadsCarryPerEntryErrors) {
    // Scripts an error for one attribute of one window. The batch call as a whole still succeeds:
    // each name gets an entry at its own index, and a failed one holds its error wrapped in an
    // AXValue, so callers must check every entry.
    sim.window(7).attributeErrors["AXSubrole"] = AXError::cannotComplete;
    const std::vector<std::string> names{"AXTitle", "AXSubrole", "AXDocument", "AXBogus"};
    Array values;
    ASSERT_EQ(ax.copyMultipleAttributeValues(sim.windowElement(7), names, &values), AXError::success);
    EXPECT_EQ(values,
              (Array{Value("Report.txt"), Value(AXValue{AXError::cannotComplete}),
                     Value(Url{"file:///Users/me/Report.txt"}), Value(AXValue{AXError::attributeUnsupported})}));

    const AXUIElement app = Accessibility::createApplication(42);
    std::int64_t count = 0;
    ASSERT_EQ(ax.getAttributeValueCount(app, "AXWindows", &count), AXError::success);
    EXPECT_EQ(count, 2);
    // Asks for up to 8 entries from index 1 of a list of 2. The range is cut at the end of the
    // list instead of failing, which leaves window 8 alone, and the four values from the batch
    // read are replaced, not added to.
    ASSERT_EQ(ax.copyAttributeValues(app, "AXWindows", 1, 8, &values), AXError::success);
    EXPECT_EQ(values, (Array{sim.windowElement(8)}));
}

TEST_F(SimulatedApplicationsTest, WindowListRowsAndOptions) {
    // Gives each filter something to drop: 8 is minimised, 9 is on the desktop not shown, and 1 is
    // a desktop element.
    sim.window(8).minimized = true;
    SimWindow desktop;
    desktop.number = 1;
    desktop.desktopElement = true;
    desktop.layer = -2147483623;
    desktop.spaces = {101};
    sim.addWindow(desktop);

    auto numbers = [&](std::uint32_t options, std::uint32_t relative = 0) {
        std::vector<std::uint32_t> result;
        // The list is held in a named variable because the loop walks an array inside it, which a
        // temporary would not keep alive.
        const auto list = sim.windowServer().copyWindowInfo(options, relative);
        for (const Value& row : *list->asArray())
            result.push_back(*row.asDictionary()->find(kCGWindowNumber)->uint32Value());
        return result;
    };
    EXPECT_EQ(numbers(kCGWindowListOptionAll), (std::vector<std::uint32_t>{7, 8, 9, 1}));
    EXPECT_EQ(numbers(kCGWindowListExcludeDesktopElements), (std::vector<std::uint32_t>{7, 8, 9}));
    // The two options combine: 1 goes as a desktop element, 8 because it is minimised and 9
    // because its desktop is not shown, so only 7 is left.
    EXPECT_EQ(numbers(kCGWindowListExcludeDesktopElements | kCGWindowListOptionOnScreenOnly),
              (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(numbers(kCGWindowListOptionIncludingWindow, 9), (std::vector<std::uint32_t>{9}));

    // Copies the dictionary out of the row, since the list it comes from is a temporary that ends
    // with this statement.
    const auto row =
        *sim.windowServer().copyWindowInfo(kCGWindowListOptionIncludingWindow, 7)->asArray()->front().asDictionary();
    EXPECT_EQ(*row.string(kCGWindowName), "Report.txt");
    EXPECT_EQ(rectFromDictionary(*row.dictionary(kCGWindowBounds)), (Rect{100, 100, 800, 600}));
    EXPECT_EQ(row.boolean(kCGWindowIsOnscreen), true);

    // The edit replaces the finished list with an empty value, which lets a test play the case
    // where the system hands back no list at all. Callers have to test the result before they use
    // it.
    sim.editWindowList([](Value& list) { list = Value(); });
    EXPECT_FALSE(sim.windowServer().copyWindowInfo(kCGWindowListOptionAll, 0));
}

TEST_F(SimulatedApplicationsTest, WorkspaceApplicationsAndTheirNotifications) {
    std::vector<std::string> seen;
    Workspace& workspace = sim.workspace();
    // The empty name subscribes to every notification of this centre. One that has no application,
    // such as the change of desktop, is logged with a dash in place of a pid.
    workspace.notificationCenter().addObserver("", [&](const Notification& n) {
        seen.push_back(n.name + ":" + (n.application ? std::to_string(n.application->processIdentifier()) : "-"));
    });
    sim.setOperatingSystemVersion({13, 6, 0});  // before macOS 14 the program may hand the focus on
    sim.addApplication(50, "com.microsoft.Word", "Microsoft Word");
    const RunningApplicationRef word = workspace.runningApplication(50);
    ASSERT_TRUE(word);
    EXPECT_EQ(workspace.runningApplication(50), word);  // one object per launch
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(word->activate(NSApplicationActivateIgnoringOtherApps));
    executor.runUntilIdle();
    EXPECT_EQ(workspace.frontmostApplication(), word);
    EXPECT_TRUE(word->hide());
    EXPECT_TRUE(word->isHidden());
    EXPECT_EQ(workspace.runningApplications("com.microsoft.Word").size(), 1u);
    sim.setCurrentSpace(1, 102);
    sim.terminateApplication(50);
    EXPECT_TRUE(word->isTerminated());
    // A running application object stands for one launch, not for a pid. The old object stays
    // terminated when pid 50 returns, and the lookup gives a different object for the new launch.
    sim.addApplication(50, "com.other", "Other");  // the pid is reused by a new launch
    EXPECT_TRUE(word->isTerminated());
    EXPECT_NE(workspace.runningApplication(50), word);

    // Delivers what has gathered since the first drain, namely the hide, TextEdit coming forward,
    // the change of desktop, the termination and the second launch. They arrive in the order they
    // happened, and the two launches under pid 50 stay separate entries.
    executor.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "NSWorkspaceDidLaunchApplicationNotification:50",
                        "NSWorkspaceDidActivateApplicationNotification:50",
                        "NSWorkspaceDidHideApplicationNotification:50",
                        "NSWorkspaceDidActivateApplicationNotification:42",  // TextEdit's windows come forward
                        "NSWorkspaceActiveSpaceDidChangeNotification:-",
                        "NSWorkspaceDidTerminateApplicationNotification:50",
                        "NSWorkspaceDidLaunchApplicationNotification:50",
                    }));
}

TEST_F(SimulatedApplicationsTest, DisplayChangesAnnounceNewScreenParameters) {
    int changes = 0;
    // Screen changes are announced on the default notification centre, not on the workspace's. The
    // addition and the removal are both still queued when changes is first checked, and they are
    // not merged into one, hence the count of 2.
    sim.defaultNotificationCenter().addObserver(NSApplicationDidChangeScreenParametersNotification,
                                                [&](const Notification&) { ++changes; });
    sim.addDisplay(2, {1440, 0, 1920, 1080});
    sim.removeDisplay(2);
    EXPECT_EQ(changes, 0);
    executor.runUntilIdle();
    EXPECT_EQ(changes, 2);
}

TEST_F(SimulatedApplicationsTest, UntrustedProgramGetsNothing) {
    // Without trust, the check answers false and, as it is passed true, also counts one prompt.
    // Reads then fail with the API-disabled error even for a window that exists.
    sim.setAccessibilityTrusted(false);
    EXPECT_FALSE(ax.isProcessTrustedWithOptions(true));
    EXPECT_EQ(sim.trustPromptCount(), 1u);
    read(sim.windowElement(7), "AXTitle", kAXErrorAPIDisabled);
}

TEST_F(SimulatedApplicationsTest, RaiseBringsAWindowToTheFront) {
    // Window 7 is the main and focused one in the fixture's world, so raising 8 has to move both
    // roles.
    ASSERT_EQ(ax.performAction(sim.windowElement(8), "AXRaise"), AXError::success);
    EXPECT_EQ(read(Accessibility::createApplication(42), "AXFocusedWindow"), Value(sim.windowElement(8)));
    EXPECT_EQ(read(sim.windowElement(8), "AXMain"), Value(true));
}

// Records every Accessibility notification of TextEdit and every workspace notification, as "name:pid".
class NotificationLogTest : public SimulatedApplicationsTest {
protected:
    // Both sources append to this one list, which makes their order relative to each other
    // visible. Accessibility entries end in element.object, which is 0 for the application
    // element, while workspace entries end in the pid.
    std::vector<std::string> seen;
    AXObserverRef observer;

    NotificationLogTest() {
        sim.workspace().notificationCenter().addObserver("", [this](const Notification& n) {
            seen.push_back(n.name + ":" + (n.application ? std::to_string(n.application->processIdentifier()) : "-"));
        });
        EXPECT_EQ(ax.createObserver(
                      42,
                      [this](AXObserverRef, const AXUIElement& element, const std::string& name, void*) {
                          seen.push_back(name + ":" + std::to_string(element.object));
                      },
                      &observer),
                  AXError::success);
        // Registers on the application element, so moves and closings of any of its windows reach
        // the log without a registration for each.
        for (const char* name : {"AXApplicationShown", "AXApplicationHidden", "AXFocusedWindowChanged",
                                 "AXUIElementDestroyed", "AXWindowMoved"})
            EXPECT_EQ(ax.addNotification(observer, Accessibility::createApplication(42), name, this), AXError::success);
    }
};

TEST_F(NotificationLogTest, ActivatingAHiddenApplicationShowsItAsUnhidingDoes) {
    // The notifications of the hiding are drained and cleared first, so the log holds only what
    // the activation causes: the showing in both forms, then the activation.
    sim.setApplicationHidden(42, true);
    executor.runUntilIdle();
    seen.clear();
    sim.setFrontmostApplication(42);
    executor.runUntilIdle();
    EXPECT_FALSE(sim.application(42).hidden);
    EXPECT_EQ(seen, (std::vector<std::string>{"AXApplicationShown:0", "NSWorkspaceDidUnhideApplicationNotification:42",
                                              "NSWorkspaceDidActivateApplicationNotification:42"}));
}

TEST_F(NotificationLogTest, WindowsAndApplicationsGoingAway) {
    // The log names windows by their element's object and not by their number, so the objects are
    // noted while the windows still exist.
    const std::string front = std::to_string(sim.windowElement(7).object);
    const std::string second = std::to_string(sim.windowElement(8).object);
    const std::string third = std::to_string(sim.windowElement(9).object);
    sim.removeWindow(8);  // not focused: no focus change
    sim.removeWindow(7);  // the focused one: 9 takes the focus
    executor.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"AXUIElementDestroyed:" + second, "AXUIElementDestroyed:" + front,
                                              "AXFocusedWindowChanged:0"}));

    seen.clear();
    // Window 9 is the last one left, so the termination destroys a single element before the
    // workspace hears that the application is gone.
    sim.terminateApplication(42);  // the windows' destroyed notifications come before the terminate notification
    executor.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"AXUIElementDestroyed:" + third,
                                              "NSWorkspaceDidTerminateApplicationNotification:42"}));
}

TEST_F(NotificationLogTest, NoCallbackRunsAfterItsObserverIsReleased) {
    // The move from (100, 100) to (0, 30) queues a registered notification. Releasing the observer
    // before the drain must stop it as well, because by then whatever the callback captured may be
    // gone.
    sim.setWindowFrame(7, {0, 30, 500, 400});  // queued on the main executor
    ax.releaseObserver(observer);
    executor.runUntilIdle();
    EXPECT_TRUE(seen.empty());
}

TEST_F(SimulatedApplicationsTest, TheWindowListWithholdsTitlesWithoutScreenRecordingAccess) {
    // Tests every step, so a missing list, a missing row, a missing name and a name that is not a
    // string all come back as nullopt.
    const auto titleOf7 = [&]() -> std::optional<std::string> {
        const auto list = sim.windowServer().copyWindowInfo(kCGWindowListOptionIncludingWindow, 7);
        const Dictionary* row = list && list->asArray() && !list->asArray()->empty()
                                    ? list->asArray()->front().asDictionary()
                                    : nullptr;
        const Value* name = row ? row->find(kCGWindowName) : nullptr;
        return name && name->asString() ? std::optional<std::string>(*name->asString()) : std::nullopt;
    };
    sim.simulatedScreenCapture().setAccessGranted(false);
    EXPECT_EQ(titleOf7(), std::nullopt);
    sim.simulatedScreenCapture().setAccessGranted(true);
    EXPECT_EQ(titleOf7(), "Report.txt");
}

TEST_F(SimulatedApplicationsTest, ASlowApplicationAnswersWithinItsTimeOutOrNotAtAll) {
    const AXUIElement window = sim.windowElement(7);
    ASSERT_EQ(ax.setMessagingTimeout(window, 0.5f), AXError::success);
    // The wait is the smaller of the latency and the time-out of 0.5: a latency of 0.3 is waited
    // out and answered, while one of 2 is given up after 0.5 with cannotComplete. Each row sets
    // its own latency and start time, so the rows do not depend on each other.
    const struct {
        const char* name;
        double latency;
        AXError answer;
        double elapsed;
    } cases[] = {
        {"answers at once", 0, AXError::success, 0},
        {"slow but answering", 0.3, AXError::success, 0.3},
        {"slower than the time-out", 2, AXError::cannotComplete, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.application(42).answerLatency = c.latency;
        const double start = executor.virtualClock().uptime();
        read(window, "AXTitle", c.answer);
        EXPECT_NEAR(executor.virtualClock().uptime() - start, c.elapsed, 1e-6);
    }
}

TEST_F(SimulatedApplicationsTest, ActivationIsAskedForAndCanBeRefused) {
    sim.addApplication(50, "com.microsoft.Word", "Microsoft Word");
    const RunningApplicationRef word = sim.workspace().runningApplication(50);

    // From macOS 14 a program that is not in front cannot bring another application forward by itself.
    EXPECT_FALSE(word->activate(NSApplicationActivateIgnoringOtherApps));
    // Drained before the check so that an activation wrongly queued by the refused call would show
    // up.
    executor.runUntilIdle();
    EXPECT_FALSE(word->isActive());

    // On macOS 13 the request is taken and lands on a later turn.
    sim.setOperatingSystemVersion({13, 6, 0});
    EXPECT_TRUE(word->activate(NSApplicationActivateIgnoringOtherApps));
    EXPECT_FALSE(word->isActive());
    executor.runUntilIdle();
    EXPECT_TRUE(word->isActive());

    // Hiding the frontmost application brings the next one with a visible window forward.
    sim.setFrontmostApplication(42);
    sim.setApplicationHidden(42, true);
    EXPECT_FALSE(sim.workspace().runningApplication(42)->isActive());
    // Word had no window during the first hiding. With window 20 on the shown desktop it can take
    // over, and it is active without a drain. TextEdit has to be brought to the front again first,
    // which also unhides it.
    sim.addWindow(20, 50, {101});
    sim.setFrontmostApplication(42);
    sim.setApplicationHidden(42, true);
    EXPECT_TRUE(word->isActive());
}

// From macOS 14 the program behind another application may still come forward by itself right after the person
// addressed it (its menu chosen, its status item or Dock tile clicked, one of its windows clicked), and only then.
TEST_F(SimulatedApplicationsTest, TheProgramActivatesItselfOnlyRightAfterThePersonAddressedIt) {
    // Plays the calling program: input addressed to this pid lets it bring itself forward, while
    // activating pid 50 is still refused.
    constexpr std::int32_t own = 999;
    sim.addApplication(own, "com.zorlan.app", "Zorlan");
    sim.addApplication(50, "com.microsoft.Word", "Microsoft Word");
    const struct {
        const char* name;
        std::function<void()> input;
        bool activates;
    } cases[] = {
        {"no input since TextEdit came forward", [] {}, false},
        {"its status item clicked", [&] { sim.interactWithApplication(own); }, true},
        {"its menu, then TextEdit's window clicked",
         [&] { sim.interactWithApplication(own).clickWindow(7); }, false},
        {"its menu, then a press in TextEdit's window",
         [&] {
             // The point lies inside TextEdit's window, which spans 100 to 900 across and 100 to
             // 700 down, so a press found by position must count the same as a click on a window
             // given by number.
             sim.interactWithApplication(own);
             sim.click({150, 150});
         },
         false},
        {"its menu, then the person switches the desktop",
         [&] { sim.interactWithApplication(own).switchDesktopByUser(1, 101); }, false},
        {"Word's Dock tile", [&] { sim.interactWithApplication(50); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts TextEdit in front and makes it the last application addressed, which takes away any
        // permission left by the row before. From there the latest input decides: even a switch to
        // desktop 101, which is already shown, ends the program's turn.
        sim.setFrontmostApplication(42);
        sim.interactWithApplication(42);
        c.input();
        EXPECT_EQ(sim.workspace().runningApplication(own)->activate(NSApplicationActivateIgnoringOtherApps),
                  c.activates);
        executor.runUntilIdle();
        EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), c.activates ? own : 42);
    }

    // Addressing the program lets it come forward itself, not hand the focus on.
    sim.setFrontmostApplication(42);
    sim.interactWithApplication(own);
    EXPECT_FALSE(sim.workspace().runningApplication(50)->activate(NSApplicationActivateIgnoringOtherApps));
}

TEST_F(SimulatedApplicationsTest, AWindowOnAnotherDesktopIsFoundOnlyThroughTheWindowList) {
    const AXUIElement app = Accessibility::createApplication(42);
    // Reads the application's window list and turns the elements back into window numbers by
    // comparing each with the elements of 7, 8 and 9. One that matches none stays 0 and fails the
    // comparison.
    const auto listed = [&] {
        std::vector<std::uint32_t> numbers;
        const Value windows = read(app, "AXWindows");
        for (const Value& element : *windows.asArray()) {
            std::uint32_t number = 0;
            for (std::uint32_t candidate : {7u, 8u, 9u})
                if (sim.windowElement(candidate) == *element.asElement()) number = candidate;
            numbers.push_back(number);
        }
        return numbers;
    };
    // The changes build on each other, so the order of the rows matters. Desktop 102 stays shown
    // from the second row on: in the third, 7 is listed because it is minimised, while 8, also on
    // 101 but not minimised, is not.
    const struct {
        const char* name;
        std::function<void()> change;
        std::vector<std::uint32_t> listed;
    } cases[] = {
        {"the desktop shown", [] {}, {7, 8}},
        {"another desktop shown", [&] { sim.setCurrentSpace(1, 102); }, {9}},
        {"minimised elsewhere", [&] { sim.window(7).minimized = true; }, {7, 9}},
        {"an application that lists all", [&] { sim.application(42).listsWindowsOnAllDesktops = true; }, {7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(listed(), c.listed);
    }
    // The window list has every window, wherever it is.
    EXPECT_EQ(sim.windowServer().copyWindowInfo(kCGWindowListOptionAll, 0)->asArray()->size(), 3u);
}

TEST_F(SimulatedApplicationsTest, MessagingTimeOutsBelongToEachHandle) {
    sim.application(42).unresponsive = true;
    const AXUIElement app = Accessibility::createApplication(42);
    ASSERT_EQ(ax.setMessagingTimeout(app, 0.1f), AXError::success);
    const AXUIElement copy = app;
    // Measures how long a read on this element blocks before it gives up. The order it shows is
    // the handle's own setting first, then the system-wide one, then the default of 6 seconds.
    const auto waited = [&](const AXUIElement& element) {
        const double start = executor.virtualClock().uptime();
        read(element, "AXTitle", AXError::cannotComplete);
        return executor.virtualClock().uptime() - start;
    };
    EXPECT_NEAR(waited(app), 0.1, 1e-6);
    EXPECT_NEAR(waited(copy), 0.1, 1e-6);                                   // a copy is the same reference
    EXPECT_NEAR(waited(Accessibility::createApplication(42)), 6.0, 1e-6);  // a fresh handle starts at the default
    EXPECT_NEAR(waited(sim.windowElement(7)), 6.0, 1e-6);                  // the application's setting stays its own

    // The system-wide element's setting reaches every handle without one of its own.
    ASSERT_EQ(ax.setMessagingTimeout(Accessibility::createSystemWide(), 0.5f), AXError::success);
    EXPECT_NEAR(waited(Accessibility::createApplication(42)), 0.5, 1e-6);
    EXPECT_NEAR(waited(app), 0.1, 1e-6);

    ASSERT_EQ(ax.setMessagingTimeout(Accessibility::createApplication(42), 0.2f), AXError::success);
    // The record is kept per element, not per handle: it has the 0.1 set on app and the 0.2 set on
    // a fresh handle, but not the system-wide 0.5. The expected values are floats because 0.1f
    // widened to double is not equal to 0.1.
    EXPECT_EQ(sim.messagingTimeoutsSetOn(app), (std::vector<double>{0.1f, 0.2f}));
}

TEST_F(SimulatedApplicationsTest, TheRecordOfTimeOutsSetKeepsTheLatestWhileTheElementLives) {
    // A reader that sets the time-outs of the application and of every window on each pass, for a long run.
    for (int pass = 1; pass <= 1000; ++pass) {
        ASSERT_EQ(ax.setMessagingTimeout(Accessibility::createApplication(42), 0.25f), AXError::success);
        ASSERT_EQ(ax.setMessagingTimeout(sim.windowElement(7), pass == 1000 ? 0.5f : 0.15f), AXError::success);
    }
    // Only the newest recordedTimeouts entries are kept of the 1000 set, and the application and
    // the window have separate records.
    EXPECT_EQ(sim.messagingTimeoutsSetOn(Accessibility::createApplication(42)),
              std::vector<double>(SimulatedMac::recordedTimeouts, 0.25f));
    // The last pass alone sets 0.5, so finding it at the end, after nothing but 0.15, proves that
    // the oldest entries are the ones dropped.
    std::vector<double> window(SimulatedMac::recordedTimeouts - 1, 0.15f);
    window.push_back(0.5f);
    EXPECT_EQ(sim.messagingTimeoutsSetOn(sim.windowElement(7)), window);

    // The element is taken before the window closes, since the record is looked up by element and
    // has to be empty once that element is gone.
    const AXUIElement closed = sim.windowElement(7);
    sim.removeWindow(7);
    EXPECT_TRUE(sim.messagingTimeoutsSetOn(closed).empty());
    sim.terminateApplication(42);
    EXPECT_TRUE(sim.messagingTimeoutsSetOn(Accessibility::createApplication(42)).empty());
}

TEST_F(SimulatedApplicationsTest, AWindowMovedOntoAnotherDisplayLandsOnItsCurrentDesktop) {
    sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201).addSpace(202);
    // Shows the second desktop of display 2, so that landing on the current desktop cannot be
    // mistaken for landing on the first.
    sim.setCurrentSpace(2, 202);
    const struct {
        const char* name;
        Point position;
        std::vector<std::uint64_t> spaces;
    } cases[] = {
        {"within its display", {200, 100}, {101}},
        {"mostly still on its display", {1000, 100}, {101}},  // 800 wide: 440 on the first display
        {"mostly on the other display", {1200, 100}, {202}},
        {"back again", {100, 100}, {101}},
    };
    // The display holding the larger part of the window wins. At x 1000 the first display has 440
    // of the 800 and the second 360, so it stays; at x 1200 the split is 240 to 560 and it moves
    // to 202.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ax.setAttributeValue(sim.windowElement(7), "AXPosition", AXValue{c.position}), AXError::success);
        EXPECT_EQ(sim.spacesOf(7), c.spaces);
    }
    // A frame set from outside the Accessibility interface follows the same rule: x from 2000 to
    // 2600 lies wholly on display 2.
    sim.setWindowFrame(8, {2000, 200, 600, 400});  // the user drags it over
    EXPECT_EQ(sim.spacesOf(8), (std::vector<std::uint64_t>{202}));
}

TEST_F(SimulatedApplicationsTest, FullScreenTakesTheWindowToItsOwnDesktopAndBack) {
    const AXUIElement window = sim.windowElement(7);
    // Every look sees the flag and the desktop agree.
    const auto look = [&] {
        const Value flag = read(window, "AXFullScreen");
        const std::vector<std::uint64_t> spaces = sim.spacesOf(7);
        EXPECT_EQ(spaces.size(), 1u);
        const bool onFullScreenDesktop = sim.space(spaces.front()).type == kSpaceTypeFullScreen;
        EXPECT_EQ(flag, Value(onFullScreenDesktop));
        return onFullScreenDesktop;
    };
    bool settable = false;
    ASSERT_EQ(ax.isAttributeSettable(window, "AXFullScreen", &settable), AXError::success);
    EXPECT_TRUE(settable);

    sim.window(7).writeDelay = 0.5;  // the transition takes a while
    ASSERT_EQ(ax.setAttributeValue(window, "AXFullScreen", Value(true)), AXError::success);
    EXPECT_FALSE(look());
    executor.advance(0.5);
    EXPECT_TRUE(look());
    // The simulator picks the number of the new desktop, so it is read here and not assumed. The
    // desktop goes in directly after 101, where the window came from, and becomes the current one.
    const std::uint64_t own = sim.spacesOf(7).front();
    EXPECT_EQ(sim.display(1).spaces, (std::vector<std::uint64_t>{101, own, 102}));
    EXPECT_EQ(sim.display(1).currentSpace, own);
    EXPECT_EQ(sim.window(7).frame, (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(read(Accessibility::createApplication(42), "AXWindows"), Value(Array{window}));  // shown alone

    ASSERT_EQ(ax.setAttributeValue(window, "AXFullScreen", Value(false)), AXError::success);
    // The delay set earlier still holds, so leaving full screen takes another 0.5 seconds. The
    // window then gets back both its desktop and the frame it had before.
    executor.advance(0.5);
    EXPECT_FALSE(look());
    EXPECT_EQ(sim.spacesOf(7), (std::vector<std::uint64_t>{101}));
    EXPECT_EQ(sim.window(7).frame, (Rect{100, 100, 800, 600}));
    EXPECT_EQ(sim.display(1).spaces, (std::vector<std::uint64_t>{101, 102}));  // its desktop went with it
    EXPECT_EQ(sim.display(1).currentSpace, 101u);
}

}  // namespace
}  // namespace mac

namespace mac {
namespace {

// The bundle path is built from the application's name, so the space must be written as %20 for
// the URL to parse. The standardised path has the space again and no closing slash.
TEST_F(SimulatedApplicationsTest, ABundleNameWithASpaceGivesAFileUrlThatParses) {
    sim.addApplication(43, "com.microsoft.Word", "Microsoft Word");
    const auto application = sim.workspace().runningApplication(43);
    ASSERT_TRUE(application);
    EXPECT_EQ(application->bundleURL(), "file:///Applications/Microsoft%20Word.app/");
    const auto url = standardizedBundleURL(*application);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), "/Applications/Microsoft Word.app");
}

}  // namespace
}  // namespace mac
