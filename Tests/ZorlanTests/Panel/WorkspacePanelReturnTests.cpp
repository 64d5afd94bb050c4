/*
 * Checks how a panel that left its desktop is sent back, and how a panel opened for a chosen
 * desktop settles or gives up. requestPanelReturn starts a task that asks the simulated Mac for a
 * move and then checks at a fixed interval whether the window has arrived. Arrival leads to a fit,
 * a validation and a delayed pass; running out of checks leads to a message or to a report to the
 * owner. panelReturnTask shows whether such a task is running, so the tests read it around each
 * clock step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "DocumentWindowsFixture.hpp"

namespace zorlan {
namespace {

// Expected only for a panel that was already placed; a panel still travelling to its first desktop
// reports to the owner instead.
constexpr const char* returnFailure =
    "Не удалось вернуть панель на её стол. Перенесите её через Mission Control на свободный стол; управление "
    "документами временно приостановлено.";

// A started panel on desktop 101 that the user dragged onto display 2's desktop 201.
class PanelReturnTest : public DocumentWindowsWorld {
public:
    std::uint32_t panelWindow = 0;

    void SetUp() override {
        start();
        panelWindow = instance->panel->windowNumber();
        // Display 1 ends at x 1440, so x 3040 lies 1600 inside display 2, and the window lands on
        // desktop 201.
        panelOf(*instance).moveByUser({1440 + 1600, 0, 320, 1080});
        ASSERT_EQ(sim.spacesOf(panelWindow), std::vector<std::uint64_t>{201});
        settle();
    }
    // Counts by window and desktop together, so moves of other windows or to other desktops do not
    // disturb a test. The cast is there because this method is const and moveRequests() is called
    // on a member; the loop only reads.
    std::size_t requestsFor(std::uint64_t space) const {
        std::size_t count = 0;
        for (const auto& request : const_cast<mac::SimulatedMac&>(sim).moveRequests())
            if (request.window == panelWindow && request.space == space) ++count;
        return count;
    }
};

TEST_F(PanelReturnTest, APanelMovedBackSoonIsFittedToItsDisplayAndAPassFollows) {
    sim.window(panelWindow).moveDelay = 0.05;  // lands before the second check
    const int validations = owner->validations;
    instance->requestPanelReturn(101);
    // Runs the first check, which sends the request. The window needs 0.05 s more, so the task
    // must still be waiting.
    executor.runUntilIdle();
    EXPECT_EQ(requestsFor(101), 1u);
    EXPECT_FALSE(instance->panelReturnTask.isEmpty());
    executor.advance(WorkspaceController::panelReturnWait);
    EXPECT_TRUE(instance->panelReturnTask.isEmpty());
    EXPECT_EQ(instance->screenID, std::optional<std::uint32_t>(1));
    EXPECT_EQ(instance->panel->frame().maxX(), 1440);  // at the right edge of display 1
    EXPECT_GT(owner->validations, validations);
    EXPECT_EQ(requestsFor(101), 1u);
    EXPECT_TRUE(instance->refreshPending);
    // The pass is timed from the end of the return: 0.05 s before the delay is over it is still
    // pending, and 0.05 s after it has run.
    executor.advance(WorkspaceController::moveRefreshDelay - 0.05);
    EXPECT_TRUE(instance->refreshPending);
    executor.advance(0.1);
    EXPECT_FALSE(instance->refreshPending);
}

TEST_F(PanelReturnTest, AReturnThatNeverArrivesGivesUpAfterFiftyChecks) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> initialTarget;
    };
    for (const auto& each : std::vector<Case>{{"a placed panel", std::nullopt}, {"a travelling panel", 101}}) {
        SCOPED_TRACE(each.name);
        // Both cases share one instance, so what the previous round left in the message and the
        // counter is cleared first.
        instance->message = std::nullopt;
        instance->initialTargetSpace = each.initialTarget;
        owner->placementFailures = 0;
        // The request is accepted but the window stays put, which leaves the task checking until
        // its limit.
        sim.window(panelWindow).movesArrive = false;
        const auto requests = requestsFor(101);
        const double began = uptime();
        instance->requestPanelReturn(101);
        // With a wait of 0.1 s this reaches 4.95 s, just before the fiftieth wait ends; the next
        // 0.1 s crosses 5.0 s, where the task gives up.
        executor.advance(WorkspaceController::panelReturnWait * 49 + 0.05);
        EXPECT_FALSE(instance->panelReturnTask.isEmpty());
        EXPECT_FALSE(instance->message->has_value());
        executor.advance(0.1);
        EXPECT_TRUE(instance->panelReturnTask.isEmpty());
        EXPECT_NEAR(uptime() - began, 5.0, 0.1);
        EXPECT_EQ(requestsFor(101), requests + 1);  // a request taken is not repeated
        if (each.initialTarget) {
            EXPECT_EQ(owner->placementFailures, 1);
            EXPECT_FALSE(instance->message->has_value());
        } else {
            EXPECT_EQ(*instance->message, std::optional<std::string>(returnFailure));
            EXPECT_EQ(owner->placementFailures, 0);
        }
        // A later validation may start again.
        instance->requestPanelReturn(101);
        executor.advance(0.05);
        EXPECT_FALSE(instance->panelReturnTask.isEmpty());
        // Cancelling does not empty the handle by itself; the coroutine must first run again and
        // finish, hence the small step of the clock.
        instance->panelReturnTask.cancel();
        executor.advance(0.01);
        EXPECT_TRUE(instance->panelReturnTask.isEmpty());
    }
}

TEST_F(PanelReturnTest, NoReturnStartsOrMovesWhenItMustNot) {
    struct Case {
        const char* name;
        std::function<void(PanelReturnTest&)> arrange;
        // Whether a task exists right after the request. The last case does start one, yet it
        // sends no move while the window is on two desktops.
        bool starts;
    };
    const std::vector<Case> cases{
        {"a mouse button is down", [](PanelReturnTest& test) { test.sim.setPressedMouseButtons(1); }, false},
        {"the instance is stopped", [](PanelReturnTest& test) { test.instance->stop(); }, false},
        {"the window is on two desktops",
         [](PanelReturnTest& test) {
             test.sim.window(test.panelWindow).spaces = {201, 102};
         },
         true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Builds a new panel for this case, on top of the one the framework made before the test
        // body, and updates panelWindow, which requestsFor filters by.
        SetUp();
        each.arrange(*this);
        instance->requestPanelReturn(101);
        EXPECT_EQ(instance->panelReturnTask.isEmpty(), !each.starts);
        executor.advance(1.0);
        EXPECT_EQ(requestsFor(101), 0u);
        // The mouse state belongs to the simulated Mac, not to the instance, so it would otherwise
        // hold back the next case too.
        sim.setPressedMouseButtons(0);
        instance->stop();
        instance.reset();
    }
}

TEST_F(PanelReturnTest, ASecondRequestWhileOneRunsStartsNothing) {
    sim.window(panelWindow).movesArrive = false;
    instance->requestPanelReturn(101);
    executor.runUntilIdle();
    // The second request is dropped rather than queued or swapped in: a whole second later desktop
    // 102 has still not been asked for.
    instance->requestPanelReturn(102);
    executor.advance(1.0);
    EXPECT_EQ(requestsFor(101), 1u);
    EXPECT_EQ(requestsFor(102), 0u);
}

// ---- Placement of a panel opened for a desktop, and accepted moves ----

class InitialPlacementTest : public DocumentWindowsWorld {};

TEST_F(InitialPlacementTest, GivingThePlacementUpMakesTheTravellingPanelVisibleAndAvailable) {
    instance = make();
    instance->start(nullptr, 102);
    executor.runUntilIdle();
    // Until it arrives, a panel started for a desktop is fully transparent and its workspace
    // counts as unavailable.
    ASSERT_EQ(instance->panel->alphaValue(), 0.0);
    ASSERT_FALSE(*instance->workspaceAvailable);
    // Keeps the return running, so that the fallback has a live task to cancel.
    sim.window(instance->panel->windowNumber()).movesArrive = false;
    instance->requestPanelReturn(102);
    executor.advance(0.05);
    ASSERT_FALSE(instance->panelReturnTask.isEmpty());
    instance->fallBackFromInitialPlacement();
    EXPECT_EQ(instance->panel->alphaValue(), 1.0);
    EXPECT_TRUE(*instance->workspaceAvailable);
    EXPECT_FALSE(instance->initialTargetSpace);
    EXPECT_TRUE(instance->refreshPending);
    executor.advance(WorkspaceController::changeRefreshDelay - 0.01);
    EXPECT_TRUE(instance->panelReturnTask.isEmpty());  // the cancelled return gave its handle up
    EXPECT_TRUE(instance->refreshPending);
    executor.advance(0.02);
    EXPECT_FALSE(instance->refreshPending);
}

TEST_F(InitialPlacementTest, AnAcceptedMoveEndsTheRunningWorkAndSettles) {
    start();
    instance->showSettings();
    ASSERT_EQ(settingsWindows.size(), 1u);
    instance->collectingWindows = true;
    // A sleep without end stands in for a long collection; nothing but cancellation can finish it.
    instance->collectionTask =
        spawn([]() -> Task<void> { co_await sleepFor(std::numeric_limits<double>::infinity()); }());
    executor.runUntilIdle();
    instance->didAcceptWorkspaceMove();
    EXPECT_TRUE(instance->collectionTask.task().isCancelled());
    EXPECT_GE(settingsWindows.front()->closes, 1);
    EXPECT_DOUBLE_EQ(instance->settleUntil, uptime() + WorkspaceController::moveSettle);
    EXPECT_TRUE(*instance->membershipStale);
}

}  // namespace
}  // namespace zorlan
