/*
 * Drives the remote command executor and the operation deadline on a manual executor with a
 * virtual clock, so nothing sleeps for real. A received command is validated and journalled, gets
 * an immediate answer through the output callback, and then runs as a coroutine only when a test
 * calls runUntilIdle() or advance(). Its needsMac reports and its final result come back through
 * the same callback and replace the stored answer, which repeats of the command then receive. The
 * deadline tests at the end use the same clock to race an operation against its time limit.
 */
#include "ZorlanCore/RemoteCommandExecutor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "RemoteWorkspaceFixtures.hpp"
#include "ZorlanCore/RemoteOperationDeadline.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

using namespace fixtures;

// Shared by the published panels and the commands, so that the epoch check passes in each test
// here.
const Uuid epoch = remoteUuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

// What one execution does: how long it takes, the needsMac results it reports on the way, and its final result
// (the command's `completed` when none is given). It may also fail outright.
struct Script {
    // The tests fill these fields by position, as in Script{1, {}, {}, true} for a failure after
    // one second, so a new field belongs at the end.
    double seconds = 10;
    std::vector<CommandResult> progress;
    std::optional<CommandResult> result;
    bool fails = false;
};

Script after(double seconds) {
    Script script;
    script.seconds = seconds;
    return script;
}

// Takes its arguments by value because the coroutine goes on after the lambda that started it has
// returned; references could dangle across the sleep.
Task<CommandResult> scripted(RemoteCommand command, RemoteCommandExecutor::Progress progress, Script script,
                             std::shared_ptr<int> runs) {
    // Counted when the body starts, not when it ends, so a command that was accepted but never
    // started leaves the count at 0.
    ++*runs;
    // Reported before the sleep, so a test can look at the interim state while the command is
    // still in flight.
    for (const auto& interim : script.progress) progress(interim);
    const bool slept = co_await sleepFor(script.seconds);
    (void)slept;
    if (script.fails) throw std::runtime_error("the panel went away");
    if (script.result) co_return *script.result;
    co_return CommandResult{command.commandID, CommandStatus::completed, {}, command.itemIDs};
}

class RemoteCommandExecutorTest : public ::testing::Test {
protected:
    // Declared first, so it exists before the gate is made and outlives it when the fixture is
    // torn down.
    ManualExecutor executor;
    std::shared_ptr<RemoteCommandExecutor> gate = RemoteCommandExecutor::make();
    std::vector<CommandResult> sent;
    std::shared_ptr<int> runs = std::make_shared<int>(0);
    RemoteDevice device = publishedDevice();

    void SetUp() override {
        gate->output = [this](const CommandResult& result) { sent.push_back(result); };
    }

    // Both panels carry cards with the same ids, so a command can move from p-1 to p-2 by changing
    // only its panel id.
    static RemoteDevice publishedDevice() {
        RemoteDevice device{"d-1", "Mac", true, {}};
        for (const char* id : {"p-1", "p-2"}) {
            RemotePanel panel = remotePanel(id, {remoteCard("c-1"), remoteCard("c-2")});
            panel.runtimeEpoch = epoch;
            device.panels.push_back(panel);
        }
        return device;
    }

    double now() { return executor.virtualClock().wallClock(); }

    // A command that passes validation as it stands. It names only c-1, which leaves c-2 as a card
    // that exists but was not asked for. The expiry is read from the virtual clock, so a command
    // made after the clock moves gets a later one.
    RemoteCommand command(std::string panel = "p-1") {
        RemoteCommand command;
        command.commandID = Uuid::random();
        command.deviceID = "d-1";
        command.panelID = std::move(panel);
        command.runtimeEpoch = epoch;
        command.itemIDs = {"c-1"};
        command.expiresAt = static_cast<std::int64_t>(std::floor(now())) + 20;
        return command;
    }

    // An empty `published` means the fixture's device, so this helper cannot express "no device
    // published"; tests that need that call gate->receive() directly.
    void receive(const RemoteCommand& command, Script script = {}, std::optional<RemoteDevice> published = {}) {
        // A copy of the pointer keeps the lambda independent of the fixture and the counter alive
        // for as long as the coroutine needs it.
        const auto counter = runs;
        gate->receive(command, published ? published : device, now(),
                      [script, counter](const RemoteCommand& c, RemoteCommandExecutor::Progress progress) {
                          return scripted(c, std::move(progress), script, counter);
                      });
    }

    // Gives a blank result when nothing was sent, so a missing answer shows up as a failed
    // comparison rather than back() on an empty vector.
    CommandResult last() const { return sent.empty() ? CommandResult{} : sent.back(); }
    static CommandResult completed(const RemoteCommand& command) {
        return {command.commandID, CommandStatus::completed, {}, command.itemIDs};
    }
};

