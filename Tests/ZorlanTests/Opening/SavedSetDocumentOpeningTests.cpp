#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SavedSetDocumentFixture.hpp"

namespace zorlan {
namespace {

using namespace document_opening;

TEST_F(SavedSetDocumentOpeningTest, TheChosenApplicationMustBeThereAndOpenTheFormat) {
    const auto instance = started();
    const auto pages = application("com.apple.iWork.Pages", "Pages", kPagesPath);
    const auto preview = application("com.apple.Preview", "Preview", "/Applications/Preview.app");
    const auto gone = application("com.example.Gone", "Gone", "/Applications/Gone.app");
    const auto wordPreview = application("com.microsoft.word", "Word Preview", kWordPreviewPath);
    const struct {
        const char* name;
        Opening opening;
        std::vector<SavedFileReference> references;
        std::map<std::uint64_t, std::string> notes;
        int opened;
        std::vector<std::string> launchOnly;
    } cases[] = {
        // Pages is not followed: both files are only launched, and Pages is named once.
        {"application argument",
         {pages, Configurations{{1, rule(preview)}}},
         {reference("/Users/a/letter.docx", "word", 1), reference("/Users/a/memo.docx", "word", 2)},
         {},
         2,
         {"Pages"}},
        {"rule naming an application not listed for the type",
         {std::nullopt, Configurations{{1, rule(preview)}}},
         {reference("/Users/a/letter.docx", "word", 1)},
         {{1, "Приложение не поддерживает формат"}},
         0,
         {}},
        // Installed, and the type lists Word, whose identifier is the same but for its case.
        {"rule naming an application listed only in another case",
         {std::nullopt, Configurations{{1, rule(wordPreview)}}},
         {reference("/Users/a/letter.docx", "word", 1)},
         {{1, "Приложение не поддерживает формат"}},
         0,
         {}},
        {"rule naming an application not installed",
         {std::nullopt, Configurations{{1, rule(gone)}}},
         {reference("/Users/a/letter.docx", "word", 1)},
         {{1, "Приложение не найдено"}},
         0,
         {}},
        // An inheriting rule stands for the system's application, and no application opens this type.
        {"inheriting rule without a system application",
         {std::nullopt, Configurations{{3, rule(std::nullopt)}}},
         {reference("/Users/a/notes.weird", "word", 3)},
         {{3, "Нет приложения для открытия"}},
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = open(instance, c.references, c.opening);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->notes, c.notes);
        EXPECT_EQ(result->opened, c.opened);
        EXPECT_EQ(result->launchOnlyApplications, c.launchOnly);
        EXPECT_FALSE(result->focusTarget);
    }
    // Only the launch-only files were handed over, with Pages brought forward.
    const auto requests = sim.simulatedLaunchServices().openRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.applicationPath, kPagesPath);
        EXPECT_TRUE(request.configuration.activates);
    }
}

TEST_F(SavedSetDocumentOpeningTest, TheRuleComesFromTheCallersConfigurationsWhenGiven) {
    const auto instance = started();
    const auto pages = application("com.apple.iWork.Pages", "Pages", kPagesPath);
    const struct {
        const char* name;
        SavedOpeningRules pinnedRules;  // the controller's rules on the tab of all cards
        SavedOpeningRules defaults;     // the library's group defaults
        std::optional<Configurations> configurations;
        const char* started;  // the application the file was handed to
        std::vector<std::string> launchOnly;
    } cases[] = {
        {"the controller's rule without configurations", {{"1", {pages}}}, {}, std::nullopt, kPagesPath, {"Pages"}},
        // Word, the system's application, is followed by the panel: no launch-only name.
        {"configurations without an entry for the file",
         {{"1", {pages}}},
         {},
         Configurations{{2, rule(pages)}},
         kWordPath,
         {}},
        {"an inheriting rule takes the group default",
         {},
         {{"word", {pages}}},
         Configurations{{1, rule(std::nullopt)}},
         kPagesPath,
         {"Pages"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editLibrary([&](SavedSetsLibrary& library) {
            library.pins = SavedPins{{1}, c.pinnedRules};
            library.openingDefaults = c.defaults;
        });
        const std::size_t before = sim.simulatedLaunchServices().openRequests().size();
        Opening opening;
        opening.configurations = c.configurations;
        const auto result = open(instance, {reference("/Users/a/letter.docx", "word", 1)}, opening);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->launchOnlyApplications, c.launchOnly);
        const auto requests = sim.simulatedLaunchServices().openRequests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().applicationPath, c.started);
    }
}

