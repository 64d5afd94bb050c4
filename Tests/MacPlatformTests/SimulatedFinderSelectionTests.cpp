/*
 * Checks how the simulated Finder answers one fixed AppleScript that asks for the selected items.
 * The exact script text gets a list of POSIX paths, other text gets no answer at all, and a
 * missing Finder or withheld Automation permission gets an answer marked as failed. Each test sets
 * up a simulated Mac and, where it matters, a selection, then passes the script to answer() or to
 * the Mac's own AppleScript runner. The run count separates a recognised script from one that was
 * passed over.
 */
#include "MacPlatform/Simulated/SimulatedFinderSelection.hpp"

#include <gtest/gtest.h>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"

namespace mac {
namespace {

class SimulatedFinderSelectionTest : public ::testing::Test {
public:
    // Must stay above finder, which is built from it: members are initialised in the order they
    // are declared.
    SimulatedMac sim;
    SimulatedFinderSelection finder{sim};

    SimulatedFinderSelectionTest() {
        sim.addApplication(40, "com.apple.finder", "Finder");
        // The middle entry carries false and is the one whose path the script's answer leaves out.
        // The folder keeps its trailing slash in the answer.
        finder.setSelection({{"/Users/me/Report.docx"}, {"/Volumes/Gone/Notes.txt", false}, {"/Users/me/Plans/"}});
    }
};

TEST_F(SimulatedFinderSelectionTest, TheScriptGetsThePathsOfTheItemsThatAreAliasesInSelectionOrder) {
    const auto answer = finder.answer(SimulatedFinderSelection::script());

    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->failed);
    EXPECT_EQ(answer->result, AEDescriptor::list({AEDescriptor::text("/Users/me/Report.docx"),
                                                  AEDescriptor::text("/Users/me/Plans/")}));
    EXPECT_EQ(finder.runCount(), 1u);
}

TEST(SimulatedFinderSelectionRunnerTest, TheMacsAppleScriptRunnerAnswersTheSelectionScript) {
    SimulatedMac sim;
    sim.addApplication(40, "com.apple.finder", "Finder");
    sim.simulatedFinderSelection().setSelection({{"/Users/me/Report.docx"}});

    const auto answer = sim.appleScript().run(SimulatedFinderSelection::script());

    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->failed);
    EXPECT_EQ(answer->result, AEDescriptor::list({AEDescriptor::text("/Users/me/Report.docx")}));
    EXPECT_EQ(sim.simulatedFinderSelection().runCount(), 1u);
    // A source it does not know still reaches Finder's window scripts, which refuse it.
    const auto other = sim.appleScript().run(SimulatedFinderSelection::script() + "\n");
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->errorNumber, -2741);
    // Still 1 after two runs, because the changed source was answered elsewhere and does not count
    // as a run of the selection script.
    EXPECT_EQ(sim.simulatedFinderSelection().runCount(), 1u);
}

TEST_F(SimulatedFinderSelectionTest, AnyOtherSourceIsNotAnswered) {
    const std::string script = SimulatedFinderSelection::script();
    // The script is recognised by its exact text, so a difference in white space alone is enough
    // to miss. The tab case keeps the script from the line that sets zorlanSelection onwards. If
    // that line is reworded, find returns npos and substr throws, which ends the test before any
    // case is checked.
    const struct {
        const char* name;
        std::string source;
    } cases[] = {
        {"a line feed after the last line", script + "\n"},
        {"tabs for indentation", "tell application id \"com.apple.finder\"\n\tset zorlanPaths to {}" +
                                     script.substr(script.find("\n    set zorlanSelection"))},
        {"carriage returns",
         [&] {
             std::string text = script;
             for (char& c : text)
                 if (c == '\n') c = '\r';
             return text;
         }()},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(finder.answer(c.source).has_value());
    }
    EXPECT_EQ(finder.runCount(), 0u);
}

TEST_F(SimulatedFinderSelectionTest, TheScriptFailsWithoutFinderOrWithoutAutomation) {
    const struct {
        const char* name;
        std::int32_t automation;
        bool quitFinder;
        std::int64_t error;
    } cases[] = {
        {"Automation refused", -1743, false, -1743},
        {"Automation undecided", -1744, false, -1744},
        {"Finder not running", 0, true, -600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a Mac of its own, so a refused permission or a Finder that has quit does
        // not carry over to the next one.
        SimulatedMac world;
        world.addApplication(40, "com.apple.finder", "Finder");
        world.simulatedPermissions().setAutomationStatus("com.apple.finder", c.automation);
        if (c.quitFinder) world.terminateApplication(40);
        SimulatedFinderSelection selection(world);
        selection.setSelection({{"/Users/me/Report.docx"}});

        const auto answer = selection.answer(SimulatedFinderSelection::script());

        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->failed);
        // A withheld permission comes out as the script's error number unchanged, -1743 in and
        // -1743 out. With status 0 and Finder gone the error is -600 instead.
        EXPECT_EQ(answer->errorNumber, c.error);
        EXPECT_FALSE(answer->result.isValid());
        // Running the script is no Automation probe: nothing is recorded as asked.
        EXPECT_TRUE(world.simulatedPermissions().automationRequests().empty());
    }
}

}  // namespace
}  // namespace mac
