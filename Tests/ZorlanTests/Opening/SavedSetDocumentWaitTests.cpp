#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SavedSetDocumentFixture.hpp"
#include "ZorlanCore/SublimeSnapshot.hpp"

namespace zorlan {
namespace {

using namespace document_opening;
using Notes = std::map<std::uint64_t, std::string>;

constexpr std::int32_t kRunningWordPID = 4100;

// The waiting half of the document opening: what happens between the hand-over and the window taking its place
// beside the panel, on the virtual clock.
class SavedSetDocumentWaitTest : public SavedSetDocumentOpeningTest {
public:
    // A started panel whose passes come only from what it is asked to do: its once-a-second pass is stopped, so
    // that the passes an opening causes can be counted.
    std::shared_ptr<WorkspaceController> startedWithoutTimer() {
        auto instance = started();
        if (instance->timer) executor.cancel(*instance->timer);
        instance->timer.reset();
        return instance;
    }

    // Lets the opening run until it has claimed a window (at most 10 s).
    void awaitClaim() {
        const double begun = uptime();
        while (owner->savedSetClaims.empty() && uptime() - begun < 10) executor.advance(0.05);
        ASSERT_EQ(owner->savedSetClaims.size(), 1u);
    }

    // Word already runs and shows `window` (its owner and document filled in here); it lists windows on every
    // desktop, as a window kept on a full-screen desktop must still be read.
    void showInRunningWord(mac::SimWindow window, const std::string& path) {
        mac::SimApplication running;
        running.pid = kRunningWordPID;
        running.bundleIdentifier = "com.microsoft.Word";
        running.name = "Microsoft Word";
        running.listsWindowsOnAllDesktops = true;
        sim.addApplication(running);
        window.ownerPID = kRunningWordPID;
        window.document = mac::Value(mac::Url{"file://" + path});
        sim.addWindow(window);
    }
};

TEST_F(SavedSetDocumentWaitTest, AnEmptyWindowListAtTheStartStartsNothing) {
    scriptWord();
    const auto instance = started();
    // The window server answers with an unreadable list from now on.
    sim.editWindowList([](mac::Value& list) { list = mac::Value(); });
    const auto result =
        open(instance, {reference("/Users/a/letter.docx", "word", 1), reference("/Users/a/memo.docx", "word", 2)});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->notes, (Notes{{1, "Окно не удалось определить"}, {2, "Окно не удалось определить"}}));
    EXPECT_EQ(result->opened, 0);
    EXPECT_TRUE(sim.simulatedLaunchServices().openRequests().empty());
}

TEST_F(SavedSetDocumentWaitTest, AWindowAppearingAfterThreeSecondsIsClaimedPlacedAndReleasedAtOnce) {
    word.documentWindow.minimized = true;
    word.documentWindow.spaces = {102};  // Word opens it on another desktop of the panel's display
    scriptWord();
    const auto instance = startedWithoutTimer();
    std::optional<Result> out;
    ScopedTask task = start(instance, {reference("/Users/a/letter.docx", "word", 1)}, {}, &out);
    executor.advance(2.9);
    EXPECT_FALSE(out);
    EXPECT_TRUE(owner->savedSetClaims.empty());
    const std::size_t passesBefore = passes(*instance);

    executor.advance(0.4);  // the next poll after the window showed
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->notes.empty());
    EXPECT_EQ(out->opened, 1);
    ASSERT_TRUE(out->focusTarget);
    EXPECT_EQ(out->focusTarget->windowID, kWordWindow);
    EXPECT_FALSE(out->focusTarget->fullScreenRecord);
    EXPECT_FALSE(out->focusTarget->existingRecord);
    const mac::SimWindow& shown = sim.window(kWordWindow);
    EXPECT_FALSE(shown.minimized);
    EXPECT_EQ(shown.spaces, std::vector<std::uint64_t>{101});
    ASSERT_TRUE(instance->savedSetTargetFrame());
    EXPECT_EQ(shown.frame, *instance->savedSetTargetFrame());
    ASSERT_EQ(owner->savedSetClaims.size(), 1u);
    EXPECT_EQ(owner->releases, std::vector<std::uint32_t>{kWordWindow});
    EXPECT_EQ(passes(*instance), passesBefore + 1);
}