// The file moves between its first resolution and the hand-over: nothing is started, whether the panel would
// follow its window or not.
TEST_F(SavedSetDocumentOpeningTest, AFileMovedBeforeTheHandOverIsNotStarted) {
    const auto instance = started();
    const struct {
        const char* name;
        std::optional<OpeningApplication> application;
    } cases[] = {
        {"launch only", application("com.apple.iWork.Pages", "Pages", kPagesPath)},
        {"followed window", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.addFile("/Users/a/moving.docx");
        // Asked as the opening starts, at the loop's step, after the resolution, then after the format: the file
        // moves before it is resolved again.
        int asked = 0;
        Opening opening;
        opening.application = c.application;
        opening.valid = [&] {
            if (++asked == 4) files.move("/Users/a/moving.docx", "/Users/a/Archive/moving.docx");
            return true;
        };
        const auto result = open(instance, {reference("/Users/a/moving.docx", "word", 1)}, opening);
        ASSERT_TRUE(result);
        EXPECT_GE(asked, 4);
        EXPECT_EQ(result->notes, (std::map<std::uint64_t, std::string>{{1, "Файл изменил расположение"}}));
        EXPECT_EQ(result->opened, 0);
        EXPECT_TRUE(result->launchOnlyApplications.empty());
        EXPECT_TRUE(sim.simulatedLaunchServices().openRequests().empty());
        files.remove("/Users/a/Archive");
    }
}

TEST_F(SavedSetDocumentOpeningTest, AWindowShowingTheFileIsClaimedPlacedAndReleased) {
    word.documentWindow.minimized = true;
    scriptWord();
    const auto instance = started();
    const auto result = open(instance, {reference("/Users/a/letter.docx", "word", 1)});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->notes.empty());
    EXPECT_EQ(result->opened, 1);
    const std::vector<std::uint32_t> windows{kWordWindow};
    ASSERT_TRUE(result->focusTarget);
    EXPECT_EQ(result->focusTarget->windowID, windows[0]);
    EXPECT_EQ(result->focusTarget->path, "/Users/a/letter.docx");
    EXPECT_EQ(result->focusTarget->fileID, std::optional<std::uint64_t>(1));
    EXPECT_FALSE(result->focusTarget->application);
    EXPECT_FALSE(result->focusTarget->fullScreenRecord);
    EXPECT_FALSE(result->focusTarget->existingRecord);
    EXPECT_FALSE(sim.window(windows[0]).minimized);
    ASSERT_TRUE(instance->savedSetTargetFrame());
    EXPECT_EQ(sim.window(windows[0]).frame, *instance->savedSetTargetFrame());
    ASSERT_EQ(owner->savedSetClaims.size(), 1u);
    EXPECT_EQ(owner->savedSetClaims[0].first, windows[0]);
    EXPECT_EQ(owner->releases, std::vector<std::uint32_t>{windows[0]});
    // Started in the background: the window is brought forward by the caller.
    ASSERT_EQ(sim.simulatedLaunchServices().openRequests().size(), 1u);
    EXPECT_FALSE(sim.simulatedLaunchServices().openRequests()[0].configuration.activates);

    // Opened again, the file is found in its window and not handed over a second time.
    const auto again = open(instance, {reference("/Users/a/letter.docx", "word", 1)});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->opened, 1);
    EXPECT_EQ(sim.simulatedLaunchServices().openRequests().size(), 1u);
    EXPECT_EQ(owner->releases.size(), 2u);
}

TEST_F(SavedSetDocumentOpeningTest, WindowsThatCannotBePlacedEndTheFileWithoutAClaim) {
    mac::SimWindow sheet = word.documentWindow;
    sheet.children = {mac::SimChild{0, "AXSheet", "", "Save", std::nullopt, std::nullopt, {}, 0}};
    mac::SimWindow fullScreen = word.documentWindow;
    fullScreen.fullScreen = true;
    const struct {
        const char* name;
        std::optional<mac::SimWindow> window;  // none: Word shows nothing
        std::map<std::uint64_t, std::string> notes;
        int opened;
        bool needsMac;
        bool fullScreenRecord;
    } cases[] = {
        {"no window within the wait", std::nullopt, {{1, "Окно не удалось определить"}}, 0, false, false},
        {"a sheet", sheet, {{1, "Завершите диалог редактора"}}, 0, true, false},
        {"full screen", fullScreen, {}, 1, false, true},
    };
    std::uint32_t number = kWordWindow;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        word.documentWindowDelay = c.window ? std::optional<double>(3) : std::nullopt;
        if (c.window) word.documentWindow = *c.window;
        word.documentWindow.number = ++number;
        scriptWord();
        const auto instance = started();
        const auto result = open(instance, {reference("/Users/a/letter.docx", "word", 1)});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->notes, c.notes);
        EXPECT_EQ(result->opened, c.opened);
        EXPECT_EQ(result->needsMac, c.needsMac);
        EXPECT_EQ(result->focusTarget && result->focusTarget->fullScreenRecord, c.fullScreenRecord);
        EXPECT_TRUE(owner->savedSetClaims.empty());
        instance->stop();
        // Word quits, so that the next case starts it afresh.
        for (const auto& running : sim.workspace().runningApplications("com.microsoft.Word"))
            sim.terminateApplication(running->processIdentifier());
    }
}

