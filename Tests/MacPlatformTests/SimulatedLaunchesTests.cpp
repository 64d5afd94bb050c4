/*
 * Checks what a launched application does on the simulated Mac after it starts: it opens scripted
 * windows after their delays, quits by itself, or fails to start. The fixture installs bundles and
 * attaches a launch behaviour to each path; the tests then start them by launchBundle, openURLs or
 * openApplication and move a manual executor's clock forward. Results are read through
 * accessibility attributes, the workspace's list of running applications and the recorded
 * requests. The three ways of starting share the same bundles and behaviours.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

// One display with two desktops; Calculator installed at two paths, Agent installed as an accessory application.
class SimulatedLaunchesTest : public ::testing::Test {
protected:
    zorlan::ManualExecutor executor;
    // Has to come before installed, services and ax, which are all built from it.
    SimulatedMac sim;
    ScopedSystem installed{sim};
    SimulatedLaunchServices& services = sim.simulatedLaunchServices();
    Accessibility& ax = sim.accessibility();

    SimulatedLaunchesTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        SimBundle calculator{"/Applications/Calculator.app", "com.apple.calculator", "Calculator", {}, {}};
        SimLaunchBehaviour opensWindows;
        SimWindow main;
        main.title = "Calculator";
        SimWindow palette;
        palette.subrole = "AXFloatingWindow";
        palette.frame = {10, 10, 90, 90};
        // Both delays count from the launch, not from each other: the main window is due at 0.5
        // and the palette at 1.0.
        opensWindows.windows = {{0.5, main}, {1.0, palette}};
        services.installBundle(calculator).setLaunchBehaviour(calculator.path, opensWindows);
        // The same bundle identifier is installed a second time under another path, so a test can
        // ask for one copy while the other is running.
        calculator.path = "/Volumes/Backup/Calculator.app";
        services.installBundle(calculator).setLaunchBehaviour(calculator.path, opensWindows);
        SimLaunchBehaviour agent;
        agent.activationPolicy = ActivationPolicy::accessory;
        agent.quitsAfter = 2;
        services.installBundle({"/Applications/Agent.app", "com.example.agent", "Agent", {}, {}})
            .setLaunchBehaviour("/Applications/Agent.app", agent);
    }

    // Filled in the order of the open() calls, so an index here is the number of the call within
    // the test.
    std::vector<std::optional<LaunchError>> completions;
    // The tests read the completion straight after this call without running the executor, so they
    // depend on openURLs reporting before it returns.
    void open(const std::string& app, OpenConfiguration configuration = {}) {
        sim.launchServices().openURLs({"file:///Users/me/a%20b.txt"}, app, configuration,
                                      [this](std::optional<LaunchError> error) { completions.push_back(error); });
    }
};

TEST_F(SimulatedLaunchesTest, ALaunchedApplicationOpensItsScriptedWindowsAfterTheirDelays) {
    const RunningApplicationRef app = sim.launchBundle("/Applications/Calculator.app", false);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier(), "com.apple.calculator");
    EXPECT_EQ(app->bundleURL(), "file:///Applications/Calculator.app/");
    EXPECT_EQ(app->localizedName(), "Calculator");
    EXPECT_EQ(app->activationPolicy(), ActivationPolicy::regular);
    EXPECT_FALSE(app->isActive());
    const AXUIElement element = Accessibility::createApplication(app->processIdentifier());
    Value windows;
    ASSERT_EQ(ax.copyAttributeValue(element, "AXWindows", &windows), AXError::success);
    // Until the first delay has passed the attribute is there with an empty array, and reading it
    // succeeds.
    EXPECT_EQ(windows, Value(Array{}));

    executor.advance(0.5);
    ASSERT_EQ(ax.copyAttributeValue(element, "AXWindows", &windows), AXError::success);
    ASSERT_EQ(windows.asArray()->size(), 1u);
    const AXUIElement first = *windows.asArray()->front().asElement();
    const std::uint32_t number = 50'000;  // launched windows take free numbers from here
    EXPECT_EQ(first, sim.windowElement(number));
    EXPECT_EQ(sim.window(number).spaces, (std::vector<std::uint64_t>{101}));  // the desktop shown at that moment

    // The palette opens later, in front.
    executor.advance(0.5);
    // By now 0.5 + 0.5 = 1.0 has passed since the launch, so the palette has opened and taken the
    // focus from the first window.
    Value focused;
    ASSERT_EQ(ax.copyAttributeValue(element, "AXFocusedWindow", &focused), AXError::success);
    Value subrole;
    ax.copyAttributeValue(*focused.asElement(), "AXSubrole", &subrole);
    EXPECT_EQ(subrole, Value("AXFloatingWindow"));

    // An application whose main window is not its focused one.
    sim.application(app->processIdentifier()).mainWindow = number;
    Value main;
    ASSERT_EQ(ax.copyAttributeValue(element, "AXMainWindow", &main), AXError::success);
    EXPECT_EQ(main, Value(first));
    // Zero stands for no focused window. Reading the attribute then gives noValue, not success
    // with an empty value.
    sim.application(app->processIdentifier()).focusedWindow = 0;
    EXPECT_EQ(ax.copyAttributeValue(element, "AXFocusedWindow", &focused), AXError::noValue);
}

TEST_F(SimulatedLaunchesTest, ASecondLaunchAnswersTheRunningCopyWhateverItsPath) {
    const RunningApplicationRef first = sim.launchBundle("/Volumes/Backup/Calculator.app", false);
    ASSERT_TRUE(first);
    // Matched by bundle identifier, not by path: the running copy answers and keeps the path it
    // was started from. The request to activate still applies to it.
    const RunningApplicationRef second = sim.launchBundle("/Applications/Calculator.app", true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->processIdentifier(), first->processIdentifier());
    EXPECT_EQ(second->bundleURL(), "file:///Volumes/Backup/Calculator.app/");
    EXPECT_TRUE(second->isActive());
    EXPECT_EQ(sim.workspace().runningApplications("com.apple.calculator").size(), 1u);
    // Well past both delays, so the two scripted windows are open, numbered in the order they
    // appeared.
    executor.advance(5);
    EXPECT_EQ(sim.window(50'000).ownerPID, first->processIdentifier());
    EXPECT_EQ(sim.window(50'001).ownerPID, first->processIdentifier());  // the scripted windows of one launch only

    // A path where nothing is installed gives an empty reference.
    EXPECT_FALSE(sim.launchBundle("/Applications/Nothing.app", true));
}

TEST_F(SimulatedLaunchesTest, AScriptedQuitEndsThatLaunchOnly) {
    const RunningApplicationRef agent = sim.launchBundle("/Applications/Agent.app", false);
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->activationPolicy(), ActivationPolicy::accessory);
    executor.advance(2);
    EXPECT_TRUE(agent->isTerminated());
    const RunningApplicationRef again = sim.launchBundle("/Applications/Agent.app", false);
    // Counted from the first launch, the second starts at 2 and is due to quit at 4. At 3.5 it
    // must still be running.
    executor.advance(1.5);
    EXPECT_FALSE(again->isTerminated());  // the first launch's quit does not reach the second
}

TEST_F(SimulatedLaunchesTest, OpeningFilesLaunchesTheApplicationOrReportsAnError) {
    // With this configuration the application starts without becoming active. The default
    // configuration used in the next call brings the same running copy forward.
    open("/Applications/Calculator.app", {false, true});
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0], std::nullopt);
    const auto running = sim.workspace().runningApplications("com.apple.calculator");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_FALSE(running[0]->isActive());
    open("/Applications/Calculator.app");
    EXPECT_TRUE(running[0]->isActive());

    // Two different failures: fails stops the launch itself and is reported as kLSUnknownErr,
    // while openError is handed to the caller unchanged.
    SimLaunchBehaviour fails;
    fails.fails = true;
    services.installBundle({"/Applications/Broken.app", "com.example.broken", "Broken", {}, {}})
        .setLaunchBehaviour("/Applications/Broken.app", fails);
    SimLaunchBehaviour refuses;
    refuses.openError = LaunchError{"NSCocoaErrorDomain", 256};
    services.installBundle({"/Applications/Refusing.app", "com.example.refusing", "Refusing", {}, {}})
        .setLaunchBehaviour("/Applications/Refusing.app", refuses);
    open("/Applications/Missing.app");
    open("/Applications/Broken.app");
    open("/Applications/Refusing.app");
    // The two Calculator calls took indexes 0 and 1, so 2, 3 and 4 belong to the missing, the
    // broken and the refusing application.
    EXPECT_EQ(completions[2], (LaunchError{kOSStatusErrorDomain, kLSApplicationNotFoundErr}));
    EXPECT_EQ(completions[3], (LaunchError{kOSStatusErrorDomain, kLSUnknownErr}));
    EXPECT_EQ(completions[4], (LaunchError{"NSCocoaErrorDomain", 256}));
    // An open that ends in openError leaves no running application behind.
    EXPECT_TRUE(sim.workspace().runningApplications("com.example.refusing").empty());

    const auto requests = services.openRequests();
    // Two successful calls and three failed ones: a request is recorded even when nothing could be
    // opened.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0],
              (SimOpenRequest{{"file:///Users/me/a%20b.txt"}, "/Applications/Calculator.app", {false, true}}));

    // A Mac without applications opens nothing.
    NoLaunchServices none;
    // Starts empty, so the comparison below also proves that the completion was called, even for
    // an empty list of addresses.
    std::optional<LaunchError> error;
    none.openURLs({}, "/Applications/Calculator.app", {}, [&](std::optional<LaunchError> e) { error = e; });
    EXPECT_EQ(error, (LaunchError{kOSStatusErrorDomain, kLSApplicationNotFoundErr}));
}

// Launch Services' application launch and the open request start an application the same way.
TEST_F(SimulatedLaunchesTest, LaunchingAnApplicationPlaysItsScriptedLaunch) {
    RunningApplicationRef launched;
    std::optional<LaunchError> error;
    services.openApplication("/Applications/Agent.app", false, [&](RunningApplicationRef app, auto reported) {
        launched = app;
        error = reported;
    });
    executor.runUntilIdle();
    ASSERT_TRUE(launched);
    EXPECT_FALSE(error);
    EXPECT_EQ(launched->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_FALSE(launched->isActive());
    // The scripted quit after 2 applies to this way of launching as well, just as it does for
    // launchBundle.
    executor.advance(2);
    EXPECT_TRUE(launched->isTerminated());

    services.openApplication("/Applications/Calculator.app", false,
                             [&](RunningApplicationRef app, auto) { launched = app; });
    executor.advance(0.5);
    ASSERT_TRUE(launched);
    Value windows;
    ASSERT_EQ(
        ax.copyAttributeValue(Accessibility::createApplication(launched->processIdentifier()), "AXWindows", &windows),
        AXError::success);
    // Only the main window, due at 0.5, is open; the palette would need another 0.5.
    EXPECT_EQ(windows.asArray()->size(), 1u);

    SimLaunchBehaviour fails;
    fails.fails = true;
    services.installBundle({"/Applications/Broken.app", "com.example.broken", "Broken", {}, {}})
        .setLaunchBehaviour("/Applications/Broken.app", fails);
    services.openApplication("/Applications/Broken.app", false, [&](RunningApplicationRef app, auto reported) {
        launched = app;
        error = reported;
    });
    executor.runUntilIdle();
    // Before this launch the variable still held Calculator, so an empty reference shows that the
    // callback ran and passed no application.
    EXPECT_FALSE(launched);
    EXPECT_EQ(error, (LaunchError{kOSStatusErrorDomain, kLSUnknownErr}));
}

}  // namespace
}  // namespace mac
