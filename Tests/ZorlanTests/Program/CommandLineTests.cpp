/*
 * Checks how command-line arguments become options, and how a run turns them into an exit status
 * and text on two streams. The first two tests give the parser tables of arguments: an accepted
 * list is compared as a whole options value, a refused one by its reason. The others go through
 * `run`, which captures both streams, so a test can check what one received and that the other
 * stayed empty. An empty status means the program carries on; otherwise 0 is success, 2 a refused
 * command line and 1 a scenario that could not be loaded.
 */
#include "Zorlan/Program/CommandLine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Support/FileTestSupport.hpp"
#include "ZorlanFoundation/Resources.hpp"

#include <nlohmann/json.hpp>

namespace zorlan {
namespace {

// The argument lists below hold string views into this string, so it has to outlive each run; at
// namespace scope it does.
const std::string demoPath = (resourceFolder() / "Scenarios" / "demo.json").string();

struct ProgramRun {
    // Empty when the program is to carry on, so a test for success must compare with 0 and not
    // merely check that there is a value.
    std::optional<int> status;
    std::string out;
    std::string err;
};

// The views are not copied into strings here, so the text behind them must live until the call
// returns.
ProgramRun run(std::vector<std::string_view> arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const auto status = runProgram(arguments, out, err);
    return {status, out.str(), err.str()};
}

// Whole options values are compared, so a row also fails when a field it does not name is set:
// `--help --diagnostics` must leave `help` false. Ignored arguments keep the order of their first
// appearance: b, --verbose, b, -x, --verbose gives b, --verbose, -x.
TEST(ProgramOptionsTest, ReadsTheCommandLine) {
    const struct {
        const char* name;
        std::vector<std::string_view> arguments;
        ProgramOptions options;
    } cases[] = {
        {"nothing", {}, {}},
        {"a scenario", {"--scenario", "a.json"}, {.scenario = "a.json"}},
        {"a scenario with =", {"--scenario=a b.json"}, {.scenario = "a b.json"}},
        {"help", {"--help"}, {.help = true}},
        {"short help", {"-h"}, {.help = true}},
        {"help after a scenario", {"--scenario", "a.json", "--help"}, {.help = true, .scenario = "a.json"}},
        {"help before anything", {"--help", "--bogus"}, {.help = true}},
        {"diagnostics", {"--diagnostics"}, {.diagnostics = true}},
        {"diagnostics of a scenario", {"--scenario", "a.json", "--diagnostics"},
         {.diagnostics = true, .scenario = "a.json"}},
        {"diagnostics wins over help, wherever it stands", {"--help", "--diagnostics"}, {.diagnostics = true}},
        {"diagnostics twice", {"--diagnostics", "--diagnostics"}, {.diagnostics = true}},
        {"a system's own argument", {"-psn_0_1"}, {.ignored = {"-psn_0_1"}}},
        {"a stray word", {"demo.json"}, {.ignored = {"demo.json"}}},
        {"each ignored once, in order", {"b", "--verbose", "b", "-x", "--verbose"},
         {.ignored = {"b", "--verbose", "-x"}}},
        {"only the whole argument asks for the snapshot",
         {"--diagnostics=1", "-diagnostics", "--diagnosticsx", "x--diagnostics"},
         {.ignored = {"--diagnostics=1", "-diagnostics", "--diagnosticsx", "x--diagnostics"}}},
        {"the report is gone", {"--print"}, {.ignored = {"--print"}}},
        {"the program's address", {"zorlan://strip/next"}, {.url = "zorlan://strip/next"}},
        {"a second address is ignored", {"zorlan://strip/next", "zorlan://settings"},
         {.url = "zorlan://strip/next", .ignored = {"zorlan://settings"}}},
        {"another scheme is a stray word", {"https://example.com"}, {.ignored = {"https://example.com"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseProgramOptions(c.arguments);
        // A failed assertion leaves the whole test, so the result is never dereferenced without a
        // value; the rows after it are then not run.
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(*parsed, c.options);
    }
}

// An option after `--scenario` is not taken as its file: `--scenario --help` is refused instead of
// naming a file "--help" or showing the help. An empty value after `=` counts as no file.
TEST(ProgramOptionsTest, RefusesAScenarioItCannotTake) {
    const struct {
        const char* name;
        std::vector<std::string_view> arguments;
        const char* reason;
    } cases[] = {
        {"scenario without a file", {"--scenario"}, "--scenario needs a file"},
        {"scenario followed by an option", {"--scenario", "--help"}, "--scenario needs a file"},
        {"scenario followed by diagnostics", {"--scenario", "--diagnostics"}, "--scenario needs a file"},
        {"empty scenario with =", {"--scenario="}, "--scenario needs a file"},
        {"scenario twice", {"--scenario", "a.json", "--scenario", "b.json"}, "--scenario given more than once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseProgramOptions(c.arguments);
        // The error may be read only when there is no value, so this has to stop the test before
        // the next line.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.reason);
    }
}

TEST(CommandLineTest, HelpGoesToStandardOutputRefusalsAndIgnoredArgumentsToStandardError) {
    const ProgramRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, programUsage());
    EXPECT_EQ(help.err, "");

    const ProgramRun refused = run({"--scenario"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    // A refusal is the reason, a blank line and then the same usage text that help prints, but on
    // standard error.
    EXPECT_EQ(refused.err, "zorlan: --scenario needs a file\n\n" + std::string(programUsage()));

    // The program runs on, having named what it ignores once each.
    const ProgramRun ignored = run({"-psn_0_1", "word", "-psn_0_1", "--scenario", "a.json"});
    // The test never creates a.json, yet nothing is reported about it: without `--diagnostics`
    // this call leaves the scenario unread. The wording depends on the leading dash, "option" for
    // -psn_0_1 and "argument" for word.
    EXPECT_EQ(ignored.status, std::nullopt);
    EXPECT_EQ(ignored.out, "");
    EXPECT_EQ(ignored.err, "zorlan: ignoring unknown option -psn_0_1\nzorlan: ignoring argument word\n");
}

TEST(CommandLineTest, AScenarioThatCannotBeReadIsTheOnlyOutput) {
    const testing::TemporaryDirectory folder;
    const std::string missing = (folder.path() / "missing.json").string();
    const std::string broken = (folder.path() / "broken.json").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program reads it. The JSON stops inside an array, so the file opens but does
    // not parse.
    std::ofstream(broken) << "{\"displays\": [";
    const struct {
        const char* name;
        std::string path;
        std::string message;
    } cases[] = {
        {"missing", missing, "zorlan: cannot read scenario " + missing + ": No such file or directory\n"},
        {"a folder", folder.path().string(),
         "zorlan: cannot read scenario " + folder.path().string() + ": Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `--diagnostics` makes the run load the scenario at once, so the failure shows up here as
        // a status and a message.
        const ProgramRun result = run({"--diagnostics", "--scenario", c.path});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.message);
    }
    const ProgramRun invalid = run({"--scenario", broken, "--diagnostics"});
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.out, "");
    // Only the beginning is fixed; what follows the colon is the detail of the parse failure,
    // which the test leaves open.
    EXPECT_TRUE(invalid.err.starts_with("zorlan: cannot load scenario " + broken + ": ")) << invalid.err;
}

// The second list puts the option last, after a stray word, which must not keep the snapshot from
// being printed. Standard error is not compared here, as that word may be named there.
TEST(CommandLineTest, DiagnosticsAnywherePrintsTheScenariosSnapshot) {
    for (const auto& arguments : {std::vector<std::string_view>{"--diagnostics", "--scenario", demoPath},
                                  std::vector<std::string_view>{"--scenario", demoPath, "x", "--diagnostics"}}) {
        const ProgramRun result = run(arguments);
        // Stops before parsing, which would throw on empty output, and shows the program's own
        // message.
        ASSERT_EQ(result.status, 0) << result.err;
        const auto snapshot = nlohmann::json::parse(result.out);
        ASSERT_TRUE(snapshot.is_object());
        // Counts the top-level keys, so adding or removing one in the snapshot means changing this
        // number too.
        EXPECT_EQ(snapshot.size(), 21u);
        ASSERT_EQ(snapshot["screens"].size(), 2u);  // the demo's two displays, not this machine's
        EXPECT_EQ(snapshot["screens"][0]["name"], "Built-in Retina Display");
        // The program is one of the scenario's running applications, as it is on a Mac.
        EXPECT_EQ(snapshot["zorlanProcesses"],
                  nlohmann::json::parse(R"([{"pid": 999, "bundleID": "com.zorlan.app", "name": "Zorlan"}])"));
    }
}

}  // namespace
}  // namespace zorlan
