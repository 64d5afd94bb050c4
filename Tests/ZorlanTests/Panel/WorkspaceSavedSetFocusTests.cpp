/*
 * Exercises the wait that brings a saved file's window forward after it was opened, on a simulated
 * desktop whose clock moves when a test advances the executor. A test spawns
 * focusOpenedSavedWindow with a target and a check, lets windows appear or change, then reads the
 * raised windows and the two maps of card selections, one by folder and one for pins. The wait
 * looks every tenth of a second, up to twenty times, and asks its check twice a look. A check
 * comparing savedSetOpenGeneration with an earlier value fails once the generation is renewed,
 * which ends the wait.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "SavedSetPanelFixture.hpp"
#include "ZorlanFoundation/Json.hpp"

namespace zorlan {
namespace {

using FocusTarget = SavedSetOpenService::FocusTarget;

constexpr const char* letterPath = "/Users/a/letter.docx";

// The saved letter and memo on the disk, "/Users/a/link.docx" a symbolic link to the letter; Word windows show a
// document when `show` says so.
class SavedWindowFocusTest : public SavedSetPanelWorld {
public:
    SavedFileReference letter, memo;
    // How often the focusing asked its check.
    int checks = 0;

    // The files go onto the scripted disk before the references are made from them.
    SavedWindowFocusTest() {
        files.addFile(letterPath);
        files.addFile("/Users/a/memo.docx");
        files.addSymlink("/Users/a/link.docx", letterPath);
        letter = reference(letterPath, "word", 1);
        memo = reference("/Users/a/memo.docx", "word", 2);
    }

    // The window must already exist in the simulation. The path is appended to the scheme as it
    // is, without percent-encoding, so it must hold no character that a URL would have to escape.
    void show(std::uint32_t number, const std::string& path) {
        sim.window(number).document = mac::Value(mac::Url{"file://" + path});
    }

    // The path is the letter's whatever `file` is, so a target without a saved file still has a
    // path to match.
    FocusTarget target(std::uint32_t number, std::optional<std::uint64_t> file) const {
        return FocusTarget{number, letterPath, file, false, std::nullopt, std::nullopt};
    }

    // The check counts itself first and then runs `onCheck`, and it answers true each time. A wait
    // started here therefore ends by finding its window, running out of looks or being cancelled,
    // not by a refused check.
    ScopedTask focus(
        FocusTarget target, std::optional<Uuid> folder, std::function<void()> onCheck = [] {}) {
        auto check = [this, onCheck = std::move(onCheck)] {
            ++checks;
            onCheck();
            return true;
        };
        return spawn(instance->focusOpenedSavedWindow(std::move(target), folder, std::move(check)));
    }

    // `since` is a raisedCount() taken earlier, so raises made by the setup or by a previous case
    // are left out.
    std::size_t raisesOf(std::uint32_t number, std::size_t since) const {
        const auto raised = raisedSince(since);
        return static_cast<std::size_t>(std::count(raised.begin(), raised.end(), number));
    }
};

TEST_F(SavedWindowFocusTest, AWindowThatBecomesACardHalfASecondLaterIsFoundAtTheSixthLookBoundAndActivated) {
    start();
    settle();
    const Uuid folder = folderOf({letter});
    const auto raised = raisedCount();
    ScopedTask focusing = focus(target(1, letter.id), folder);
    // Looks fall at 0, 0.1, 0.2, 0.3 and 0.4 s, so at 0.45 s five have failed and the next is due
    // at 0.5 s.
    executor.advance(0.45);
    window(1, "Письмо");
    show(1, letterPath);
    executor.advance(0.1);

    EXPECT_TRUE(focusing.isFinished());
    // Two checks for each of the six looks, the successful one included.
    EXPECT_EQ(checks, 2 * 6);
    EXPECT_GT(raisesOf(1, raised), 0u);
    const auto bound = instance->savedSetOpenSelections->at(folder).at(letter.id);
    // The last two fields are the file's own rule and its group's default; neither is set here, so
    // both stay empty.
    EXPECT_EQ(bound, (SavedCardWindowSelection{idOf(1), 1, OfficeKind::word, std::nullopt, std::nullopt}));
}

// The window shows the letter from the beginning and the first look would find it, so the missing
// raise can come only from the stale membership.
TEST_F(SavedWindowFocusTest, APanelReConfirmingItsWindowsThroughoutSpendsItsTwentyLooksWithoutSearching) {
    window(1, "Письмо");
    show(1, letterPath);
    start();
    settle();
    const auto raised = raisedCount();
    // Raising the flag at each check rather than once keeps it up even if something lowers it
    // between two looks.
    ScopedTask focusing = focus(target(1, letter.id), std::nullopt, [this] { instance->membershipStale = true; });
    executor.advance(1.95);  // twenty looks at 0, 0.1 … 1.9, and the pause after the last
    EXPECT_FALSE(focusing.isFinished());
    // From 1.95 to 2.05 s, past the pause that follows the look at 1.9 s.
    executor.advance(0.1);
    EXPECT_TRUE(focusing.isFinished());
    EXPECT_EQ(checks, 2 * 20);
    EXPECT_EQ(raisesOf(1, raised), 0u);
}

// The window is not made to show the letter, so a raise here comes from the record handed over and
// not from a matching path.
TEST_F(SavedWindowFocusTest, AHandedOverWindowIsActivatedWhereItIsUnlessItsEditorWouldNotShowTheTab) {
    window(1, "Письмо");
    start();
    settle();
    for (const bool sublime : {false, true}) {
        SCOPED_TRACE(sublime ? "an editor tab the editor does not answer for" : "a plain window");
        // A copy, so the tab put on it below does not reach the panel's own record of the window.
        AXWindowRecord record = instance->managed.at(idOf(1));
        if (sublime) {
            SublimeViewReference tab;
            tab.session = "s";
            tab.windowID = 1;
            tab.viewID = 2;
            record.sublimeView = tab;
        }
        FocusTarget handedOver = target(1, letter.id);
        handedOver.existingRecord = record;
        const auto raised = raisedCount();
        ScopedTask focusing = focus(handedOver, std::nullopt);
        // Far longer than the two seconds the twenty looks take, so a raise that came late would
        // still be counted.
        executor.advance(30);
        EXPECT_TRUE(focusing.isFinished());
        EXPECT_EQ(raisesOf(1, raised) > 0, !sublime);
    }
}

TEST_F(SavedWindowFocusTest, TheMatchedCardIsBoundOnlyWhereTheFileIsRememberedAndIsActivatedEither) {
    window(1, "Письмо");
    start();
    const SavedOpeningRule word = naming("com.microsoft.Word", "Word");
    const SavedOpeningRule pages = naming("com.apple.iWork.Pages", "Pages");
    // Word's group now defaults to Pages. Hence a selection without a rule of its own carries
    // `pages` in its last field, while the folder with its own rule carries `word` in the field
    // before it and leaves the last one empty.
    ASSERT_TRUE(store->repository().setOpeningDefault(pages, DocumentGroup::word()).has_value());
    store->publish();
    const Uuid listing = folderOf({letter});
    const Uuid other = folderOf({memo}, {}, "Другая");
    const Uuid ownRule = folderOf({letter}, {{letter.id, word}}, "Своя");

    // The selections are written with document id 0, because the live card's id is known only at
    // run time; `expected` below fills it in.
    const struct {
        const char* name;
        std::string shown;  // the window's document
        FocusTarget target;
        std::optional<Uuid> folder;
        bool pinned;
        bool activated;
        std::optional<SavedCardWindowSelection> inFolder;
        std::optional<SavedCardWindowSelection> inPins;
    } cases[] = {
        {"a card path through a symbolic link", "/Users/a/link.docx", target(1, letter.id), listing, false, true,
         SavedCardWindowSelection{0, 1, OfficeKind::word, std::nullopt, pages}, std::nullopt},
        {"«Все» with the file not pinned", letterPath, target(1, letter.id), std::nullopt, false, true, std::nullopt,
         std::nullopt},
        {"a folder no longer listing the file", letterPath, target(1, letter.id), other, false, true, std::nullopt,
         std::nullopt},
        {"a target without a saved file", letterPath, target(1, std::nullopt), listing, false, true, std::nullopt,
         std::nullopt},
        {"the file's own rule names an application", letterPath, target(1, letter.id), ownRule, false, true,
         SavedCardWindowSelection{0, 1, OfficeKind::word, word, std::nullopt}, std::nullopt},
        {"«Все» with the file pinned", letterPath, target(1, letter.id), std::nullopt, true, true, std::nullopt,
         SavedCardWindowSelection{0, 1, OfficeKind::word, std::nullopt, pages}},
        {"an application's window, whatever its file", "/Users/a/memo.docx",
         FocusTarget{1, "/Applications/Notes.app", std::nullopt, true, std::nullopt, std::nullopt}, listing, false,
         true, std::nullopt, std::nullopt},
        {"another file in the window", "/Users/a/memo.docx", target(1, letter.id), listing, false, false, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pin is not taken back, so the case that needs the letter unpinned has to stand
        // before this one in the table.
        if (c.pinned) pin(letter);
        show(1, c.shown);
        // Both maps start empty in each case, so what they hold afterwards was bound by this
        // focusing.
        instance->savedSetOpenSelections = std::map<Uuid, std::map<std::uint64_t, SavedCardWindowSelection>>{};
        instance->pinnedOpenSelections = std::map<std::uint64_t, SavedCardWindowSelection>{};
        // Gives the panel time to take in the changed document before raises are counted.
        executor.advance(1.5);
        settle();
        const auto raised = raisedCount();
        ScopedTask focusing = focus(c.target, c.folder);
        // Longer than all twenty looks, so the case whose window shows another file finishes too.
        executor.advance(2.5);
        ASSERT_TRUE(focusing.isFinished());
        EXPECT_EQ(raisesOf(1, raised) > 0, c.activated);

        auto expected = [&](std::optional<SavedCardWindowSelection> selection) {
            if (selection) selection->documentID = idOf(1);
            return selection;
        };
        std::optional<SavedCardWindowSelection> inFolder;
        // A folder in which nothing was bound has no entry at all, so it is asked for before `at`,
        // which would throw.
        if (c.folder && instance->savedSetOpenSelections->contains(*c.folder))
            inFolder = instance->savedSetOpenSelections->at(*c.folder).at(letter.id);
        EXPECT_EQ(inFolder, expected(c.inFolder));
        // Counting the folders also shows up a binding made under a folder other than the one
        // given.
        EXPECT_EQ(instance->savedSetOpenSelections->size(), inFolder ? 1u : 0u);
        std::optional<SavedCardWindowSelection> inPins;
        if (instance->pinnedOpenSelections->contains(letter.id)) inPins = instance->pinnedOpenSelections->at(letter.id);
        EXPECT_EQ(inPins, expected(c.inPins));
    }
}

// The same call is made with and without an opening under way; the generation and the stored task
// survive only in the first case.
TEST_F(SavedWindowFocusTest, CancellingAPendingFocusEndsOnlyTheWaitNotAnOpening) {
    start();
    settle();
    for (const bool opening : {true, false}) {
        SCOPED_TRACE(opening ? "while an opening runs" : "while the window is awaited");
        const Uuid generation = instance->savedSetOpenGeneration;
        // The check holds the controller weakly. The task is stored in the controller, so a strong
        // pointer in its check would make the two keep each other alive.
        const std::weak_ptr<WorkspaceController> weak = instance;
        instance->openingSavedSet = opening;
        instance->savedSetOpenTask =
            spawn(instance->focusOpenedSavedWindow(target(5, letter.id), std::nullopt, [weak, generation] {
                const auto self = weak.lock();
                return self && self->savedSetOpenGeneration == generation;
            }));
        // Looks at 0, 0.1 and 0.2 s have found no window 5, so the wait is pending when it is
        // cancelled.
        executor.advance(0.25);
        instance->cancelPendingSavedSetFocus();
        EXPECT_EQ(instance->savedSetOpenGeneration == generation, opening);
        EXPECT_EQ(instance->savedSetOpenTask.isEmpty(), !opening);

        const auto raised = raisedCount();
        window(5, "Письмо");
        show(5, letterPath);
        instance->openingSavedSet = false;
        // Ends 2.75 s after the start, past the last possible look at 1.9 s.
        executor.advance(2.5);
        // The wait that was left alone finds the window; the ended one never looks again.
        EXPECT_EQ(raisesOf(5, raised) > 0, opening);
        // Drops the task and the window, so the next round again begins with window 5 absent.
        instance->savedSetOpenTask = ScopedTask();
        sim.removeWindow(5);
        executor.advance(1.5);
    }
}

TEST_F(SavedWindowFocusTest, AnEditorTabIsShownByTheEditorBeforeItsWindowIsActivated) {
    sim.simulatedLaunchServices().installBundle(
        {"/Applications/Sublime Text.app", SublimeBridge::bundleIdentifier, "Sublime Text", {}, {}});
    bridge.switchOn();
    ASSERT_TRUE(bridge.enabled());
    window(1, "Письмо");
    start();
    settle();
    SublimeViewReference tab;
    tab.session = "s";
    tab.windowID = 1;
    tab.viewID = 2;

    enum class Editor { shows, refuses, silent, focusCancelled };
    const struct {
        const char* name;
        Editor editor;
        bool activated;
    } cases[] = {
        {"the editor shows the tab", Editor::shows, true},
        {"the editor will not show it", Editor::refuses, false},
        {"the editor never answers", Editor::silent, false},
        {"the focus is cancelled while the editor is asked", Editor::focusCancelled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FocusTarget handedOver = target(1, letter.id);
        handedOver.existingRecord = instance->managed.at(idOf(1));
        handedOver.existingRecord->sublimeView = tab;
        const auto raised = raisedCount();
        ScopedTask focusing = focus(handedOver, std::nullopt);
        // Long enough for the request to be written, short enough that no answer can be overdue.
        executor.advance(0.05);

        // Played by the plug-in: the one request waiting, about that tab.
        std::optional<std::filesystem::path> request;
        // The last entry wins, which is right as long as a finished case leaves no request behind.
        for (const auto& entry : std::filesystem::directory_iterator(bridge.root() / "requests"))
            request = entry.path();
        ASSERT_TRUE(request.has_value());
        std::ifstream in(*request);
        const auto asked = parseJson(std::string{std::istreambuf_iterator<char>(in), {}});
        ASSERT_TRUE(asked.has_value());
        EXPECT_EQ(asked->at("action"), "focus");
        EXPECT_EQ(asked->at("reference").at("viewID"), 2);
        EXPECT_EQ(raisesOf(1, raised), 0u);  // nothing is brought forward before the editor answers

        if (c.editor == Editor::focusCancelled) {
            // The check would still answer true, so it is the cancelled task itself that must keep
            // the window from being raised.
            focusing.cancel();
        } else if (c.editor == Editor::silent) {
            // Reaches 4.45 s after the start. The further 0.5 s below goes to 4.95 s, by which
            // time the bridge must have given up.
            executor.advance(4.4);
            EXPECT_FALSE(focusing.isFinished());  // the bridge is still waiting for its answer
        } else {
            Json answer = Json::object();
            answer["requestID"] = request->stem().string();
            answer["ok"] = c.editor == Editor::shows;
            // The answer takes the request's file name in the other directory, and its requestID
            // is that name without the extension.
            std::ofstream(bridge.root() / "responses" / request->filename()) << encodeJson(answer);
        }
        executor.advance(0.5);
        EXPECT_TRUE(focusing.isFinished());
        EXPECT_EQ(raisesOf(1, raised) > 0, c.activated);
    }
}

// Each change goes through the controller's own method, and each must both renew the generation
// and empty the stored task, even when the rule chosen is an empty one.
TEST_F(SavedWindowFocusTest, ChangingAnOpeningRuleEndsAPendingFocus) {
    start();
    settle();
    pin(letter);
    // A card without a window that names the letter both as its saved file and as its pin.
    OfficeDocument card;
    card.id = letter.id;
    card.kind = OfficeKind::word;
    card.savedOnly = true;
    card.savedFileID = letter.id;
    card.pinnedFileID = letter.id;
    const OpeningApplication pages{"com.apple.iWork.Pages", "Pages", std::nullopt};
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"the card's own application", [&] { instance->setCardOpeningApplication(pages, card); }},
        {"the card's empty rule", [&] { instance->setCardOpeningApplication(std::nullopt, card); }},
        {"its group's default", [&] { instance->setOpeningDefault(pages, DocumentGroup::word()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Uuid generation = instance->savedSetOpenGeneration;
        const std::weak_ptr<WorkspaceController> weak = instance;
        instance->savedSetOpenTask =
            spawn(instance->focusOpenedSavedWindow(target(5, letter.id), std::nullopt, [weak, generation] {
                const auto self = weak.lock();
                return self && self->savedSetOpenGeneration == generation;
            }));
        executor.advance(0.25);
        c.change();
        EXPECT_NE(instance->savedSetOpenGeneration, generation);
        EXPECT_TRUE(instance->savedSetOpenTask.isEmpty());

        // The window the ended wait was looking for shows up: it is not brought forward.
        const auto raised = raisedCount();
        window(5, "Письмо");
        show(5, letterPath);
        executor.advance(2.5);
        EXPECT_EQ(raisesOf(5, raised), 0u);
        // Window 5 must be gone before the next case, or its wait would find it at the first look.
        sim.removeWindow(5);
        executor.advance(1.5);
    }
}

}  // namespace
}  // namespace zorlan
