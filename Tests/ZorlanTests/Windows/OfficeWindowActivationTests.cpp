/*
 * Runs the service's operations on existing windows (activate, activateExisting,
 * activateFullScreen, restoreForCollection, hasModalWindow) against a simulated Mac. A test
 * usually reads a record through the service first, then changes the simulated window or
 * application and passes the older record back, so a record and the live state can disagree on
 * purpose. Results are judged by the returned bool, the window's frame and minimised state, and
 * the frontmost application. Excel starts in front, so Word being frontmost afterwards shows that
 * an operation brought it there.
 */
#include "Zorlan/Windows/OfficeWindowService.hpp"

#include <functional>

#include "DocumentWindowsFixture.hpp"

namespace zorlan {
namespace {

// Word's Report (1) on the current desktop, Excel's Budget (2) behind it, Word's Plan (3) in full screen. Excel is
// the frontmost application.
class OfficeWindowActivationTest : public DocumentWindowsTest {
public:
    OfficeWindowService service{sources};
    // Differs from the simulated windows' initial frame {100, 100, 800, 600} in all four numbers,
    // so a window left unplaced can't pass for a placed one.
    const mac::Rect target{200, 150, 900, 700};

    OfficeWindowActivationTest() {
        addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx");
        addDocument(2, 20, "Budget.xlsx", "/Users/anna/Budget.xlsx");
        addDocument(3, 10, "Plan.docx", "/Users/anna/Plan.docx", {104});
        sim.setFrontmostApplication(20);
    }

