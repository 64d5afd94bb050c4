/*
 * Checks how an Office document is saved or discarded, closed and then confirmed gone, with
 * simulated applications answering on a virtual clock. A test adds a document to the simulated
 * Mac, describes it in a target, spawns a driver step as a task and moves the executor's clock
 * until the step ends. The same document is known in two places, the window list and the
 * application's scripting, and tests change one or both to see when closure counts as confirmed.
 * Outcomes are compared together with the Apple events sent, the log and the virtual time used.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SaveCloseWorldFixture.hpp"
#include "Zorlan/Automation/OfficeSaveCloseService.hpp"
#include "ZorlanCore/GroupSaveCloseDriver.hpp"

namespace zorlan {
namespace {

using mac::AEDescriptor;

class OfficeSaveCloseServiceTest : public SaveCloseWorldTest {
public:
    OfficeWindowService office{sources};
    // Base-class members are built first, so the executor already exists here, and the value is
    // taken before the test body moves the clock.
    const double start = executor.virtualClock().uptime();

    std::shared_ptr<OfficeSaveCloseService> driver(OfficeKind kind) {
        return std::make_shared<OfficeSaveCloseService>(std::make_shared<OfficeSaveAutomation>(profileOf(kind)), office,
                                                        kind);
    }

    // Runs a driver step as a task of its own until it finishes or `seconds` of virtual time pass.
    template <typename T>
    std::optional<SaveCloseOutcome<T>> run(Task<SaveCloseOutcome<T>> step, double seconds = 10) {
        // Running until idle first lets a step that never waits finish without moving the clock.
        // After that the clock moves in 0.05 s steps, finer than the 0.1 s pauses between
        // confirmation checks.
        auto task = spawn(std::move(step));
        executor.runUntilIdle();
        for (double waited = 0; !task.isFinished() && waited < seconds; waited += 0.05) executor.advance(0.05);
        // An empty optional means the step did not finish in time, which differs from an outcome
        // holding an error. Callers therefore unwrap twice: `*closed` is the outcome and
        // `**closed` the confirmation flag.
        if (!task.isFinished()) return std::nullopt;
        return *task.result();
    }

    // A Word document at a real file, shown in window 1.
    std::string addReport(std::uint64_t* id = nullptr) {
        // The same path goes into the scripting property and, through addDocument, onto window 1,
        // so both views of the document agree.
        const std::string path = file("Report.docx");
        const std::uint64_t added = addDocument(10, "Report", {{"1500", AEDescriptor::text(path)}}, {1}, path);
        if (id) *id = added;
        return path;
    }
};

TEST_F(OfficeSaveCloseServiceTest, SavesClosesAndConfirmsAtOnceWhenTheWindowAndDocumentAreGone) {
    std::uint64_t id = 0;
    const std::string path = addReport(&id);
    events.document(10, id).modified = true;
    auto word = driver(OfficeKind::word);
    ASSERT_TRUE(*run(word->prepare(target(1, 1, 10, path))));
    const auto closed = run(word->closeSaving(target(1, 1, 10, path)));
    ASSERT_TRUE(closed && *closed);
    EXPECT_TRUE(**closed);
    EXPECT_FALSE(events.hasDocument(10, id));
    // No virtual time has passed, so the first check must come before the first pause; a pause
    // placed ahead of it would fail here.
    EXPECT_EQ(executor.virtualClock().uptime(), start);
}

TEST_F(OfficeSaveCloseServiceTest, AWindowGoneAfterOneSecondIsConfirmedAtTheNextCheck) {
    std::uint64_t id = 0;
    const std::string path = addReport(&id);
    // The application keeps the document open after the close event, which leaves the test to
    // decide when it goes.
    events.application(10).asksBeforeClosing = true;
    auto task = spawn(driver(OfficeKind::word)->closeSaving(target(1, 1, 10, path)));
    executor.runUntilIdle();
    executor.advance(1.0);
    ASSERT_FALSE(task.isFinished());
    events.closeDocument(10, id);
    executor.advance(0.1);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(), SaveCloseOutcome<bool>(true));
}

TEST_F(OfficeSaveCloseServiceTest, ADocumentTheApplicationKeepsIsNotConfirmedAfterFiftyPauses) {
    const std::string path = addReport();
    events.application(10).asksBeforeClosing = true;
    auto task = spawn(driver(OfficeKind::word)->closeSaving(target(1, 1, 10, path)));
    executor.runUntilIdle();
    // Fifty pauses of 0.1 s make 5.0 s. At 4.95 s the last pause is still running, and at 5.05 s
    // the task must have given up.
    executor.advance(4.95);
    EXPECT_FALSE(task.isFinished());
    executor.advance(0.1);
    ASSERT_TRUE(task.isFinished());
    // Running out of checks is a successful outcome holding false, not an error, so callers can
    // tell "still open" from "could not ask".
    EXPECT_EQ(*task.result(), SaveCloseOutcome<bool>(false));
    EXPECT_TRUE(logged("Closure confirmation timed out for provider=word"));
}

TEST_F(OfficeSaveCloseServiceTest, AWindowStillListedOrAnIncompleteReadingIsNeverConfirmed) {
    // The window went but the application still lists the document (another window of it remains).
    std::uint64_t id = 0;
    const std::string path = addReport(&id);
    events.application(10).asksBeforeClosing = true;
    events.document(10, id).windows.push_back(2);
    // confirmClosed runs here without a close before it, so the result rests on its readings
    // alone. It gives up after about 5 s, inside the 10 s that run allows, so false comes back
    // instead of an empty optional.
    auto kept = run(driver(OfficeKind::word)->confirmClosed(target(1, 1, 10, path)));
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, SaveCloseOutcome<bool>(false));

    // The document closed, but Accessibility could not be read completely.
    events.closeDocument(10, id);
    // The application no longer lists the document, so the incomplete Accessibility reading alone
    // must hold the confirmation back.
    sim.setAccessibilityTrusted(false);
    auto unread = run(driver(OfficeKind::word)->confirmClosed(target(1, 1, 10, path)));
    ASSERT_TRUE(unread);
    EXPECT_EQ(*unread, SaveCloseOutcome<bool>(false));
}

TEST_F(OfficeSaveCloseServiceTest, ClosesAnUntitledTextEditDocumentWithoutSavingFoundByItsName) {
    // With no path and no scripting properties, the name "Untitled 3" is what the target and the
    // document have in common. The document is marked modified, so there are changes to discard.
    const std::uint64_t id = addDocument(50, "Untitled 3", {}, {5}, std::nullopt, true);
    auto textEdit = driver(OfficeKind::text);
    const auto untitled = target(1, 5, 50, std::nullopt, "Untitled 3");
    ASSERT_TRUE(*run(textEdit->prepareDiscarding(untitled)));
    // Preparing may only read: "getd" gets data and "cnte" counts elements. A close or save event
    // sent this early would act on the document before the batch has decided to.
    for (const std::string& sent : events.sentIDs(50)) EXPECT_TRUE(sent == "getd" || sent == "cnte") << sent;

    const auto closed = run(textEdit->closeDiscarding(untitled));
    ASSERT_TRUE(closed && *closed);
    EXPECT_TRUE(**closed);
    EXPECT_FALSE(events.hasDocument(50, id));
    const auto sent = events.sent();
    const auto close = std::find_if(sent.begin(), sent.end(), [](const auto& e) { return e.eventID == "clos"; });
    ASSERT_NE(close, sent.end());
    // Apple event codes have four characters, so the two trailing spaces belong to the value.
    EXPECT_EQ(close->saveOption, "no  ");
}

TEST_F(OfficeSaveCloseServiceTest, ARevokedPermissionWhileConfirmingAsksForIt) {
    std::uint64_t id = 0;
    const std::string path = addReport(&id);
    events.application(10).asksBeforeClosing = true;
    auto task = spawn(driver(OfficeKind::word)->closeSaving(target(1, 1, 10, path)));
    executor.runUntilIdle();
    executor.advance(0.5);
    // The window goes but the document stays in the application's scripting, and permission is
    // withdrawn before the next check. The outcome must then be an error asking for permission,
    // not a plain false.
    sim.removeWindow(1);
    events.setPermission(10, mac::SimAutomationPermission::denied);
    executor.advance(0.1);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(),
              SaveCloseOutcome<bool>(std::unexpected(SaveCloseError::of(SaveCloseFailure::permissionRequired))));
}

// A cancelled batch ends the confirmation under way at once instead of running its remaining checks back to back.
TEST_F(OfficeSaveCloseServiceTest, CancellingTheBatchEndsTheConfirmationAtOnce) {
    const std::string report = addReport();
    const std::string notes = file("Notes.docx");
    addDocument(10, "Notes", {{"1500", AEDescriptor::text(notes)}}, {2}, notes);
    // Both documents belong to pid 10, so this one setting holds both of them open.
    events.application(10).asksBeforeClosing = true;
    GroupSaveCloseDriver group({{1, driver(OfficeKind::word)}, {2, driver(OfficeKind::word)}});
    auto batch = spawn(SaveCloseBatch::run(
        {target(1, 1, 10, report), target(2, 2, 10, notes)}, group, DocumentCloseMode::saving,
        [](const SaveCloseTarget&) { return true; }, [](int, int) {}));
    executor.runUntilIdle();
    // 0.35 s lies in the middle of a 0.1 s pause, so the cancellation arrives while the
    // confirmation is waiting and not during a check.
    executor.advance(0.35);
    ASSERT_FALSE(batch.isFinished());
    // Taken just before the cancellation, so a check made after it would show up as an extra
    // event.
    const std::size_t sentBefore = events.sent().size();
    batch.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(batch.isFinished());
    EXPECT_EQ(events.sent().size(), sentBefore);
    EXPECT_NEAR(executor.virtualClock().uptime() - start, 0.35, 1e-9);
    const SaveCloseBatchResult result = *batch.result();
    EXPECT_TRUE(result.interrupted);
    // A target whose closing was not confirmed still counts as remaining, so both ids are returned
    // although closing had begun.
    EXPECT_EQ(result.remaining, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_FALSE(logged("Closure confirmation timed out for provider=word"));
}

TEST_F(OfficeSaveCloseServiceTest, CloseDiscardingOfACancelledTaskFailsWithTheCancellation) {
    const std::string path = addReport();
    auto word = driver(OfficeKind::word);
    auto task = spawn(word->closeDiscarding(target(1, 1, 10, path)));
    // The cancellation comes before the executor is first run, so the close event must never reach
    // pid 10.
    task.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(events.sentIDs(10).empty());
}

}  // namespace
}  // namespace zorlan
