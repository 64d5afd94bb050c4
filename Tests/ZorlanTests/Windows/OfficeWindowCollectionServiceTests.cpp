/*
 * Drives whole collection runs, and the placing of single windows, on a simulated Mac with a
 * virtual clock. The fixture starts a run as a task and advances the clock in 50 ms steps until it
 * ends, while the callbacks passed to the service record claims, releases and progress in one
 * list. Tests compare that order, the report with its Russian summary, the log lines, the desktop
 * moves and the final frames. Hooks inside the callbacks let a test change a window or the rules
 * in the middle of a run. The placement tests at the end skip the claiming and call place
 * directly.
 */
#include "Zorlan/Windows/OfficeWindowCollectionService.hpp"

#include <cmath>

#include "DocumentWindowsFixture.hpp"
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"

namespace zorlan {
namespace {

// The current desktop of the fixture's display, where the runs gather windows.
constexpr std::uint64_t kTarget = 101;
// Lies inside the 1440 × 900 display (right edge 1300, bottom edge 850) and differs from the
// simulated windows' initial frame {100, 100, 800, 600} in each number, so an unwritten position
// or size shows.
const mac::Rect kFrame{700, 50, 600, 800};

class CollectionTest : public DocumentWindowsTest {
public:
    // Must be declared before the collection service, which takes it in its constructor: members
    // are initialised in the order of declaration.
    OfficeWindowService office{sources};
    OfficeWindowCollectionService service{office, Logger("com.zorlan.app", "Collection"), &discovery,
                                          [] { return OfficeDocumentProvider::supported(); }};
    // Messages are looked up by category, so the queries for "Collection" must match the name
    // given to the Logger above.
    LogCapture log;
    std::vector<std::string> events;  // claims, releases and progress, in order
    // Windows another instance is taken to hold. Both mayCollect and claim consult it, so such a
    // window is turned away when the run picks its windows and again if it is claimed.
    std::set<std::uint32_t> heldElsewhere;
    // Runs inside claim, after the event is recorded and before the claim is granted. A test uses
    // it to change a window after it was found eligible but before it is handled.
    std::function<void(std::uint32_t)> onClaim = [](std::uint32_t) {};
    std::function<bool(const AXWindowRecord&)> accepts = [](const AXWindowRecord&) { return true; };
    bool contextValid = true;

    // The lambdas capture the fixture itself and read its members at each call. Tests can
    // therefore replace `accepts` or `onClaim` freely, but the fixture must outlive the run.
    OfficeWindowCollectionService::Callbacks callbacks() {
        return {
            .acceptsRecord = [this](const AXWindowRecord& record) { return accepts(record); },
            .mayCollect = [this](std::uint32_t window, OfficeKind) { return !heldElsewhere.contains(window); },
            .claim =
                [this](std::uint32_t window, OfficeKind) {
                    // A refused claim leaves no event, so the list shows only claims that were
                    // granted.
                    if (heldElsewhere.contains(window)) return false;
                    events.push_back("claim " + std::to_string(window));
                    onClaim(window);
                    return true;
                },
            .release = [this](std::uint32_t window) { events.push_back("release " + std::to_string(window)); },
            .contextValid = [this] { return contextValid; },
            .progress =
                [this](std::int64_t done, std::int64_t total) {
                    events.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
                },
        };
    }

    // Returns without finishing the run, so that a test can cancel it or change the system while
    // it waits; finish then carries it to its end.
    Task<OfficeCollectionReport> start(std::vector<OfficeKind> kinds) {
        return spawn(service.collect(std::move(kinds), kTarget, kFrame, callbacks()));
    }

    OfficeCollectionReport finish(const Task<OfficeCollectionReport>& task) {
        // At most 2000 steps of 0.05 s, which is 100 s of virtual time: a run that hangs fails the
        // test instead of looping for ever.
        for (int step = 0; step < 2000 && !task.isFinished(); ++step) executor.advance(0.05);
        EXPECT_TRUE(task.isFinished());
        // EXPECT_TRUE doesn't stop the function, so an unfinished task yields an empty report here
        // and its result is not dereferenced.
        return task.isFinished() ? *task.result() : OfficeCollectionReport{};
    }