    AXWindowRecord word(std::uint32_t number) { return recordOf(service, number, 10, {OfficeKind::word}); }
    // Word lists its full-screen window only while that window's desktop is shown: read it then.
    AXWindowRecord fullScreenPlan() {
        sim.setCurrentSpace(1, 104);
        const AXWindowRecord record = word(3);
        // Desktop 101 is shown again before the record is used, so the callers act on a
        // full-screen window whose desktop is not the current one.
        sim.setCurrentSpace(1, 101);
        return record;
    }
    bool wordIsFrontmost() {
        const auto front = sim.workspace().frontmostApplication();
        return front && front->processIdentifier() == 10;
    }
};

TEST_F(OfficeWindowActivationTest, ActivatePlacesRaisesAndBringsTheApplicationForward) {
    EXPECT_TRUE(service.activate(word(1), target));
    EXPECT_EQ(sim.window(1).frame, target);
    EXPECT_TRUE(wordIsFrontmost());
}

// Three signs of full screen are tried one at a time, and each must be enough to refuse: the flag
// in the record, the live flag on the window, and the window's place on full-screen desktop 104
// with the record's flag cleared. A refusal also leaves Word in the background.
TEST_F(OfficeWindowActivationTest, ActivateNeverMovesAFullScreenWindow) {
    AXWindowRecord flagged = word(1);
    flagged.fullScreen = true;
    EXPECT_FALSE(service.activate(flagged, target));

    sim.window(1).fullScreen = true;  // the live flag, though the record says otherwise
    AXWindowRecord live = word(1);
    live.fullScreen = false;
    EXPECT_FALSE(service.activate(live, target));
    sim.window(1).fullScreen = false;

    AXWindowRecord onItsOwnDesktop = fullScreenPlan();
    onItsOwnDesktop.fullScreen = false;
    EXPECT_FALSE(service.activate(onItsOwnDesktop, target));

    EXPECT_EQ(sim.window(1).frame, (mac::Rect{100, 100, 800, 600}));
    EXPECT_FALSE(wordIsFrontmost());
}

// With a sheet open, activate still answers true, but it neither restores nor places the window:
// the frame stays {100, 100, 800, 600} and the window stays minimised. True therefore doesn't
// promise that the target frame was applied.
TEST_F(OfficeWindowActivationTest, AWindowWithASheetIsOnlyBroughtForward) {
    sim.addChild(1, "AXSheet");
    sim.window(1).minimized = true;
    const AXWindowRecord record = word(1);
    ASSERT_TRUE(record.hasSheet);
    EXPECT_TRUE(service.activate(record, target));
    EXPECT_EQ(sim.window(1).frame, (mac::Rect{100, 100, 800, 600}));
    EXPECT_TRUE(sim.window(1).minimized);
    EXPECT_TRUE(wordIsFrontmost());
}

// The write error is set only after the record is read, so the lookup succeeds and the failure
// falls on the attempt to restore the window.
TEST_F(OfficeWindowActivationTest, AMinimisedWindowThatCannotBeRestoredIsNotPlaced) {
    sim.window(1).minimized = true;
    const AXWindowRecord record = word(1);
    sim.window(1).writeError = mac::AXError::cannotComplete;
    EXPECT_FALSE(service.activate(record, target));
    EXPECT_EQ(sim.window(1).frame, (mac::Rect{100, 100, 800, 600}));
}

// A record can outlive its process; both ways of activating must then answer false.
TEST_F(OfficeWindowActivationTest, ActivateAnswersFalseWhenTheApplicationHasQuit) {
    const AXWindowRecord record = word(1);
    sim.terminateApplication(10);
    EXPECT_FALSE(service.activate(record, target));
    EXPECT_FALSE(service.activateExisting(record));
}

TEST_F(OfficeWindowActivationTest, AnApplicationRefusingActivationIsBroughtForwardThroughAccessibility) {
    // The simulated application turns down the ordinary activation request, so activate can only
    // succeed by the second route.
    sim.application(10).refusesActivation = true;
    EXPECT_TRUE(service.activate(word(1), target));
    EXPECT_TRUE(wordIsFrontmost());
}

// No target is passed here, so the window is unminimised and raised with its frame as it was.
TEST_F(OfficeWindowActivationTest, ActivateExistingRestoresAndRaisesWhereTheWindowIs) {
    sim.window(1).minimized = true;
    EXPECT_TRUE(service.activateExisting(word(1)));
    EXPECT_FALSE(sim.window(1).minimized);
    EXPECT_EQ(sim.window(1).frame, (mac::Rect{100, 100, 800, 600}));
    EXPECT_TRUE(wordIsFrontmost());

    const AXWindowRecord gone = word(1);
    // Only the window goes; Word still runs, so the false answer comes from the missing window and
    // not from a missing process.
    sim.removeWindow(1);
    EXPECT_FALSE(service.activateExisting(gone));
}

// The ordinary window is tried first, while Excel is in front: the refusal must not bring Word
// forward as a side effect.
TEST_F(OfficeWindowActivationTest, ActivateFullScreenSwitchesOnlyToFullScreenWindows) {
    EXPECT_FALSE(service.activateFullScreen(word(1)));
    EXPECT_FALSE(wordIsFrontmost());
    EXPECT_TRUE(service.activateFullScreen(fullScreenPlan()));
    EXPECT_TRUE(wordIsFrontmost());
}

// A window with a sheet and a full-screen window are both refused. For an ordinary one the call
// must undo two separate states, the minimised window and the hidden application, before the
// window can be collected.
TEST_F(OfficeWindowActivationTest, RestoreForCollectionPreparesOrdinaryWindowsOnly) {
    sim.addChild(2, "AXSheet");
    EXPECT_FALSE(service.restoreForCollection(recordOf(service, 2, 20, {OfficeKind::excel})));
    EXPECT_FALSE(service.restoreForCollection(fullScreenPlan()));

    sim.window(1).minimized = true;
    sim.setApplicationHidden(10, true);
    EXPECT_TRUE(service.restoreForCollection(word(1)));
    EXPECT_FALSE(sim.window(1).minimized);
    EXPECT_FALSE(sim.application(10).hidden);
}

TEST_F(OfficeWindowActivationTest, AHungApplicationHoldsEachOperationOnlyForItsRequestsTimeOuts) {
    // The record was read while Word answered, so its element carries the window time-out; every application
    // element the service makes gets one of its own. Without it a single request would wait the system's 6 s.
    const AXWindowRecord record = word(1);
    sim.application(10).unresponsive = true;
    // The program is in front, as when the user clicks a card: Word's activation is granted, so activate goes on
    // to focus the window through Word's application element.
    sim.addApplication(999, "com.zorlan.app", "Zorlan");
    sim.setFrontmostApplication(999);
    const struct {
        const char* name;
        std::function<bool(OfficeWindowService&)> operation;
        double bound;  // the requests the operation makes, each bounded by its element's time-out
    } cases[] = {
        {"activate", [&](OfficeWindowService& s) { return s.activate(record, target); },
         7 * OfficeWindowService::windowTimeout},
        {"activateExisting", [&](OfficeWindowService& s) { return s.activateExisting(record); },
         6 * OfficeWindowService::windowTimeout},
        {"activateFullScreen", [&](OfficeWindowService& s) { return s.activateFullScreen(record); },
         2 * OfficeWindowService::windowTimeout},
        {"hasModalWindow", [](OfficeWindowService& s) { return s.hasModalWindow(OfficeKind::word); },
         OfficeWindowService::applicationTimeout},
    };
    // The operations run one after another on the same hung Word, so the start time is read afresh
    // for each and earlier waiting isn't charged to the next. The 1e-6 absorbs rounding in the
    // clock's sums. Here hasModalWindow answers false as well: an application that doesn't reply
    // counts as having no modal window.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double before = Clock::current().uptime();
        EXPECT_FALSE(c.operation(service));
        EXPECT_LE(Clock::current().uptime() - before, c.bound + 1e-6);
    }
    EXPECT_EQ(sim.window(1).frame, (mac::Rect{100, 100, 800, 600}));
}

// A modal window and a window with a sheet each count on their own, so the modal flag is cleared
// before the sheet is added. The last two kinds answer false too; Keynote isn't among the
// applications the fixture runs.
TEST_F(OfficeWindowActivationTest, HasModalWindowLooksAtTheFocusedWindow) {
    EXPECT_FALSE(service.hasModalWindow(OfficeKind::excel));
    sim.window(2).modal = true;
    EXPECT_TRUE(service.hasModalWindow(OfficeKind::excel));
    sim.window(2).modal = false;
    sim.addChild(2, "AXSheet");
    EXPECT_TRUE(service.hasModalWindow(OfficeKind::excel));
    sim.removeWindow(2);  // no focused window at all
    EXPECT_FALSE(service.hasModalWindow(OfficeKind::excel));
    EXPECT_FALSE(service.hasModalWindow(OfficeKind::keynote));
    EXPECT_FALSE(service.hasModalWindow(OfficeKind::applications));
}

}  // namespace
}  // namespace zorlan
