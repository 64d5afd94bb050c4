// The demo's document applications, run in a home folder that holds the files their windows name (as run.sh makes
// them): every document window closes with its close button, and every document is saved and closed through its
// application's Apple events, as on a Mac.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/FileTestSupport.hpp"
#include "Zorlan/Automation/DocumentWindowCloseService.hpp"
#include "Zorlan/Automation/OfficeSaveAutomation.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Resources.hpp"

namespace zorlan {
namespace {

// Loads the demo scenario into a new simulated Mac for each test, with a temporary folder as the
// home. `installed` refers to `sim` and is declared after it, so it is destroyed first.
class DemoDocumentClosingTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    testing::TemporaryDirectory home;

    DemoDocumentClosingTest() {
        const std::string demo = (resourceFolder() / "Scenarios" / "demo.json").string();
        std::ifstream file(demo, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The temporary path is passed as the home folder, so the documents named by the scenario
        // lie beneath it; documentFile() checks this for each window.
        const auto loaded = mac::loadScenario(sim, text, resourceFolder() / "Scenarios", home.path().string());
        // The error is read only when the check fails, as the streamed part of the macro is not
        // evaluated otherwise.
        EXPECT_TRUE(loaded) << loaded.error().description();
        sim.setAccessibilityTrusted(true);
    }

    // The file window `number` shows, made in the home folder.
    std::string documentFile(std::uint32_t number) {
        // A window names its document either as a file URL or as a plain path string; both are
        // reduced to a path here.
        const mac::Value& document = *sim.window(number).document;
        std::string path;
        if (const auto url = document.asUrl())
            path = FileUrl::parse(url->absoluteString)->path();
        else
            path = *document.asString();
        EXPECT_TRUE(path.starts_with(home.path().string() + "/")) << path;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the path is returned.
        std::ofstream(path) << "content";
        return path;
    }

    // The simulator throws out_of_range for a window number it does not know, which is how a
    // closed window is recognised.
    bool windowExists(std::uint32_t number) {
        try {
            sim.window(number);
            return true;
        } catch (const std::out_of_range&) {
            return false;
        }
    }
};

TEST_F(DemoDocumentClosingTest, EveryDocumentWindowClosesWithItsCloseButton) {
    for (const std::uint32_t number : {1001u, 1002u, 1101u, 1102u, 1201u, 1202u, 1301u}) {
        SCOPED_TRACE(number);
        // No time is advanced between the press and the next check, so the window must disappear
        // during the call itself.
        EXPECT_EQ(DocumentWindowCloseService::request(sim.windowElement(number)),
                  DocumentWindowCloseService::Result::closing);
        EXPECT_FALSE(windowExists(number));
    }
}

TEST_F(DemoDocumentClosingTest, EveryDocumentIsSavedAndClosedThroughItsApplication) {
    // Pairs each window with the process that owns it and the kind that selects the automation
    // profile.
    const struct {
        std::uint32_t window;
        std::int32_t pid;
        OfficeKind kind;
    } cases[] = {
        {1001, 501, OfficeKind::word}, {1002, 501, OfficeKind::word}, {1101, 502, OfficeKind::excel},
        {1102, 502, OfficeKind::excel}, {1201, 503, OfficeKind::pdf}, {1202, 503, OfficeKind::pdf},
        {1301, 504, OfficeKind::text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        // The profile pointer is dereferenced unchecked, so a kind may be listed above only if its
        // provider has an automation.
        OfficeSaveAutomation automation(*OfficeDocumentProvider::provider(c.kind)->automation);
        // Built while the window still exists, because its document and title are read from it.
        // documentFile() also creates the file, so it is in place before prepare() runs.
        const SaveCloseTarget target{c.window, c.window, c.pid, documentFile(c.window), false, sim.window(c.window).title};
        const auto prepared = automation.prepare(target);
        ASSERT_TRUE(prepared) << toString(prepared.error().failure);
        // Comes after prepare(), which saves pending changes; close() refuses a document that
        // still has some.
        const auto closed = automation.close(target);
        ASSERT_TRUE(closed) << toString(closed.error().failure);
        EXPECT_FALSE(windowExists(c.window));
    }
}

}  // namespace
}  // namespace zorlan
