/*
 * Drives a workspace controller against a simulated Mac and checks what each refresh pass does
 * with the windows it finds. A test adds windows, starts an instance and advances the executor's
 * simulated clock. It then compares the published cards, the controller's internal maps, and the
 * frames and raise order in the simulator. The order matters: the first pass only opens a settle
 * period, so nothing can be expected until the clock has moved past it. Tests that loop over cases
 * reuse one simulator, so each round must stop its instance and remove its windows before the
 * next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"
#include "WorkspaceControllerFixture.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {
namespace {

// One instance on display 1's desktop 101 (panel at the right edge, work area 0…1224 × 900), with Word, Excel and
// an ordinary application whose windows a test adds.
class RefreshTest : public PanelWorld {
public:
    // Process ids the simulator registers in SetUp. A window added with one of them as owner
    // belongs to that application, and the tests also pass them to setFrontmostApplication and
    // recordOf.
    static constexpr std::int32_t word = 10, excel = 11, notes = 12;
    std::shared_ptr<WorkspaceController> instance;

    // Only the applications run at first. Each test adds its own windows, before the start or
    // between passes, depending on which reading should see them.
    void SetUp() override {
        sim.addApplication(word, "com.microsoft.Word", "Microsoft Word");
        sim.addApplication(excel, "com.microsoft.Excel", "Microsoft Excel");
        sim.addApplication(notes, "com.example.notes", "Заметки");
    }

    // The default frame fills the whole work area. Tests about placement pass a smaller frame
    // instead, so that a move by the layout becomes visible. The number is returned unchanged and
    // is what cardWindows, idOf and card are compared with or asked for.
    std::uint32_t window(std::uint32_t number, std::int32_t pid, std::string title,
                         mac::Rect frame = {0, 0, 1224, 900}) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = pid;
        // Desktop 101 is the one the panel manages. A test that wants the window to leave rewrites
        // this to 102 afterwards.
        window.spaces = {101};
        window.title = std::move(title);
        window.frame = frame;
        sim.addWindow(window);
        return number;
    }
    // Starts the instance and lets its first reading happen (the first pass only starts a settle period).
    void start() {
        instance = started();
        // The first reading at 1.0 s starts the discovery's scan of ordinary windows; a later pass reads them.
        executor.advance(2.0);
    }
    // Word, in front, shows windows 1, 2 and 3 in a two-column panel: the first column holds 1 and 3.
    void startTwoColumnsOfThree() {
        window(1, word, "Первый");
        window(2, word, "Второй");
        window(3, word, "Третий");
        sim.setFrontmostApplication(word);
        // Uses make rather than started, because the column count has to be in place before the
        // first pass lays anything out. The start and the draining of the executor are therefore
        // done by hand here.
        instance = make();
        instance->windowColumnCount = 2;
        instance->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        executor.advance(2.0);
    }
    std::vector<std::uint32_t> cardWindows() const { return cardWindowsOf(*instance); }
    std::uint64_t idOf(std::uint32_t number) const { return cardIDOf(*instance, number); }
    // Returns a pointer into the published list, or null when no card shows that window. Read it
    // before the clock moves again: a later pass may publish a new list and leave the pointer
    // dangling.
    const OfficeDocument* card(std::uint32_t number) const {
        for (const auto& each : *instance->documents)
            if (each.windowID == number) return &each;
        return nullptr;
    }
};

// The pass scheduled at 0.5 s falls inside the settle period and must leave both cards and tracked
// windows empty. The clock then reaches 1.05 s, by which time the timer's pass has run after the
// period and reads window 1.
TEST_F(RefreshTest, TheFirstPassOnlyStartsASettlePeriod) {
    window(1, word, "Отчёт");
    instance = started();
    const double began = uptime();
    EXPECT_EQ(instance->previousActive, std::optional<bool>(true));
    EXPECT_DOUBLE_EQ(instance->settleUntil, began + WorkspaceController::activeFlipSettle);
    EXPECT_FALSE(*instance->membershipStale);  // no reset on the first pass
    executor.advance(0.5);
    instance->scheduleRefresh(0);
    executor.advance(0.05);
    EXPECT_TRUE(instance->documents->empty());
    EXPECT_TRUE(instance->tracked.empty());
    executor.advance(0.5);  // the timer, after the settle period
    EXPECT_EQ(cardWindows(), std::vector<std::uint32_t>{1});
}

// The flag records that a reading took place, not that it found something: without Accessibility
// it still turns true after the settle period. Stopping and resuming must clear it, since windows
// may have changed while the instance was not looking.
TEST_F(RefreshTest, ThePanelCountsAsHavingReadItsDesktopOnlyFromItsFirstReadingSinceStartOrResume) {
    const struct {
        const char* name;
        bool trusted;
    } cases[] = {{"windows read", true}, {"nothing readable without Accessibility", false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        sim.setAccessibilityTrusted(each.trusted);
        instance = started();
        EXPECT_FALSE(*instance->desktopRead);  // the first pass only waits
        executor.advance(0.5);
        EXPECT_FALSE(*instance->desktopRead);
        executor.advance(0.5);  // the timer's pass after the settle period reads
        EXPECT_TRUE(*instance->desktopRead);

        instance->stop();
        instance->resumeManagement();
        EXPECT_FALSE(*instance->desktopRead);  // what it showed before may be out of date
        executor.advance(1.0);  // the new timer reads, if no earlier pass did
        EXPECT_TRUE(*instance->desktopRead);
        instance->stop();
    }
}

// Covers three sources of card data: the window's own document for Word, a missing document for
// Excel, and the application bundle for an ordinary application. Two windows of the same
// application are added on purpose, because capture eligibility there depends on how many it has.
TEST_F(RefreshTest, CardsCarryWhatTheirWindowsShow) {
    window(1, word, "Отчёт");
    sim.window(1).document = mac::Value("file:///Users/anna/Documents/Report.docx");
    window(2, excel, "Бюджет");
    window(3, notes, "Заметка 1");
    window(4, notes, "Заметка 2");
    sim.application(notes).bundleURL = "file:///Applications/Notes.app/";
    sim.setFrontmostApplication(word);
    start();
    ASSERT_EQ(instance->documents->size(), 4u);

    // The reference points into the current list, so it is only used up to the next advance of the
    // clock. The later checks look the card up again.
    const OfficeDocument& report = *card(1);
    EXPECT_EQ(report.kind, OfficeKind::word);
    EXPECT_EQ(report.title, "Отчёт");
    EXPECT_TRUE(report.active);
    EXPECT_TRUE(report.captureEligible);
    ASSERT_TRUE(report.fileURL);
    EXPECT_EQ(report.fileURL->path(), "/Users/anna/Documents/Report.docx");
    EXPECT_EQ(report.applicationBundleID, "com.microsoft.Word");
    EXPECT_FALSE(report.applicationName);
    EXPECT_FALSE(report.openingIcon);  // a document shows its kind's
    EXPECT_FALSE(card(2)->active);  // not the frontmost application's
    EXPECT_FALSE(card(2)->fileURL);  // no "AXDocument"

    for (const std::uint32_t number : {3u, 4u}) {
        const OfficeDocument& note = *card(number);
        EXPECT_EQ(note.kind, OfficeKind::applications);
        EXPECT_TRUE(note.captureEligible);  // two windows of one application
        EXPECT_EQ(note.applicationName, "Заметки");
        EXPECT_EQ(note.openingIcon, CardIconSource::runningApplication("com.example.notes"));
        ASSERT_TRUE(note.fileURL);
        EXPECT_EQ(note.fileURL->path(), "/Applications/Notes.app");
    }
    // With one window left, the application's icon tells it apart: no picture needed.
    sim.removeWindow(4);
    // Removing window 4 makes the set smaller, and a smaller set has to be read twice before it is
    // accepted. The advance leaves room for that second reading.
    executor.advance(1.5);
    ASSERT_EQ(cardWindows(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_FALSE(card(3)->captureEligible);
}

// The binding is stored before the start, so the first reading already finds it. Window 6 belongs
// to the same application but has no binding, which shows that the id follows the window and not
// the process.
TEST_F(RefreshTest, AnUntitledImportedCopyCarriesItsSavedFile) {
    constexpr std::int32_t numbers = 13;
    sim.addApplication(numbers, "com.apple.iWork.Numbers", "Numbers");
    window(5, numbers, "Без названия");
    window(6, numbers, "Бюджет");
    AXWindowRecord bound;
    bound.element = sim.windowElement(5);
    bound.pid = numbers;
    bound.kind = OfficeKind::numbers;
    bound.title = "Без названия";
    store->bindImportedWindow(bound, 5, 77);
    start();
    ASSERT_TRUE(card(5));
    ASSERT_TRUE(card(6));
    EXPECT_EQ(card(5)->importedFileID, 77u);
    EXPECT_EQ(card(6)->importedFileID, std::nullopt);  // never bound
}

// While the button is down, each pass pushes the settle period ahead again and returns without
// reading, so window 2 stays unseen for three passes. The exact comparison with uptime works
// because a timer pass falls on the very moment each advance ends.
TEST_F(RefreshTest, APressedButtonHoldsEveryPassBeforeItReads) {
    window(1, word, "Отчёт");
    start();
    sim.setPressedMouseButtons(1);
    window(2, word, "Письмо");
    executor.runUntilIdle();
    for (int pass = 0; pass < 3; ++pass) {
        executor.advance(1.0);
        EXPECT_DOUBLE_EQ(instance->settleUntil, uptime() + WorkspaceController::pointerSettle);
        EXPECT_EQ(cardWindows(), std::vector<std::uint32_t>{1});
    }
    sim.setPressedMouseButtons(0);
    executor.advance(1.0);
    EXPECT_EQ(cardWindows(), (std::vector<std::uint32_t>{1, 2}));
}

// A pass validates its surroundings before and after reading the windows. If the panel or the
// desktop changed in between, the result may describe the wrong place, so it is thrown away and a
// retry is scheduled instead of publishing window 2.
TEST_F(RefreshTest, AReadingThatSpansAMoveOrADesktopSwitchIsDropped) {
    struct Case {
        const char* name;
        std::function<void(RefreshTest&)> duringReading;
    };
    const std::vector<Case> cases{
        {"panel moved by 3 points",
         [](RefreshTest& test) {
             auto frame = test.instance->panel->frame();
             frame.x -= 3;
             test.sim.ownWindows().setFrame(test.instance->panel->windowNumber(), frame);
         }},
        {"desktop switched", [](RefreshTest& test) { test.sim.setCurrentSpace(1, 102); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Window 2 is left over from the previous round and must be gone before this round's first
        // reading, or it would already have a card.
        sim.removeWindow(2);
        window(1, word, "Отчёт");
        start();
        window(2, word, "Письмо");
        // The second of a pass's validations comes after the windows were read.
        int validations = 0;
        owner->duringValidation = [&] {
            // Only the second call makes the change, so the pass starts with valid surroundings
            // and finds them changed once it has read. Further calls do nothing, which keeps the
            // panel from moving again.
            if (++validations == 2) each.duringReading(*this);
        };
        // Cleared first, so that the flag found set further down comes from the pass scheduled
        // here and its retry, not from a request that was waiting before.
        instance->refreshPending = false;
        instance->scheduleRefresh(0);
        executor.runUntilIdle();
        // The callback holds references to the counter and the case of this round, so it has to be
        // removed before they go out of scope.
        owner->duringValidation = nullptr;
        EXPECT_EQ(cardWindows(), std::vector<std::uint32_t>{1});
        EXPECT_TRUE(instance->refreshPending);  // the retry
        executor.advance(WorkspaceController::interruptedReadingRetry - 0.01);
        EXPECT_TRUE(instance->refreshPending);
        instance->stop();
        sim.setCurrentSpace(1, 101);
        sim.removeWindow(1);
    }
}

// Calling refresh directly gives exactly one reading. It sees {1} where {1, 2} was published, so
// the gate refuses it, marks the membership stale and asks for another pass. After
// staleMembershipRetry the second reading agrees and window 2's card goes.
TEST_F(RefreshTest, ARefusedSetKeepsCardsOrderAndMembers) {
    window(1, word, "Отчёт");
    window(2, word, "Письмо");
    start();
    const auto order = instance->documentOrder;
    const auto members = instance->managed.size();
    // A closed window is a confirmed departure, yet the gate takes the smaller set only when read twice.
    sim.removeWindow(2);
    instance->refresh();
    EXPECT_TRUE(*instance->membershipStale);
    EXPECT_EQ(cardWindows(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(instance->documentOrder, order);
    EXPECT_EQ(instance->managed.size(), members);
    EXPECT_TRUE(instance->refreshPending);
    executor.advance(WorkspaceController::staleMembershipRetry);
    EXPECT_FALSE(*instance->membershipStale);
    EXPECT_EQ(cardWindows(), std::vector<std::uint32_t>{1});
}

// Cards are read first, so the test shows that losing the permission clears existing state and
// does not merely prevent new state. Unlike a closed window, this takes effect without a stale
// period: after one second everything is empty.
TEST_F(RefreshTest, WithoutAccessibilityNothingIsShownOrTracked) {
    window(1, word, "Отчёт");
    window(2, notes, "Заметка");
    start();
    ASSERT_FALSE(instance->documents->empty());
    sim.setAccessibilityTrusted(false);
    executor.advance(1.0);
    EXPECT_FALSE(*instance->accessibilityAllowed);
    EXPECT_TRUE(instance->documents->empty());
    EXPECT_TRUE(instance->fullScreenDocuments->empty());
    EXPECT_TRUE(instance->documentOrder.empty());
    EXPECT_TRUE(instance->tracked.empty());
    EXPECT_TRUE(instance->windowIDs.empty());
}

TEST_F(RefreshTest, SwitchedOffGroupsAndExcludedApplicationsNeverBecomeMembers) {
    window(1, word, "Отчёт");
    window(2, excel, "Бюджет");
    window(3, notes, "Заметка");
    instance = started();
    // Both rules are changed while the first settle period is still running, before anything has
    // been read. Excel is shut out by its group and the notes application by its bundle
    // identifier, so neither may ever enter the tracked map.
    instance->preferences.modify([](WorkspacePreferences& p) { p.setEnabled(false, DocumentGroup::tables()); });
    ASSERT_TRUE(groups->update([](ApplicationGroupRules& rules) { rules.excludedApplications = {"com.example.notes"}; }));
    executor.advance(1.3);
    EXPECT_EQ(cardWindows(), std::vector<std::uint32_t>{1});
    for (const auto& [id, record] : instance->tracked) EXPECT_EQ(record.pid, word);
}

TEST_F(RefreshTest, AFullScreenWindowIsOnlyAFullScreenCard) {
    window(1, word, "Отчёт");
    window(2, word, "Письмо");
    window(3, excel, "Бюджет");
    sim.application(word).listsWindowsOnAllDesktops = true;
    sim.application(excel).listsWindowsOnAllDesktops = true;
    start();
    sim.setWindowFullScreen(3, true);
    sim.setWindowFullScreen(1, true);
    sim.setCurrentSpace(1, 101);  // back on the panel's desktop
    executor.advance(3.0);

    EXPECT_EQ(cardWindows(), std::vector<std::uint32_t>{2});
    std::vector<std::uint32_t> fullScreen;
    std::vector<std::uint64_t> ids;
    for (const auto& each : *instance->fullScreenDocuments) {
        EXPECT_TRUE(each.fullScreen);
        // A card without a window number would appear here as 0 and fail the comparison with {1,
        // 3} below.
        fullScreen.push_back(each.windowID.value_or(0));
        ids.push_back(each.id);
    }
    // The order is checked on the ids as published. The window numbers are sorted afterwards only
    // for the comparison, since ids need not rise in the same order as window numbers.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));  // by card id, not by window
    std::sort(fullScreen.begin(), fullScreen.end());
    EXPECT_EQ(fullScreen, (std::vector<std::uint32_t>{1, 3}));
}

// The window server still shows the Word window but the application no longer lists it, so its
// departure is neither confirmed nor ruled out. Its card stays with the last title read. No window
// is moved or raised meanwhile, because a layout without it could turn out wrong.
TEST_F(RefreshTest, AnUnconfirmedDocumentWindowFreezesTheLayoutButNotTheCards) {
    window(1, word, "Отчёт", {300, 200, 500, 400});
    window(2, notes, "Заметка", {300, 200, 500, 400});
    start();
    ASSERT_EQ(cardWindows(), (std::vector<std::uint32_t>{1, 2}));
    const std::uint64_t report = idOf(1);
    ASSERT_EQ(sim.window(1).frame, instance->targetFrame(report, {report}, *instance->layout));

    // Word stops listing it while the window server still shows it on this desktop; the user moves the other.
    sim.window(1).listedByApplication = false;
    sim.window(1).title = "Отчёт (новое имя)";
    sim.setWindowFrame(2, {10, 10, 400, 300});
    instance->needsWindowLayout = true;
    const auto raised = sim.raisedWindows().size();
    executor.advance(1.0);
    EXPECT_EQ(*instance->uncertainDocumentIDs, std::set<std::uint64_t>{report});
    ASSERT_TRUE(card(1));
    EXPECT_EQ(card(1)->title, "Отчёт");
    EXPECT_EQ(sim.window(2).frame, (mac::Rect{10, 10, 400, 300}));
    EXPECT_EQ(sim.raisedWindows().size(), raised);
    // The request for a layout is kept rather than used up, so it can still be carried out once
    // the window is resolved.
    EXPECT_TRUE(instance->needsWindowLayout);

}

TEST_F(RefreshTest, OnlyManagedAndPendingIdsOfTheStoredOrderBecomeCards) {
    window(1, word, "Отчёт");
    start();
    // An id that belongs to no managed window. It must not produce a card, yet it keeps its place
    // at the front of the stored order, so code reading documentOrder has to expect ids without a
    // card.
    instance->documentOrder.insert(instance->documentOrder.begin(), 999);
    executor.advance(1.0);
    EXPECT_EQ(cardWindows(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(instance->documentOrder.front(), 999u);  // kept, only skipped
}

TEST_F(RefreshTest, ALeavingWindowTakesItsLayoutMemoryAndThenItsPicture) {
    window(1, word, "Отчёт");
    window(2, word, "Письмо");
    start();
    const std::uint64_t letter = idOf(2);
    // The three entries are planted by hand, so their absence after the pass proves that the
    // departure erased them and not that they were never made.
    instance->sizeConstraints[letter] = WindowSizeConstraint{};
    instance->lastRequestedFrame[letter] = {0, 0, 100, 100};
    instance->windowLayoutAttempts[letter] = 3;
    sim.window(2).spaces = {102};  // moved to another desktop: a confirmed departure
    executor.advance(1.0);
    EXPECT_FALSE(instance->sizeConstraints.contains(letter));
    EXPECT_FALSE(instance->lastRequestedFrame.contains(letter));
    EXPECT_FALSE(instance->windowLayoutAttempts.contains(letter));
}

TEST_F(RefreshTest, APassPublishesTheMembersAsCards) {
    window(1, word, "Отчёт");
    window(2, excel, "Бюджет");
    window(3, notes, "Заметка");
    start();
    EXPECT_FALSE(*instance->membershipStale);
    EXPECT_EQ(cardWindows(), (std::vector<std::uint32_t>{1, 2, 3}));
}

// Samples the controller for 10 s in steps of 0.05 s and collects each new capture time. The
// stored time is compared, not the moment of sampling, so the step size does not blur the spacing.
// Without capture access no request for shareable content may be made at all.
TEST_F(RefreshTest, PicturesAreTakenAtMostEveryThreeSecondsAndOnlyWithCapture) {
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted ? "capture allowed" : "capture refused");
        sim.simulatedScreenCapture().setAccessGranted(granted);
        window(1, word, "Отчёт");
        window(2, word, "Письмо");
        instance = make();
        instance->preferences.modify([](WorkspacePreferences& p) { p.cardDisplayMode = CardDisplayMode::thumbnails; });
        instance->start(nullptr, std::nullopt);
        const auto requestsBefore = sim.simulatedScreenCapture().shareableContentRequestCount();
        std::vector<double> starts;
        for (int step = 0; step < 200; ++step) {
            executor.advance(0.05);
            if (starts.empty() || instance->lastThumbnailRefresh != starts.back()) {
                // Before the first capture the stored time is not finite, and it stays so when
                // access is refused. Skipping it keeps starts empty in that case.
                if (std::isfinite(instance->lastThumbnailRefresh)) starts.push_back(instance->lastThumbnailRefresh);
            }
        }
        if (granted) {
            ASSERT_GE(starts.size(), 2u);
            for (std::size_t i = 1; i < starts.size(); ++i)
                EXPECT_GE(starts[i] - starts[i - 1], WorkspaceController::thumbnailInterval);
            EXPECT_EQ(instance->cardThumbnails->size(), 2u);
            EXPECT_TRUE(instance->cardThumbnails->contains(idOf(1)));
        } else {
            EXPECT_TRUE(starts.empty());
            EXPECT_EQ(sim.simulatedScreenCapture().shareableContentRequestCount(), requestsBefore);
            EXPECT_TRUE(instance->cardThumbnails->empty());
        }
        instance->stop();
        sim.removeWindow(1);
        sim.removeWindow(2);
    }
}

// Window 3 first becomes the front of its column, then gets a sheet or is minimised. It must lose
// the front but remain managed: only the choice of the column's visible window changes, not the
// membership.
TEST_F(RefreshTest, AMinimisedWindowOrOneWithASheetIsNeverAColumnFront) {
    struct Case {
        const char* name;
        std::function<void(mac::SimulatedMac&)> change;
    };
    const std::vector<Case> cases{
        {"sheet", [](mac::SimulatedMac& sim) { sim.addChild(3, "AXSheet"); }},
        {"minimised", [](mac::SimulatedMac& sim) { sim.window(3).minimized = true; }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        startTwoColumnsOfThree();
        ASSERT_EQ(sim.accessibility().setAttributeValue(sim.windowElement(3), "AXMain", true), mac::AXError::success);
        executor.advance(1.0);
        const auto fronts = instance->windowStacks.visibleIDs();
        ASSERT_NE(std::find(fronts.begin(), fronts.end(), idOf(3)), fronts.end());  // the first column's front
        each.change(sim);
        executor.advance(1.0);
        ASSERT_TRUE(instance->managed.contains(idOf(3)));
        const auto after = instance->windowStacks.visibleIDs();
        EXPECT_EQ(std::find(after.begin(), after.end(), idOf(3)), after.end());
        instance->stop();
        for (const std::uint32_t number : {1u, 2u, 3u}) sim.removeWindow(number);
    }
}

// ---- The layout step ----

AXWindowRecord recordOf(std::int32_t pid, OfficeKind kind, std::string title, mac::AXUIElement element = {}) {
    // Builds a record by hand for tests that call a controller method directly instead of running
    // a pass. Without an element the record stands for no window in the simulator.
    AXWindowRecord record;
    record.element = element;
    record.pid = pid;
    record.kind = kind;
    record.title = std::move(title);
    return record;
}

// The footer text for an application whose window could not be placed. It has to match the
// controller's wording exactly, because the tests compare whole strings.
std::string placementFailure(const std::string& application) {
    return "Не удалось разместить окно «" + application + "» в рабочей области. Его можно выбрать в списке.";
}

TEST_F(RefreshTest, AWindowThatNeverFollowsIsAskedEightTimesThenReported) {
    window(1, word, "Отчёт", {300, 200, 500, 400});
    sim.window(1).writeError = mac::AXError::cannotComplete;
    instance = started();
    // Stops just short of the first reading at 1.0 s, so the sampling below sees the very first
    // request.
    executor.advance(0.9);
    // Step through time and note when each request is made.
    std::vector<double> requests;
    int counted = 0;
    for (int step = 0; step < 1000 && uptime() < 1020; ++step) {
        executor.advance(0.05);
        int now = 0;
        for (const auto& [id, window] : instance->windowIDs)
            if (window == 1 && instance->windowLayoutAttempts.contains(id)) now = instance->windowLayoutAttempts.at(id);
        // The card id is unknown until the first reading, so the attempts are found through the
        // window number. The count seen so far only ever rises, which keeps a drop in the
        // controller's counter from being taken for a new request.
        if (now > counted) requests.push_back(uptime());
        counted = std::max(counted, now);
    }
    ASSERT_EQ(requests.size(), 8u);
    // Eight requests leave seven gaps. The small tolerance absorbs rounding from adding up many
    // steps of 0.05.
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_GE(requests[i] - requests[i - 1], WorkspaceController::placementSpacing - 1e-9);
    EXPECT_EQ(instance->windowLayoutAttempts.at(idOf(1)), 8);  // no ninth
    EXPECT_EQ(*instance->message, placementFailure("Microsoft Word"));
    EXPECT_FALSE(instance->pendingWindowLayout.contains(idOf(1)));

    // A second window that fails later in the order names its application instead.
    window(2, excel, "Бюджет", {300, 200, 500, 400});
    sim.window(2).writeError = mac::AXError::cannotComplete;
    executor.advance(8.0);
    EXPECT_EQ(*instance->message, placementFailure("Microsoft Excel"));
    EXPECT_EQ(instance->layoutFailureMessage, *instance->message);
}

// The controller remembers its own failure text apart from the footer. When the failing window
// goes, that memory is cleared in both rounds, but the footer is emptied only if it still holds
// the same text; a newer message from elsewhere survives.
TEST_F(RefreshTest, AFailureLeavesTheFooterOnlyWhenTheFooterStillShowsIt) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another message shown" : "failure shown");
        window(1, word, "Отчёт", {300, 200, 500, 400});
        sim.window(1).writeError = mac::AXError::cannotComplete;
        start();
        executor.advance(6.0);
        ASSERT_EQ(*instance->message, placementFailure("Microsoft Word"));
        if (replaced) instance->message = std::string("Окна собраны.");
        sim.removeWindow(1);
        executor.advance(2.0);
        EXPECT_FALSE(instance->layoutFailureMessage);
        EXPECT_EQ(*instance->message, replaced ? std::optional<std::string>("Окна собраны.") : std::nullopt);
        instance->stop();
    }
}

TEST_F(RefreshTest, AnUnconfirmedPlacementAsksForAPassAfterAShortWhile) {
    window(1, word, "Отчёт");
    sim.setFrontmostApplication(word);
    start();
    // Only the pass itself asks for passes now.
    ASSERT_NO_FATAL_FAILURE(takeOverPasses(*instance));

    sim.setWindowFrame(1, {300, 200, 500, 400});
    const std::size_t before = passes(*instance);
    // This direct call is the first counted pass. The count must stay at one until just before
    // unconfirmedPlacementRetry has elapsed and reach two exactly then, which pins the retry to
    // that delay.
    instance->refresh();  // asks the window back, which it may not have followed yet
    ASSERT_TRUE(instance->pendingWindowLayout.contains(idOf(1)));
    executor.advance(WorkspaceController::unconfirmedPlacementRetry - 0.01);
    EXPECT_EQ(passes(*instance), before + 1);
    executor.advance(0.01);
    EXPECT_EQ(passes(*instance), before + 2);
    EXPECT_TRUE(instance->pendingWindowLayout.empty());  // it did: no further pass
    EXPECT_FALSE(instance->refreshPending);
}

TEST_F(RefreshTest, AWindowThatComesBackWiderGetsASmallerRequestUntilItsInsetsAreLearnt) {
    // Its Accessibility frame lies 2 points inside its window-list frame on either side.
    window(1, word, "Отчёт", {300, 200, 500, 400});
    sim.window(1).accessibilityInsets = {2, 0, 2, 0};
    instance = started();
    executor.advance(1.0);  // the first request: the frame as the target
    const std::uint64_t id = idOf(1);
    const mac::Rect target = instance->targetFrame(id, {id}, *instance->layout);
    // The request sets the Accessibility frame, which is 4 points narrower than the window itself.
    // For a target 1000 wide, asking for 1000 gives a window of 1004, and asking for 992 next
    // gives 996. The two results together reveal the inset, after which a request for 996 lands on
    // 1000.
    EXPECT_EQ(sim.window(1).frame.width, target.width + 4);
    executor.advance(WorkspaceController::unconfirmedPlacementRetry);  // asked for 8 points less
    EXPECT_EQ(sim.window(1).frame.width, target.width - 4);
    EXPECT_GE(instance->windowLayoutAttempts.at(id), 2);

    // Once the insets are known, the probe starts over and the window lands on its target.
    executor.advance(5.0);
    EXPECT_EQ(sim.window(1).frame, target);
    EXPECT_EQ(instance->windowLayoutAttempts.at(id), 0);
    EXPECT_TRUE(instance->pendingWindowLayout.empty());
    EXPECT_FALSE(instance->message->has_value());
}

// With one column the windows lie on top of each other, so one that is out of place behind the
// front does no harm and is left where the user put it. Only when the focused window is moved does
// the next pass put it back.
TEST_F(RefreshTest, InOneColumnOnlyTheFocusedWindowIsMovedBack) {
    window(1, word, "Отчёт");
    window(2, word, "Письмо");
    sim.setFrontmostApplication(word);
    start();
    const mac::Rect target = sim.window(1).frame;
    ASSERT_EQ(sim.window(2).frame, target);
    sim.setWindowFrame(2, {40, 40, 600, 500});  // the window behind
    executor.advance(1.0);
    EXPECT_EQ(sim.window(2).frame, (mac::Rect{40, 40, 600, 500}));
    sim.setWindowFrame(1, {40, 40, 600, 500});  // the focused one
    executor.advance(1.0);
    EXPECT_EQ(sim.window(1).frame, target);
}

TEST_F(RefreshTest, ANewColumnFrontIsRaisedOnlyWhileItsApplicationIsInFront) {
    for (const bool frontmost : {true, false}) {
        SCOPED_TRACE(frontmost ? "Word in front" : "another application in front");
        startTwoColumnsOfThree();
        ASSERT_EQ(*instance->effectiveWindowColumnCount, 2);
        if (!frontmost) sim.setFrontmostApplication(excel);
        // The user brings the third window (the first column's second) forward.
        ASSERT_EQ(sim.accessibility().setAttributeValue(sim.windowElement(3), "AXMain", true), mac::AXError::success);
        // The raise list only grows, so its length now marks where the raises of the next pass
        // begin.
        const auto raised = sim.raisedWindows();
        const int panelFronts = panelOf(*instance).plainFrontOrders;
        executor.advance(1.0);
        const auto after = sim.raisedWindows();
        const std::vector<std::uint32_t> added(after.begin() + static_cast<std::ptrdiff_t>(raised.size()), after.end());
        if (frontmost) {
            // The order is part of the check: the other column's front comes first, then the
            // window the user chose, then the panel, so that the chosen window ends above the
            // other column and the panel above both.
            EXPECT_EQ(added, (std::vector<std::uint32_t>{2, 3, instance->panel->windowNumber()}));
            EXPECT_EQ(panelOf(*instance).plainFrontOrders, panelFronts + 1);
        } else {
            EXPECT_TRUE(added.empty());
        }
        instance->stop();
        for (const std::uint32_t number : {1u, 2u, 3u}) sim.removeWindow(number);
    }
}

TEST_F(RefreshTest, ADismissedWideNoticeStaysAwayForTheSameWindows) {
    instance = started();
    std::map<std::uint64_t, AXWindowRecord> records;
    records[1] = recordOf(word, OfficeKind::word, "Широкий");
    // Process 4242 is not running, so the notice cannot take a name from an application and has to
    // fall back to the kind's title.
    records[2] = recordOf(4242, OfficeKind::excel, "Таблица");
    instance->updateWideWindowNotice({1}, records);
    EXPECT_EQ(*instance->wideWindowNotice,
              (std::vector<WideWindowNoticeItem>{{.id = 1, .application = "Microsoft Word", .title = "Широкий"}}));
    instance->wideWindowNotice = std::vector<WideWindowNoticeItem>{};  // dismissed
    instance->updateWideWindowNotice({1}, records);
    EXPECT_TRUE(instance->wideWindowNotice->empty());
    // Dismissal holds for the set {1} only. A set with another window brings the whole notice
    // back, including the item that was dismissed.
    instance->updateWideWindowNotice({1, 2}, records);  // no running process: the kind's title
    ASSERT_EQ(instance->wideWindowNotice->size(), 2u);
    EXPECT_EQ(instance->wideWindowNotice->at(1).application, title(OfficeKind::excel));
}

TEST_F(RefreshTest, CardsSharingAWindowAreLaidOutAsTheFirst) {
    instance = started();
    // Cards 5 and 6 both show window 7, as tabs of one window would, and card 8 shows window 9.
    // The first card in the given order stands for the window, so 6 resolves to 5.
    instance->windowIDs = {{5, 7}, {6, 7}, {8, 9}};
    EXPECT_EQ(instance->layoutRepresentative(6, {5, 6, 8}), 5u);
    EXPECT_EQ(instance->layoutRepresentative(8, {5, 6, 8}), 8u);
    EXPECT_EQ(instance->layoutRepresentative(4, {5, 6, 8}), 4u);  // no window: itself
    // Reducing the order by window leaves 5 and 8, one for each of the two columns. Card 6 has no
    // column of its own and must get the frame of 5, or one window would be sent to two places.
    instance->windowLayout = DocumentWindowLayout(PhysicalWindowOrder::unique(std::vector<std::uint64_t>{5, 6, 8},
                                                                              instance->windowIDs),
                                                  2, *instance->layout, {});
    EXPECT_EQ(instance->targetFrame(6, {5, 6, 8}, *instance->layout),
              instance->targetFrame(5, {5, 6, 8}, *instance->layout));
    EXPECT_NE(instance->targetFrame(8, {5, 6, 8}, *instance->layout),
              instance->targetFrame(5, {5, 6, 8}, *instance->layout));
}

TEST_F(RefreshTest, TheDocumentPathDependsOnWhatTheWindowIs) {
    window(1, word, "Отчёт");
    sim.window(1).document = mac::Value("file:///Users/anna/Report.docx");
    sim.application(notes).bundleURL = "file:///Applications/Notes.app/";
    instance = started();
    const AXWindowRecord record = recordOf(word, OfficeKind::word, "Отчёт", sim.windowElement(1));
    EXPECT_EQ(instance->documentPath(record), "/Users/anna/Report.docx");
    // The element is deliberately window 1, which does have a document. The result must still be
    // the bundle's path, so the kind decides before the window is asked.
    const AXWindowRecord application = recordOf(notes, OfficeKind::applications, "", sim.windowElement(1));
    EXPECT_EQ(instance->documentPath(application), "/Applications/Notes.app");
    AXWindowRecord tab = record;
    tab.kind = OfficeKind::sublime;
    tab.sublimeView = SublimeViewReference{};
    tab.sublimeView->path = "/Users/anna/notes.txt";
    EXPECT_EQ(instance->documentPath(tab), "/Users/anna/notes.txt");
    // A tab without a path has never been saved to a file. Falling back to the window's document
    // here would give the path of whichever tab the window shows.
    tab.sublimeView->path.reset();
    EXPECT_EQ(instance->documentPath(tab), std::nullopt);  // never the window's own document
}

}  // namespace
}  // namespace zorlan
