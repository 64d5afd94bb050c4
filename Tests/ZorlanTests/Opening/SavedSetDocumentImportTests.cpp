#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedAppleEvents.hpp"
#include "SavedSetDocumentFixture.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {
namespace {

using namespace document_opening;
using Notes = std::map<std::uint64_t, std::string>;

constexpr const char* kNumbersPath = "/Applications/Numbers.app";
constexpr const char* kKeynotePath = "/Applications/Keynote.app";

// Numbers and Keynote import files of other formats as new documents without a path; the window of such a document
// is named by the application's answer to Apple events. Each starts with a known process id.
class SavedSetDocumentImportTest : public SavedSetDocumentOpeningTest {
public:
    struct IWork {
        const char* path;
        const char* bundleID;
        const char* name;
        std::int32_t pid;
        std::uint32_t firstImportWindow;
        std::vector<std::string> extensions;
    };
    const IWork numbers{kNumbersPath, "com.apple.iWork.Numbers", "Numbers", 70, 60001, {"numbers", "xlsx"}};
    const IWork keynote{kKeynotePath, "com.apple.iWork.Keynote", "Keynote", 71, 61001, {"key", "pptx"}};
    mac::SimulatedAppleEvents& events = sim.simulatedAppleEvents();
    LogCapture log;

    SavedSetDocumentImportTest() {
        for (const IWork& application : {numbers, keynote}) {
            std::vector<std::string> types;
            for (const auto& extension : application.extensions)
                types.push_back(mac::contentTypeForExtension(extension));
            sim.simulatedLaunchServices().installBundle(
                {application.path, application.bundleID, application.name, types, {}});
            files.addApplication(application.path, application.bundleID);
        }
        files.addFile("/Users/a/Budget.xlsx");
        files.addFile("/Users/a/Deck.pptx");
        files.addFile("/Users/a/Report.KEY");
    }

    // The next start of the application gets its process id and answers Apple events; a plain open shows the file
    // in window `plainWindow` after a second.
    void prepare(const IWork& application, std::uint32_t plainWindow) {
        sim.simulatedLaunchServices().scriptLaunch(application.path, {0, std::nullopt, false, application.pid});
        mac::SimLaunchBehaviour behaviour;
        behaviour.documentWindowDelay = 1;
        behaviour.documentWindow.number = plainWindow;
        sim.simulatedLaunchServices().setLaunchBehaviour(application.path, behaviour);
        events.addApplication(application.pid, mac::SimScriptingTerms{});
        events.application(application.pid).import.spaces = {101};
        events.application(application.pid).import.firstWindow = application.firstImportWindow;
    }

    OpeningApplication chosen(const IWork& application) const {
        return OpeningApplication{application.bundleID, application.name, application.path};
    }

    std::vector<std::string> fileOpeningLines() const { return log.messages("FileOpening"); }
};

TEST_F(SavedSetDocumentImportTest, FilesOfAnotherFormatAreImportedAndTheirWindowFoundByItsBinding) {
    const auto instance = started();
    const struct {
        const char* name;
        const IWork& application;
        const char* path;
        const char* kind;
        bool imported;
    } cases[] = {
        {"numbers with a spreadsheet", numbers, "/Users/a/Budget.xlsx", "excel", true},
        {"keynote with a presentation", keynote, "/Users/a/Deck.pptx", "powerPoint", true},
        // The extension is compared lower-cased: Keynote's own format opens as it is.
        {"keynote with its own format in capitals", keynote, "/Users/a/Report.KEY", "keynote", false},
    };
    std::uint64_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t plainWindow = 7500 + static_cast<std::uint32_t>(++id);
        prepare(c.application, plainWindow);
        events.clearSent();
        const std::size_t requestsBefore = sim.simulatedLaunchServices().openRequests().size();
        const std::size_t bindingsBefore = store->importedWindowCount();
        Opening opening;
        opening.application = chosen(c.application);
        const auto result = open(instance, {reference(c.path, c.kind, id)}, opening);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->notes.empty());
        EXPECT_EQ(result->opened, 1);
        ASSERT_TRUE(result->focusTarget);
        const std::uint32_t window = c.imported ? c.application.firstImportWindow : plainWindow;
        EXPECT_EQ(result->focusTarget->windowID, window);
        EXPECT_EQ(result->focusTarget->fileID, std::optional<std::uint64_t>(id));
        ASSERT_TRUE(instance->savedSetTargetFrame());
        EXPECT_EQ(sim.window(window).frame, *instance->savedSetTargetFrame());
        ASSERT_EQ(owner->savedSetClaims.size(), static_cast<std::size_t>(id));
        EXPECT_EQ(owner->savedSetClaims.back().first, window);

