#include "MacPlatform/Simulated/SimulatedFinder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "MacPlatform/HostSystem.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {
namespace {

std::string retargetScript(const std::string& window, const std::string& target) {
    return "tell application \"Finder\"\n"
           "    set zorlanWindow to window id " + window + "\n"
           "    set target of zorlanWindow to " + target + "\n"
           "    return POSIX path of (target of zorlanWindow as alias)\n"
           "end tell";
}

TEST(SimulatedFinderTest, UnderstandsOnlyItsTwoScriptsAndRecordsEverySource) {
    SimulatedMac sim;
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
    sim.addApplication(50, "com.apple.finder", "Finder");
    sim.addWindow(70, 50, {101});
    sim.addApplication(60, "com.apple.TextEdit", "TextEdit");
    sim.addWindow(80, 60, {101});
    auto& finder = sim.simulatedFinder();

    const struct {
        const char* name;
        std::string source;
        std::optional<std::int64_t> error;  // none: succeeds
    } cases[] = {
        {"another script", "tell application \"Finder\" to get selection", -2741},
        {"an unescaped quote in the path", retargetScript("70", "(POSIX file \"/a\"b\" as alias)"), -2741},
        {"an unknown escape", retargetScript("70", "(POSIX file \"/a\\nb\" as alias)"), -2741},
        {"a window id that is no number", retargetScript("seventy", "(POSIX file \"/a\" as alias)"), -2741},
        {"a window Finder does not have", retargetScript("80", "(POSIX file \"/a\" as alias)"), -1728},
        {"an escaped path", retargetScript("70", "(POSIX file \"/a\\\"b\\\\c\" as alias)"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = finder.run(c.source);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->failed, c.error.has_value());
        EXPECT_EQ(outcome->errorNumber, c.error);
        EXPECT_EQ(finder.sources().back(), c.source);
    }
    EXPECT_EQ(finder.target(70), "/a\"b\\c");
    EXPECT_EQ(finder.run(retargetScript("70", "(POSIX file \"/a\" as alias)"))->result.stringValue(), "/a/");

    sim.terminateApplication(50);
    EXPECT_EQ(finder.run(retargetScript("70", "(POSIX file \"/a\" as alias)"))->errorNumber, procNotFound);
}

TEST(SimulatedFinderTest, AHostWithoutAppleScriptMakesNoScript) {
    EXPECT_EQ(HostSystem::shared().appleScript().run("tell application \"Finder\" to activate"), std::nullopt);
}

}  // namespace
}  // namespace mac
