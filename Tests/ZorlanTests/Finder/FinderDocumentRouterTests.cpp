/*
 * Checks that a document opened from Finder moves to the panel instance whose desktop Finder was
 * on, using a real WorkspaceManager and its router on a simulated Mac with virtual time. A typical
 * test selects files, brings Finder forward so that the router captures an origin and a baseline
 * of windows, adds a document window, activates its application and advances the clock. A window
 * in the baseline stays where it is, while a later one is moved, so the order of these steps
 * decides the result. Outcomes are read from the window's space and frame, the router's log, the
 * notice of instance 2 and the number of running jobs.
 */
#include "Zorlan/Finder/FinderDocumentRouter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedFinderSelection.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"

namespace zorlan {
namespace {

constexpr std::int32_t finderPID = 50;
constexpr std::int32_t wordPID = 10;
constexpr std::int32_t previewPID = 30;
constexpr std::int32_t sublimePID = 40;
constexpr std::uint32_t finderWindow = 500;

const std::vector<std::string> none;

// Two instances: 1 on desktop 101 (display 1), 2 on desktop 201 (display 2), with the manager's own router.
// Finder's focused window is on instance 2's desktop; Word, Preview and Sublime Text run without windows, and open
// theirs on desktop 102 unless told otherwise.
class RouterWorld : public PanelWorld {
public:
    // The defaults and the log capture come before the manager, so they are in place when it is
    // built and are destroyed after the fixture lets go of it.
    ScopedStandardDefaults standardDefaults;
    LogCapture log;
    // The two lambdas call into PanelWorld, whose part of the object is already built when this
    // member is initialised. Leaving makeFinderRouter empty makes the manager create its own
    // router, the type that router() casts to.
    std::shared_ptr<WorkspaceManager> manager = WorkspaceManager::make({
        .collaborators = [this] { return collaborators(); },
        .instanceEnvironment = [this] { return environment(); },
        .makeFinderRouter = {},
    });

    RouterWorld() {
        // A desktop that belongs to neither instance, needed by the test about Finder windows that
        // give no origin.
        sim.addSpace(202);
        sim.addApplication(finderPID, "com.apple.finder", "Finder");
        sim.addApplication(wordPID, "com.microsoft.Word", "Microsoft Word");
        sim.addApplication(previewPID, "com.apple.Preview", "Preview");
        sim.addApplication(sublimePID, "com.sublimetext.4", "Sublime Text");
        // They list their windows of every desktop, so a window opened on a desktop nobody shows is seen at once.
        for (const std::int32_t pid : {wordPID, previewPID, sublimePID})
            sim.application(pid).listsWindowsOnAllDesktops = true;
        // Instance 1 gets to finish its start before the second is opened. The tests count on this
        // numbering, both in at(2) and in the log lines that say instance=2.
        manager->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        manager->openAnotherInstance();
        executor.runUntilIdle();
        addFinderWindow(finderWindow, {201}, {1600, 200, 800, 500});
    }
    // The manager stops while the simulator and the executor of the base class still exist.
    ~RouterWorld() override { manager->stop(); }

    // The cast to a reference throws if the manager ever holds another kind of router, so a test
    // cannot go on with the wrong one.
    FinderDocumentRouter& router() { return dynamic_cast<FinderDocumentRouter&>(*manager->finderRouter()); }
    WorkspaceController& at(int number) { return *manager->controllers.at(number); }

