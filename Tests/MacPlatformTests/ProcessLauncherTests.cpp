/*
 * Covers starting command-line tools and hearing of their end, first with real child processes and
 * then with scripted ones. On the real side a handler fulfils a promise from the thread pool and
 * the test blocks on its future, for ten seconds at first. On the simulated side the tools' ends
 * arrive while the test drives a manual executor, and the fixture gathers them in a list. Both
 * sides share one contract: a start that fails answers an errno value and does not call the
 * handler, and a child that did start reports its end once.
 */
#include "MacPlatform/ProcessLauncher.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedProcessLauncher.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

using namespace std::chrono_literals;

// Real child processes; their waits run on a thread pool of their own, so a child that does not end blocks nobody.
class PosixProcessLauncherTest : public ::testing::Test {
protected:
    // The pool stands before the object that installs it, so that it is destroyed after it and is
    // still there while installed.
    zorlan::ThreadPoolExecutor pool{2};
    zorlan::ScopedBackgroundExecutor installedPool{pool};
    PosixProcessLauncher launcher;
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folders.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zorlan-launcher-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());

    PosixProcessLauncherTest() { std::filesystem::create_directories(folder); }
    ~PosixProcessLauncherTest() override { std::filesystem::remove_all(folder); }

    // Starts the tool and waits (really) for its end.
    ProcessTermination run(const std::string& executable, const std::vector<std::string>& arguments) {
        // The handler holds its own share of the promise, so it can still run after this method
        // has returned. A second call would make set_value throw, which is how a repeated report
        // would show.
        auto ended = std::make_shared<std::promise<ProcessTermination>>();
        auto child = launcher.launch(executable, arguments, [ended](ProcessTermination t) { ended->set_value(t); });
        EXPECT_TRUE(child.has_value());
        // EXPECT_TRUE does not stop the test, so the missing child has to be caught before its
        // result is used.
        if (!child) return {};
        auto future = ended->get_future();
        EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
        return future.get();
    }

    std::string contents(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(PosixProcessLauncherTest, ReportsTheExitStatusOnce) {
    const struct {
        const char* executable;
        ProcessTermination expected;
    } cases[] = {
        {"/bin/true", {ProcessTermination::Reason::exit, 0}},
        {"/bin/false", {ProcessTermination::Reason::exit, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(run(c.executable, {}), c.expected);
    }
    // A default termination is an exit with status 0. The reason counts as well as the number:
    // code 0 with a signal is no success.
    EXPECT_TRUE(ProcessTermination{}.succeeded());
    EXPECT_FALSE((ProcessTermination{ProcessTermination::Reason::uncaughtSignal, 0}).succeeded());
}

TEST_F(PosixProcessLauncherTest, PassesEveryArgumentAsItStandsWithOutputToTheNullDevice) {
    // The shell here is only the tool being run: the launcher itself never hands the arguments to one.
    const auto out = folder / "out";
    // Descriptors 3 and 4 keep the output and error streams the launcher provided, before standard
    // output is turned to the file. readlink then names both, which is how the null device becomes
    // visible.
    const std::string script = "echo noise; echo noise >&2; exec 3>&1 4>&2 > '" + out.string() +
                               "'; printf '%s|' \"$@\"; readlink /proc/self/fd/3 /proc/self/fd/4";
    // The first argument after the script becomes $0, so "sh" fills that place and the four that
    // follow form "$@". The last is empty and leaves the double bar in the result.
    const auto ended = run("/bin/sh", {"-c", script, "sh", "/p/a b.txt", "it's \"quoted\"", "$HOME", ""});
    EXPECT_TRUE(ended.succeeded());
    EXPECT_EQ(contents(out), "/p/a b.txt|it's \"quoted\"|$HOME||/dev/null\n/dev/null\n");
}

TEST_F(PosixProcessLauncherTest, TerminatesARunningChild) {
    auto ended = std::make_shared<std::promise<ProcessTermination>>();
    // Sleeping for 30 seconds outlasts the ten-second wait below, so an end in time comes from
    // terminate.
    auto child = launcher.launch("/bin/sleep", {"30"}, [ended](ProcessTermination t) { ended->set_value(t); });
    ASSERT_TRUE(child.has_value());
    EXPECT_GT((*child)->processIdentifier(), 0);
    EXPECT_TRUE((*child)->isRunning());
    (*child)->terminate();
    auto future = ended->get_future();
    // Waiting for the handler comes before isRunning is asked, and it is an assertion because get
    // would block on a future that is not ready.
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get(), (ProcessTermination{ProcessTermination::Reason::uncaughtSignal, SIGTERM}));
    EXPECT_FALSE((*child)->isRunning());
    (*child)->terminate();  // after the end: the id may be somebody else's now, so nothing is sent
}

TEST_F(PosixProcessLauncherTest, AStartThatFailsAnswersTheErrorAndNeverCallsTheHandler) {
    bool called = false;
    const auto missing = launcher.launch((folder / "missing").string(), {}, [&](ProcessTermination) { called = true; });
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), ENOENT);
    // Not on PATH: a bare name is a path relative to the working folder, never looked up.
    EXPECT_FALSE(launcher.launch("true", {}, [&](ProcessTermination) { called = true; }).has_value());
    // Gives a handler started by mistake time to run before the flag is read.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(called);
}