    OfficeCollectionReport collect(std::vector<OfficeKind> kinds) { return finish(start(std::move(kinds))); }

    // Covers moves between desktops only. A window already on the target desktop gets its new
    // frame without appearing here.
    std::vector<std::uint32_t> movedWindows() const {
        std::vector<std::uint32_t> windows;
        for (const auto& request : sim.moveRequests()) windows.push_back(request.window);
        return windows;
    }
};

// Keynote isn't running, so the run ends before any progress call or log line. With an application
// running but no windows, as in the next test, both appear.
TEST_F(CollectionTest, WithNothingRunningTheReportIsEmptyAndSilent) {
    const OfficeCollectionReport report = collect({OfficeKind::keynote});
    EXPECT_EQ(report, (OfficeCollectionReport{.captureAllowed = true}));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(log.messages("Collection").empty());
    EXPECT_EQ(report.text(), "Собрано окон: 0.");
}

TEST_F(CollectionTest, WithoutEligibleWindowsProgressIsZeroOfZero) {
    const OfficeCollectionReport report = collect({OfficeKind::word});
    EXPECT_EQ(events, (std::vector<std::string>{"progress 0/0"}));
    const auto lines = log.messages("Collection");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "start target=101 candidates=0 eligible=0");
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test;
    // the elapsed time after it is left open.
    EXPECT_EQ(lines[1].rfind("finish target=101 collected=0 failed=0 layoutFailures=0 interrupted=false elapsed=", 0),
              0u);
}

// Six candidates, two eligible. Window 3 is a service window, 4 is on two desktops, 5 is in full
// screen and 6 is held elsewhere, so each of the four exclusions counts one and 2 + 4 = 6. Window
// 6 is dropped before claiming, so it leaves no claim event.
TEST_F(CollectionTest, GathersDocumentWindowsAndCountsEachExclusion) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx", {102});
    addDocument(2, 10, "Notes.docx", "/Users/anna/Notes.docx", {101});
    addDocument(3, 10, "Word", std::nullopt, {102});  // the start window, known elsewhere only by its title
    addDocument(4, 20, "Shared.xlsx", "/Users/anna/Shared.xlsx", {101, 102});  // on two desktops
    addDocument(5, 20, "Big.xlsx", "/Users/anna/Big.xlsx", {104}).fullScreen = true;
    addDocument(6, 20, "Theirs.xlsx", "/Users/anna/Theirs.xlsx", {102});
    heldElsewhere = {6};

    const OfficeCollectionReport report = collect({OfficeKind::word, OfficeKind::excel});

    EXPECT_EQ(report.collected, 2);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(report.layoutFailures, 0);
    EXPECT_FALSE(report.interrupted);
    EXPECT_EQ(report.excluded, (std::map<CollectionExclusion, std::int64_t>{
                                   {CollectionExclusion::serviceWindow, 1},
                                   {CollectionExclusion::fullScreen, 1},
                                   {CollectionExclusion::sharedOrUnknownSpace, 1},
                                   {CollectionExclusion::managedByOtherInstance, 1},
                               }));
    // The excluded service window adds no sentence of its own; the other three exclusions do.
    EXPECT_EQ(report.text(),
              "Собрано окон: 2. Выйдите из полноэкранного режима приложений и повторите сбор. "
              "У части окон недоступен рабочий стол или назначены все столы. "
              "Остались у других экземпляров Zorlan: 1.");
    for (const std::uint32_t window : {1u, 2u}) {
        EXPECT_EQ(sim.spacesOf(window), (std::vector<std::uint64_t>{kTarget})) << window;
        EXPECT_EQ(sim.window(window).frame, kFrame) << window;
    }
    EXPECT_EQ(movedWindows(), (std::vector<std::uint32_t>{1}));  // 2 was already here
    // The total counts eligible windows, not candidates. Windows are handled one at a time, and
    // progress is reported before the window's claim is released.
    EXPECT_EQ(events, (std::vector<std::string>{"progress 0/2", "claim 1", "progress 1/2", "release 1", "claim 2",
                                                "progress 2/2", "release 2"}));
    EXPECT_EQ(log.messages("Collection")[0], "start target=101 candidates=6 eligible=2");
}

