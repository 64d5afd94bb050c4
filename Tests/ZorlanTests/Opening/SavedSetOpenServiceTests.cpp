/*
 * Drives the service's file opening on a virtual clock against a simulated Mac, and checks which
 * of two routes each request takes. Sublime Text left in the background goes through its
 * command-line tool, whose exit status becomes the answer; the other combinations tried go through
 * Launch Services. The fixture installs the simulated system, disk and background executor for the
 * length of a test, and its helpers start an opening as a task and later collect its answer.
 * Between the two, a test moves the clock by hand, which is how the exit, time limit and
 * cancellation cases are reached.
 */
#include "Zorlan/Opening/SavedSetOpenService.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedProcessLauncher.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"

namespace zorlan {
namespace {

constexpr const char* sublime = "/Applications/Sublime Text.app";
constexpr const char* tool = "/Applications/Sublime Text.app/Contents/SharedSupport/bin/subl";

// Sublime Text 4 with its tool on disk, and TextEdit; nothing runs yet.
class OpenFileTest : public ::testing::Test {
protected:
    ManualExecutor executor;
    InlineBackgroundExecutor background;
    // Each scoped installer is declared after the object it installs, so it is destroyed first and
    // no installation outlives its object.
    ScopedBackgroundExecutor installedBackground{background};
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    mac::SimulatedLaunchServices& services = sim.simulatedLaunchServices();
    mac::SimulatedProcessLauncher& tools = sim.simulatedProcessLauncher();
    ScriptedFileServices disk;
    ScopedFileServices installedDisk{disk};
    // The space in the name tells the two routes apart: the tool gets the path as it is, Launch
    // Services a URL with %20.
    const FileUrl file = *FileUrl::fromPath("/p/a b.txt");

    OpenFileTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        services.installBundle({sublime, "com.sublimetext.4", "Sublime Text", {}, {}});
        services.installBundle({"/Applications/TextEdit.app", "com.apple.TextEdit", "TextEdit", {}, {}});
        disk.addFile(tool, "#!/bin/sh\n", true);
    }

    static FileUrl app(const char* path) { return *FileUrl::fromPath(path, true); }

    Task<bool> start(const char* application, bool activates) {
        return spawn(SavedSetOpenService::openFile(file, app(application), activates));
    }
    // Runs only work that is already due and does not move the clock, so a test must first advance
    // past any delay it expects. An unfinished task fails the test and answers false without its
    // result being read.
    bool finish(Task<bool> task) {
        executor.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() && *task.result();
    }
};

TEST_F(OpenFileTest, SublimeTextInTheBackgroundRunsItsToolAndAnswersItsExitStatus) {
    const struct {
        const char* name;
        std::optional<mac::SimTool> script;  // none: the tool is not scripted, so it cannot start
        bool executable;
        bool answer;
        std::size_t runs;
    } cases[] = {
        {"exit 0", mac::SimTool{0, 0.3, false, std::nullopt}, true, true, 1},
        {"exit 1, even if the file opened", mac::SimTool{1, 0, false, std::nullopt}, true, false, 1},
        {"cannot start", mac::SimTool{0, 0, false, EACCES}, true, false, 0},
        {"not executable", mac::SimTool{0, 0, false, std::nullopt}, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets its own Mac and disk in place of the fixture's, so the runs counted below
        // belong to that row alone.
        mac::SimulatedMac world;
        mac::ScopedSystem inWorld(world);
        world.simulatedLaunchServices().installBundle({sublime, "com.sublimetext.4", "Sublime Text", {}, {}});
        world.simulatedProcessLauncher().addTool(tool, *c.script);
        ScriptedFileServices ownDisk;
        ScopedFileServices onDisk(ownDisk);
        ownDisk.addFile(tool, "#!/bin/sh\n", c.executable);

        auto task = start(sublime, false);
        // Just long enough for the first row, whose tool exits after 0.3 s; the other rows have no
        // delay.
        executor.advance(0.3);
        EXPECT_EQ(finish(task), c.answer);
        const auto runs = world.simulatedProcessLauncher().runs();
        ASSERT_EQ(runs.size(), c.runs);
        if (!runs.empty()) {
            EXPECT_EQ(runs[0].executable, tool);
            EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"--new-window", "--background", "/p/a b.txt"}));
        }
        EXPECT_TRUE(world.simulatedLaunchServices().openRequests().empty());  // never Launch Services instead
    }
}

