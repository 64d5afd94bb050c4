/*
 * Runs the steps of SublimeSaveCloseDriver over the fixture's bridge and checks both the request
 * sent and the ticket kept. A successful prepare stores the answered ticket under the card's id,
 * and the matching close sends that ticket and removes it, so a close depends on a prepare before
 * it. Steps go through run(), which plays the plug-in's answer and leaves the request in `sent`;
 * the next run() overwrites it. The last test hands the driver to SaveCloseBatch instead and
 * answers requests in a loop.
 */
#include <gtest/gtest.h>

#include "Zorlan/Automation/SublimeSaveCloseDriver.hpp"
#include "ZorlanTests/Automation/SublimeBridgeFixture.hpp"

namespace zorlan {
namespace {

// Card 1 is a tab with a file, card 2 a tab without one; card 3 has no tab.
class SublimeSaveCloseDriverTest : public SublimeBridgeTest {
public:
    // The driver gets a raw pointer. `bridge` comes from the base class, so it is built before
    // this member and destroyed after it.
    SublimeSaveCloseDriver driver{{{1, sampleTab()}, {2, sampleTab(std::nullopt, "untitled")}}, bridge.get()};

    SublimeSaveCloseDriverTest() { bridge->start(); }

    static SaveCloseTarget target(std::uint64_t id, std::optional<std::string> path = "/Users/anna/notes.md",
                                  std::string title = "notes.md") {
        // The second field follows the id: target(1) carries 501 and target(3) 503. The defaults
        // describe the tab recorded for card 1, so a test alters just the part that should no
        // longer match.
        return SaveCloseTarget{id, 500 + static_cast<std::uint32_t>(id), 40, std::move(path), false, std::move(title)};
    }

    // Runs a step; when it sends a request, records it and answers with `answer` (none: the step must not send).
    template <typename T>
    SaveCloseOutcome<T> run(Task<SaveCloseOutcome<T>> step, std::optional<Json> answer) {
        auto task = spawn(std::move(step));
        executor.runUntilIdle();
        // Taken before the answer goes out, so `sent` shows what the step asked while it was still
        // waiting.
        sent = request();
        if (answer) {
            respond(*answer);
            // The step picks up the answer as virtual time moves on; 0.1 has to be enough for it
            // to finish.
            executor.advance(0.1);
        } else {
            EXPECT_FALSE(requestFile().has_value());
        }
        EXPECT_TRUE(task.isFinished());
        // An unfinished task has no result to read. The check above has already failed the test by
        // then, and the cancellation error gives the caller a value to go on with.
        return task.isFinished() ? *task.result()
                                 : SaveCloseOutcome<T>(std::unexpected(SaveCloseError::cancellation()));
    }

