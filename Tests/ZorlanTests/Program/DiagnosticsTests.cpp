#include "Zorlan/Program/Diagnostics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Resources.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"

namespace zorlan {
namespace {

using nlohmann::json;

// The demo desktop (Word 501, Excel 502, Preview 503, TextEdit 504) with Accessibility allowed, and beside it a narrow
// Word window, Sublime Text with its extension off and two windows of the program itself, one 60 points wide.
class DiagnosticsTest : public ::testing::Test {
public:
    ManualExecutor executor;
    InlineBackgroundExecutor background;
    ScopedBackgroundExecutor installedBackground{background};
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();

    DiagnosticsTest() {
        EXPECT_TRUE(mac::loadScenarioFile(sim, (resourceFolder() / "Scenarios" / "demo.json").string()));
        sim.setAccessibilityTrusted(true);
        addWindow(1003, 501, {100, 100, 80, 600}, "Узкий.docx");
        sim.addApplication(505, "com.sublimetext.4", "Sublime Text");
        addWindow(1401, 505, {200, 150, 700, 500}, "notes.md");
        sim.addApplication(900, "com.zorlan.app", "Zorlan");
        sim.setOwnProcess(900, "com.zorlan.app");
        addWindow(1501, 900, {0, 40, 60, 800}, "");
        addWindow(1502, 900, {1200, 40, 300, 800}, "");
    }

    void addWindow(std::uint32_t number, std::int32_t pid, Rect frame, std::string title) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = pid;
        window.frame = frame;
        window.title = std::move(title);
        window.spaces = {101};
        sim.addWindow(std::move(window));
    }

    static std::vector<std::uint32_t> numbers(const json& entries, const char* key = "id") {
        std::vector<std::uint32_t> result;
        for (const auto& entry : entries) result.push_back(entry[key].get<std::uint32_t>());
        return result;
    }
    static const json* entry(const json& entries, std::uint32_t number) {
        for (const auto& candidate : entries)
            if (candidate["id"] == number) return &candidate;
        return nullptr;
    }
};

TEST_F(DiagnosticsTest, PrintsTwentyOneSortedKeysWithTheDefaultsOfAFirstStart) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(Diagnostics::print(Diagnostics::snapshot(*defaults), out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::string text = out.str();
    ASSERT_TRUE(text.ends_with("}\n"));
    const json snapshot = json::parse(text);
    std::vector<std::string> keys;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("  \"")) keys.push_back(line.substr(3, line.find('"', 3) - 3));  // the top level's
    ASSERT_EQ(keys.size(), 21u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.front(), "accessibilityAllowed");

    EXPECT_EQ(snapshot["panelEdge"], "right");
    EXPECT_EQ(snapshot["cardDisplayMode"], "icons");
    EXPECT_EQ(snapshot["disabledGroups"], json::array());
    EXPECT_EQ(snapshot["enabledExtensions"], json::array());
    EXPECT_TRUE(snapshot["accessibilityAllowed"].get<bool>());
    EXPECT_EQ(snapshot["zorlanProcesses"],
              json::parse(R"([{"pid": 900, "bundleID": "com.zorlan.app", "name": "Zorlan"}])"));
    ASSERT_EQ(snapshot["screens"].size(), 2u);
    EXPECT_EQ(snapshot["screens"][1]["name"], "DELL U2720Q");
}

// The system is named as the process information words it, build included, not rebuilt from its numbers.
TEST_F(DiagnosticsTest, NamesTheSystemAsTheProcessInformationReportsIt) {
    EXPECT_EQ(Diagnostics::snapshot(*defaults)["system"], "Version 15.0 (Build 24A335)");
}

TEST_F(DiagnosticsTest, ListsEachWindowWhereItsKindAndSizeBelong) {
    const json snapshot = Diagnostics::snapshot(*defaults);

    // Preview serves two kinds, in the providers' order; the reader decides which one its window shows.
    const json* pdf = entry(snapshot["supportedWindows"], 1201);
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ((*pdf)["possibleKinds"], json::array({"pdf", "images"}));
    EXPECT_TRUE((*pdf)["kind"] == "pdf" || (*pdf)["kind"] == "images") << (*pdf)["kind"];
    EXPECT_TRUE((*pdf)["onScreen"].get<bool>());
    EXPECT_EQ((*pdf)["spaces"], json::array({101}));

    // A Word window 80 points wide is a Word window, never a supported one.
    const json& word = snapshot["wordWindows"];
    EXPECT_NE(entry(word, 1003), nullptr);
    EXPECT_NE(entry(snapshot["allWordWindows"], 1003), nullptr);
    EXPECT_EQ(entry(snapshot["supportedWindows"], 1003), nullptr);
    EXPECT_EQ(entry(snapshot["visibleSupportedWindows"], 1003), nullptr);
    const auto wordSpaces = numbers(snapshot["wordWindowSpaces"], "windowID");
    EXPECT_EQ(std::count(wordSpaces.begin(), wordSpaces.end(), 1003u), 0);
    EXPECT_EQ(std::count(wordSpaces.begin(), wordSpaces.end(), 1001u), 1);

    // The program's own windows: all of them, and only the wide ones with their desktops.
    EXPECT_EQ(numbers(snapshot["panelWindows"]), (std::vector<std::uint32_t>{1501, 1502}));
    EXPECT_EQ(numbers(snapshot["panelSpaces"], "windowID"), (std::vector<std::uint32_t>{1502}));

    // Sublime Text with its extension off: a possible kind, but the reader does not read it.
    const json* editor = entry(snapshot["supportedWindows"], 1401);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ((*editor)["possibleKinds"], json::array({"sublime"}));
    EXPECT_EQ((*editor)["kind"], "");

    // Word's windows as Accessibility reads them: the two of the demo on shown desktops and the narrow one.
    EXPECT_FALSE(snapshot["wordAccessibilityWindows"].empty());
    for (const auto& record : snapshot["wordAccessibilityWindows"])
        EXPECT_TRUE(record.contains("frame") && record.contains("minimized") && record.contains("fullScreen") &&
                    record.contains("hasSheet"));
}

TEST(DiagnosticsRenderTest, ANumberThatIsNotFiniteIsAFailureNeverNull) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        json snapshot;
        const char* reason;  // none: written
    } cases[] = {
        {"finite", {{"panelFraction", 0.3}, {"screens", json::array()}}, nullptr},
        {"NaN at the top", {{"panelFraction", nan}}, "a number is not finite at /panelFraction"},
        {"infinity inside", {{"screens", json::array({{{"frame", {{"width", infinity}}}}})}},
         "a number is not finite at /screens/0/frame/width"},
        {"minus infinity", {{"a", json::array({1, -infinity})}}, "a number is not finite at /a/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        std::ostringstream err;
        const int status = Diagnostics::print(c.snapshot, out, err);
        if (!c.reason) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(err.str(), "");
            EXPECT_EQ(json::parse(out.str()), c.snapshot);
            continue;
        }
        EXPECT_NE(status, 0);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "zorlan: cannot write the diagnostics snapshot: " + std::string(c.reason) + "\n");
    }
    // Text that is not UTF-8 cannot be written either: one line, nothing on standard output.
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_NE(Diagnostics::print({{"name", "\xff\xfe"}}, out, err), 0);
    EXPECT_EQ(out.str(), "");
    const std::string line = err.str();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

}  // namespace
}  // namespace zorlan