TEST_F(CollectionTest, AWindowAlreadyHereIsNotMovedNorWaitedFor) {
    addDocument(2, 10, "Notes.docx", "/Users/anna/Notes.docx", {101}).frame = kFrame;
    const double before = executor.virtualClock().uptime();
    const OfficeCollectionReport report = collect({OfficeKind::word});
    EXPECT_EQ(report.collected, 1);
    EXPECT_TRUE(sim.moveRequests().empty());
    // The first look is immediate, so five looks need four pauses: 4 × 0.05 = 0.2 s, which is
    // below the limit of 0.4 s.
    EXPECT_LT(executor.virtualClock().uptime() - before, 0.4);  // five looks 50 ms apart, no 0.4 s pause
}

// TEST_F builds one fixture per test, but the pace test needs a fresh simulated Mac for each case.
// TestBody is pure virtual in the test base class, so this empty override is what allows the
// fixture to be created as a plain object.
class SeparateCollection final : public CollectionTest {
    void TestBody() override {}
};

// A window brought over from another desktop or display waits for its arrival (polled every 50 ms), 0.4 s for its
// application to settle, and five looks at its new frame after the pause that follows the write: nothing more.
TEST(CollectionPaceTest, WindowsFromElsewhereCostOnlyTheirArrivalTheSettlePauseAndTheLooks) {
    const struct {
        const char* name;
        double moveDelay;
        const char* elapsed;
    } cases[] = {
        {"moves land at once", 0, "elapsed=1.950s"},           // 3 × (0.4 + 0.25)
        {"moves land after 0.12 s", 0.12, "elapsed=2.400s"},  // 3 × (0.15 + 0.4 + 0.25): seen after three pauses
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created inside the loop so that its clock, log and installed system are gone before the
        // next case sets up its own.
        SeparateCollection world;
        world.sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
        world.addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx", {102});
        // Minimised, and the next window comes from the second display, yet the expected times
        // count each of the three the same: restoring and changing displays add no wait.
        world.addDocument(2, 20, "Budget.xlsx", "/Users/anna/Budget.xlsx", {102}).minimized = true;
        world.addDocument(3, 10, "Notes.docx", "/Users/anna/Notes.docx", {201});
        for (const std::uint32_t window : {1u, 2u, 3u}) world.sim.window(window).moveDelay = c.moveDelay;

        const OfficeCollectionReport report = world.collect({OfficeKind::word, OfficeKind::excel});

        EXPECT_EQ(report.collected, 3);
        EXPECT_EQ(report.layoutFailures, 0);
        const auto lines = world.log.messages("Collection");
        ASSERT_EQ(lines.size(), 2u);
        // The elapsed time is the last word of the finish line, so the text after its last space
        // is compared.
        EXPECT_EQ(lines[1].substr(lines[1].rfind(' ') + 1), c.elapsed);
    }
}

// Only Budget is modal, but Plan is excluded with it and the count is 2: the exclusion applies to
// the application as a whole. Nothing is left to collect, hence progress 0/0.
TEST_F(CollectionTest, ModalDialogsKeepEveryWindowOfTheirApplication) {
    addDocument(1, 20, "Budget.xlsx", "/Users/anna/Budget.xlsx", {102}).modal = true;
    addDocument(2, 20, "Plan.xlsx", "/Users/anna/Plan.xlsx", {102});
    const OfficeCollectionReport report = collect({OfficeKind::excel});
    EXPECT_EQ(report.excluded, (std::map<CollectionExclusion, std::int64_t>{{CollectionExclusion::modalWindow, 2}}));
    EXPECT_EQ(events, (std::vector<std::string>{"progress 0/0"}));
    EXPECT_EQ(report.text(), "Собрано окон: 0. Закройте диалоги приложений и повторите сбор.");
}

// The image window belongs to Preview too, but its kind wasn't asked for. It is neither moved nor
// resized, and it isn't counted as excluded either, so the report stays silent about it.
TEST_F(CollectionTest, AskingForPdfReadsThePreviewImagesButLeavesThemAlone) {
    addDocument(1, 30, "scan.pdf", "/Users/anna/scan.pdf", {102});
    addDocument(2, 30, "photo.heic", "/Users/anna/photo.heic", {101});  // shown here, so Preview lists it
    const OfficeCollectionReport report = collect({OfficeKind::pdf});
    EXPECT_EQ(report.collected, 1);
    EXPECT_TRUE(report.excluded.empty());
    EXPECT_EQ(sim.spacesOf(2), (std::vector<std::uint64_t>{101}));
    EXPECT_NE(sim.window(2).frame, kFrame);
}

