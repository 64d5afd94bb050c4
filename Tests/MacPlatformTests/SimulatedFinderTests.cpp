/*
 * Checks two ways of driving the simulated Finder: running a script that points one of its windows
 * at a folder, and asking the workspace to reveal a file. The script returns a path or an error
 * number, and the window's new target can be read back. A reveal returns nothing, so it is judged
 * by what it leaves on the simulated Mac: Finder's windows and their order, the desktop shown, the
 * frontmost application and the selection. A last test shows that the host system's own runner
 * gives no outcome for a script.
 */
#include "MacPlatform/Simulated/SimulatedFinder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "MacPlatform/HostSystem.hpp"
#include "MacPlatform/Simulated/SimulatedFinderSelection.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"

namespace mac {
namespace {

// Joins the arguments into the script as they are, without escaping. The cases below rely on this
// to build malformed ids and paths, and a caller with a quote or backslash in a path has to escape
// it first.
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
    // Window 70 is Finder's and window 80 is TextEdit's. Number 80 therefore exists on this Mac
    // but still has to be refused as a window Finder does not have.
    sim.addWindow(70, 50, {101});
    sim.addApplication(60, "com.apple.TextEdit", "TextEdit");
    sim.addWindow(80, 60, {101});
    auto& finder = sim.simulatedFinder();

    // Two kinds of failure are kept apart: -2741 for text that is not understood, and -1728 for a
    // well-formed script that names a window Finder lacks. The one success comes last, so the
    // target read after the loop is the one it set.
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
        // Holds for the failing cases too: a source is recorded whether or not it could be run.
        EXPECT_EQ(finder.sources().back(), c.source);
    }
    // Two layers of escapes come off. The C++ literal puts /a\"b\\c into the script, and undoing
    // the script's own escapes leaves /a"b\c.
    EXPECT_EQ(finder.target(70), "/a\"b\\c");
    // The result has a trailing slash that the script did not give, while target() above returned
    // its path without one.
    EXPECT_EQ(finder.run(retargetScript("70", "(POSIX file \"/a\" as alias)"))->result.stringValue(), "/a/");

    sim.terminateApplication(50);
    EXPECT_EQ(finder.run(retargetScript("70", "(POSIX file \"/a\" as alias)"))->errorNumber, procNotFound);
}

// A Mac with TextEdit in front on the main display's first desktop and Finder running without windows; the main
// display's visible frame leaves the menu bar and the Dock out.
class FinderRevealTest : public ::testing::Test {
protected:
    SimulatedMac sim;
    const std::string report = "file:///Users/me/Documents/Report%202027.docx";

    void SetUp() override {
        SimDisplay main;
        main.id = 1;
        main.frame = {0, 0, 1440, 900};
        // This frame counts y upwards from the bottom: 70 points are left free below, and 70 + 805
        // = 875 leaves 25 free above. Counted down from the top, as window frames are, the visible
        // part runs from 25 to 900 - 70 = 830, the limits the reveal test uses.
        main.visibleFrame = {0, 70, 1440, 805};
        main.screenNumber = Value(std::uint32_t{1});
        sim.addDisplay(main);
        // addSpace names no display, so the order matters: 101 and 102 are added while the main
        // display is the only one, before the second display gets 201.
        sim.addSpace(101).addSpace(102);
        sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
        sim.addApplication(50, "com.apple.finder", "Finder");
        sim.addApplication(60, "com.apple.TextEdit", "TextEdit");
        sim.addWindow(80, 60, {101});
        sim.setFrontmostApplication(60);
    }
    std::vector<std::uint32_t> finderWindows() {
        std::vector<std::uint32_t> numbers;
        for (const auto& window : sim.worldSnapshot().windows)
            if (window.ownerPID == 50) numbers.push_back(window.number);
        return numbers;
    }
    // The snapshot lists windows from front to back. Calling front() needs at least one window,
    // which the TextEdit window from SetUp provides.
    std::uint32_t frontWindow() { return sim.worldSnapshot().windows.front().number; }
    std::vector<std::string> selected() {
        std::vector<std::string> paths;
        for (const auto& item : sim.simulatedFinderSelection().selection()) paths.push_back(item.path);
        return paths;
    }
};