        const auto sent = events.sentIDs(c.application.pid);
        EXPECT_EQ(!sent.empty() && sent.front() == "odoc", c.imported);
        EXPECT_EQ(sim.simulatedLaunchServices().openRequests().size(), requestsBefore + (c.imported ? 0 : 1));
        // The imported document has no path: its window is known by the binding the wait made.
        EXPECT_EQ(store->importedWindowCount(), bindingsBefore + (c.imported ? 1 : 0));
        EXPECT_TRUE(fileOpeningLines().empty());
        instance->stop();
        quit(c.application.bundleID);
    }
}

TEST_F(SavedSetDocumentImportTest, AFailedReceiptIsLoggedWithItsCodeAndEndsTheFile) {
    const auto instance = started();
    const struct {
        const char* name;
        std::int32_t code;
        const char* note;
    } cases[] = {
        {"automation not permitted", -1743, "Разрешите автоматизацию приложения для импорта"},
        {"timed out", -1712, "Не удалось определить окно импорта"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(numbers, 7600);
        events.application(numbers.pid).faults = {{"odoc", "", mac::SimEventFault::Kind::osError, c.code}};
        const std::size_t linesBefore = fileOpeningLines().size();
        Opening opening;
        opening.application = chosen(numbers);
        std::optional<Result> result;
        {
            ScopedTask task = start(instance, {reference("/Users/a/Budget.xlsx", "excel", 1)}, opening, &result);
            executor.runUntilIdle();
            // Ends at once: there is no wait for a window.
            ASSERT_TRUE(result);
        }
        EXPECT_EQ(result->notes, (Notes{{1, c.note}}));
        EXPECT_EQ(result->opened, 0);
        EXPECT_TRUE(owner->savedSetClaims.empty());
        const auto lines = fileOpeningLines();
        EXPECT_EQ(std::count(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(),
                             "Import receipt failed code=" + std::to_string(c.code)),
                  1);
        quit(numbers.bundleID);
    }
}

// The panel moved while Numbers was being asked for the imported window and the receipt failed: the file is still
// told and logged (the user may have to allow the automation), and the opening ends at its next check.
TEST_F(SavedSetDocumentImportTest, AReceiptThatFailsAfterTheContextIsLostIsStillToldThenTheOpeningEnds) {
    const auto instance = started();
    prepare(numbers, 7600);
    events.application(numbers.pid).faults = {{"odoc", "", mac::SimEventFault::Kind::osError, -1743}};
    Opening opening;
    opening.application = chosen(numbers);
    // Valid until the import's first Apple event has gone out.
    opening.valid = [this] { return events.sentIDs(numbers.pid).empty(); };
    std::optional<Result> result;
    {
        ScopedTask task = start(
            instance, {reference("/Users/a/Budget.xlsx", "excel", 1), reference("/Users/a/Deck.pptx", "powerPoint", 2)},
            opening, &result);
        executor.runUntilIdle();
        ASSERT_TRUE(result);
    }
    // Not the next file: Numbers does not open presentations, which would have left a note of its own.
    EXPECT_EQ(result->notes, (Notes{{1, "Разрешите автоматизацию приложения для импорта"}}));
    EXPECT_EQ(result->opened, 0);
    EXPECT_EQ(fileOpeningLines(), std::vector<std::string>{"Import receipt failed code=-1743"});
}

// The receipt names a window that exists already: the wait's first look, made at once, finds it.
TEST_F(SavedSetDocumentImportTest, TheImportedWindowIsTakenAtTheWaitsFirstLook) {
    const auto instance = started();
    prepare(numbers, 7600);
    Opening opening;
    opening.application = chosen(numbers);
    std::optional<Result> result;
    ScopedTask task = start(instance, {reference("/Users/a/Budget.xlsx", "excel", 1)}, opening, &result);
    executor.runUntilIdle();
    ASSERT_EQ(owner->savedSetClaims.size(), 1u);
    EXPECT_EQ(owner->savedSetClaims[0].first, numbers.firstImportWindow);
}

}  // namespace
}  // namespace zorlan
