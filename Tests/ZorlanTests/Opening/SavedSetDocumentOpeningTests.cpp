#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../Panel/WorkspaceControllerFixture.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "Zorlan/Opening/SavedSetOpenService.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"

namespace zorlan {
namespace {

using Result = SavedSetOpenService::Result;
using Configurations = std::map<std::uint64_t, SavedCardOpeningConfiguration>;

constexpr const char* kWordPath = "/Applications/Microsoft Word.app";
constexpr const char* kPagesPath = "/Applications/Pages.app";
constexpr std::uint32_t kWordWindow = 7001;

// The arguments of one opening besides its references and panel.
struct Opening {
    std::optional<OpeningApplication> application;
    std::optional<Configurations> configurations;
    std::function<bool()> valid = [] { return true; };
};

// A started panel; Word opens Word documents by default and shows each in a window of its own, Pages opens them
// too (the panel does not follow its windows), Preview is installed but opens only PDFs.
class SavedSetDocumentOpeningTest : public PanelWorld {
public:
    ScriptedFileServices files;
    ScopedFileServices installedFiles{files};
    const std::string docx = mac::contentTypeForExtension("docx");
    mac::SimLaunchBehaviour word;

    SavedSetDocumentOpeningTest() {
        files.addFile("/Users/a/letter.docx");
        files.addFile("/Users/a/memo.docx");
        files.addFile("/Users/a/notes.weird");
        const struct {
            const char* path;
            const char* bundleID;
            const char* name;
            std::vector<std::string> types;
        } bundles[] = {
            {kPagesPath, "com.apple.iWork.Pages", "Pages", {docx}},
            {"/Applications/Preview.app", "com.apple.Preview", "Preview", {mac::contentTypeForExtension("pdf")}},
            {kWordPath, "com.microsoft.Word", "Microsoft Word", {docx}},
        };
        for (const auto& bundle : bundles) {
            sim.simulatedLaunchServices().installBundle(
                {bundle.path, bundle.bundleID, bundle.name, bundle.types, bundle.types});
            files.addApplication(bundle.path, bundle.bundleID);
        }
        word.documentWindowDelay = 3;
        word.documentWindow.number = kWordWindow;
        word.documentWindow.frame = {300, 200, 600, 400};
    }

    void scriptWord() { sim.simulatedLaunchServices().setLaunchBehaviour(kWordPath, word); }

    SavedFileReference reference(const std::string& path, std::string_view kind, std::uint64_t id) {
        auto made = SavedFileReference::make(*FileUrl::fromPath(path), kind, id, false);
        EXPECT_TRUE(made.has_value()) << path;
        return made.value_or(SavedFileReference{});
    }

    static OpeningApplication application(std::string bundleID, std::string name, std::string path) {
        return OpeningApplication{std::move(bundleID), std::move(name), std::move(path)};
    }

    static Task<void> run(std::shared_ptr<SavedSetOpenService> service, std::vector<SavedFileReference> references,
                          std::weak_ptr<WorkspaceController> instance, Opening opening, std::optional<Result>* out) {
        auto running = service->open(std::move(references), std::move(instance), opening.application,
                                     opening.configurations, opening.valid);
        *out = co_await std::move(running);
    }

    // Starts the opening; the caller advances the clock.
    ScopedTask start(const std::shared_ptr<WorkspaceController>& instance, std::vector<SavedFileReference> references,
                     Opening opening, std::optional<Result>* out) {
        return spawn(run(std::make_shared<SavedSetOpenService>(collaborators().office), std::move(references), instance,
                         std::move(opening), out));
    }

    std::optional<Result> open(const std::shared_ptr<WorkspaceController>& instance,
                               std::vector<SavedFileReference> references, Opening opening = {}) {
        std::optional<Result> out;
        ScopedTask task = start(instance, std::move(references), std::move(opening), &out);
        executor.advance(30);
        return out;
    }
};

TEST_F(SavedSetDocumentOpeningTest, TheChosenApplicationMustBeThereAndOpenTheFormat) {
    const auto instance = started();
    const auto pages = application("com.apple.iWork.Pages", "Pages", kPagesPath);
    const auto preview = application("com.apple.Preview", "Preview", "/Applications/Preview.app");
    const auto gone = application("com.example.Gone", "Gone", "/Applications/Gone.app");
    const auto rule = [](std::optional<OpeningApplication> chosen) {
        return SavedCardOpeningConfiguration{SavedOpeningRule{std::move(chosen)}, std::nullopt};
    };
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
    sheet.children = {mac::SimChild{0, "AXSheet", "", "Save", std::nullopt}};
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
    // Asked at the loop's step, after the resolution, after the format and after the lookup; then at the claim.
    int asked = 0;
    Opening opening;
    opening.valid = [&asked] { return ++asked < 5; };
    const auto result = open(instance, {reference("/Users/a/letter.docx", "word", 1)}, opening);
    ASSERT_TRUE(result);
    EXPECT_EQ(asked, 5);
    EXPECT_TRUE(result->notes.empty());
    EXPECT_EQ(result->opened, 0);
    EXPECT_TRUE(owner->savedSetClaims.empty());
    EXPECT_TRUE(sim.simulatedLaunchServices().openRequests().empty());
}

}  // namespace
}  // namespace zorlan