TEST_F(FinderRevealTest, FinderComesForwardWithANewWindowOfTheFolderAndTheFileSelected) {
    sim.workspace().activateFileViewerSelecting({report});

    EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), 50);
    const auto windows = finderWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(frontWindow(), windows[0]);
    const SimWindow& shown = sim.window(windows[0]);
    EXPECT_EQ(shown.title, "Documents");
    EXPECT_EQ(shown.document, Value(Url{"file:///Users/me/Documents/"}));
    EXPECT_EQ(shown.spaces, std::vector<std::uint64_t>{101});
    EXPECT_FALSE(shown.minimized);
    EXPECT_TRUE(sim.isOnScreen(windows[0]));
    // Within the main display's visible frame (window-server coordinates: y down from the top).
    EXPECT_GE(shown.frame.y, 25);
    EXPECT_LE(shown.frame.maxY(), 830);
    EXPECT_GE(shown.frame.x, 0);
    EXPECT_LE(shown.frame.maxX(), 1440);
    // The selection holds decoded file paths, so %20 has become a space. The recorded request
    // below keeps the address exactly as it was passed in.
    EXPECT_EQ(selected(), std::vector<std::string>{"/Users/me/Documents/Report 2027.docx"});
    // The request itself stays on record.
    EXPECT_EQ(sim.simulatedPermissions().fileViewerSelections(), std::vector<std::vector<std::string>>{{report}});

    // A folder is selected in the folder holding it; that window is another one.
    sim.workspace().activateFileViewerSelecting({"file:///Users/me/Documents/"});
    EXPECT_EQ(finderWindows().size(), 2u);
    EXPECT_EQ(sim.window(frontWindow()).document, Value(Url{"file:///Users/me/"}));
    EXPECT_EQ(selected(), std::vector<std::string>{"/Users/me/Documents/"});
}

TEST_F(FinderRevealTest, AWindowAlreadyShowingTheFolderIsBroughtForwardInsteadOfANewOne) {
    const struct {
        const char* name;
        std::vector<std::uint64_t> spaces;
        bool minimized;
        std::uint64_t shownAfter;  // the main display's desktop afterwards
    } cases[] = {
        {"behind TextEdit", {101}, false, 101},
        {"minimised", {101}, true, 101},
        // The system switches to the desktop of the window that comes forward.
        {"on a desktop not shown", {102}, false, 102},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimWindow folder;
        folder.number = 70;
        folder.ownerPID = 50;
        folder.spaces = c.spaces;
        folder.title = "Documents";
        folder.document = Value(Url{"file:///Users/me/Documents/"});
        folder.minimized = c.minimized;
        sim.addWindow(folder);
        // A second Finder window on another folder, so the reveal has to find its window by the
        // folder shown and cannot just take any window of Finder. It starts as a copy, so the
        // desktop and minimised state of the case have to be reset.
        SimWindow other = folder;
        other.number = 71;
        other.title = "Downloads";
        other.spaces = {101};
        other.minimized = false;
        other.document = Value(Url{"file:///Users/me/Downloads/"});
        sim.addWindow(other);

        sim.workspace().activateFileViewerSelecting({report});
        // Still the two windows added above: no third one was opened for the folder.
        EXPECT_EQ(finderWindows().size(), 2u);
        EXPECT_EQ(frontWindow(), 70u);
        EXPECT_FALSE(sim.window(70).minimized);
        EXPECT_EQ(sim.display(1).currentSpace, c.shownAfter);
        EXPECT_TRUE(sim.isOnScreen(70));
        EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), 50);
        EXPECT_EQ(selected(), std::vector<std::string>{"/Users/me/Documents/Report 2027.docx"});
        // Puts the Mac back for the next case. The numbers 70 and 71 are used again, the last case
        // leaves desktop 102 showing, and TextEdit has to be in front again for the change to be
        // visible.
        sim.removeWindow(70).removeWindow(71).setCurrentSpace(1, 101).clickWindow(80);
        sim.simulatedFinderSelection().setSelection({});
    }
}

TEST_F(FinderRevealTest, WithoutFinderOrAFileAddressTheRequestIsOnlyRecorded) {
    // Finder is still running here, so the address alone is the reason nothing is revealed. The
    // second request has a proper file address but no Finder. Both are counted as recorded at the
    // end.
    sim.workspace().activateFileViewerSelecting({"https://example.com/a.docx"});
    sim.terminateApplication(50);
    sim.workspace().activateFileViewerSelecting({report});
    EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), 60);
    EXPECT_EQ(frontWindow(), 80u);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(sim.simulatedPermissions().fileViewerSelections().size(), 2u);
}

TEST(SimulatedFinderTest, AHostWithoutAppleScriptMakesNoScript) {
    EXPECT_EQ(HostSystem::shared().appleScript().run("tell application \"Finder\" to activate"), std::nullopt);
}

}  // namespace
}  // namespace mac