    void addFinderWindow(std::uint32_t number, std::vector<std::uint64_t> spaces, mac::Rect frame) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = finderPID;
        window.title = "Documents";
        window.spaces = std::move(spaces);
        window.frame = frame;
        sim.addWindow(std::move(window));
    }
    mac::SimWindow& addDocument(std::uint32_t number, std::int32_t pid, const std::string& path,
                                std::vector<std::uint64_t> spaces = {102}, mac::Rect frame = {100, 100, 800, 600}) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = pid;
        // For /Users/anna/Report.docx the last slash is at 11, so the title is the text from 12
        // on, Report.docx. A path without a slash would be used whole, because npos + 1 wraps to
        // 0.
        window.title = path.substr(path.rfind('/') + 1);
        window.spaces = std::move(spaces);
        window.frame = frame;
        // The path is joined on without escaping, which is enough for the plain ASCII paths used
        // here.
        window.document = mac::Value(mac::Url{"file://" + path});
        sim.addWindow(std::move(window));
        // Looks the window up again, because the local one has been moved from and changes to it
        // would not reach the simulator.
        return sim.window(number);
    }
    void select(const std::vector<std::string>& paths) {
        std::vector<mac::SimFinderItem> items;
        for (const auto& path : paths) items.push_back({path});
        sim.simulatedFinderSelection().setSelection(std::move(items));
    }
    // Finder comes forward (a capture with reset), then the program's panel takes the focus at the same instant, so
    // that the baseline is the one of that moment.
    void finderThenAway() {
        sim.setFrontmostApplication(finderPID);
        executor.runUntilIdle();
        // Captures stop once Finder is no longer in front, so the baseline ages from this moment:
        // a following advance(1.99) makes it 1.99 s old.
        sim.setFrontmostApplication(ownPID);
        executor.runUntilIdle();
    }
    void activate(std::int32_t pid) {
        sim.setFrontmostApplication(pid);
        executor.runUntilIdle();
    }
    std::vector<std::string> routerLog() { return log.messages("FinderOpen"); }
    std::vector<std::uint64_t> spacesOf(std::uint32_t window) { return sim.spacesOf(window); }
};

using FinderDocumentRouterTest = RouterWorld;

// An empty TestBody() makes the fixture a plain object, so a loop can build a fresh world for each
// case. The test's own fixture exists at the same time, so such loops must go through world; a
// bare select() or activate() would act on the outer one.
class SeparateRouterWorld final : public RouterWorld {
    void TestBody() override {}
};

TEST_F(FinderDocumentRouterTest, AWindowOpenedFromFinderGoesToThePanelWhoseDesktopFinderIsOn) {
    select({"/Users/anna/Report.docx"});
    finderThenAway();
    ASSERT_TRUE(router().hasOrigin());
    // The window appears after the baseline was taken and on desktop 102, so ending up on 201 can
    // only come from the router.
    addDocument(700, wordPID, "/Users/anna/Report.docx");
    addDocument(650, wordPID, "/Users/anna/Other.docx", {101});  // in front of it, until it is raised
    executor.advance(1.99);
    // Remembered so that the end of the test can show that instance 2 made at least one more pass
    // because of the new window.
    const auto passes = PanelWorld::passes(at(2));

    activate(wordPID);
    executor.advance(5);

    EXPECT_EQ(routerLog(), (std::vector<std::string>{"Finder launch captured instance=2 files=1",
                                                     "New document placed instance=2 window=700 space=201"}));
    EXPECT_EQ(spacesOf(700), (std::vector<std::uint64_t>{201}));
    ASSERT_TRUE(at(2).finderOpenTargetFrame().has_value());
    EXPECT_EQ(sim.window(700).frame, *at(2).finderOpenTargetFrame());
    // The claim ended with the placement; the window is brought forward since Word is frontmost.
    EXPECT_FALSE(manager->registry.isReservedElsewhere(700, 1));
    EXPECT_EQ(AXRead::value<mac::AXUIElement>(mac::Accessibility::createApplication(wordPID), "AXFocusedWindow"),
              sim.windowElement(700));
    // Other.docx is just as new and belongs to the same application, but it is not among the
    // selected files, so it stays on its desktop.
    EXPECT_EQ(spacesOf(650), (std::vector<std::uint64_t>{101}));
    EXPECT_GT(PanelWorld::passes(at(2)), passes);
    EXPECT_EQ(*at(2).operationNotice, std::nullopt);
    // The one selected file has been placed, so the job has nothing left to wait for and ends
    // early.
    EXPECT_EQ(router().runningJobs(), 0u);
}