TEST_F(CollectionTest, ARecordUnreadableAfterTheMoveFailsOrIsUnknownByHowItWasKnown) {
    // Known only by its title: Preview does not list it, not even once it is here. Word here lists the windows of
    // every desktop, so Report is known by its record.
    addDocument(1, 30, "scan.pdf", "/Users/anna/scan.pdf", {102}).listedByApplication = false;
    addDocument(2, 10, "Report.docx", "/Users/anna/Report.docx", {102});
    sim.application(10).listsWindowsOnAllDesktops = true;
    // The title becomes unreadable at the claim, after the run has found Report eligible, so the
    // reading that fails is the one made after the move. A window known by its record then counts
    // as failed; scan.pdf, known only by its title, is counted as an unknown document although it
    // was claimed and moved.
    onClaim = [this](std::uint32_t window) {
        if (window == 2) sim.window(2).attributeErrors["AXTitle"] = mac::AXError::cannotComplete;
    };
    const OfficeCollectionReport report = collect({OfficeKind::word, OfficeKind::pdf});
    EXPECT_EQ(report.collected, 0);
    EXPECT_EQ(report.failed, 1);
    EXPECT_EQ(report.excluded,
              (std::map<CollectionExclusion, std::int64_t>{{CollectionExclusion::unknownDocument, 1}}));
    EXPECT_EQ(report.text(),
              "Собрано окон: 0. Не удалось перенести: 1. Попробуйте ещё раз. "
              "Некоторые окна не удалось распознать как документы.");
}

// Notes is accepted when the run starts, which is why the total is 3, and refused from the moment
// it is claimed. The run then stops instead of counting a failure and going on: Notes is released
// without a progress step, and Plan is neither claimed nor moved.
TEST_F(CollectionTest, AWindowThatChangesUnderTheRunEndsIt) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx", {102});
    addDocument(2, 10, "Notes.docx", "/Users/anna/Notes.docx", {102});
    addDocument(3, 10, "Plan.docx", "/Users/anna/Plan.docx", {102});
    bool refuseNotes = false;
    onClaim = [&](std::uint32_t window) { refuseNotes = window == 2; };
    accepts = [&](const AXWindowRecord& record) { return !(refuseNotes && record.title == "Notes.docx"); };

    const OfficeCollectionReport report = collect({OfficeKind::word});

    EXPECT_TRUE(report.interrupted);
    EXPECT_EQ(report.collected, 1);
    EXPECT_EQ(sim.window(1).frame, kFrame);  // what was collected stays
    EXPECT_EQ(sim.spacesOf(3), (std::vector<std::uint64_t>{102}));
    EXPECT_EQ(events, (std::vector<std::string>{"progress 0/3", "claim 1", "progress 1/3", "release 1", "claim 2",
                                                "release 2"}));
    EXPECT_EQ(report.text(), "Собрано окон: 1. Сбор остановлен. Уже перенесённые окна остаются здесь.");
}

TEST_F(CollectionTest, CancellingTheRunInterruptsItAndReleasesTheWindow) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx", {102});
    // The move never completes, so the run is still waiting for the window when it is cancelled
    // after 1 s. Cancelling counts as an interruption and not as a failed window, and the claim
    // must still be given back.
    sim.window(1).movesArrive = false;
    Task<OfficeCollectionReport> task = start({OfficeKind::word});
    executor.advance(1);
    task.cancel();
    const OfficeCollectionReport report = finish(task);
    EXPECT_TRUE(report.interrupted);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"progress 0/1", "claim 1", "release 1"}));
}

