/*
 * Checks how the simulated Launch Services answer a request to start an application: with a
 * process, with an error, with neither, or only after a scripted delay. Answers arrive through a
 * callback, so the tests run or advance a manual executor before they look at the result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

// Both fields may be empty, which is an answer in its own right. A callback that never ran shows
// as an empty optional around the whole struct.
struct Answer {
    std::optional<std::int32_t> pid;
    std::optional<LaunchError> error;
};

class SimulatedLaunchTest : public ::testing::Test {
public:
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    // Refers into sim, so it has to be declared after it.
    SimulatedLaunchServices& services = sim.simulatedLaunchServices();
    const std::string keynote = "/Applications/Keynote.app";

    SimulatedLaunchTest() {
        services.installBundle({keynote, "com.apple.iWork.Keynote", "Keynote", {}, {}});
        sim.addApplication(40, "com.apple.finder", "Finder");
        sim.setFrontmostApplication(40);
    }

    // The callback writes to a local variable by reference, so it must not run after this method
    // has returned. The delayed launch below therefore keeps its own variable and moves the clock
    // itself.
    std::optional<Answer> launch(const std::string& path, bool activates) {
        std::optional<Answer> answer;
        services.openApplication(path, activates, [&](RunningApplicationRef running, std::optional<LaunchError> error) {
            answer = Answer{running ? std::optional(running->processIdentifier()) : std::nullopt, error};
        });
        executor.runUntilIdle();
        return answer;
    }
};

TEST_F(SimulatedLaunchTest, AnInstalledBundleStartsOnceAndIsFrontmostOnlyWhenAskedTo) {
    const auto first = launch(keynote, false);
    ASSERT_TRUE(first && first->pid);
    EXPECT_EQ(*first->pid, 20000);
    EXPECT_EQ(sim.workspace().runningApplication(20000)->bundleIdentifier(), "com.apple.iWork.Keynote");
    EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), 40);

    // Running already: the same application answers, and now comes forward.
    const auto second = launch(keynote, true);
    ASSERT_TRUE(second && second->pid);
    EXPECT_EQ(*second->pid, 20000);
    EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), 20000);
    EXPECT_EQ(services.launchRequests(), (std::vector<SimLaunchRequest>{{keynote, false}, {keynote, true}}));
}

TEST_F(SimulatedLaunchTest, ScriptedLaunchesWaitFailOrAnswerNothing) {
    // The fields are the delay, the error, whether to answer with neither, and the process
    // identifier. Advancing 1.4 falls short of 1.5 and the further 0.1 reaches it.
    services.scriptLaunch(keynote, {1.5, std::nullopt, false, 88});
    std::optional<Answer> delayed;
    services.openApplication(keynote, false, [&](RunningApplicationRef running, std::optional<LaunchError> error) {
        delayed = Answer{running ? std::optional(running->processIdentifier()) : std::nullopt, error};
    });
    executor.advance(1.4);
    EXPECT_FALSE(delayed);
    executor.advance(0.1);
    ASSERT_TRUE(delayed && delayed->pid);
    EXPECT_EQ(*delayed->pid, 88);

    const struct {
        const char* name;
        std::string path;
        SimLaunch launch;
        std::optional<LaunchError> error;
    } cases[] = {
        {"not installed", "/Applications/Numbers.app", {}, LaunchError{"NSCocoaErrorDomain", 4}},
        {"refused",
         keynote,
         {0, LaunchError{"NSOSStatusErrorDomain", -10810}, false, 0},
         LaunchError{"NSOSStatusErrorDomain", -10810}},
        {"neither", keynote, {0, std::nullopt, true, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keynote has already answered as 88, yet the refused and neither cases give no process:
        // the script set last decides. The case that is not installed has a default script, so its
        // error comes from the missing bundle.
        services.scriptLaunch(c.path, c.launch);
        const auto answer = launch(c.path, false);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->pid);
        EXPECT_EQ(answer->error, c.error);
    }
}

}  // namespace
}  // namespace mac
