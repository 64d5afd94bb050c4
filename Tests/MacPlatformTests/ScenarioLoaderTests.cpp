#include "MacPlatform/Simulated/ScenarioLoader.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

const std::string demoPath =
    (std::filesystem::path(__FILE__).parent_path() / "../../Resources/Scenarios/demo.json").string();

TEST(ScenarioLoaderTest, LoadsTheDemoScenario) {
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    ASSERT_TRUE(loadScenarioFile(sim, demoPath)) << loadScenarioFile(sim, demoPath).error().message;

    EXPECT_EQ(sim.screens().screens().size(), 2u);
    EXPECT_EQ(sim.display(2).currentSpace, 201u);
    EXPECT_EQ(sim.space(104).type, kSpaceTypeFullScreen);
    EXPECT_EQ(sim.workspace().runningApplications().size(), 4u);
    EXPECT_EQ(sim.workspace().frontmostApplication()->bundleIdentifier(), "com.microsoft.Word");
    EXPECT_EQ(sim.workspace().ownProcessIdentifier(), 999);
    EXPECT_EQ(sim.spacesOf(1002), (std::vector<std::uint64_t>{201}));
    EXPECT_TRUE(sim.window(1102).fullScreen);
    EXPECT_EQ(sim.window(1301).children.size(), 1u);
    EXPECT_EQ(sim.window(1001).document->asUrl()->absoluteString.substr(0, 25), "file:///Users/demo/Docume");
    EXPECT_EQ(*sim.window(1201).document->asString(), "/Users/demo/Downloads/Презентация.pdf");
    // On screen: the current desktops' windows that are not minimised.
    EXPECT_TRUE(sim.isOnScreen(1001));
    EXPECT_TRUE(sim.isOnScreen(1002));
    EXPECT_FALSE(sim.isOnScreen(1101));
    EXPECT_FALSE(sim.isOnScreen(1202));
}

TEST(ScenarioLoaderTest, BadScenariosAreErrorsNotCrashes) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"display without frame", R"({"displays": [{"id": 1}]})"},
        {"space id as text", R"({"displays": [{"id": 1, "frame": [0,0,10,10], "spaces": [{"id": "x"}]}]})"},
        {"duplicate space", R"({"displays": [{"id": 1, "frame": [0,0,10,10], "spaces": [{"id": 5}, {"id": 5}]}]})"},
        {"negative pid", R"({"applications": [{"pid": -3}]})"},
        {"duplicate window", R"({"applications": [{"pid": 3, "windows": [{"number": 9}, {"number": 9}]}]})"},
        {"pid out of range", R"({"applications": [{"pid": 99999999999}]})"},
        {"frontmost unknown", R"({"frontmost": 12})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedMac sim;
        EXPECT_FALSE(loadScenario(sim, c.text));
    }
    SimulatedMac sim;
    EXPECT_FALSE(loadScenarioFile(sim, "/nonexistent/scenario.json"));
}

TEST(ScenarioLoaderTest, LaunchDatesTheProcessRecordCannotHoldAreRefusedByName) {
    const struct {
        const char* name;
        const char* date;
        bool accepted;
    } cases[] = {
        {"ordinary", "1700000000.5", true},
        {"before 1970", "-86400", true},
        {"largest whole second", "9223372036854774784", true},  // the last double below 2^63
        {"2^63", "9223372036854775808", false},
        {"far future", "1e30", false},
        {"far past", "-1e30", false},
        {"largest integer", "18446744073709551615", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedMac sim;
        const auto loaded =
            loadScenario(sim, std::string(R"({"applications": [{"pid": 7, "launchDate": )") + c.date + "}]}");
        EXPECT_EQ(loaded.has_value(), c.accepted);
        if (!loaded) {
            EXPECT_EQ(loaded.error().message, "applications[0].launchDate: out of range");
        }
    }
}

}  // namespace
}  // namespace mac