TEST_F(RemoteCommandExecutorTest, AcceptsRunsAndAnswersRepeatsFromTheJournal) {
    EXPECT_FALSE(gate->inFlight());
    const RemoteCommand first = command();
    receive(first);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(last(), CommandResult::accepted(first.commandID));
    EXPECT_TRUE(gate->inFlight());
    executor.runUntilIdle();
    EXPECT_EQ(*runs, 1);

    receive(first);  // repeated while it runs: the stored answer, no second run
    EXPECT_EQ(last(), CommandResult::accepted(first.commandID));
    RemoteCommand reused = first;
    // Same id, different content. The refusal must not overwrite the entry for the first command,
    // which is why its real result still arrives and is repeated below.
    reused.expiresAt += 1;
    receive(reused);
    EXPECT_EQ(last(), CommandResult::rejected(first.commandID, "command_id_reused"));

    executor.advance(10);
    EXPECT_EQ(*runs, 1);
    EXPECT_EQ(last(), completed(first));
    EXPECT_FALSE(gate->inFlight());
    receive(first);
    EXPECT_EQ(last(), completed(first));
    receive(reused);
    EXPECT_EQ(last(), CommandResult::rejected(first.commandID, "command_id_reused"));
}

TEST_F(RemoteCommandExecutorTest, ReportsNeedsMacAtOnceAndJournalsItUntilTheFinalResult) {
    const RemoteCommand first = command();
    const CommandResult waiting{first.commandID, CommandStatus::needsMac, "editor_dialog", {}};
    // A final status does not belong in a progress report. If it were let through, the journal
    // would hold a completed result while the command was still running.
    const CommandResult early{first.commandID, CommandStatus::completed, {}, {}};
    const CommandResult stranger{Uuid::random(), CommandStatus::needsMac, "editor_dialog", {}};
    receive(first, {10, {early, stranger, waiting}, {}, false});
    executor.runUntilIdle();
    // Only the needsMac result of this command is reported.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], waiting);
    receive(first);
    EXPECT_EQ(last(), waiting);
    executor.advance(10);
    EXPECT_EQ(last(), completed(first));
    receive(first);
    EXPECT_EQ(last(), completed(first));
}

// One virtual timeline: `first` holds p-1 until second 10 and `other` holds p-2 until second 20.
// `again` takes p-1 from second 10 to 11, so the last answer at second 20 is the one for `other`.
TEST_F(RemoteCommandExecutorTest, RunsOneCommandPerPanel) {
    const RemoteCommand first = command("p-1");
    const RemoteCommand busy = command("p-1");
    const RemoteCommand other = command("p-2");
    receive(first, after(10));
    receive(busy);
    EXPECT_EQ(last(), CommandResult::rejected(busy.commandID, "panel_busy"));
    receive(other, after(20));
    EXPECT_EQ(last(), CommandResult::accepted(other.commandID));
    executor.advance(10);
    EXPECT_EQ(*runs, 2);
    EXPECT_EQ(last(), completed(first));
    EXPECT_TRUE(gate->inFlight());  // the second panel still runs

    // By now p-1 is free, so judging the command afresh would accept it. The stored refusal wins,
    // and a sender that wants another try needs a new command id.
    receive(busy);  // journalled: the same refusal again
    EXPECT_EQ(last(), CommandResult::rejected(busy.commandID, "panel_busy"));
    const RemoteCommand again = command("p-1");
    receive(again, after(1));
    EXPECT_EQ(last(), CommandResult::accepted(again.commandID));
    executor.advance(10);
    EXPECT_EQ(last(), completed(other));
    EXPECT_FALSE(gate->inFlight());
}

