/*
 * Tests the opening of a saved set's cards in one go, from the line of text that sums up a result
 * to the windows it leaves behind. The fixture scripts a small disk, runs the service as a task
 * against a started panel and advances the executor so that the task can finish before its result
 * is read. Failures are arranged on the scripted disk or in the simulated launches. A test that
 * wants a file gone makes the reference first and removes or moves the file afterwards. What is
 * then compared is the count of opened cards, the notes keyed by file id, and the focus target.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../Panel/WorkspaceControllerFixture.hpp"
#include "MacPlatform/Simulated/SimulatedFinder.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "Zorlan/Opening/SavedSetOpenService.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"

namespace zorlan {
namespace {

using Result = SavedSetOpenService::Result;

// Notes are counted by equal text, not by file: ids 1 and 3 share a text and give one entry with
// the count 2. Entries are ordered by text, so "П" (U+041F) comes before "Ф" (U+0424) although
// file 1, the first key in the map, has the text with "Ф".
TEST(SavedSetOpenSummaryTest, GroupsTheNotesByTextInCodePointOrderAndEndsWithTheOpenedCount) {
    const struct {
        const char* name;
        std::map<std::uint64_t, std::string> notes;
        int opened;
        // With no notes the list of entries is empty but the separator before the count stays, so
        // three opened files read ". Доступно: 3.".
        std::string summary;
    } cases[] = {
        {"two texts",
         {{1, "Файл не найден"}, {2, "Приложение не найдено"}, {3, "Файл не найден"}},
         2,
         "Приложение не найдено: 1. Файл не найден: 2. Доступно: 2."},
        {"one text", {{7, "Папка недоступна"}}, 0, "Папка недоступна: 1. Доступно: 0."},
        // A decomposed "й" sorts as the composed letter, after "и".
        {"composed order", {{1, "\u0438\u0306 b"}, {2, "\u0438 a"}}, 1, "\u0438 a: 1. \u0438\u0306 b: 1. Доступно: 1."},
        {"no notes", {}, 3, ". Доступно: 3."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result result;
        result.notes = c.notes;
        result.opened = c.opened;
        EXPECT_EQ(result.summary(), c.summary);
    }
}

// A started panel on desktop 101 and a disk with a document folder, a PDF and a Word file.
class SavedSetOpeningTest : public PanelWorld {
public:
    ScriptedFileServices files;
    // Built from files, so it must be declared after it. Members are destroyed in reverse order,
    // which ends this installation while files still exists.
    ScopedFileServices installedFiles{files};

    SavedSetOpeningTest() {
        files.addDirectory("/Users/a/Docs");
        files.addFile("/Users/a/report.pdf");
        files.addFile("/Users/a/letter.docx");
    }

    // A reference that cannot be made is recorded as a failure with its path, and an empty one is
    // returned, so the test goes on without dereferencing an empty optional. The path must be one
    // that FileUrl::fromPath accepts, since its result is dereferenced at once.
    SavedFileReference reference(const std::string& path, std::string_view kind, std::uint64_t id,
                                 bool directory = false) {
        auto made = SavedFileReference::make(*FileUrl::fromPath(path, directory), kind, id, directory);
        EXPECT_TRUE(made.has_value()) << path;
        return made.value_or(SavedFileReference{});
    }

    // The arguments are taken by value so that the coroutine frame owns them while it is
    // suspended; only out is a pointer, and its target must outlive the task. The optional stays
    // empty until the opening has returned, which tells an unfinished run from one that finished
    // with nothing done.
    static Task<void> run(std::shared_ptr<SavedSetOpenService> service, std::vector<SavedFileReference> references,
                          std::weak_ptr<WorkspaceController> instance, std::function<bool()> valid,
                          std::optional<Result>* out) {
        auto opening =
            service->open(std::move(references), std::move(instance), std::nullopt, std::nullopt, std::move(valid));
        *out = co_await std::move(opening);
    }

    std::optional<Result> open(
        const std::shared_ptr<WorkspaceController>& instance, std::vector<SavedFileReference> references,
        std::function<bool()> valid = [] { return true; }) {
        std::optional<Result> out;
        // Declared after out, which the task writes through a pointer, so the task is destroyed
        // before its target.
        ScopedTask task = spawn(
            run(std::make_shared<SavedSetOpenService>(), std::move(references), instance, std::move(valid), &out));
        // Advancing the executor, and not just draining it, lets delayed steps run, such as a
        // window that appears some time after a launch. If the opening still has not ended, out is
        // empty, so callers assert it before reading the result.
        executor.advance(10);
        return out;
    }
};

// Two outcomes are told apart: a card that is passed over leaves no note, while one that is tried
// and not reached leaves a text under its id. Ids 1, 2 and 3 are absent from the notes although
// their files are gone by then; 4, 5 and 6 each get a text of their own.
TEST_F(SavedSetOpeningTest, SkippedItemsLeaveNothingAndUnreachableOnesTheirNotes) {
    const auto instance = started();
    instance->preferences.modify([](WorkspacePreferences& p) { p.setEnabled(false, DocumentGroup::word()); });

    std::vector<SavedFileReference> references;
    references.push_back(reference("/Users/a/report.pdf", "pdf", 1));
    references.back().kind = "foo";  // no kind this program knows
    // Skipped, so never found missing: a Word file while its group is off, and an Excel file while its group is on
    // but Excel is excluded from this panel (so not among the kinds it reads).
    instance->excludeApplication(std::string(bundleID(OfficeKind::excel)), true);
    files.addFile("/Users/a/old.docx");
    files.addFile("/Users/a/sheet.xlsx");
    references.push_back(reference("/Users/a/old.docx", "word", 2));
    references.push_back(reference("/Users/a/sheet.xlsx", "excel", 3));
    // The files had to exist while their references were made. Now that they are gone, trying
    // either card would give a note, so the absence of ids 2 and 3 from the notes proves that they
    // were skipped.
    files.remove("/Users/a/old.docx");
    files.remove("/Users/a/sheet.xlsx");
    references.push_back(reference("/Users/a/Docs", "folders", 4, true));
    // The failure is tied to one operation and one path: Docs stays on the disk, but its bookmark
    // cannot be resolved. The expected note therefore says that the folder is unavailable, not
    // that it was not found.
    files.fail(ScriptedFileServices::Operation::resolveBookmark, "/Users/a/Docs",
               FileServiceError{std::string(kPOSIXErrorDomain), EACCES});
    files.addDirectory("/Users/a/.Trash");
    references.push_back(reference("/Users/a/report.pdf", "pdf", 5));
    // A folder card saved without the folder flag (the reader finds a folder there "replaced").
    references.push_back(reference("/Users/a/letter.docx", "folders", 6));
    // A file lying in the trash counts as not found. The move has to follow the making of
    // reference 5, which still records the old place.
    files.move("/Users/a/report.pdf", "/Users/a/.Trash/report.pdf");

    const auto result = open(instance, references);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->opened, 0);
    EXPECT_EQ(result->notes, (std::map<std::uint64_t, std::string>{
                                 {4, "Папка недоступна"}, {5, "Файл не найден"}, {6, "Ссылка не ведёт к папке"}}));
    EXPECT_FALSE(result->focusTarget);
}

// The validity check answers false from the start, yet the opening ends normally with an empty
// result. The zero count of bookmark resolutions shows that the check comes before the first file
// is looked up.
TEST_F(SavedSetOpeningTest, AnOpeningThatMayNotActResolvesNothing) {
    const auto instance = started();
    const auto result = open(instance, {reference("/Users/a/Docs", "folders", 4, true)}, [] { return false; });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->opened, 0);
    EXPECT_TRUE(result->notes.empty());
    EXPECT_EQ(files.calls(ScriptedFileServices::Operation::resolveBookmark), 0u);
}

// Both references carry id 5 and notes are keyed by id, so only one text can remain. The first
// attempt is refused access, the second has no bookmark to resolve, and the text of the second
// stands.
TEST_F(SavedSetOpeningTest, ALaterAttemptsNoteReplacesTheEarlierOne) {
    const auto instance = started();
    const SavedFileReference pdf = reference("/Users/a/report.pdf", "pdf", 5);
    SavedFileReference gone = pdf;
    gone.bookmark.clear();  // the second attempt finds nothing at all
    files.fail(ScriptedFileServices::Operation::resolveBookmark, "/Users/a/report.pdf",
               FileServiceError{std::string(kPOSIXErrorDomain), EACCES});
    const auto result = open(instance, {pdf, gone});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->notes, (std::map<std::uint64_t, std::string>{{5, "Файл не найден"}}));
}

TEST_F(SavedSetOpeningTest, CancellingDuringAResolutionReturnsWhatWasDone) {
    const auto instance = started();
    // Background work waits here until runAll is called, while the executor runs the task's own
    // steps. Bookmark resolutions are such work, so the test decides exactly where the opening is
    // interrupted.
    ManualBackgroundExecutor held;
    ScopedBackgroundExecutor installedHeld(held);
    files.addDirectory("/Users/a/.Trash");
    const SavedFileReference first = reference("/Users/a/report.pdf", "pdf", 5);
    const SavedFileReference second = reference("/Users/a/Docs", "folders", 6, true);
    files.move("/Users/a/report.pdf", "/Users/a/.Trash/report.pdf");

    std::optional<Result> out;
    ScopedTask task = spawn(run(
        std::make_shared<SavedSetOpenService>(), {first, second}, instance, [] { return true; }, &out));
    executor.runUntilIdle();
    // One resolution is pending although two references were passed: the second file is looked up
    // only after the first is finished, so the first note is already recorded when the task is
    // cancelled.
    ASSERT_EQ(held.pendingCount(), 1u);
    held.runAll();
    executor.runUntilIdle();
    ASSERT_EQ(held.pendingCount(), 1u);  // the folder's resolution is under way
    task.cancel();
    executor.runUntilIdle();
    // The folder's resolution completes after the cancellation. Its late answer must add neither a
    // note nor an opened card, so the result is still that of the first file alone.
    held.runAll();
    executor.runUntilIdle();

    ASSERT_TRUE(out);
    EXPECT_EQ(out->notes, (std::map<std::uint64_t, std::string>{{5, "Файл не найден"}}));
    EXPECT_EQ(out->opened, 0);
}

TEST_F(SavedSetOpeningTest, AFolderShownInFinderCountsWithoutAFocusTarget) {
    sim.addApplication(50, "com.apple.finder", "Finder");
    const auto instance = started();
    const auto result = open(instance, {reference("/Users/a/Docs", "folders", 4, true)});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->opened, 1);
    EXPECT_TRUE(result->notes.empty());
    EXPECT_FALSE(result->focusTarget);
    // The count is backed by the simulated Finder itself, whose sources hold a single entry for
    // the single folder.
    EXPECT_EQ(sim.simulatedFinder().sources().size(), 1u);
}

// Notes and Calculator each open one standard window 0.3 s after their launch; Broken never starts.
TEST_F(SavedSetOpeningTest, ShownApplicationCardsCountAndTheLastOneShownIsFocused) {
    const auto instance = started();
    mac::SimLaunchBehaviour opensWindow;
    mac::SimWindow window;
    window.frame = {500, 100, 700, 500};
    window.subrole = "AXStandardWindow";
    opensWindow.windows = {{0.3, window}};
    mac::SimLaunchBehaviour fails;
    fails.fails = true;
    const struct {
        const char* path;
        const char* bundleID;
        mac::SimLaunchBehaviour behaviour;
    } applications[] = {
        {"/Applications/Notes.app", "com.apple.Notes", opensWindow},
        {"/Applications/Calculator.app", "com.apple.calculator", opensWindow},
        {"/Applications/Broken.app", "com.example.broken", fails},
    };
    std::vector<SavedFileReference> cards;
    for (const auto& application : applications) {
        sim.simulatedLaunchServices()
            .installBundle({application.path, application.bundleID, "App", {}, {}})
            .setLaunchBehaviour(application.path, application.behaviour);
        files.addApplication(application.path, application.bundleID);
        // The size is read before the card is added, so Notes gets id 10, Calculator 11 and Broken
        // 12, the keys used in the checks below.
        cards.push_back(reference(application.path, "applications", 10 + cards.size()));
    }
    // A remembered window must not turn a failed launch into an opened card: the count stays 2,
    // card 12 gets its note, and the focus goes to card 11.
    instance->applicationCardWindows[12] = 777;  // an older window of the card that fails now

    const auto result = open(instance, cards);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->opened, 2);
    EXPECT_EQ(result->notes, (std::map<std::uint64_t, std::string>{{12, "Не удалось запустить программу"}}));
    ASSERT_TRUE(result->focusTarget);
    // at() throws when the opening stored no window under the card's id, so a lookup here also
    // checks that the window was remembered.
    const std::uint32_t calculatorWindow = instance->applicationCardWindows.at(11);
    EXPECT_NE(calculatorWindow, instance->applicationCardWindows.at(10));
    // Focus belongs to the last card that was shown, which is Calculator, and not to the last card
    // in the list, which is Broken.
    EXPECT_EQ(result->focusTarget->windowID, calculatorWindow);
    EXPECT_EQ(result->focusTarget->path, "/Applications/Calculator.app");
    EXPECT_EQ(result->focusTarget->fileID, std::optional<std::uint64_t>(11));
    EXPECT_TRUE(result->focusTarget->application);
    // Launched without coming forward: the window is brought forward only once it is placed.
    for (const auto& request : sim.simulatedLaunchServices().launchRequests()) EXPECT_FALSE(request.activates);
    // Three requests for two opened cards: Broken was asked to start as well, so its note comes
    // from a failed launch and not from a skipped card. The count also keeps the loop above from
    // passing on an empty list.
    EXPECT_EQ(sim.simulatedLaunchServices().launchRequests().size(), 3u);
    // Each window was claimed for its placement and given up afterwards.
    EXPECT_EQ(owner->savedSetClaims.size(), 2u);
    EXPECT_EQ(owner->releases.size(), 2u);
}

}  // namespace
}  // namespace zorlan