    Json sent;
};

const Json okWithTicket = {{"ok", true}, {"ticket", "T-1"}};
const Json ok = {{"ok", true}};

TEST_F(SublimeSaveCloseDriverTest, ACloseUsesUpTheTicketOfItsPrepare) {
    ASSERT_TRUE(run(driver.prepare(target(1)), okWithTicket).has_value());
    EXPECT_EQ(sent["action"], "prepare_save");
    EXPECT_FALSE(sent.contains("ticket"));
    EXPECT_EQ(driver.tickets().at(1), "T-1");

    // This answer carries a ticket as well. The empty ticket map below shows that a close does not
    // store it.
    EXPECT_EQ(run(driver.closeSaving(target(1)), Json{{"ok", true}, {"ticket", "ignored"}}),
              SaveCloseOutcome<bool>(true));
    EXPECT_EQ(sent["action"], "close_saved");
    EXPECT_EQ(sent["ticket"], "T-1");
    EXPECT_TRUE(driver.tickets().empty());

    // The ticket is spent, so a second close fails before any request is written.
    EXPECT_TRUE(run(driver.closeSaving(target(1)), std::nullopt).error().is(SaveCloseFailure::closeFailed));
}

TEST_F(SublimeSaveCloseDriverTest, DiscardingSendsItsOwnActions) {
    ASSERT_TRUE(run(driver.prepareDiscarding(target(2, std::nullopt, "untitled")), okWithTicket).has_value());
    EXPECT_EQ(sent["action"], "prepare_discard");
    // A tab without a file is described by leaving `path` out of the reference, not by an empty
    // value.
    EXPECT_FALSE(sent["reference"].contains("path"));
    EXPECT_EQ(run(driver.closeDiscarding(target(2, std::nullopt, "untitled")), ok), SaveCloseOutcome<bool>(true));
    EXPECT_EQ(sent["action"], "discard");
    EXPECT_EQ(sent["ticket"], "T-1");
}

TEST_F(SublimeSaveCloseDriverTest, ATargetThatNoLongerMatchesItsTabSendsNothing) {
    const struct {
        const char* name;
        SaveCloseTarget target;
    } cases[] = {
        {"no tab recorded", target(3)},
        {"title changed", target(1, "/Users/anna/notes.md", "notes-2.md")},
        {"path changed", target(1, "/Users/anna/other.md")},
        {"a fileless tab asked with a path", target(2, "/Users/anna/untitled", "untitled")},
        {"a tab with a file asked without one", target(1, std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing no answer makes run() check that no request file appeared, so the mismatch is
        // found before the plug-in is asked.
        EXPECT_TRUE(run(driver.prepare(c.target), std::nullopt).error().is(SaveCloseFailure::closeFailed));
    }
    // A close whose target changed since its prepare fails too, and its ticket is gone.
    ASSERT_TRUE(run(driver.prepare(target(1)), okWithTicket).has_value());
    EXPECT_TRUE(run(driver.closeSaving(target(1, "/Users/anna/notes.md", "renamed.md")), std::nullopt)
                    .error()
                    .is(SaveCloseFailure::closeFailed));
    EXPECT_TRUE(driver.tickets().empty());
}

TEST_F(SublimeSaveCloseDriverTest, APrepareAnsweredWithoutATicketLeavesNothingToCloseWith) {
    ASSERT_TRUE(run(driver.prepare(target(1)), okWithTicket).has_value());
    // The second prepare succeeds but brings no ticket, and that removes T-1. Keeping it would let
    // a close use the ticket of an older prepare.
    ASSERT_TRUE(run(driver.prepare(target(1)), ok).has_value());
    EXPECT_FALSE(driver.tickets().contains(1));
    EXPECT_TRUE(run(driver.closeSaving(target(1)), std::nullopt).error().is(SaveCloseFailure::closeFailed));
}

TEST_F(SublimeSaveCloseDriverTest, AFailedPrepareKeepsTheEarlierTicket) {
    ASSERT_TRUE(run(driver.prepare(target(1)), okWithTicket).has_value());
    // With `ok` false the T-2 in the answer is ignored and T-1 stays, unlike a successful answer
    // without a ticket.
    EXPECT_TRUE(run(driver.prepare(target(1)), Json{{"ok", false}, {"ticket", "T-2"}})
                    .error()
                    .is(SaveCloseFailure::saveFailed));
    EXPECT_EQ(driver.tickets().at(1), "T-1");
}

TEST_F(SublimeSaveCloseDriverTest, RunsAWholeBatchThroughTheBridge) {
    // The plug-in played by a task that answers every request as it appears.
    auto batch = spawn(SaveCloseBatch::run(
        {target(1), target(3)}, driver, DocumentCloseMode::saving, [](const SaveCloseTarget&) { return true; },
        [](int, int) {}));
    // Twenty turns of 0.1 bound the wait to 2 seconds of virtual time, so a stuck batch fails the
    // assertion below instead of looping for ever.
    for (int turn = 0; turn < 20 && !batch.isFinished(); ++turn) {
        executor.runUntilIdle();
        // One answer serves both steps of card 1: the prepare needs its ticket and the close
        // ignores it.
        if (requestFile()) respond(okWithTicket);
        executor.advance(0.1);
    }
    ASSERT_TRUE(batch.isFinished());
    EXPECT_EQ(batch.result()->closed, std::vector<std::uint64_t>{1});
    // Card 3 has no recorded tab, so its prepare fails and the card is left in `remaining` while
    // card 1 still closes.
    EXPECT_EQ(batch.result()->remaining, std::vector<std::uint64_t>{3});
}

}  // namespace
}  // namespace zorlan