// Five ways for an execution to end without a result that can be passed on: wrong command, an item
// not asked for, two interim statuses and an exception. Each becomes `unknown`, frees the panel
// for the next case and is what a repeat receives.
TEST_F(RemoteCommandExecutorTest, AnUnusableFinalResultIsReportedAsUnknown) {
    const struct {
        const char* name;
        std::function<Script(const RemoteCommand&)> script;
    } cases[] = {
        {"another command",
         [](const RemoteCommand&) {
             return Script{1, {}, CommandResult::accepted(Uuid::random())};
         }},
        {"an item not named",
         [](const RemoteCommand& c) {
             return Script{1, {}, CommandResult{c.commandID, CommandStatus::completed, {}, {"c-2"}}};
         }},
        {"accepted",
         [](const RemoteCommand& c) {
             return Script{1, {}, CommandResult::accepted(c.commandID)};
         }},
        {"needsMac",
         [](const RemoteCommand& c) {
             return Script{1, {}, CommandResult{c.commandID, CommandStatus::needsMac, "x", {}}};
         }},
        {"a failed execution",
         [](const RemoteCommand&) {
             return Script{1, {}, {}, true};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RemoteCommand next = command();
        receive(next, c.script(next));
        executor.advance(1);
        const CommandResult unknown{next.commandID, CommandStatus::unknown, "invalid_executor_result", {}};
        EXPECT_EQ(last(), unknown);
        EXPECT_FALSE(gate->inFlight());
        receive(next);
        EXPECT_EQ(last(), unknown);
    }
}

TEST_F(RemoteCommandExecutorTest, RefusesWhatTheValidationRefusesAndJournalsIt) {
    const RemoteCommand stale = [&] {
        RemoteCommand c = command();
        // Differs from the revision of the published panel, so validation refuses it before any
        // coroutine is created.
        c.expectedRevision = 3;
        return c;
    }();
    receive(stale);
    EXPECT_EQ(last(), CommandResult::rejected(stale.commandID, "stale_revision"));
    receive(stale);
    EXPECT_EQ(last(), CommandResult::rejected(stale.commandID, "stale_revision"));
    executor.runUntilIdle();
    EXPECT_EQ(*runs, 0);
}

TEST_F(RemoteCommandExecutorTest, AFullJournalAnswersWithoutJournalling) {
    for (std::size_t n = 0; n < RemoteCommandExecutor::journalCapacity; ++n) {
        const RemoteCommand unpublished = command();
        // The execution function is left empty, which works because a refused command never gets
        // as far as calling it.
        gate->receive(unpublished, std::nullopt, now(), {});  // journalled as missing_target
        ASSERT_EQ(last(), CommandResult::rejected(unpublished.commandID, "missing_target"));
    }
    const RemoteCommand next = command();
    receive(next);
    EXPECT_EQ(last(), CommandResult::rejected(next.commandID, "journal_full"));
    // A day after the journalled commands expired their entries go.
    executor.virtualClock().setWallClock(static_cast<double>(next.expiresAt) + 86'400);
    // Has to be built after the clock moves; a command made earlier would itself be expired by
    // now.
    const RemoteCommand later = command();
    receive(later);
    EXPECT_EQ(last(), CommandResult::accepted(later.commandID));
}

TEST_F(RemoteCommandExecutorTest, CommandsExpiringFarAheadDoNotFillTheJournal) {
    // Entries leave a day after their command expires, so journalling these would keep the journal
    // full practically for ever. They are answered without taking a place, which the accepted
    // command after the loop proves.
    constexpr std::int64_t year9999 = 253'402'300'799;
    std::vector<RemoteCommand> far;
    for (std::size_t n = 0; n < RemoteCommandExecutor::journalCapacity; ++n) {
        RemoteCommand c = command();
        c.expiresAt = year9999;
        receive(c);
        ASSERT_EQ(last(), CommandResult::rejected(c.commandID, "expired"));
        far.push_back(c);
    }
    const RemoteCommand valid = command();
    receive(valid);
    EXPECT_EQ(last(), CommandResult::accepted(valid.commandID));

    // Never journalled, so a replay is judged afresh, and so is a command under the same id with a good expiry.
    receive(far[0]);
    EXPECT_EQ(last(), CommandResult::rejected(far[0].commandID, "expired"));
    RemoteCommand fixed = far[0];
    fixed.expiresAt = valid.expiresAt;
    // `valid` still occupies p-1, so the command would get panel_busy there instead of showing
    // that its id is free.
    fixed.panelID = "p-2";
    receive(fixed);
    EXPECT_EQ(last(), CommandResult::accepted(fixed.commandID));
}

TEST_F(RemoteCommandExecutorTest, ACommandRefusedForItsItemsIsAnsweredOnceUnderItsId) {
    // 16,000 one-letter ids, as a hostile hub sends them.
    std::vector<std::string> many;
    // The ids repeat after 26, so this list breaks both the limit on the count and the rule
    // against duplicates.
    for (int n = 0; n < 16'000; ++n) many.push_back(std::string(1, static_cast<char>('a' + n % 26)));
    std::vector<std::string> sixtyFive;
    // One more than the 64 items a command may name.
    for (int n = 0; n < 65; ++n) sixtyFive.push_back("c-" + std::to_string(n));
    const struct {
        const char* name;
        std::vector<std::string> items;
    } cases[] = {
        {"16,000 ids", many},
        {"65 ids", sixtyFive},
        {"no id", {}},
        {"one id twice", {"c-1", "c-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteCommand refused = command();
        refused.itemIDs = c.items;
        receive(refused);
        ASSERT_EQ(last(), CommandResult::rejected(refused.commandID, "invalid_items"));
        receive(refused);
        EXPECT_EQ(last(), CommandResult::rejected(refused.commandID, "invalid_items"));
        // The id is spent: a runnable command under it is refused, not run.
        RemoteCommand sameID = command();
        sameID.commandID = refused.commandID;
        receive(sameID);
        EXPECT_EQ(last(), CommandResult::rejected(refused.commandID, "command_id_reused"));
    }

    // The code is the first failing check's, and it is the one kept for the id.
    RemoteCommand unpublished = command();
    unpublished.itemIDs = sixtyFive;
    gate->receive(unpublished, std::nullopt, now(), {});
    EXPECT_EQ(last(), CommandResult::rejected(unpublished.commandID, "missing_target"));
    // The device is published this time, so a fresh check would get as far as the items and say
    // invalid_items. The repeat still gets missing_target from the journal.
    receive(unpublished);
    EXPECT_EQ(last(), CommandResult::rejected(unpublished.commandID, "missing_target"));
    executor.runUntilIdle();
    EXPECT_EQ(*runs, 0);
    EXPECT_FALSE(gate->inFlight());
}

TEST_F(RemoteCommandExecutorTest, ACommandWhoseExecutorWentBeforeItStartedNeverRuns) {
    receive(command());
    ASSERT_EQ(sent.size(), 1u);
    // The accepted answer has already gone out, but the body has not started because the manual
    // executor has not been run. Dropping the last reference here must cancel the work, not just
    // delay it.
    gate.reset();
    executor.advance(20);
    EXPECT_EQ(*runs, 0);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(RemoteCommandExecutorTest, AStartedCommandKeepsItsExecutorUntilItEnds) {
    const RemoteCommand first = command();
    receive(first);
    // Starts the body, which is the point from which the running command itself keeps the gate
    // alive. Without this call the test would match the one above and nothing would run.
    executor.runUntilIdle();
    const std::weak_ptr<RemoteCommandExecutor> weak = gate;
    gate.reset();
    EXPECT_FALSE(weak.expired());
    executor.advance(10);
    EXPECT_EQ(last(), completed(first));
    EXPECT_TRUE(weak.expired());
}

// ---- The deadline ----

Task<int> slowValue(double seconds, int value, std::shared_ptr<bool> cancelled) {
    const bool slept = co_await sleepFor(seconds);
    // A sleep cut short returns false, which is how the test sees that the deadline cancelled the
    // operation. The value is still returned afterwards and has to be ignored.
    if (!slept) *cancelled = true;
    co_return value;
}

struct Outcome {
    bool resumed = false;
    // Counted separately from `resumed`, since a flag could not show that the waiting coroutine
    // was resumed twice, once by the limit and once by the late operation.
    int resumptions = 0;
    std::optional<int> value;
    double at = 0;
};

Task<void> awaitDeadline(double limit, double seconds, std::shared_ptr<bool> cancelled, std::shared_ptr<Outcome> out) {
    std::function<Task<int>()> operation = [seconds, cancelled] { return slowValue(seconds, 7, cancelled); };
    const std::optional<int> value = co_await RemoteOperationDeadline::run<int>(limit, std::move(operation));
    out->resumed = true;
    ++out->resumptions;
    out->value = value;
    out->at = Clock::current().continuous();
}

// Limits are brought into the range 0 to 30 seconds, and NaN counts as 0. With a limit of 45 and
// an operation of 40 seconds the wait ends at 30 with no value; an unclamped limit would have
// returned 7 at second 40.
TEST(RemoteOperationDeadlineTest, ReturnsTheValueOrNothingWhenTheLimitPassesFirst) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double limit, seconds;
        std::optional<int> value;
        double at;
        bool cancelled;
    } cases[] = {
        {"1 s within 20 s", 20, 1, 7, 1, false},
        {"25 s past 20 s", 20, 25, std::nullopt, 20, true},
        {"45 s limit is 30", 45, 40, std::nullopt, 30, true},
        {"negative is 0", -5, 1, std::nullopt, 0, true},
        {"NaN is 0", nan, 1, std::nullopt, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualExecutor executor;
        // Times are compared as differences from here, so the test does not depend on where the
        // virtual clock begins.
        const double start = executor.virtualClock().continuous();
        auto cancelled = std::make_shared<bool>(false);
        auto out = std::make_shared<Outcome>();
        auto task = spawn(awaitDeadline(c.limit, c.seconds, cancelled, out));
        // Goes well past the longest operation, 40 seconds, so a late finish would have time to
        // resume the waiter again and be caught.
        executor.advance(60);
        EXPECT_TRUE(task.isFinished());
        EXPECT_EQ(out->resumptions, 1);
        EXPECT_EQ(out->value, c.value);
        EXPECT_NEAR(out->at - start, c.at, 1e-6);
        EXPECT_EQ(*cancelled, c.cancelled);
    }
}

}  // namespace
}  // namespace zorlan
