/*
 * Exercises the opening of remembered files and applications from the panel, with scripted files,
 * launches and windows. A card click, openCard or openSavedFiles starts a task kept in
 * savedSetOpenTask; openingSavedSet is up while it runs, and a new savedSetOpenGeneration marks
 * the opening that replaces it. At its end an opening leaves notes by file id and, where there is
 * something to tell, one operation notice. Tests advance the clock by 10 s where the launcher's
 * wait of 8 s has to run out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "SavedSetPanelFixture.hpp"
#include "ZorlanCore/SavedFileStatus.hpp"

namespace zorlan {
namespace {

constexpr const char* noWindow = "Программа запущена · нет обычного окна";
constexpr const char* launchFailed = "Не удалось запустить программу";
constexpr const char* findAgain = "Найдите файл заново через меню карточки или уберите ссылку из папки.";

// One Word window (1) on the panel's desktop; Quiet starts without ever showing a window (its card is noted after
// the launcher's 8 s wait), Broken never starts, Notes shows a standard window 0.3 s after its launch.
class SavedSetOpeningPanelTest : public SavedSetPanelWorld {
public:
    SavedFileReference quiet, broken, notes;

    // The applications and their launch behaviours are registered and the Word window exists
    // before start(), so the panel comes up with a complete desktop and each test begins on a
    // settled one.
    SavedSetOpeningPanelTest() {
        files.addFile("/Users/a/letter.docx");
        files.addFile("/Users/a/memo.docx");
        files.addDirectory("/Users/a/Docs");
        quiet = application("/Applications/Quiet.app", "com.example.quiet", 10);
        mac::SimLaunchBehaviour fails;
        fails.fails = true;
        broken = application("/Applications/Broken.app", "com.example.broken", 11);
        sim.simulatedLaunchServices().setLaunchBehaviour("/Applications/Broken.app", fails);
        mac::SimLaunchBehaviour opensWindow;
        mac::SimWindow shown;
        shown.frame = {500, 100, 700, 500};
        shown.subrole = "AXStandardWindow";
        opensWindow.windows = {{0.3, shown}};
        notes = application("/Applications/Notes.app", "com.apple.Notes", 12, opensWindow);
        window(1, "Отчёт");
        start();
        settle();
    }

    // Counts launches of applications; documents opened with an application are listed apart, in
    // openRequests().
    std::size_t launches() { return sim.simulatedLaunchServices().launchRequests().size(); }

    // A card of a remembered item without a window.
    static OfficeDocument savedOnlyCard(const SavedFileReference& file, std::optional<SavedFileStatus> status,
                                        OfficeKind kind = OfficeKind::word) {
        OfficeDocument card;
        card.id = file.id;
        card.kind = kind;
        card.savedOnly = true;
        card.savedFileID = file.id;
        // An empty status stands for one that has not been resolved yet.
        card.savedStatus = status;
        return card;
    }
};

// Cards are built by hand, so a click can meet a status or a window that the panel itself would
// not show at that moment.
TEST_F(SavedSetOpeningPanelTest, ACardClickOpensActivatesOrSaysWhyNot) {
    const SavedFileReference letter = reference("/Users/a/letter.docx", "word", 1);
    const SavedFileReference docs = reference("/Users/a/Docs", "folders", 2, true);
    const SavedFileReference forgotten = reference("/Users/a/memo.docx", "word", 3);
    folderOf({letter, docs, quiet});
    // Lets the reads caused by publishing the folder finish, so they are not counted against the
    // first case.
    executor.runUntilIdle();

    // Starts from a card without a window and turns it into a live one: its id differs from the
    // file's, and pinnedFileID is what leads back to the application.
    OfficeDocument tile = savedOnlyCard(quiet, SavedFileStatus::available, OfficeKind::applications);
    tile.id = 4242;
    tile.savedOnly = false;
    tile.isApplicationShortcut = true;
    tile.pinnedFileID = quiet.id;
    tile.windowID = 1;  // the live card's window
    // Differs from the tile only in the full-screen flag, which makes the click open the
    // application instead of raising window 1.
    OfficeDocument fullScreenTile = tile;
    fullScreenTile.fullScreen = true;

    const struct {
        const char* name;
        OfficeDocument card;
        std::optional<std::string> title;  // of the warning notice; none: no notice
        std::size_t resolutions;           // the store's forced pass reads its three files; an opening its one
        bool opens;
        bool raisesLiveWindow;
    } cases[] = {
        {"missing file", savedOnlyCard(letter, SavedFileStatus::missing), "Файл не найден", 0, false, false},
        {"folder in the Trash", savedOnlyCard(docs, SavedFileStatus::inTrash, OfficeKind::folders), "Папка в Корзине",
         0, false, false},
        {"status not resolved yet", savedOnlyCard(letter, std::nullopt), std::nullopt, 3, false, false},
        {"reference gone from the library", savedOnlyCard(forgotten, SavedFileStatus::available), std::nullopt, 0,
         false, false},
        {"pinned tile with a live window", tile, std::nullopt, 0, false, true},
        {"that tile in full screen", fullScreenTile, std::nullopt, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        instance->operationNotice = std::nullopt;
        executor.runUntilIdle();
        // The counter runs over the whole test, so each case takes the difference. For a status
        // not resolved yet that is 3: the letter, the Docs folder and Quiet, the files of the one
        // folder.
        const auto resolutions = files.calls(ScriptedFileServices::Operation::resolveBookmark);
        const auto raised = raisedCount();
        instance->activateCard(c.card);
        // Runs the work that is due without moving the clock, so an opening of Quiet is still
        // waiting for its window when the flag and the task are read below.
        executor.runUntilIdle();

        ASSERT_EQ(instance->operationNotice->has_value(), c.title.has_value());
        if (c.title) {
            EXPECT_EQ((*instance->operationNotice)->title, *c.title);
            EXPECT_EQ((*instance->operationNotice)->detail, findAgain);
            EXPECT_TRUE((*instance->operationNotice)->warning);
        }
        EXPECT_EQ(files.calls(ScriptedFileServices::Operation::resolveBookmark) - resolutions, c.resolutions);
        EXPECT_EQ(*instance->openingSavedSet, c.opens);
        EXPECT_EQ(!instance->savedSetOpenTask.isEmpty(), c.opens);
        const auto raisedWindows = raisedSince(raised);
        EXPECT_EQ(std::count(raisedWindows.begin(), raisedWindows.end(), 1u) > 0, c.raisesLiveWindow);
        // The opening is dropped by hand, or the next case would start with the flag up and a task
        // stored.
        instance->savedSetOpenTask = ScopedTask();
        instance->openingSavedSet = false;
    }
}

// Each condition holds only during the call and is lifted at once, so a refused opening must not
// be kept and started later. The unchanged generation shows that a refusal does not count as a new
// opening either.
TEST_F(SavedSetOpeningPanelTest, AnOpeningIsRefusedSilentlyWhileThePanelMayNotAct) {
    // `on` means that the obstacle is present, so the setters for Accessibility and for the
    // manager's answer store the opposite value.
    const struct {
        const char* name;
        std::function<void(SavedSetOpeningPanelTest&, bool)> set;
    } cases[] = {
        {"collecting windows", [](auto& t, bool on) { t.instance->collectingWindows = on; }},
        {"closing documents", [](auto& t, bool on) { t.instance->closingDocuments = on; }},
        {"asking a window to close", [](auto& t, bool on) { t.instance->requestingDocumentClose = on; }},
        {"resizing the panel", [](auto& t, bool on) { t.instance->resizingPanel = on; }},
        {"no Accessibility", [](auto& t, bool on) { t.instance->accessibilityAllowed = !on; }},
        {"the manager refuses the panel", [](auto& t, bool on) { t.owner->validation = !on; }},
        {"the panel minimised", [](auto& t, bool on) { t.instance->panelMinimized = on; }},
    };
    // Its id is random, so finding the same id at the end proves that no other notice took its
    // place.
    const auto notice = OperationNotice{Uuid::random(), "Раньше", "", false, false};
    instance->operationNotice = notice;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Uuid generation = instance->savedSetOpenGeneration;
        c.set(*this, true);
        instance->openSavedFiles({quiet});
        c.set(*this, false);
        EXPECT_FALSE(*instance->openingSavedSet);
        EXPECT_TRUE(instance->savedSetOpenTask.isEmpty());
        EXPECT_EQ(instance->savedSetOpenGeneration, generation);
    }
    // No obstacle is present here: an empty list by itself starts nothing.
    instance->openSavedFiles({});
    EXPECT_FALSE(*instance->openingSavedSet);
    // Past the launcher's wait, so a launch or a notice that came late would show.
    executor.advance(10);
    EXPECT_EQ(launches(), 0u);
    EXPECT_EQ((*instance->operationNotice)->id, notice.id);
}

TEST_F(SavedSetOpeningPanelTest, ASecondOpeningReplacesTheFirstAndAloneReports) {
    const SavedFileReference silent = application("/Applications/Silent.app", "com.example.silent", 13);
    instance->openSavedFiles({quiet});
    EXPECT_TRUE(*instance->openingSavedSet);
    executor.advance(1);
    // Taken while the first opening runs, to show that the second one renews it.
    const Uuid first = instance->savedSetOpenGeneration;
    instance->openSavedFiles({silent});
    EXPECT_NE(instance->savedSetOpenGeneration, first);
    executor.advance(7.5);  // past the end of the first opening's wait; the second still waits for its window
    EXPECT_TRUE(*instance->openingSavedSet);
    EXPECT_FALSE(instance->operationNotice->has_value());
    EXPECT_TRUE(instance->savedSetOpenNotes->empty());

    // The clock reaches 10.5 s; the second opening began at 1 s, so its wait of 8 s ended at about
    // 9 s.
    executor.advance(2);
    EXPECT_FALSE(*instance->openingSavedSet);
    EXPECT_TRUE(instance->savedSetOpenTask.isEmpty());
    // Quiet has no note, although it was launched too: the replaced opening must not write its
    // result.
    EXPECT_EQ(*instance->savedSetOpenNotes, (std::map<std::uint64_t, std::string>{{silent.id, noWindow}}));
    ASSERT_TRUE(instance->operationNotice->has_value());
    EXPECT_EQ((*instance->operationNotice)->title, "Открытие программы");
    EXPECT_EQ((*instance->operationNotice)->detail, noWindow);
    EXPECT_FALSE((*instance->operationNotice)->warning);
}

TEST_F(SavedSetOpeningPanelTest, TheNoticeSaysWhatFailedOrWhereFilesWentOnlyToBeLaunched) {
    // For the case of a folder shown in Finder.
    sim.addApplication(50, "com.apple.finder", "Finder");
    const std::string docx = mac::contentTypeForExtension("docx");
    // Both declare the docx type and both exist on the scripted disk, so each can be named in a
    // rule for a Word file.
    for (const auto& [path, bundle, name] : {std::tuple{"/Applications/Pages.app", "com.apple.iWork.Pages", "Pages"},
                                             std::tuple{"/Applications/Xcode.app", "com.apple.dt.Xcode", "Xcode"}}) {
        sim.simulatedLaunchServices().installBundle({path, bundle, name, {docx}, {}});
        files.addApplication(path, bundle);
    }
    const SavedFileReference letter = reference("/Users/a/letter.docx", "word", 1);
    const SavedFileReference memo = reference("/Users/a/memo.docx", "word", 2);
    const SavedFileReference docs = reference("/Users/a/Docs", "folders", 3, true);
    // The reference is made while the file exists and the file is removed afterwards, which leaves
    // a remembered file that is missing.
    files.addFile("/Users/a/gone.pdf");
    const SavedFileReference gone = reference("/Users/a/gone.pdf", "pdf", 4);
    files.remove("/Users/a/gone.pdf");
    // Each document gets its own application inside this folder; the folder is then selected so
    // that these rules are the ones in force.
    const Uuid folder = folderOf(
        {letter, memo, docs, quiet, gone},
        {{letter.id, naming("com.apple.iWork.Pages", "Pages")}, {memo.id, naming("com.apple.dt.Xcode", "Xcode")}});
    instance->selectSavedSet(folder, false);

    const struct {
        const char* name;
        std::vector<SavedFileReference> references;
        std::optional<std::string> title;  // none: the earlier notice stays
        std::string detail;
        bool warning;
    } cases[] = {
        {"one application without a window", {quiet}, "Открытие программы", noWindow, false},
        {"that note among others",
         {quiet, gone},
         "Часть файлов не открыта",
         "Программа запущена · нет обычного окна: 1. Файл не найден: 1. Доступно: 0.",
         true},
        {"only launched in Pages and Xcode",
         {letter, memo},
         "Открыто в Pages, Xcode",
         "Для этой программы доступно только открытие. Расположением окна управляет macOS.",
         false},
        {"a folder shown in Finder", {docs}, std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh id in each case tells a notice left alone from one replaced by the same text.
        const auto earlier = OperationNotice{Uuid::random(), "Раньше", "", false, false};
        instance->operationNotice = earlier;
        instance->openSavedFiles(c.references);
        executor.advance(10);
        ASSERT_FALSE(*instance->openingSavedSet);
        ASSERT_TRUE(instance->operationNotice->has_value());
        const OperationNotice& notice = **instance->operationNotice;
        // A folder shown in Finder ends without a report, so the earlier notice has to survive.
        if (!c.title) {
            EXPECT_EQ(notice.id, earlier.id);
            continue;
        }
        EXPECT_NE(notice.id, earlier.id);
        EXPECT_EQ(notice.title, *c.title);
        EXPECT_EQ(notice.detail, c.detail);
        // Files that could not be opened make the notice a warning; a missing window alone, or a
        // document merely handed to its application, does not.
        EXPECT_EQ(notice.warning, c.warning);
        EXPECT_FALSE(notice.needsAutomation);
    }
}

// The opening holds a file that fails at once and an application still awaited, so there is a
// partial result when the rule changes.
TEST_F(SavedSetOpeningPanelTest, ARuleChangedMidOpeningStopsItButItsPartialResultIsReported) {
    files.addFile("/Users/a/gone.pdf");
    const SavedFileReference gone = reference("/Users/a/gone.pdf", "pdf", 4);
    files.remove("/Users/a/gone.pdf");
    const Uuid folder = folderOf({gone, notes});
    instance->selectSavedSet(folder, false);

    instance->openSavedFiles({gone, notes});
    executor.advance(0.1);  // Notes is launched and its window awaited
    // Notes' window is due 0.3 s after its launch, so at 0.1 s the opening is in the middle of its
    // wait.
    ASSERT_EQ(launches(), 1u);
    // The rule is for the missing file, not for Notes, yet it stops the whole opening because both
    // belong to the selected folder.
    ASSERT_TRUE(
        store->repository().setOpeningRule(naming("com.apple.Preview", "Просмотр"), gone.id, folder).has_value());
    store->publish();
    executor.advance(10);

    EXPECT_FALSE(*instance->openingSavedSet);
    // Notes has no entry: its opening was cut short, which is not reported as a failure.
    EXPECT_EQ(*instance->savedSetOpenNotes, (std::map<std::uint64_t, std::string>{{gone.id, "Файл не найден"}}));
    ASSERT_TRUE(instance->operationNotice->has_value());
    EXPECT_EQ((*instance->operationNotice)->title, "Часть файлов не открыта");
    EXPECT_TRUE((*instance->operationNotice)->warning);
    // Notes' window was left where it opened: neither claimed for a card nor focused.
    EXPECT_TRUE(instance->applicationCardWindows.empty());
    EXPECT_TRUE(instance->savedSetOpenTask.isEmpty());
}

// Stopping the panel comes last in the table, since the end of the loop restores the desktop but
// does not resume a stopped panel.
TEST_F(SavedSetOpeningPanelTest, EndingThePanelsSituationEndsTheOpeningWithoutAReport) {
    const struct {
        const char* name;
        std::function<void(WorkspaceController&)> end;
        bool renewsGeneration;
    } cases[] = {
        {"a move to another desktop accepted", [](WorkspaceController& i) { i.didAcceptWorkspaceMove(); }, true},
        {"the desktop lost", [](WorkspaceController& i) { i.setWorkspaceAvailable(false); }, true},
        {"the panel stopped", [](WorkspaceController& i) { i.stop(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        instance->openSavedFiles({quiet});
        // Quiet's wait lasts 8 s, so after one second the opening is under way.
        executor.advance(1);
        ASSERT_TRUE(*instance->openingSavedSet);
        const Uuid generation = instance->savedSetOpenGeneration;
        c.end(*instance);
        EXPECT_EQ(instance->savedSetOpenGeneration != generation, c.renewsGeneration);
        // After stop() the flag is not tested at once but only once time has passed; the other two
        // must lower it within the call.
        if (c.renewsGeneration) {
            EXPECT_FALSE(*instance->openingSavedSet);
        }
        // The abandoned wait would have ended by now, and its note and notice must not appear.
        executor.advance(10);
        EXPECT_FALSE(*instance->openingSavedSet);
        EXPECT_TRUE(instance->savedSetOpenNotes->empty());
        EXPECT_FALSE(instance->operationNotice->has_value());
        // Gives the desktop back for the next case, and the three seconds let the panel take up
        // its work again.
        instance->setWorkspaceAvailable(true);
        executor.advance(3);
    }
}

// An opening raises its flag before its task has run, so cleaning up cannot be left to the task:
// cancelled this early, it has no turn in which to lower the flag.
TEST_F(SavedSetOpeningPanelTest, AnOpeningStoppedBeforeItsFirstTurnLeavesAResumedPanelIdle) {
    instance->openSavedFiles({quiet});
    instance->stop();  // in the same turn: the opening task never runs
    executor.advance(1);
    instance->resumeManagement();
    executor.advance(1);

    EXPECT_FALSE(*instance->openingSavedSet);
    // A flag left up would count as a change in progress and hold back the resumed panel.
    EXPECT_FALSE(instance->mutatingDocuments());
    EXPECT_EQ(launches(), 0u);
}

TEST_F(SavedSetOpeningPanelTest, OpeningOnceWithAnApplicationNeedsAFolderOrAPinAndStoresNothing) {
    sim.simulatedLaunchServices().installBundle(
        {"/Applications/Pages.app", "com.apple.iWork.Pages", "Pages", {mac::contentTypeForExtension("docx")}, {}});
    files.addApplication("/Applications/Pages.app", "com.apple.iWork.Pages");
    // The application comes with the call and not from a stored rule, and its path is the one the
    // open request must carry.
    const OpeningApplication pages{"com.apple.iWork.Pages", "Pages", "/Applications/Pages.app"};
    const SavedFileReference letter = reference("/Users/a/letter.docx", "word", 1);
    const Uuid folder = folderOf({letter});
    OfficeDocument card = savedOnlyCard(letter, SavedFileStatus::available);

    instance->openCard(card, pages);  // «Все» is shown and the card is not pinned
    EXPECT_FALSE(*instance->openingSavedSet);

    instance->selectSavedSet(folder, false);
    // A copy taken before the opening, compared whole at the end, so a rule, default or pin
    // written on the way would show.
    const SavedSetsLibrary before = store->library.get();
    instance->openCard(card, pages);
    EXPECT_TRUE(*instance->openingSavedSet);
    executor.advance(10);
    ASSERT_TRUE(instance->operationNotice->has_value());
    EXPECT_EQ((*instance->operationNotice)->title, "Открыто в Pages");
    const auto opened = sim.simulatedLaunchServices().openRequests();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().applicationPath, "/Applications/Pages.app");
    EXPECT_EQ(store->library.get(), before);
}

TEST_F(SavedSetOpeningPanelTest, ReturnInTheSearchActivatesTheFirstCardOnlyWhileCardsMayBeActedOn) {
    window(2, "Письмо");
    executor.advance(3);
    settle();
    // The first card is read from the panel's own order, since which of the two windows leads is
    // not fixed by this test.
    const std::uint64_t first = instance->cardDocuments(instance->cardGroups().front()).front().id;
    const std::uint32_t firstWindow = instance->windowIDs.at(first);
    // The last case changes nothing and leaves the search empty: return then acts on the first of
    // all cards.
    const struct {
        const char* name;
        std::function<void(SavedSetOpeningPanelTest&, bool)> set;
        bool activates;
    } cases[] = {
        {"resizing the panel", [](auto& t, bool on) { t.instance->resizingPanel = on; }, false},
        {"re-confirming its windows", [](auto& t, bool on) { t.instance->membershipStale = on; }, false},
        {"an empty search", [](auto&, bool) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto raised = raisedCount();
        c.set(*this, true);
        instance->activateFirstSearchResult();
        // Lifted straight after the call, so a refused activation must not be made up for later.
        c.set(*this, false);
        const auto raisedWindows = raisedSince(raised);
        EXPECT_EQ(std::count(raisedWindows.begin(), raisedWindows.end(), firstWindow) > 0, c.activates);
        // Lets an activation and its follow-up work finish before the next case counts raises.
        executor.advance(1);
        settle();
    }
}

}  // namespace
}  // namespace zorlan