TEST_F(SavedSetDocumentOpeningTest, AClaimRefusedByAnotherPanelCountsOnlyForAPinnedFile) {
    scriptWord();
    const auto instance = started();
    std::optional<Result> out;
    {
        ScopedTask task = start(instance, {reference("/Users/a/letter.docx", "word", 1)}, {}, &out);
        executor.advance(2.9);
        // The window that is about to appear already belongs to another panel.
        owner->reservedElsewhere.insert(kWordWindow);
        executor.advance(20);
    }
    ASSERT_TRUE(out);
    EXPECT_EQ(out->notes, (std::map<std::uint64_t, std::string>{{1, "Открыт в другой панели"}}));
    EXPECT_EQ(out->opened, 0);
    EXPECT_TRUE(owner->releases.empty());
}

TEST_F(SavedSetDocumentOpeningTest, AnOpeningThatStopsWaitingLeavesNoNoteNoCountAndNoClaim) {
    scriptWord();
    const auto instance = started();
    bool valid = true;
    std::optional<Result> out;
    Opening opening;
    opening.valid = [&valid] { return valid; };
    {
        ScopedTask task = start(instance, {reference("/Users/a/letter.docx", "word", 1)}, opening, &out);
        executor.advance(1);
        task.cancel();
        executor.advance(20);
    }
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->notes.empty());
    EXPECT_EQ(out->opened, 0);
    EXPECT_TRUE(owner->savedSetClaims.empty());
}

// The panel moved or the desktop changed just before the claim: the user must not be told that the file is open in
// another panel.
TEST_F(SavedSetDocumentOpeningTest, AContextLostAtTheClaimEndsTheOpeningWithoutANote) {
    sim.addApplication(4100, "com.microsoft.Word", "Microsoft Word");
    mac::SimWindow shown = word.documentWindow;
    shown.ownerPID = 4100;
    shown.spaces = {101};
    shown.document = mac::Value(mac::Url{"file:///Users/a/letter.docx"});
    sim.addWindow(shown);
    const auto instance = started();
    // Asked as the opening starts, at the loop's step, after the resolution, after the format and after the lookup;
    // then at the claim.
    int asked = 0;
    Opening opening;
    opening.valid = [&asked] { return ++asked < 6; };
    const auto result = open(instance, {reference("/Users/a/letter.docx", "word", 1)}, opening);
    ASSERT_TRUE(result);
    EXPECT_EQ(asked, 6);
    EXPECT_TRUE(result->notes.empty());
    EXPECT_EQ(result->opened, 0);
    EXPECT_TRUE(owner->savedSetClaims.empty());
    EXPECT_TRUE(sim.simulatedLaunchServices().openRequests().empty());
}

// An application that is not installed is worth telling even when the panel moved during the lookup; the opening
// ends right after, before the next file.
TEST_F(SavedSetDocumentOpeningTest, AMissingApplicationIsNotedEvenWhenTheContextTurnedInvalidMeanwhile) {
    const auto instance = started();
    const auto gone = application("com.example.Gone", "Gone", "/Applications/Gone.app");
    // Asked as the opening starts, at the loop's step, after the resolution and after the format; invalid from the
    // lookup on.
    int asked = 0;
    Opening opening;
    opening.configurations = Configurations{{1, rule(gone)}, {2, rule(gone)}};
    opening.valid = [&asked] { return ++asked < 5; };
    const auto result = open(
        instance, {reference("/Users/a/letter.docx", "word", 1), reference("/Users/a/memo.docx", "word", 2)}, opening);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->notes, (std::map<std::uint64_t, std::string>{{1, "Приложение не найдено"}}));
    EXPECT_EQ(asked, 5);
}

}  // namespace
}  // namespace zorlan
