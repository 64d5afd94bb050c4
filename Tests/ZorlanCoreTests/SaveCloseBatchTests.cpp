/*
 * Runs save-and-close batches against scripted drivers and checks which documents get closed,
 * which stay open, which driver steps ran and what progress was reported. A test fills a driver's
 * failure tables and passes it to the fixture with a list of targets; the fixture spawns the batch
 * as a task and pumps a manual executor until it is idle. Drivers write down each step as text, so
 * a test can also show that a step did not happen. The last tests put a group driver in between
 * and read the recordings of the drivers behind it. A driver has to outlive the task that uses it.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ZorlanCore/GroupSaveCloseDriver.hpp"
#include "ZorlanCore/SaveCloseBatch.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {
namespace {

// A driver that answers from a script and records every call as "step:id".
class ScriptedDriver : public SaveCloseDriver {
public:
    // Written as a step starts, before its sleep or failure applies, so a step that fails is
    // listed too.
    std::vector<std::string> calls;
    // Keyed by target id and looked up in step(), so an entry hits the saving and the discarding
    // prepare alike.
    std::map<std::uint64_t, SaveCloseError> prepareFailures;
    std::map<std::uint64_t, SaveCloseError> closeFailures;
    std::set<std::uint64_t> unconfirmed;   // closes that answer false
    std::set<std::uint64_t> slowPrepares;  // prepares that sleep a second (cut short by cancellation)
    // Runs inside the step, after the call is recorded and before the sleep and the failure
    // lookup. That lets a test act in the middle of a prepare, for example cancel the batch.
    std::function<void(std::uint64_t)> onPrepare;

    // Only the two saving steps are overridden. The discarding pair stays as inherited, so this
    // class doubles as a driver that can save but not discard.
    Task<SaveCloseOutcome<void>> prepare(SaveCloseTarget target) override { return step("prepare", target); }
    Task<SaveCloseOutcome<bool>> closeSaving(SaveCloseTarget target) override { return close("closeSaving", target); }

protected:
    // Name and target are taken by value because a coroutine keeps its parameters in its frame; a
    // reference could dangle once the sleep suspends it.
    Task<SaveCloseOutcome<void>> step(std::string name, SaveCloseTarget target) {
        calls.push_back(name + ":" + std::to_string(target.id));
        if (onPrepare) onPrepare(target.id);
        if (slowPrepares.contains(target.id)) {
            // The answer is dropped on purpose for the tests: a cancelled sleep does not turn into
            // an error here, and the step goes on to report success. The batch has to notice the
            // cancellation itself.
            const bool slept = co_await sleepFor(1);
            (void)slept;
        }
        if (auto it = prepareFailures.find(target.id); it != prepareFailures.end())
            co_return std::unexpected(it->second);
        co_return SaveCloseOutcome<void>{};
    }
    // A failure wins over an entry in unconfirmed. With neither, the answer is true, meaning the
    // close is confirmed.
    Task<SaveCloseOutcome<bool>> close(std::string name, SaveCloseTarget target) {
        calls.push_back(name + ":" + std::to_string(target.id));
        if (auto it = closeFailures.find(target.id); it != closeFailures.end()) co_return std::unexpected(it->second);
        co_return !unconfirmed.contains(target.id);
    }
};

// The same, also closing without saving.
class FullDriver final : public ScriptedDriver {
public:
    // Shares step() with the saving prepare, so the failures, sleeps and hook apply here as well;
    // only the recorded prefix differs.
    Task<SaveCloseOutcome<void>> prepareDiscarding(SaveCloseTarget target) override {
        return step("prepareDiscarding", target);
    }
    Task<SaveCloseOutcome<bool>> closeDiscarding(SaveCloseTarget target) override {
        return close("closeDiscarding", target);
    }
};

// Builds a target the batch accepts in both modes: id 7 gets 107 as its second value, an absolute
// path, no sheet and a title. Tests spoil one field at a time.
SaveCloseTarget target(std::uint64_t id, std::optional<std::string> path = "/Users/x/doc.docx",
                       std::string title = "doc") {
    return SaveCloseTarget{id, static_cast<std::uint32_t>(100 + id), 42, std::move(path), false, std::move(title)};
}

class SaveCloseBatchTest : public ::testing::Test {
public:
    ManualExecutor executor;
    // Grows over all runs of one test, so tests that loop over cases clear it before each run.
    std::vector<std::pair<int, int>> progress;
    std::vector<std::uint64_t> asked;  // ids canOperate was asked about
    std::function<bool(const SaveCloseTarget&)> allow = [](const SaveCloseTarget&) { return true; };
    // Declared last and therefore destroyed first, while the executor and the members its
    // callbacks use still exist.
    Task<SaveCloseBatchResult> task;

    // Only spawns the batch; the caller pumps the executor. Tests that cancel midway use this
    // instead of run().
    void start(std::vector<SaveCloseTarget> targets, SaveCloseDriver& driver,
               DocumentCloseMode mode = DocumentCloseMode::saving) {
        task = spawn(SaveCloseBatch::run(
            std::move(targets), driver, mode,
            [this](const SaveCloseTarget& t) {
                // Noted before allow answers, so a refused target counts as asked about as well.
                asked.push_back(t.id);
                return allow(t);
            },
            [this](int done, int total) { progress.emplace_back(done, total); }));
    }
    // For batches that finish without outside help. A task still waiting, say in a slow prepare,
    // fails the expectation, and the empty result keeps the missing one from being dereferenced.
    SaveCloseBatchResult run(std::vector<SaveCloseTarget> targets, SaveCloseDriver& driver,
                             DocumentCloseMode mode = DocumentCloseMode::saving) {
        start(std::move(targets), driver, mode);
        executor.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() ? *task.result() : SaveCloseBatchResult{};
    }
};

using Ids = std::vector<std::uint64_t>;
using Steps = std::vector<std::string>;

TEST_F(SaveCloseBatchTest, NoTargetsReportsZeroOfZeroOnceAndCallsNoDriver) {
    FullDriver driver;
    EXPECT_EQ(run({}, driver), SaveCloseBatchResult{});
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(driver.calls.empty());
}

// Duplicates are recognised by id alone: the second 7 has another path and is dropped all the
// same. It leaves the total too, so progress counts to 2, not 3.
TEST_F(SaveCloseBatchTest, DropsLaterDuplicatesAndClosesTheRestInOrder) {
    FullDriver driver;
    const auto result = run({target(7), target(7, "/other"), target(9)}, driver);
    EXPECT_EQ(result.closed, (Ids{7, 9}));
    EXPECT_TRUE(result.remaining.empty());
    EXPECT_EQ(driver.calls, (Steps{"prepare:7", "closeSaving:7", "prepare:9", "closeSaving:9"}));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
}

// A target ruled out by its own fields stays open before canOperate is even asked, hence asked is
// false wherever operable is.
TEST_F(SaveCloseBatchTest, SkipsTargetsThatNameNoDocumentOrCannotBeTouched) {
    // Saving refuses a path that is not absolute, while discarding accepts this target, which
    // still has a title. With neither path nor title, discarding refuses as well.
    auto relative = target(1, "doc.docx", "doc");
    auto noWindow = target(1);
    noWindow.windowID = 0;
    auto noPid = target(1);
    noPid.pid = 0;
    auto negativePid = target(1);
    negativePid.pid = -1;
    auto sheet = target(1);
    sheet.hasSheet = true;
    auto untitled = target(1, std::nullopt, "");
    const struct {
        const char* name;
        SaveCloseTarget target;
        DocumentCloseMode mode;
        bool operable;
        bool asked;
    } cases[] = {
        {"relative path, saving", relative, DocumentCloseMode::saving, false, false},
        {"relative path, discarding", relative, DocumentCloseMode::discarding, true, true},
        {"no path nor title, discarding", untitled, DocumentCloseMode::discarding, false, false},
        {"window 0", noWindow, DocumentCloseMode::saving, false, false},
        {"pid 0", noPid, DocumentCloseMode::saving, false, false},
        {"pid -1", negativePid, DocumentCloseMode::saving, false, false},
        {"sheet", sheet, DocumentCloseMode::discarding, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullDriver driver;
        // The fixture lives through the whole loop, so ids from the previous case would otherwise
        // count for this one.
        asked.clear();
        const auto result = run({c.target}, driver, c.mode);
        EXPECT_EQ(result.closed, c.operable ? Ids{1} : Ids{});
        EXPECT_EQ(result.remaining, c.operable ? Ids{} : Ids{1});
        EXPECT_EQ(driver.calls.empty(), !c.operable);
        EXPECT_EQ(!asked.empty(), c.asked);
    }
}

// A cancellation error handed back by the driver, while the batch's own task was not cancelled, is
// an ordinary failure: interrupted stays false and target 3 is still closed.
TEST_F(SaveCloseBatchTest, OrdinaryFailuresLeaveTheTargetOpenAndTheBatchGoesOn) {
    const struct {
        const char* name;
        bool inPrepare;
        SaveCloseError error;
    } cases[] = {
        {"prepare saveFailed", true, SaveCloseError::of(SaveCloseFailure::saveFailed)},
        {"prepare cancelled elsewhere", true, SaveCloseError::cancellation()},
        {"close closeFailed", false, SaveCloseError::of(SaveCloseFailure::closeFailed)},
        {"close other error", false, SaveCloseError::other("disk full")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullDriver driver;
        progress.clear();
        (c.inPrepare ? driver.prepareFailures : driver.closeFailures).emplace(2, c.error);
        const auto result = run({target(1), target(2), target(3)}, driver);
        EXPECT_EQ(result.closed, (Ids{1, 3}));
        EXPECT_EQ(result.remaining, (Ids{2}));
        EXPECT_FALSE(result.permissionRequired);
        EXPECT_FALSE(result.interrupted);
        // Progress counts targets dealt with, not targets closed: the failed target 2 still moves
        // it from 1 to 2 of 3.
        EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    }
}

TEST_F(SaveCloseBatchTest, AnUnconfirmedCloseStaysOpen) {
    FullDriver driver;
    driver.unconfirmed = {1};
    const auto result = run({target(1), target(2)}, driver);
    EXPECT_EQ(result.closed, (Ids{2}));
    EXPECT_EQ(result.remaining, (Ids{1}));
}

// Unlike an ordinary failure, this one ends the batch. The target that hit it joins the untouched
// ones in remaining.
TEST_F(SaveCloseBatchTest, AMissingPermissionStopsTheBatchAndLeavesTheRestUntouched) {
    for (const bool inPrepare : {true, false}) {
        SCOPED_TRACE(inPrepare ? "prepare" : "close");
        FullDriver driver;
        progress.clear();
        (inPrepare ? driver.prepareFailures : driver.closeFailures)
            .emplace(2, SaveCloseError::of(SaveCloseFailure::permissionRequired));
        const auto result = run({target(1), target(2), target(3)}, driver);
        EXPECT_EQ(result.closed, (Ids{1}));
        EXPECT_EQ(result.remaining, (Ids{2, 3}));
        EXPECT_TRUE(result.permissionRequired);
        EXPECT_FALSE(result.interrupted);
        // Target 2 is not counted as done, so the last report stays at 1 of 3.
        EXPECT_EQ(progress.back(), std::make_pair(1, 3));
        for (const std::string& call : driver.calls) EXPECT_EQ(call.find(":3"), std::string::npos) << call;
    }
}

TEST_F(SaveCloseBatchTest, CancellingDuringTheLastPrepareLeavesItOpenWithoutAClose) {
    FullDriver driver;
    driver.slowPrepares = {2};
    start({target(1), target(2)}, driver);
    // The first pump closes target 1 and stops in the sleep of target 2, which leaves the task
    // unfinished.
    executor.runUntilIdle();
    ASSERT_FALSE(task.isFinished());
    task.cancel();
    // Cancelling alone does not finish the task; a second pump lets the interrupted sleep return
    // and the batch wind up.
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    const auto result = *task.result();
    EXPECT_EQ(result.closed, (Ids{1}));
    EXPECT_EQ(result.remaining, (Ids{2}));
    EXPECT_TRUE(result.interrupted);
    EXPECT_EQ(driver.calls, (Steps{"prepare:1", "closeSaving:1", "prepare:2"}));
}

TEST_F(SaveCloseBatchTest, CancellingBetweenTargetsLeavesTheRestOpen) {
    FullDriver driver;
    // The cancellation arrives during the first prepare, so target 1 stays open too. The hook goes
    // through the task member, so start must have assigned it before that prepare runs.
    driver.onPrepare = [&](std::uint64_t id) {
        if (id == 1) task.cancel();
    };
    start({target(1), target(2), target(3)}, driver);
    executor.runUntilIdle();
    const auto result = *task.result();
    EXPECT_TRUE(result.closed.empty());
    EXPECT_EQ(result.remaining, (Ids{1, 2, 3}));
    EXPECT_TRUE(result.interrupted);
    EXPECT_EQ(driver.calls, (Steps{"prepare:1"}));
}

TEST_F(SaveCloseBatchTest, ATargetNoLongerOperableAfterItsPrepareIsSavedButNotClosed) {
    FullDriver driver;
    // True on the first question, false once "prepare:1" is recorded. The batch thus has to ask
    // again between prepare and close.
    allow = [&](const SaveCloseTarget&) { return driver.calls.empty(); };
    const auto result = run({target(1)}, driver);
    EXPECT_EQ(result.remaining, (Ids{1}));
    EXPECT_FALSE(result.interrupted);
    EXPECT_EQ(driver.calls, (Steps{"prepare:1"}));
}

// The batch does not fall back to saving when a driver cannot discard: not one step is recorded.
TEST_F(SaveCloseBatchTest, ASavingOnlyDriverLeavesEveryTargetOfADiscardingBatchOpen) {
    ScriptedDriver driver;
    const auto result = run({target(1), target(2)}, driver, DocumentCloseMode::discarding);
    EXPECT_EQ(result.remaining, (Ids{1, 2}));
    EXPECT_TRUE(result.closed.empty());
    EXPECT_TRUE(driver.calls.empty());
}

TEST_F(SaveCloseBatchTest, TheGroupDriverForwardsToTheCardsDriverAndRefusesUnknownCards) {
    auto word = std::make_shared<FullDriver>();
    auto excel = std::make_shared<FullDriver>();
    auto savingOnly = std::make_shared<ScriptedDriver>();
    word->unconfirmed = {2};
    // Maps target ids to drivers. Targets 1 and 2 share one driver, and 4 is left out to see it
    // refused.
    GroupSaveCloseDriver group({{1, word}, {2, word}, {3, excel}, {5, savingOnly}});

    const auto saved = run({target(1), target(2), target(3), target(4)}, group);
    EXPECT_EQ(saved.closed, (Ids{1, 3}));
    EXPECT_EQ(saved.remaining, (Ids{2, 4}));  // 2: its driver's false; 4: no driver
    EXPECT_EQ(word->calls, (Steps{"prepare:1", "closeSaving:1", "prepare:2", "closeSaving:2"}));
    EXPECT_EQ(excel->calls, (Steps{"prepare:3", "closeSaving:3"}));

    // Target 3 closes because its driver can discard; 5 has a driver that only saves, which ends
    // like having none.
    const auto discarded = run({target(3), target(5)}, group, DocumentCloseMode::discarding);
    EXPECT_EQ(discarded.closed, (Ids{3}));
    EXPECT_EQ(discarded.remaining, (Ids{5}));

    GroupSaveCloseDriver empty({});
    EXPECT_EQ(run({target(1), target(2)}, empty).remaining, (Ids{1, 2}));
}

// The group must pass the permission error on as it is. Turned into an ordinary failure, it would
// let the batch go on to target 2 and the second driver.
TEST_F(SaveCloseBatchTest, APermissionFailureThroughTheGroupDriverStopsTheBatch) {
    auto word = std::make_shared<FullDriver>();
    auto excel = std::make_shared<FullDriver>();
    word->prepareFailures.emplace(1, SaveCloseError::of(SaveCloseFailure::permissionRequired));
    GroupSaveCloseDriver group({{1, word}, {2, excel}});
    const auto result = run({target(1), target(2)}, group);
    EXPECT_TRUE(result.permissionRequired);
    EXPECT_EQ(result.remaining, (Ids{1, 2}));
    EXPECT_TRUE(excel->calls.empty());
}

}  // namespace
}  // namespace zorlan
