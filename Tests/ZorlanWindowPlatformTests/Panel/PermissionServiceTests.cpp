/*
 * Exercises the permission requests in two forms: static calls that ask at once, and awaitable
 * ones that line up on a background queue and hand their result back to the main executor. The
 * simulated system scripts the answers and records what was asked, so a test can check both the
 * result and the number of prompts. For the awaitable form the order matters: the main executor
 * queues the work, the background executor does it, and the main executor must run again before
 * the tasks finish. The last test addresses the simulated workspace itself, not the service.
 */
#include "ZorlanWindowPlatform/Panel/PermissionService.hpp"

#include "MacPlatform/AppleEvents.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"
#include "ZorlanWindowPlatformTests/WindowPlatformFixture.hpp"

namespace zorlan {
namespace {

using PermissionServiceTest = WindowPlatformTest;
using AutomationRequest = mac::SimulatedPermissions::AutomationRequest;

TEST_F(PermissionServiceTest, RequestsRunOneAtATimeOnItsQueue) {
    // Runs nothing until told to, which lets the test look at the queue between asking and
    // answering.
    ManualBackgroundExecutor background;
    PermissionService service(&background);
    sim.simulatedPermissions().setCaptureRequestAnswer(false).setAutomationStatus("com.apple.TextEdit", -1743);
    const Task<bool> capture = spawn(service.requestCapture());
    const Task<std::int32_t> automation = spawn(service.requestAutomation("com.apple.TextEdit"));
    // Starts both tasks and runs them up to the point where they wait for the queue.
    executor.runUntilIdle();
    EXPECT_EQ(background.pendingCount(), 1u);  // one drain of the queue, not one item per request
    // Reaching the queue must not ask the system yet; that would mean a request had run on the
    // main executor.
    EXPECT_EQ(sim.simulatedPermissions().captureRequestCount(), 0u);
    background.runAll();
    // The answers exist by now, but the waiting tasks resume on the main executor and are
    // unfinished until it runs.
    executor.runUntilIdle();
    ASSERT_TRUE(capture.isFinished());
    ASSERT_TRUE(automation.isFinished());
    EXPECT_FALSE(*capture.result());
    EXPECT_EQ(*automation.result(), -1743);
    EXPECT_EQ(sim.simulatedPermissions().captureRequestCount(), 1u);
    EXPECT_EQ(sim.simulatedPermissions().automationRequests(),
              (std::vector<AutomationRequest>{{"com.apple.TextEdit", true}}));
}

TEST_F(PermissionServiceTest, AutomationAnswersTheStatusOrParamErrWithoutATarget) {
    // The status comes back as the system gave it, refusals included, not reduced to yes or no.
    const struct {
        const char* bundleID;
        std::int32_t scripted, expected;
    } cases[] = {
        {"com.apple.finder", 0, 0},
        {"com.microsoft.Word", -1743, -1743},
        {"com.microsoft.Excel", -1744, -1744},
        {"", 0, mac::paramErr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundleID);
        sim.simulatedPermissions().setAutomationStatus(c.bundleID, c.scripted);
        EXPECT_EQ(PermissionService::requestAutomationNow(c.bundleID), c.expected);
    }
    EXPECT_EQ(mac::paramErr, -50);
    // Asked with the prompt allowed, for every real target.
    EXPECT_EQ(sim.simulatedPermissions().automationRequests(),
              (std::vector<AutomationRequest>{
                  {"com.apple.finder", true}, {"com.microsoft.Word", true}, {"com.microsoft.Excel", true}}));
}

TEST_F(PermissionServiceTest, ScreenCaptureRequestAnswersTheUsersChoice) {
    EXPECT_TRUE(PermissionService::requestCaptureNow());  // granted unless scripted otherwise
    sim.simulatedPermissions().setCaptureRequestAnswer(false);
    EXPECT_FALSE(PermissionService::requestCaptureNow());
    // The count includes the refused request as well as the granted one.
    EXPECT_EQ(sim.simulatedPermissions().captureRequestCount(), 2u);
}

TEST_F(PermissionServiceTest, TheWorkspaceRecordsWhatItWasAskedToOpenAndShow) {
    EXPECT_TRUE(sim.workspace().openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_Automation"));
    sim.workspace().activateFileViewerSelecting({"file:///Applications/Zorlan.app/"});
    EXPECT_EQ(sim.simulatedPermissions().openedURLs(),
              std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_Automation"});
    // Each call records one list of selected files, hence the nested vector for a single file.
    EXPECT_EQ(sim.simulatedPermissions().fileViewerSelections(),
              (std::vector<std::vector<std::string>>{{"file:///Applications/Zorlan.app/"}}));
}

}  // namespace
}  // namespace zorlan