TEST_F(FinderDocumentRouterTest, AnActivationCountsOnlyLessThanTwoSecondsAfterTheLastBaseline) {
    // The limit itself is already too late: 1.99 s is routed and 2.0 s is not. Adding the window
    // takes no virtual time, so the delay is exactly the age of the baseline.
    const struct {
        const char* name;
        double delay;
        bool routed;
    } cases[] = {
        {"1.99 s", 1.99, true},
        {"2.0 s", 2.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparateRouterWorld world;
        world.select({"/Users/anna/Report.docx"});
        world.finderThenAway();
        world.addDocument(700, wordPID, "/Users/anna/Report.docx");
        world.executor.advance(c.delay);
        world.activate(wordPID);
        world.executor.advance(5);
        EXPECT_EQ(world.spacesOf(700), (std::vector<std::uint64_t>{c.routed ? 201u : 102u}));
        // A routed launch logs its capture and its placement, two lines. A late one logs nothing,
        // so it does not even begin a job.
        EXPECT_EQ(world.routerLog().size(), c.routed ? 2u : 0u);
    }
}

TEST_F(FinderDocumentRouterTest, AWindowThatCameUpJustBeforeTheActivationIsStillNew) {
    select({"/Users/anna/Report.docx"});
    activate(finderPID);
    executor.advance(1.0);
    // The window comes up a second before its application is activated, while Finder is still in
    // front and being captured.
    addDocument(700, wordPID, "/Users/anna/Report.docx");
    executor.advance(1.0);  // captures go on while Finder stays in front
    // Captures of the last second could have seen window 700, so the baseline has to come from
    // further back in the history than the newest one. Otherwise the window would pass for one
    // that was open before and would stay on 102.
    EXPECT_FALSE(router().baseline().contains(700));

    activate(wordPID);
    executor.advance(5);

    EXPECT_EQ(spacesOf(700), (std::vector<std::uint64_t>{201}));
}

TEST_F(FinderDocumentRouterTest, TheHistoryRestartsWhenTheFocusedFinderWindowChanges) {
    activate(finderPID);
    executor.advance(1.0);
    // Snapshots pile up while the same Finder window keeps the focus.
    EXPECT_GT(router().snapshotCount(), 1u);

    addFinderWindow(501, {201}, {1700, 250, 800, 500});
    sim.application(finderPID).focusedWindow = 501;
    // Finder stays frontmost, so there is no activation to react to; the change of focus is
    // noticed at the next regular capture.
    executor.advance(FinderDocumentRouter::captureInterval);

    EXPECT_EQ(router().snapshotCount(), 1u);
    // The one snapshot left was taken after window 501 appeared. Had older ones been kept, the
    // baseline could still be a view from before it.
    EXPECT_TRUE(router().baseline().contains(501));
}

TEST_F(FinderDocumentRouterTest, AFinderWindowNoInstanceCanTakeGivesNoOrigin) {
    // The last case sets desktop against position: the space is instance 2's, but the centre lies
    // at 200 + 800 / 2 = 600 across, on the first screen. The usual frame has its centre at 1600 +
    // 400 = 2000, on the second.
    const struct {
        const char* name;
        std::vector<std::uint64_t> spaces;
        mac::Rect frame;
    } cases[] = {
        {"a desktop no instance owns", {202}, {1600, 200, 800, 500}},
        {"a full-screen space", {104}, {100, 100, 800, 500}},
        {"its centre on the other screen", {201}, {200, 100, 800, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparateRouterWorld world;
        // Changed before Finder comes forward, so the first capture already sees the window in its
        // new place.
        world.sim.window(finderWindow).spaces = c.spaces;
        world.sim.window(finderWindow).frame = c.frame;
        world.select({"/Users/anna/Report.docx"});
        world.finderThenAway();
        EXPECT_FALSE(world.router().hasOrigin());
        // The rest is a launch that would be routed, with a new window and a prompt activation.
        // The missing origin alone keeps it from being captured or moved.
        world.addDocument(700, wordPID, "/Users/anna/Report.docx");
        world.activate(wordPID);
        world.executor.advance(5);
        EXPECT_EQ(world.spacesOf(700), (std::vector<std::uint64_t>{102}));
        EXPECT_TRUE(world.routerLog().empty());
    }
}

TEST_F(FinderDocumentRouterTest, ADocumentOpenAlreadyStaysWhereItIs) {
    const struct {
        const char* name;
        std::vector<std::uint64_t> spaces;
        mac::Rect frame;
        bool notice;
    } cases[] = {
        {"on another desktop", {102}, {100, 100, 800, 600}, true},
        {"on the panel's desktop and screen", {201}, {1600, 100, 800, 600}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparateRouterWorld world;
        // Added before Finder is captured, unlike in the other tests, so the window is part of the
        // baseline and counts as already open.
        world.addDocument(700, wordPID, "/Users/anna/Report.docx", c.spaces, c.frame);
        world.select({"/Users/anna/Report.docx"});
        world.finderThenAway();
        world.activate(wordPID);
        world.executor.advance(1);

        EXPECT_EQ(world.spacesOf(700), c.spaces);
        EXPECT_EQ(world.sim.window(700).frame, c.frame);
        const auto& notice = *world.at(2).operationNotice;
        // The user is told just when the document is somewhere else. On the panel's own desktop
        // and screen there is nothing to explain.
        ASSERT_EQ(notice.has_value(), c.notice);
        if (notice) {
            EXPECT_EQ(notice->title, "Документ использует открытое окно");
            EXPECT_EQ(notice->detail, "Оно осталось на прежнем столе. Его можно перенести через Mission Control.");
            EXPECT_TRUE(notice->warning);
        }
        // Its only path is handled: the job ends at its next check.
        EXPECT_EQ(world.router().runningJobs(), 0u);
        // The launch is captured, but no placement line follows, since the window was not moved.
        EXPECT_EQ(world.routerLog(), (std::vector<std::string>{"Finder launch captured instance=2 files=1"}));
    }
}

TEST_F(FinderDocumentRouterTest, AWindowThatCannotBePlacedWhileTheButtonIsHeldIsNotTriedAgain) {
    select({"/Users/anna/Report.docx"});
    finderThenAway();
    addDocument(700, wordPID, "/Users/anna/Report.docx");
    // Held down before the activation, so the router meets a pressed button when it tries to place
    // the window.
    sim.setPressedMouseButtons(1);
    activate(wordPID);
    executor.advance(5);

    const auto& notice = *at(2).operationNotice;
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->title, "Не удалось разместить документ");
    EXPECT_EQ(notice->detail, "Перенесите окно на стол Zorlan через Mission Control.");
    // The claim on the window is given up after a failure as well, so instance 1 is not kept from
    // it.
    EXPECT_FALSE(manager->registry.isReservedElsewhere(700, 1));

    // Releasing the button would now let a move succeed. The window still has to stay on 102,
    // because the user has been told to move it by hand and a late jump would contradict that.
    sim.setPressedMouseButtons(0);
    executor.advance(5);
    EXPECT_EQ(spacesOf(700), (std::vector<std::uint64_t>{102}));
    EXPECT_EQ(routerLog(), (std::vector<std::string>{"Finder launch captured instance=2 files=1"}));
}

TEST_F(FinderDocumentRouterTest, AJobWithASelectedFolderPlacesTheDocumentsAndEndsAtItsDeadline) {
    // The trailing slash marks a folder. No document window ever appears for it, so one path stays
    // open and keeps the job running after both documents are placed.
    select({"/Users/anna/A.docx", "/Users/anna/B.docx", "/Users/anna/Plans/"});
    finderThenAway();
    addDocument(700, wordPID, "/Users/anna/A.docx");
    addDocument(701, wordPID, "/Users/anna/B.docx");
    activate(wordPID);
    // Read right after the activation, in the same instant as the job's start, so it can serve as
    // the zero point of the deadline.
    const double started = uptime();

    executor.advance(5);
    EXPECT_EQ(spacesOf(700), (std::vector<std::uint64_t>{201}));
    EXPECT_EQ(spacesOf(701), (std::vector<std::uint64_t>{201}));
    EXPECT_EQ(routerLog().front(), "Finder launch captured instance=2 files=3");
    EXPECT_EQ(router().runningJobs(), 1u);

    // The deadline counts from the log line, which came in the activation's turn; passes fall 0.25 s apart.
    executor.advance(started + FinderDocumentRouter::jobDuration - uptime() - 0.3);
    EXPECT_EQ(router().runningJobs(), 1u);
    // Crosses the deadline and adds one pause, because a job finds out that its time is up at a
    // pass and not at the exact moment.
    executor.advance(0.3 + FinderDocumentRouter::passPause);
    EXPECT_EQ(router().runningJobs(), 0u);
    // One line for the capture and two for the placed documents. Reaching the deadline adds none.
    EXPECT_EQ(routerLog().size(), 3u);
}

TEST_F(FinderDocumentRouterTest, PreviewBringsBothOfItsKindsAndSublimeNeedsItsExtension) {
    select({"/Users/anna/scan.pdf", "/Users/anna/photo.png", "/Users/anna/notes.txt"});
    finderThenAway();
    addDocument(700, previewPID, "/Users/anna/scan.pdf");
    addDocument(701, previewPID, "/Users/anna/photo.png");
    activate(previewPID);
    executor.advance(5);
    EXPECT_EQ(spacesOf(700), (std::vector<std::uint64_t>{201}));
    EXPECT_EQ(spacesOf(701), (std::vector<std::uint64_t>{201}));

    // A second trip through Finder renews the origin and the baseline, which the five seconds
    // above have made too old. The selection is still the same three files.
    finderThenAway();
    addDocument(702, sublimePID, "/Users/anna/notes.txt");
    activate(sublimePID);
    executor.runUntilIdle();
    // The file is selected and its window is new, yet activating this application leaves no job
    // running and the window stays on 102.
    EXPECT_EQ(router().runningJobs(), 0u);
    EXPECT_EQ(spacesOf(702), (std::vector<std::uint64_t>{102}));
}

TEST_F(FinderDocumentRouterTest, AWaitingJobEndsWithoutAWordWhenFinderOrTheLockScreenComesBetween) {
    // Coming back to Finder starts the history again with one capture, and the tick after it adds
    // a second, hence 2. A locked screen empties the history and keeps it empty over that tick,
    // hence 0.
    const struct {
        const char* name;
        std::function<void(RouterWorld&)> interrupt;
        std::size_t snapshots;  // after the interruption and one more tick
    } cases[] = {
        {"Finder clicked again", [](RouterWorld& world) { world.activate(finderPID); }, 2},
        {"screen locked",
         [](RouterWorld& world) {
             // Setting the lock does not run the executor, unlike activate(), so this case
             // advances by one interval for the router to notice.
             world.sim.setScreenLocked(true);
             world.executor.advance(FinderDocumentRouter::captureInterval);
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparateRouterWorld world;
        world.select({"/Users/anna/Report.docx"});
        world.finderThenAway();
        world.activate(wordPID);
        // The document has no window yet, so the job is still waiting when the interruption comes.
        ASSERT_EQ(world.router().runningJobs(), 1u);

        c.interrupt(world);
        world.executor.advance(FinderDocumentRouter::captureInterval);

        EXPECT_EQ(world.router().runningJobs(), 0u);
        EXPECT_EQ(world.router().snapshotCount(), c.snapshots);
        EXPECT_EQ(world.router().baseline().empty(), c.snapshots == 0);
        // The awaited window turns up after all. Its job has ended, so the window stays on 102 and
        // instance 2 shows no notice.
        world.addDocument(700, wordPID, "/Users/anna/Report.docx");
        world.executor.advance(5);
        EXPECT_EQ(world.spacesOf(700), (std::vector<std::uint64_t>{102}));
        EXPECT_EQ(*world.at(2).operationNotice, std::nullopt);
    }
}

TEST_F(FinderDocumentRouterTest, WithoutAutomationOfFinderTheSelectionIsEmptyAndTheJobEndsSilently) {
    sim.simulatedPermissions().setAutomationStatus("com.apple.finder", -1743);
    select({"/Users/anna/Report.docx"});
    finderThenAway();
    addDocument(700, wordPID, "/Users/anna/Report.docx");
    activate(wordPID);
    executor.advance(5);

    // An empty selection gives the job no file to wait for, so it ends without the capture line
    // that a usable selection would log.
    EXPECT_EQ(router().runningJobs(), 0u);
    EXPECT_EQ(sim.simulatedFinderSelection().runCount(), 0u);  // the probe answered first; no prompt either
    // The panels' own permission setup asks with a prompt; the selection read only probes, silently, once.
    std::vector<mac::SimulatedPermissions::AutomationRequest> silent;
    for (const auto& request : sim.simulatedPermissions().automationRequests())
        if (!request.askUserIfNeeded) silent.push_back(request);
    EXPECT_EQ(silent, (std::vector<mac::SimulatedPermissions::AutomationRequest>{{"com.apple.finder", false}}));
    EXPECT_TRUE(routerLog().empty());
    EXPECT_EQ(spacesOf(700), (std::vector<std::uint64_t>{102}));
    // The user is not told either: a launch that could not be read looks the same as no launch.
    EXPECT_EQ(*at(2).operationNotice, std::nullopt);
}

TEST_F(FinderDocumentRouterTest, AWallClockSetBackKeepsNoBaselineAlive) {
    select({"/Users/anna/Report.docx"});
    finderThenAway();
    addDocument(700, wordPID, "/Users/anna/Report.docx");
    // The wall clock goes back an hour after the baseline was taken, then three seconds pass.
    // Measured by the wall clock the baseline would be 3 - 3600 = -3597 s old, which is below the
    // limit of two, and the launch would be routed. The age must come from a clock that does not
    // go back.
    executor.virtualClock().setWallClock(executor.clock().wallClock() - 3600);
    executor.advance(3);

    activate(wordPID);
    executor.advance(5);

    EXPECT_EQ(spacesOf(700), (std::vector<std::uint64_t>{102}));
    EXPECT_TRUE(routerLog().empty());
}

TEST_F(FinderDocumentRouterTest, TheManagersStartAndStopDriveTheRouter) {
    ASSERT_TRUE(router().isStarted());
    ASSERT_TRUE(router().isObserving());
    select({"/Users/anna/Report.docx"});
    finderThenAway();
    // A job is left waiting on purpose, so that stopping has something to end besides the
    // observation.
    activate(wordPID);
    ASSERT_EQ(router().runningJobs(), 1u);

    // Stopping the manager has to reach its router and drop the job, the origin and the baseline
    // together. A leftover origin could otherwise be matched to an activation after the next
    // start.
    manager->stop();
    executor.runUntilIdle();

    EXPECT_FALSE(router().isStarted());
    EXPECT_FALSE(router().isObserving());
    EXPECT_EQ(router().runningJobs(), 0u);
    EXPECT_FALSE(router().hasOrigin());
    EXPECT_TRUE(router().baseline().empty());
    // With the instances gone too, nothing is left to hear the workspace.
    EXPECT_EQ(sim.workspace().notificationCenter().observerCount(), 0u);
    // Stopped, neither Finder coming forward nor the ticks that would follow capture anything; started again, the
    // same router captures again.
    activate(finderPID);
    executor.advance(1);
    EXPECT_EQ(router().snapshotCount(), 0u);
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    EXPECT_TRUE(router().isStarted());
    // Finder is still frontmost from the activation above, so the start itself takes this first
    // capture without waiting for Finder to come forward again.
    EXPECT_EQ(router().snapshotCount(), 1u);
}

}  // namespace
}  // namespace zorlan