TEST_F(CollectionTest, ARunCancelledAfterItsServiceIsReleasedEndsWithoutIt) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx", {102});
    sim.window(1).movesArrive = false;
    auto released = std::make_unique<OfficeWindowCollectionService>(
        office, Logger("com.zorlan.app", "Collection"), &discovery,
        [] { return OfficeDocumentProvider::supported(); });
    Task<OfficeCollectionReport> task = spawn(released->collect({OfficeKind::word}, kTarget, kFrame, callbacks()));
    executor.advance(1);
    // The service is destroyed while its run is suspended. The run has to end without touching it
    // and still release the window through the callbacks, which belong to the fixture and remain
    // alive.
    released.reset();
    task.cancel();
    const OfficeCollectionReport report = finish(task);
    EXPECT_TRUE(report.interrupted);
    EXPECT_EQ(events, (std::vector<std::string>{"progress 0/1", "claim 1", "release 1"}));
}

// The same stuck move without a cancel: the wait runs out by itself, and the window counts as
// failed while the run doesn't count as interrupted.
TEST_F(CollectionTest, AWindowThatNeverArrivesFails) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx", {102});
    sim.window(1).movesArrive = false;
    const OfficeCollectionReport report = collect({OfficeKind::word});
    EXPECT_EQ(report.failed, 1);
    EXPECT_FALSE(report.interrupted);
}

// Application 60 is none of those the fixture adds, and its window has no document path. It is
// found through the discovery object handed to the service and gets the same frame as a document
// window.
TEST_F(CollectionTest, OtherApplicationsWindowsComeFromTheDiscovery) {
    sim.addApplication(60, "com.example.Notes", "Notes");
    sim.addWindow(61, 60, {102});
    sim.window(61).title = "Shopping";
    const OfficeCollectionReport report = collect({OfficeKind::applications});
    EXPECT_EQ(report.collected, 1);
    EXPECT_EQ(sim.window(61).frame, kFrame);
}

// Sentences appear only for what happened, after the count of collected windows, which is there
// even when it is 0. For unknown documents the text depends on capture access: without it the user
// is asked to allow thumbnails, with it the text says some windows couldn't be recognised.
TEST(OfficeCollectionReportTest, ReadsAsOneLineOfSentences) {
    const struct {
        const char* name;
        OfficeCollectionReport report;
        const char* text;
    } cases[] = {
        {"failed and interrupted",
         {.failed = 2, .interrupted = true},
         "Собрано окон: 0. Не удалось перенести: 2. Попробуйте ещё раз. Сбор остановлен. Уже перенесённые окна "
         "остаются здесь."},
        {"layout failures",
         {.collected = 3, .layoutFailures = 2},
         "Собрано окон: 3. Приложение ограничило размер окон: 2."},
        {"unknown documents without capture",
         {.excluded = {{CollectionExclusion::unknownDocument, 1}}, .captureAllowed = false},
         "Собрано окон: 0. Для обнаружения всех документов разрешите миниатюры."},
        {"service windows say nothing",
         {.collected = 1, .excluded = {{CollectionExclusion::serviceWindow, 4}}},
         "Собрано окон: 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.report.text(), c.text);
    }
}

TEST_F(CollectionTest, TheUnknownDocumentSentenceFollowsTheCaptureAccessAtTheStart) {
    sim.simulatedScreenCapture().setAccessGranted(false);
    addDocument(1, 30, "scan.pdf", "/Users/anna/scan.pdf", {102}).listedByApplication = false;
    Task<OfficeCollectionReport> task = start({OfficeKind::pdf});
    executor.runUntilIdle();  // the run has started and waits for the window
    // Access granted during the run must not alter the report: it keeps the state from the start,
    // when the windows were looked up without access.
    sim.simulatedScreenCapture().setAccessGranted(true);
    const OfficeCollectionReport report = finish(task);
    EXPECT_FALSE(report.captureAllowed);
    EXPECT_EQ(report.text(), "Собрано окон: 0. Для обнаружения всех документов разрешите миниатюры.");
}

// ---- Placing ----

class PlacementTest : public CollectionTest {
public:
    // Reads a fresh record first, so Word must list the window at this moment. For a window on
    // another desktop, read the record earlier and use the overload below.
    std::pair<bool, bool> place(std::uint32_t window, double* seconds = nullptr) {
        return place(recordOf(office, window, 10, {OfficeKind::word}), window, seconds);
    }
    // The first bool tells whether the window is on the target desktop, the second whether it took
    // the frame. The limit is 200 steps of 0.05 s, or 10 s of virtual time, well above the 3.5 s
    // that placing takes when a frame never settles.
    std::pair<bool, bool> place(const AXWindowRecord& record, std::uint32_t window, double* seconds = nullptr) {
        const double before = executor.virtualClock().uptime();
        Task<std::pair<bool, bool>> task =
            spawn(service.place(record, window, kTarget, kFrame, [this] { return contextValid; }));
        for (int step = 0; step < 200 && !task.isFinished(); ++step) executor.advance(0.05);
        EXPECT_TRUE(task.isFinished());
        if (seconds) *seconds = executor.virtualClock().uptime() - before;
        return task.isFinished() ? *task.result() : std::pair{false, false};
    }
};

TEST_F(PlacementTest, AWindowAlreadyInPlaceSettlesAfterFiveLooksWithoutWrites) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx", {101}).frame = kFrame;
    sim.window(1).writeError = mac::AXError::cannotComplete;  // any write would be refused, and need not be made
    double seconds = 0;
    EXPECT_EQ(place(1, &seconds), (std::pair{true, true}));
    // Five looks with four pauses of 50 ms between them make 0.2 s.
    EXPECT_NEAR(seconds, 0.2, 0.01);
    EXPECT_TRUE(sim.moveRequests().empty());
}

