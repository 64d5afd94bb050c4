#include "Zorlan/Program/CommandLine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Support/FileTestSupport.hpp"
#include "ZorlanFoundation/Resources.hpp"

namespace zorlan {
namespace {

const std::string demoPath = (resourceFolder() / "Scenarios" / "demo.json").string();

struct ProgramRun {
    int status = 0;
    std::string out;
    std::string err;
};

ProgramRun run(std::vector<std::string_view> arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = runProgram(arguments, out, err);
    return {status, out.str(), err.str()};
}

TEST(ProgramOptionsTest, ReadsTheCommandLine) {
    const struct {
        const char* name;
        std::vector<std::string_view> arguments;
        ProgramOptions options;
    } cases[] = {
        {"nothing", {}, {}},
        {"a scenario", {"--scenario", "a.json"}, {false, "a.json"}},
        {"a scenario with =", {"--scenario=a b.json"}, {false, "a b.json"}},
        {"help", {"--help"}, {true, std::nullopt}},
        {"short help", {"-h"}, {true, std::nullopt}},
        {"help after a scenario", {"--scenario", "a.json", "--help"}, {true, "a.json"}},
        {"help before anything wrong", {"--help", "--bogus"}, {true, std::nullopt}},
        {"the report", {"--print"}, {false, std::nullopt, true}},
        {"the report of a scenario", {"--scenario", "a.json", "--print"}, {false, "a.json", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseProgramOptions(c.arguments);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(*parsed, c.options);
    }
}

TEST(ProgramOptionsTest, RefusesWhatItDoesNotKnow) {
    const struct {
        const char* name;
        std::vector<std::string_view> arguments;
        const char* reason;
    } cases[] = {
        {"unknown option", {"--verbose"}, "unknown option --verbose"},
        {"unknown short option", {"-x"}, "unknown option -x"},
        {"stray argument", {"demo.json"}, "unexpected argument demo.json"},
        {"scenario without a file", {"--scenario"}, "--scenario needs a file"},
        {"scenario followed by an option", {"--scenario", "--help"}, "--scenario needs a file"},
        {"empty scenario with =", {"--scenario="}, "--scenario needs a file"},
        {"scenario twice", {"--scenario", "a.json", "--scenario", "b.json"}, "--scenario given more than once"},
        {"print twice", {"--print", "--print"}, "--print given more than once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseProgramOptions(c.arguments);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.reason);
    }
}

TEST(CommandLineTest, HelpGoesToStandardOutputAndRefusalsToStandardError) {
    const ProgramRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, programUsage());
    EXPECT_EQ(help.err, "");

    const ProgramRun refused = run({"--scenario"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "zorlan: --scenario needs a file\n\n" + std::string(programUsage()));
    EXPECT_EQ(run({"--frobnicate"}).status, 2);
}

TEST(CommandLineTest, AScenarioThatCannotBeReadIsTheOnlyOutput) {
    const testing::TemporaryDirectory folder;
    const std::string missing = (folder.path() / "missing.json").string();
    const std::string broken = (folder.path() / "broken.json").string();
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
        const ProgramRun result = run({"--scenario", c.path});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.message);
    }
    const ProgramRun invalid = run({"--scenario", broken});
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.out, "");
    EXPECT_TRUE(invalid.err.starts_with("zorlan: cannot load scenario " + broken + ": ")) << invalid.err;
}

TEST(CommandLineTest, WithoutAScenarioSaysSo) {
    const testing::TemporaryDirectory home;
    const testing::ScopedEnvironment environment("ZORLAN_HOME", home.path().string());
    const ProgramRun result = run({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Zorlan\nApplication Support: " + home.path().string() +
                              "\nNo scenario given (--scenario FILE); nothing to show.\n");
    EXPECT_EQ(result.err, "");
}

TEST(CommandLineTest, ShowsTheDemoDesktopInWords) {
    const testing::TemporaryDirectory home;
    const testing::ScopedEnvironment environment("ZORLAN_HOME", home.path().string());
    const ProgramRun result = run({"--scenario", demoPath});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "Zorlan\n"
              "Application Support: " +
                  home.path().string() +
                  "\n"
                  "Desktop functions: available\n"
                  "Displays:\n"
                  "  display 1 (main) \"Built-in Retina Display\": desktops 1-3, 1 full screen; showing desktop 1\n"
                  "  display 2 \"DELL U2720Q\": desktops 1-2; showing desktop 1\n"
                  "Windows, front to back (number, application, title, where, frame):\n"
                  "  1001  Microsoft Word  \"Квартальный отчёт.docx\"  display 1 (main), desktop 1  80,60 900x700\n"
                  "  1002  Microsoft Word  \"Договор.docx\"  display 2, desktop 1  1600,80 1000x800\n"
                  "  1101  Microsoft Excel  \"Бюджет 2027.xlsx\"  display 1 (main), desktop 2  200,120 1100x750\n"
                  "  1102  Microsoft Excel  \"Продажи.xlsx\"  display 1 (main), full screen (Microsoft Excel)  0,0 "
                  "1512x982  [full screen]\n"
                  "  1201  Preview  \"Презентация.pdf\"  display 1 (main), desktop 1  300,200 800x600\n"
                  "  1202  Preview  \"Скан.pdf\"  display 2, desktop 2  320,220 800x600  [minimised]\n"
                  "  1301  TextEdit  \"Заметки.txt\"  display 2, desktop 1  1700,300 600x500\n");
    EXPECT_EQ(run({"--print", "--scenario", demoPath}).out, result.out);  // what the entry hands over
}

}  // namespace
}  // namespace zorlan