// What Word shows decides between a window that cannot be told and a dialog the user must finish first; a modal
// window of an application the opening does not watch changes nothing.
TEST_F(SavedSetDocumentWaitTest, AWindowNotFoundOrBehindADialogEndsTheFileWithoutAClaim) {
    mac::SimWindow dialog;
    dialog.number = 6001;
    dialog.spaces = {101};
    dialog.modal = true;
    const struct {
        const char* name;
        const char* dialogOf;  // the bundle of an application already showing a modal window in front; none: none
        bool documentWindow;   // Word shows the file at t = 3 s
        bool documentModal;
        Notes notes;
        bool needsMac;
    } cases[] = {
        {"no window within the wait", nullptr, false, false, {{1, "Окно не удалось определить"}}, false},
        {"no window, Word in a dialog", "com.microsoft.Word", false, false, {{1, "Окно не удалось определить"}}, true},
        {"no window, Excel in a dialog",
         "com.microsoft.Excel",
         false,
         false,
         {{1, "Окно не удалось определить"}},
         false},
        {"the document window is modal", nullptr, true, true, {{1, "Завершите диалог редактора"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dialogOf) {
            sim.addApplication(5000, c.dialogOf, "Dialog");
            mac::SimWindow front = dialog;
            front.ownerPID = 5000;
            sim.addWindow(front);
        }
        word.documentWindowDelay = c.documentWindow ? std::optional<double>(3) : std::nullopt;
        word.documentWindow.modal = c.documentModal;
        scriptWord();
        const auto instance = started();
        std::optional<Result> out;
        {
            ScopedTask task = start(instance, {reference("/Users/a/letter.docx", "word", 1)}, {}, &out);
            executor.advance(14.8);
            // Without a window the wait lasts its 15 s.
            EXPECT_EQ(out.has_value(), c.documentWindow);
            executor.advance(0.6);
        }
        ASSERT_TRUE(out);
        EXPECT_EQ(out->notes, c.notes);
        EXPECT_EQ(out->opened, 0);
        EXPECT_EQ(out->needsMac, c.needsMac);
        EXPECT_TRUE(owner->savedSetClaims.empty());
        instance->stop();
        quit("com.microsoft.Word");
        if (c.dialogOf) quit(c.dialogOf);
    }
}

// A file still waits for its dialog when a later file of the same opening is not found and no dialog is in front
// any more: the flag asking the user to finish a dialog must stay.
TEST_F(SavedSetDocumentWaitTest, ALaterFileNotFoundKeepsTheNeedToFinishADialog) {
    mac::SimWindow behindSheet;
    behindSheet.number = 7001;
    behindSheet.spaces = {101};
    behindSheet.children = {mac::SimChild{0, "AXSheet", "", "Save", std::nullopt, std::nullopt, {}, 0}};
    showInRunningWord(behindSheet, "/Users/a/letter.docx");
    // Word's focus sits in another of its windows, which shows no dialog.
    sim.addWindow(7002, kRunningWordPID, {101});
    sim.application(kRunningWordPID).focusedWindow = 7002;
    word.documentWindowDelay = std::nullopt;  // memo.docx never shows
    scriptWord();
    const auto instance = started();
    const auto result =
        open(instance, {reference("/Users/a/letter.docx", "word", 1), reference("/Users/a/memo.docx", "word", 2)});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->notes, (Notes{{1, "Завершите диалог редактора"}, {2, "Окно не удалось определить"}}));
    EXPECT_TRUE(result->needsMac);
}

// A window in full screen, or kept only on full-screen desktops, stays where it is and counts as opened.
TEST_F(SavedSetDocumentWaitTest, AFullScreenWindowCountsWithoutClaimMoveOrRefresh) {
    mac::SimWindow fullScreen;
    fullScreen.number = 7101;
    fullScreen.spaces = {101};
    fullScreen.fullScreen = true;
    mac::SimWindow onFullScreenDesktop;
    onFullScreenDesktop.number = 7102;
    onFullScreenDesktop.spaces = {104};
    const struct {
        const char* name;
        mac::SimWindow window;
    } cases[] = {
        {"full screen", fullScreen},
        {"only on a full-screen desktop", onFullScreenDesktop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showInRunningWord(c.window, "/Users/a/letter.docx");
        const auto instance = startedWithoutTimer();
        const std::size_t passesBefore = passes(*instance);
        const auto result = open(instance, {reference("/Users/a/letter.docx", "word", 1)});
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->notes.empty());
        EXPECT_EQ(result->opened, 1);
        ASSERT_TRUE(result->focusTarget);
        EXPECT_EQ(result->focusTarget->windowID, c.window.number);
        ASSERT_TRUE(result->focusTarget->fullScreenRecord);
        EXPECT_EQ(result->focusTarget->fullScreenRecord->pid, kRunningWordPID);
        EXPECT_FALSE(result->focusTarget->existingRecord);
        EXPECT_TRUE(owner->savedSetClaims.empty());
        EXPECT_EQ(sim.window(c.window.number).frame, c.window.frame);
        EXPECT_EQ(sim.window(c.window.number).spaces, c.window.spaces);
        EXPECT_EQ(passes(*instance), passesBefore);
        EXPECT_TRUE(sim.simulatedLaunchServices().openRequests().empty());
        instance->stop();
        sim.terminateApplication(kRunningWordPID);
    }
}

// Another panel holds the window: a file pinned to the tab of all cards is shown where it is, any other is not.
TEST_F(SavedSetDocumentWaitTest, AWindowOfAnotherPanelCountsForAFilePinnedOnAll) {
    scriptWord();
    owner->reservedElsewhere.insert(kWordWindow);
    const struct {
        const char* name;
        std::vector<std::uint64_t> pinned;
        Notes notes;
        int opened;
    } cases[] = {
        {"pinned on all", {1}, {}, 1},
        {"not pinned", {}, {{1, "Открыт в другой панели"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editLibrary([&](SavedSetsLibrary& library) { library.pins = SavedPins{c.pinned, {}}; });
        const auto instance = startedWithoutTimer();
        std::optional<Result> result;
        std::size_t passesBefore = 0;
        {
            ScopedTask task = start(instance, {reference("/Users/a/letter.docx", "word", 1)}, {}, &result);
            executor.advance(2.9);  // Word has started, its window is about to show
            passesBefore = passes(*instance);
            executor.advance(20);
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(result->notes, c.notes);
        EXPECT_EQ(result->opened, c.opened);
        EXPECT_EQ(result->focusTarget.has_value(), c.opened == 1);
        if (result->focusTarget) {
            EXPECT_EQ(result->focusTarget->windowID, kWordWindow);
            ASSERT_TRUE(result->focusTarget->existingRecord);
            EXPECT_FALSE(result->focusTarget->fullScreenRecord);
        }
        EXPECT_TRUE(owner->releases.empty());
        EXPECT_EQ(passes(*instance), passesBefore);
        instance->stop();
        quit("com.microsoft.Word");
    }
}

// A text file the system's application opens may show in TextEdit or in a Sublime Text tab; once an application
// is chosen, only its windows count. Sublime Text lists the file in a tab that no window read through
// Accessibility could be matched to.
TEST_F(SavedSetDocumentWaitTest, ATextFileIsLookedForInTheWindowsOfEveryTextEditorUnlessOneIsChosen) {
    constexpr const char* textEditPath = "/Applications/TextEdit.app";
    const std::string text = mac::contentTypeForExtension("txt");
    sim.simulatedLaunchServices().installBundle(
        {"/Applications/Sublime Text.app", "com.sublimetext.4", "Sublime Text", {text}, {}});
    files.addApplication("/Applications/Sublime Text.app", "com.sublimetext.4");
    sim.simulatedLaunchServices().installBundle({textEditPath, "com.apple.TextEdit", "TextEdit", {text}, {text}});
    files.addApplication(textEditPath, "com.apple.TextEdit");
    mac::SimLaunchBehaviour textEdit;
    textEdit.documentWindowDelay = 1;
    textEdit.documentWindow.number = 7301;
    sim.simulatedLaunchServices().setLaunchBehaviour(textEditPath, textEdit);
    files.addFile("/Users/a/todo.txt");
    ASSERT_TRUE(extensions.setEnabled(true, ZorlanExtension::sublimeTabs));

    constexpr std::int32_t sublimePID = 4300;
    sim.addApplication(sublimePID, "com.sublimetext.4", "Sublime Text");
    SublimeSnapshot snapshot;
    snapshot.version = SublimeSnapshot::supportedVersion;
    snapshot.session = "s1";
    snapshot.pid = sublimePID;
    SublimeViewReference view;
    view.session = "s1";
    view.windowID = 1;
    view.viewID = 11;
    view.path = "/Users/a/todo.txt";
    view.title = "todo.txt";
    view.active = true;
    snapshot.windows = {SublimeSnapshot::Window{1, view.path, view.title, {view}}};
    bridge.snapshots[sublimePID] = snapshot;

    const struct {
        const char* name;
        bool textEditChosen;
        bool openInTextEdit;  // a running TextEdit already shows the file in window 7201
        Notes notes;
        std::optional<std::uint32_t> claimed;
        bool started;
    } cases[] = {
        {"system's application, open in TextEdit", false, true, {}, 7201, false},
        {"system's application, listed only by Sublime Text",
         false,
         false,
         {{1, "Выберите нужное окно в Sublime — файл уже открыт"}},
         std::nullopt,
         false},
        {"TextEdit chosen", true, false, {}, 7301, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.openInTextEdit) {
            sim.addApplication(4200, "com.apple.TextEdit", "TextEdit");
            mac::SimWindow shown;
            shown.number = 7201;
            shown.ownerPID = 4200;
            shown.spaces = {101};
            shown.document = mac::Value(mac::Url{"file:///Users/a/todo.txt"});
            sim.addWindow(shown);
        }
        const auto instance = started();
        owner->savedSetClaims.clear();
        const std::size_t requestsBefore = sim.simulatedLaunchServices().openRequests().size();
        Opening opening;
        if (c.textEditChosen) opening.application = application("com.apple.TextEdit", "TextEdit", textEditPath);
        const auto result = open(instance, {reference("/Users/a/todo.txt", "text", 1)}, opening);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->notes, c.notes);
        EXPECT_EQ(result->opened, c.claimed ? 1 : 0);
        if (c.claimed) {
            ASSERT_EQ(owner->savedSetClaims.size(), 1u);
            EXPECT_EQ(owner->savedSetClaims[0].first, *c.claimed);
        } else {
            EXPECT_TRUE(owner->savedSetClaims.empty());
        }
        const auto requests = sim.simulatedLaunchServices().openRequests();
        ASSERT_EQ(requests.size(), requestsBefore + (c.started ? 1 : 0));
        if (c.started) {
            EXPECT_EQ(requests.back().applicationPath, textEditPath);
        }
        instance->stop();
        quit("com.apple.TextEdit");
    }
}

TEST_F(SavedSetDocumentWaitTest, AnOpeningCancelledWhilePlacingGivesTheClaimBackAndCountsNothing) {
    scriptWord();
    const auto instance = started();
    std::optional<Result> out;
    {
        ScopedTask task = start(instance, {reference("/Users/a/letter.docx", "word", 1)}, {}, &out);
        // The placement confirms the window over several checks 100 ms apart: stop it between two.
        ASSERT_NO_FATAL_FAILURE(awaitClaim());
        ASSERT_TRUE(owner->releases.empty());
        ASSERT_FALSE(out);
        task.cancel();
        executor.advance(5);
    }
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->notes.empty());
    EXPECT_EQ(out->opened, 0);
    EXPECT_FALSE(out->focusTarget);
    EXPECT_EQ(owner->releases, std::vector<std::uint32_t>{kWordWindow});
}

// The panel is being resized when the window shows: it has no frame to offer, so the window is claimed, left where
// it is, and given back.
TEST_F(SavedSetDocumentWaitTest, APanelWithoutATargetFrameLeavesTheWindowAndReleasesIt) {
    scriptWord();
    const auto instance = started();
    std::optional<Result> out;
    {
        ScopedTask task = start(instance, {reference("/Users/a/letter.docx", "word", 1)}, {}, &out);
        executor.advance(2.9);
        instance->resizingPanel = true;
        ASSERT_FALSE(instance->savedSetTargetFrame());
        executor.advance(20);
    }
    ASSERT_TRUE(out);
    EXPECT_EQ(out->notes, (Notes{{1, "Перенесите окно через Mission Control"}}));
    EXPECT_EQ(out->opened, 0);
    EXPECT_FALSE(out->focusTarget);
    ASSERT_EQ(owner->savedSetClaims.size(), 1u);
    EXPECT_EQ(owner->releases, std::vector<std::uint32_t>{kWordWindow});
    EXPECT_EQ(sim.window(kWordWindow).frame, word.documentWindow.frame);
}

// The wait is measured on uptime: the user setting the wall clock, either way, neither keeps the panel waiting
// longer nor cuts the wait short.
TEST_F(SavedSetDocumentWaitTest, TheWaitEndsAfterFifteenSecondsOfUptimeWhateverTheWallClockDoes) {
    const struct {
        const char* name;
        double jump;  // seconds the wall clock is set by, 5 s into the wait
    } cases[] = {
        {"set back an hour", -3600},
        {"set forward an hour", 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        word.documentWindowDelay = std::nullopt;  // the file never shows
        scriptWord();
        const auto instance = started();
        std::optional<Result> out;
        {
            ScopedTask task = start(instance, {reference("/Users/a/letter.docx", "word", 1)}, {}, &out);
            executor.advance(5);
            executor.virtualClock().setWallClock(executor.virtualClock().wallClock() + c.jump);
            executor.advance(9.8);
            EXPECT_FALSE(out);
            executor.advance(0.6);
            ASSERT_TRUE(out);
        }
        EXPECT_EQ(out->notes, (Notes{{1, "Окно не удалось определить"}}));
        instance->stop();
        quit("com.microsoft.Word");
    }
}

// A window of Word that cannot be read leaves the window list incomplete: before the start the file is not
// started even though a window shows it; after the start a window showing the file is not trusted, and the wait
// runs to its end.
TEST_F(SavedSetDocumentWaitTest, AnIncompleteWindowListNeitherStartsTheFileNorEndsTheWait) {
    mac::SimWindow unreadable;
    unreadable.number = 7002;
    unreadable.spaces = {101};
    unreadable.attributeErrors["AXTitle"] = mac::AXError::cannotComplete;
    const struct {
        const char* name;
        bool beforeStart;  // Word already runs with the unreadable window and a window showing the file
        Notes notes;
        bool started;
    } cases[] = {
        {"incomplete before the start", true, {{1, "Редактор пока недоступен"}}, false},
        {"incomplete while waiting", false, {{1, "Окно не удалось определить"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.beforeStart) {
            mac::SimWindow shown;
            shown.number = kWordWindow;
            shown.spaces = {101};
            showInRunningWord(shown, "/Users/a/letter.docx");
            mac::SimWindow blocking = unreadable;
            blocking.ownerPID = kRunningWordPID;
            sim.addWindow(blocking);
        }
        scriptWord();  // a started Word shows the file at t = 3 s
        const auto instance = started();
        const std::size_t requestsBefore = sim.simulatedLaunchServices().openRequests().size();
        std::optional<Result> out;
        {
            ScopedTask task = start(instance, {reference("/Users/a/letter.docx", "word", 1)}, {}, &out);
            executor.advance(1);
            EXPECT_EQ(out.has_value(), c.beforeStart);
            if (!c.beforeStart) {
                const auto running = sim.workspace().runningApplications("com.microsoft.Word");
                ASSERT_EQ(running.size(), 1u);
                mac::SimWindow blocking = unreadable;
                blocking.ownerPID = running.front()->processIdentifier();
                sim.addWindow(blocking);
                executor.advance(13.8);
                EXPECT_FALSE(out);  // the file's window showed at 3 s
                EXPECT_EQ(sim.window(kWordWindow).document, mac::Value(mac::Url{"file:///Users/a/letter.docx"}));
            }
            executor.advance(0.6);
            ASSERT_TRUE(out);
        }
        EXPECT_EQ(out->notes, c.notes);
        EXPECT_EQ(out->opened, 0);
        EXPECT_TRUE(owner->savedSetClaims.empty());
        EXPECT_EQ(sim.simulatedLaunchServices().openRequests().size(), requestsBefore + (c.started ? 1 : 0));
        instance->stop();
        quit("com.microsoft.Word");
    }
}

// Sublime Text's window shows another tab in front ("AXDocument" names that file); the file is open in a tab
// behind it, and the window is found through that tab's path and taken over like any other.
TEST_F(SavedSetDocumentWaitTest, ASublimeWindowIsMatchedThroughTheFileOfOneOfItsTabs) {
    const std::string text = mac::contentTypeForExtension("txt");
    sim.simulatedLaunchServices().installBundle(
        {"/Applications/Sublime Text.app", "com.sublimetext.4", "Sublime Text", {text}, {text}});
    files.addApplication("/Applications/Sublime Text.app", "com.sublimetext.4");
    files.addFile("/Users/a/todo.txt");
    ASSERT_TRUE(extensions.setEnabled(true, ZorlanExtension::sublimeTabs));

    constexpr std::int32_t sublimePID = 4300;
    constexpr std::uint32_t sublimeWindow = 7401;
    sim.addApplication(sublimePID, "com.sublimetext.4", "Sublime Text");
    mac::SimWindow window;
    window.number = sublimeWindow;
    window.ownerPID = sublimePID;
    window.spaces = {101};
    window.document = mac::Value(mac::Url{"file:///Users/a/other.txt"});
    sim.addWindow(window);

    SublimeSnapshot snapshot;
    snapshot.version = SublimeSnapshot::supportedVersion;
    snapshot.session = "s1";
    snapshot.pid = sublimePID;
    const auto tab = [](std::int64_t viewID, const std::string& path, bool active) {
        SublimeViewReference view;
        view.session = "s1";
        view.windowID = 1;
        view.viewID = viewID;
        view.path = path;
        view.title = path.substr(path.rfind('/') + 1);
        view.active = active;
        return view;
    };
    snapshot.windows = {
        SublimeSnapshot::Window{1,
                                "/Users/a/other.txt",
                                "other.txt",
                                {tab(11, "/Users/a/other.txt", true), tab(12, "/Users/a/todo.txt", false)}}};
    bridge.snapshots[sublimePID] = snapshot;

    const auto instance = startedWithoutTimer();
    const auto result = open(instance, {reference("/Users/a/todo.txt", "text", 1)});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->notes.empty());
    EXPECT_EQ(result->opened, 1);
    ASSERT_TRUE(result->focusTarget);
    EXPECT_EQ(result->focusTarget->windowID, sublimeWindow);
    EXPECT_EQ(result->focusTarget->path, "/Users/a/todo.txt");
    ASSERT_EQ(owner->savedSetClaims.size(), 1u);
    EXPECT_EQ(owner->savedSetClaims[0].first, sublimeWindow);
    EXPECT_EQ(owner->releases, std::vector<std::uint32_t>{sublimeWindow});
    ASSERT_TRUE(instance->savedSetTargetFrame());
    EXPECT_EQ(sim.window(sublimeWindow).frame, *instance->savedSetTargetFrame());
    EXPECT_TRUE(sim.simulatedLaunchServices().openRequests().empty());
}

// The opening holds the panel and the manager only between its awaits: a panel closed while its file is awaited,
// or a manager gone while a window is being placed, is let go at once instead of living on until the opening ends.
TEST_F(SavedSetDocumentWaitTest, APanelClosedDuringTheWaitIsNotKeptAliveByTheOpening) {
    word.documentWindowDelay = std::nullopt;
    scriptWord();
    auto instance = started();
    std::optional<Result> out;
    ScopedTask task = start(instance, {reference("/Users/a/letter.docx", "word", 1)}, {}, &out);
    executor.advance(1);
    ASSERT_FALSE(out);
    instance->stop();
    const std::weak_ptr<WorkspaceController> closed = instance;
    instance.reset();
    EXPECT_TRUE(closed.expired());
    executor.advance(0.2);  // the next poll finds no panel
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->notes.empty());
    EXPECT_EQ(out->opened, 0);
}

TEST_F(SavedSetDocumentWaitTest, AManagerGoneDuringThePlacementIsNotKeptAliveByTheOpening) {
    scriptWord();
    const auto instance = started();
    std::optional<Result> out;
    ScopedTask task = start(instance, {reference("/Users/a/letter.docx", "word", 1)}, {}, &out);
    ASSERT_NO_FATAL_FAILURE(awaitClaim());
    ASSERT_FALSE(out);
    const std::weak_ptr<testing::RecordingWorkspaceOwner> gone = owner;
    owner.reset();
    EXPECT_TRUE(gone.expired());
    executor.advance(5);
    // Placed all the same; there is nobody left to give the claim back to.
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->notes.empty());
    EXPECT_EQ(out->opened, 1);
}

}  // namespace
}  // namespace zorlan