// ---- The simulated Mac's tools ----

class SimulatedProcessLauncherTest : public ::testing::Test {
protected:
    // Simulated time moves when the test advances this executor. It is declared before the
    // simulation and so outlives it.
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    ScopedSystem installed{sim};
    SimulatedProcessLauncher& tools = sim.simulatedProcessLauncher();
    std::vector<ProcessTermination> ends;

    std::expected<ChildProcessRef, int> launch(const std::string& executable) {
        return System::current().processLauncher().launch(executable, {"--flag", "a b"},
                                                          [this](ProcessTermination t) { ends.push_back(t); });
    }
};

TEST_F(SimulatedProcessLauncherTest, ScriptedToolsExitStartFailOrRunUntilTerminated) {
    // The four values are the exit status, the running time in seconds, whether the tool runs
    // until terminated, and the error that stops it from starting.
    tools.addTool("/bin/ok", {0, 0.5, false, std::nullopt}).addTool("/bin/fails", {3, 0, false, std::nullopt});
    tools.addTool("/bin/broken", {0, 0, false, EACCES}).addTool("/bin/hangs", {0, 0, true, std::nullopt});

    ASSERT_TRUE(launch("/bin/ok").has_value());
    ASSERT_TRUE(launch("/bin/fails").has_value());
    EXPECT_EQ(launch("/bin/broken").error(), EACCES);
    EXPECT_EQ(launch("/bin/unscripted").error(), ENOENT);
    auto hung = launch("/bin/hangs");
    ASSERT_TRUE(hung.has_value());

    // Running until idle leaves the clock where it is, so the tool with no running time has ended
    // with 3, while the one needing half a second follows after advance(0.5).
    executor.runUntilIdle();
    EXPECT_EQ(ends, (std::vector<ProcessTermination>{{ProcessTermination::Reason::exit, 3}}));
    executor.advance(0.5);
    EXPECT_EQ(ends.back(), (ProcessTermination{ProcessTermination::Reason::exit, 0}));
    executor.advance(3600);
    EXPECT_EQ(ends.size(), 2u);
    EXPECT_TRUE((*hung)->isRunning());

    (*hung)->terminate();
    (*hung)->terminate();
    executor.runUntilIdle();
    EXPECT_EQ(ends.back(), (ProcessTermination{ProcessTermination::Reason::uncaughtSignal, SIGTERM}));
    EXPECT_EQ(ends.size(), 3u);  // once, however often it was asked to end
    EXPECT_EQ(tools.runningCount(), 0u);

    // Five launches left three runs, in starting order: the two that failed to start are not
    // recorded, so index 2 is the hanging tool.
    const auto runs = tools.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2].executable, "/bin/hangs");
    EXPECT_EQ(runs[2].arguments, (std::vector<std::string>{"--flag", "a b"}));
    EXPECT_TRUE(runs[2].terminated);
    EXPECT_FALSE(runs[0].terminated);
}

}  // namespace
}  // namespace mac
