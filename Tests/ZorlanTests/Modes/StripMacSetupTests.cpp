/*
 * Checks which conflicts with the strip are reported for a Mac: other window managers, found among
 * running applications or through pgrep, then two system settings. The fixture installs a
 * simulated Mac with a scripted pgrep, and a test adds applications or defaults before asking for
 * issues. The answer comes from a task, so it is spawned, the manual executor is run until idle,
 * and the result is read after that. Expected values are mostly taken from the table of known
 * applications itself, by row number, which makes the tests depend on the order of its rows.
 */
#include "Zorlan/Modes/StripMacSetup.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedProcessLauncher.hpp"
#include "MacPlatform/SystemDefaults.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

constexpr const char* pgrepTool = "/usr/bin/pgrep";

// pgrep reports through its exit status: 0 when a process matched, 1 when none did.
mac::SimTool pgrepExiting(int status) {
    mac::SimTool tool;
    tool.exitStatus = status;
    return tool;
}

// A row pairs a bundle identifier with the program's display name. The identifier is what a test
// runs, the name is what the issue id is made of.
std::string appRow(std::size_t row) { return std::string(StripMacSetup::conflictingApps[row].first); }
std::string nameRow(std::size_t row) { return std::string(StripMacSetup::conflictingApps[row].second); }

// No other window manager runs, pgrep finds nothing, and the Mac's defaults are those of a fresh account.
class StripMacSetupTest : public ::testing::Test {
protected:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    std::int32_t nextPid = 500;

    // Without this the start of pgrep would fail instead of finding nothing, and the recorded
    // arguments could not be checked for a normal run.
    StripMacSetupTest() { sim.simulatedProcessLauncher().addTool(pgrepTool, pgrepExiting(1)); }

    void run(std::optional<std::string> bundleIdentifier, std::optional<std::string> name) {
        mac::SimApplication application;
        // The counter moves on after use, so the application added last has the pid `nextPid - 1`.
        application.pid = nextPid++;
        application.bundleIdentifier = std::move(bundleIdentifier);
        application.name = std::move(name);
        sim.addApplication(std::move(application));
    }

    std::vector<std::string> issueIds() {
        auto task = spawn(StripMacSetup::issues());
        executor.runUntilIdle();
        // EXPECT is used because a fatal assertion cannot return from a function with a result.
        // The early return below then keeps an unfinished task from being read.
        EXPECT_TRUE(task.isFinished());
        std::vector<std::string> ids;
        if (!task.isFinished()) return ids;
        for (const auto& issue : *task.result()) ids.push_back(issue.id);
        return ids;
    }
};

TEST_F(StripMacSetupTest, NothingConflictingGivesNoIssue) {
    run("com.apple.TextEdit", "TextEdit");
    mac::System::current().systemDefaults().setSuite("com.apple.WindowManager", {{"GloballyEnabled", false}});
    EXPECT_TRUE(issueIds().empty());
    // The pgrep asked for yabai by its exact name.
    ASSERT_EQ(sim.simulatedProcessLauncher().runs().size(), 1u);
    EXPECT_EQ(sim.simulatedProcessLauncher().runs()[0].arguments, (std::vector<std::string>{"-x", "yabai"}));
}