TEST_F(OpenFileTest, AMissingToolAnswersFalseWithoutLaunchServices) {
    disk.remove(tool);
    EXPECT_FALSE(finish(start(sublime, false)));
    EXPECT_TRUE(services.openRequests().empty());
    EXPECT_TRUE(tools.runs().empty());
}

TEST_F(OpenFileTest, EverythingElseGoesThroughLaunchServices) {
    services.installBundle({"/Applications/Other Sublime.app", "com.SublimeText.4", "Other", {}, {}});
    // The tool sits at the same place inside this bundle and is executable, so only the case of
    // the identifier can send the file to Launch Services.
    disk.addFile("/Applications/Other Sublime.app/Contents/SharedSupport/bin/subl", "", true);
    const struct {
        const char* name;
        const char* application;
        bool activates;
        bool answer;
    } cases[] = {
        {"Sublime Text brought forward", sublime, true, true},
        {"an identifier that differs in case", "/Applications/Other Sublime.app", false, true},
        {"another application", "/Applications/TextEdit.app", false, true},
        {"a folder that is no bundle", "/Users/me/Folder", false, false},
    };
    // The rows share one simulated Mac, so requests add up from 1 to 4. The folder row counts too:
    // it answers false, but only after Launch Services was asked.
    std::size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(finish(start(c.application, c.activates)), c.answer);
        const auto asked = services.openRequests();
        ASSERT_EQ(asked.size(), ++requests);
        EXPECT_EQ(asked.back(),
                  (mac::SimOpenRequest{
                      {"file:///p/a%20b.txt"}, app(c.application).path(), mac::OpenConfiguration{c.activates, true}}));
    }
    EXPECT_TRUE(tools.runs().empty());
    // Sublime Text was launched and brought forward by the first request.
    EXPECT_TRUE(sim.workspace().runningApplications("com.sublimetext.4").at(0)->isActive());
}

TEST_F(OpenFileTest, AToolThatNeverExitsIsEndedAfterFifteenSeconds) {
    tools.addTool(tool, {0, 0, true, std::nullopt});
    auto task = start(sublime, false);
    // Checks both sides of the limit: 0.01 s before it the tool still runs, and the next 0.01 s
    // ends it.
    executor.advance(SavedSetOpenService::toolTimeLimit - 0.01);
    EXPECT_FALSE(task.isFinished());
    EXPECT_EQ(tools.runningCount(), 1u);
    executor.advance(0.01);
    EXPECT_FALSE(finish(task));
    const auto runs = tools.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].terminated);
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

TEST_F(OpenFileTest, CancellingTheOpeningEndsTheToolAndAnswersFalse) {
    // The tool would exit with 0 after 5 s, so the cancellation at 1 s is what makes the answer
    // false.
    tools.addTool(tool, {0, 5, false, std::nullopt});
    auto task = start(sublime, false);
    executor.advance(1);
    task.cancel();
    EXPECT_FALSE(finish(task));
    EXPECT_TRUE(tools.runs().at(0).terminated);
    EXPECT_EQ(executor.pendingTimerCount(), 1u);  // only the tool's own exit, which finds it ended
    executor.advance(10);
    EXPECT_EQ(tools.runningCount(), 0u);

    // A tool that exits in time leaves no timer behind.
    auto quick = start(sublime, false);
    // The second run uses the same script and exits exactly at 5 s, before the time limit; no
    // pending timer means that the limit's timer was dropped as well.
    executor.advance(5);
    EXPECT_TRUE(finish(quick));
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
    EXPECT_FALSE(tools.runs().at(1).terminated);
}

}  // namespace
}  // namespace zorlan
