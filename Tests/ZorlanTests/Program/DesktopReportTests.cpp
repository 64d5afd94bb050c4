/*
 * Checks the text of the desktop report against a simulated Mac. Each test loads a scenario,
 * adjusts the simulation where needed, installs it as the system and only then asks for the
 * report, which takes no arguments and reads whatever system is installed. Expected lines are
 * compared up to their line break, so a missing or an extra mark at the end is noticed.
 */
#include "Zorlan/Program/DesktopReport.hpp"

#include <gtest/gtest.h>

#include <string>

#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

// The window lines of the report, without the displays above them.
std::string windowLines(const std::string& report) {
    // The rest of the heading's own line is skipped as well. Without the heading, both searches
    // give `npos`, adding 1 wraps to 0, and the whole report comes back.
    const auto start = report.find("Windows, front to back");
    return report.substr(report.find('\n', start) + 1);
}

// Covers desktops shared by all displays, where window 1 lies on two of them, window 3 on none and
// window 4 on one that no display lists.
TEST(DesktopReportTest, MarksHiddenWindowsAndNamesSharedDesktopsWithoutADisplay) {
    mac::SimulatedMac simulated;
    ASSERT_TRUE(mac::loadScenario(simulated, R"({
        "displays": [
            {"id": 1, "frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "name": "Built-in",
             "spaces": [{"id": 101}, {"id": 102}, {"id": 103, "type": 4}], "currentSpace": 103},
            {"id": 2, "frame": [1440, 0, 1920, 1080], "visibleFrame": [1440, 0, 1920, 1055], "name": "Side"}
        ],
        "displaysShareSpaces": true,
        "applications": [
            {"pid": 501, "bundleIdentifier": "com.example.Notes", "name": "Notes", "hidden": true,
             "windows": [{"number": 1, "title": "Everywhere", "frame": [0, 30, 500, 400], "spaces": [101, 102]},
                         {"number": 2, "title": "Both", "frame": [10, 30, 500, 400], "spaces": [102],
                          "minimized": true}]},
            {"pid": 502, "bundleIdentifier": "com.example.Viewer",
             "windows": [{"number": 3, "title": "Nowhere", "frame": [20, 30, 500, 400], "spaces": []}]}
        ]
    })"));
    // The platform can report a desktop that no display lists (a scenario file may not name one).
    simulated.addWindow(4, 502, {777});
    // The window was added with only its number, owner and desktops, so the title and frame that
    // the report prints are set here.
    simulated.window(4).title = "Stray";
    simulated.window(4).frame = {30, 30, 500, 400};
    const mac::ScopedSystem installed(simulated);
    const std::string report = desktopReport();

    // Both displays share one line, under the first one's name. Spaces 101 and 102 become desktops
    // 1 and 2; 103, of type 4, is counted as full screen and gets no number, and being the current
    // space it gives "showing full screen".
    EXPECT_NE(report.find("Displays:\n  all displays \"Built-in\": desktops 1-2, 1 full screen; showing full screen\n"),
              std::string::npos)
        << report;
    const std::string windows = windowLines(report);
    // Application 502 has no name in the scenario, so its bundle identifier stands in its place.
    // Hiding belongs to the application, so both windows of Notes carry the mark, after
    // "minimised" where that applies too.
    for (const char* line : {
             "  1  Notes  \"Everywhere\"  desktop 1 and desktop 2  0,30 500x400  [hidden]\n",
             "  2  Notes  \"Both\"  desktop 2  10,30 500x400  [minimised, hidden]\n",
             "  3  com.example.Viewer  \"Nowhere\"  no desktop  20,30 500x400\n",
             "  4  com.example.Viewer  \"Stray\"  unknown desktop 777  30,30 500x400\n",
         })
        EXPECT_NE(windows.find(line), std::string::npos) << "missing: " << line << "in:\n" << windows;
}

TEST(DesktopReportTest, AnApplicationThatDoesNotAnswerHoldsTheReportUpOnlyBriefly) {
    ManualExecutor executor;  // its virtual clock shows how long the report waits
    mac::SimulatedMac simulated;
    ASSERT_TRUE(mac::loadScenario(simulated, R"({
        "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "spaces": [{"id": 101}], "currentSpace": 101}],
        "applications": [
            {"pid": 501, "bundleIdentifier": "com.example.Notes", "name": "Notes",
             "windows": [{"number": 1, "title": "Plan", "frame": [0, 30, 500, 400], "spaces": [101],
                          "minimized": true}]}
        ]
    })"));
    // Set after loading and before the report. The scenario has the window minimised, but the line
    // expected below ends without that mark, because only the application could have told it.
    simulated.application(501).unresponsive = true;
    const mac::ScopedSystem installed(simulated);
    const double before = Clock::current().uptime();
    const std::string report = desktopReport();
    // The bound covers the whole report, not a single question to the application; the small
    // addition allows for rounding in the clock's sums.
    EXPECT_LE(Clock::current().uptime() - before, 0.25 + 1e-6);
    // What the window list tells is still reported; what only Notes could tell is left out.
    EXPECT_NE(windowLines(report).find("  1  Notes  \"Plan\"  desktop 1  0,30 500x400\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace zorlan