TEST_F(StripMacSetupTest, WindowManagersAreListedOnceEachSortedByName) {
    const struct {
        const char* name;
        std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> apps;
        bool pgrepFindsYabai;
        std::vector<std::string> ids;
    } cases[] = {
        {"the first two rows, row 1 first",
         {{appRow(1), "Whatever"}, {appRow(0), "Whatever"}},
         false,
         {"app-" + nameRow(0), "app-" + nameRow(1)}},
        {"two rows sharing one name", {{appRow(7), {}}, {appRow(8), {}}}, false, {"app-" + nameRow(7)}},
        {"an identifier differing only in case", {{"COM.KNOLLSOFT.RECTANGLE", {}}}, false, {"app-" + nameRow(0)}},
        {"found by pgrep and by its application name, after capitalised names",
         {{{}, "yabai"}, {appRow(3), {}}},
         true,
         {"app-" + nameRow(3), "app-yabai"}},
        {"a process name needs its exact spelling", {{{}, "Yabai"}, {"org.example", "aerospace"}}, false, {}},
        {"a known identifier wins over the process name", {{appRow(4), "ChainYourMac"}}, false, {"app-AeroSpace"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Mac for each case, because applications added for one case would otherwise still
        // be running in the next. It is installed over the fixture's for the length of the
        // iteration.
        mac::SimulatedMac fresh;
        mac::ScopedSystem freshInstalled{fresh};
        fresh.simulatedProcessLauncher().addTool(pgrepTool, pgrepExiting(c.pgrepFindsYabai ? 0 : 1));
        std::int32_t pid = 700;
        for (const auto& [identifier, name] : c.apps) {
            mac::SimApplication application;
            application.pid = pid++;
            application.bundleIdentifier = identifier;
            application.name = name;
            fresh.addApplication(std::move(application));
        }
        auto task = spawn(StripMacSetup::issues());
        executor.runUntilIdle();
        ASSERT_TRUE(task.isFinished());
        std::vector<std::string> ids;
        for (const auto& issue : *task.result()) ids.push_back(issue.id);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(StripMacSetupTest, AnIssueNamesTheProgramInItsText) {
    run(appRow(0), {});
    auto task = spawn(StripMacSetup::issues());
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    // Stops here on any other count, since the next line reads the first element.
    ASSERT_EQ(task.result()->size(), 1u);
    EXPECT_EQ((*task.result())[0].text,
              "Запущен Rectangle: он тоже переставляет окна и может спорить с Лентой. Закройте его или отключите его "
              "сочетания и привязку окон.");
}

TEST_F(StripMacSetupTest, AQuitApplicationIsNotAConflict) {
    run(appRow(0), {});
    // Ends the application just added; its pid is one below the counter.
    sim.terminateApplication(nextPid - 1);
    EXPECT_TRUE(issueIds().empty());
}

TEST_F(StripMacSetupTest, StageManagerAndSharedSpacesComeLastInThatOrder) {
    run(appRow(2), {});
    // Both settings are on together with a known application, so the expected list fixes the order
    // between the three kinds of issue.
    mac::System::current().systemDefaults().setSuite("com.apple.WindowManager", {{"GloballyEnabled", true}});
    mac::System::current().systemDefaults().setSuite("com.apple.spaces", {{"spans-displays", true}});
    EXPECT_EQ(issueIds(), (std::vector<std::string>{"app-" + nameRow(2), "stage-manager", "spans-displays"}));
}

TEST_F(StripMacSetupTest, ValuesThatAreNotTrueBooleansGiveNoIssue) {
    // Apart from a plain false, these are values that a loose conversion might take as true or
    // fail on: the number 1, the text "true" and null. Both settings get the same value, so an
    // issue from either one breaks the empty list.
    for (const auto& value : {Json(false), Json(1), Json("true"), Json(nullptr)}) {
        SCOPED_TRACE(value.dump());
        mac::System::current().systemDefaults().setSuite("com.apple.WindowManager", {{"GloballyEnabled", value}});
        mac::System::current().systemDefaults().setSuite("com.apple.spaces", {{"spans-displays", value}});
        EXPECT_TRUE(issueIds().empty());
    }
}

TEST_F(StripMacSetupTest, APgrepThatCannotStartFindsNothing) {
    mac::SimulatedMac fresh;
    mac::ScopedSystem freshInstalled{fresh};
    mac::SimTool refused;
    // The tool exists but its start is refused. That has to end as an empty list, not as an error
    // from the task.
    refused.startError = EACCES;
    fresh.simulatedProcessLauncher().addTool(pgrepTool, refused);
    EXPECT_TRUE(issueIds().empty());
    mac::SimulatedMac noTool;  // nothing scripted: the start fails with ENOENT
    mac::ScopedSystem noToolInstalled{noTool};
    EXPECT_TRUE(issueIds().empty());
}

}  // namespace
}  // namespace zorlan