TEST_F(PlacementTest, BringsAWindowOverAndWritesItsFrame) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx", {101});
    const AXWindowRecord record = recordOf(office, 1, 10, {OfficeKind::word});  // read while Word lists it
    sim.window(1).spaces = {102};                                              // then sent away
    sim.window(1).moveDelay = 0.12;
    EXPECT_EQ(place(record, 1), (std::pair{true, true}));
    EXPECT_EQ(sim.spacesOf(1), (std::vector<std::uint64_t>{kTarget}));
    EXPECT_EQ(sim.window(1).frame, kFrame);
}

TEST_F(PlacementTest, AnUnreadableFrameNeverSettlesAndTheFinalLookDecides) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx", {101});
    const AXWindowRecord record = recordOf(office, 1, 10, {OfficeKind::word});
    // Set after the record is read, so only the looks at the frame fail. Without a readable
    // position no look can match, and placing goes on until its time is up.
    sim.window(1).attributeErrors["AXPosition"] = mac::AXError::cannotComplete;
    double seconds = 0;
    Task<std::pair<bool, bool>> task = spawn(service.place(record, 1, kTarget, kFrame, [] { return true; }));
    const double before = executor.virtualClock().uptime();
    for (int step = 0; step < 200 && !task.isFinished(); ++step) executor.advance(0.05);
    seconds = executor.virtualClock().uptime() - before;
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(), (std::pair{true, false}));
    // The clock moves in steps of 0.05 s, so the tolerance has to be a little wider than one step.
    EXPECT_NEAR(seconds, 3.5, 0.06);
}

TEST_F(PlacementTest, AWindowThatKeepsItsSizeIsLocalButNotFitted) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx", {101}).sizeSettable = false;
    EXPECT_EQ(place(1), (std::pair{true, false}));
    // The position is written and the size is kept: 700, 50 comes from the target and 800 × 600
    // from the window.
    EXPECT_EQ(sim.window(1).frame, (mac::Rect{700, 50, 800, 600}));
}

TEST_F(PlacementTest, GivesUpOnAnotherProcessesWindowOrOneOnTwoDesktops) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx", {101});
    addDocument(2, 10, "Notes.docx", "/Users/anna/Notes.docx", {101, 102});
    // The window list now names process 77 as the owner of window 1, while the record says 10.
    // Placing must notice the mismatch at once, within one 50 ms step, and not write to the
    // window.
    sim.editWindowList([](mac::Value& list) {
        for (mac::Value& row : *list.asArray())
            if (row.asDictionary()->number(mac::kCGWindowNumber)->exactUInt32() == 1u)
                row.asDictionary()->set(mac::kCGWindowOwnerPID, 77);
    });
    double seconds = 0;
    EXPECT_EQ(place(1, &seconds), (std::pair{false, false}));
    EXPECT_LT(seconds, 0.06);
    // Being on the target desktop isn't enough: window 2 is on 102 as well, so it doesn't count as
    // local.
    EXPECT_EQ(place(2), (std::pair{false, false}));
}

}  // namespace
}  // namespace zorlan
