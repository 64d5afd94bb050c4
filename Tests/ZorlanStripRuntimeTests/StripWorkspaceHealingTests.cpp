/*
 * Checks how the workspace collects a strip again after it has lost its windows: at growing
 * intervals, not at all while the strip is hidden, busy or switched off, and at once after a wake.
 * The fixture brings one strip to the point where healing watches it, loseWindows() breaks it, and
 * time moves only through the executor, whose passes make the attempts. Two records are compared:
 * healCount(), a running total that outlives a stop, and the desktop's attempt history, which sets
 * the pace and starts afresh on wake.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanStripRuntime/StripWorkspaceRuntime.hpp"
#include "ZorlanStripRuntimeTests/StripWorkspaceWorld.hpp"

namespace zorlan {
namespace {

using Strip = StripModeRuntimeTestAccess;

// Display 1's strip has collected its windows once and healing watches it.
class StripWorkspaceHealingTest : public StripWorkspaceWorld {
public:
    StripWorkspaceHealingTest() {
        addWindow(7, {100, 100, 600, 500}, 101);
        // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(start(false));
        collect();
        executor.advance(0.2);
        EXPECT_TRUE(Access::collectedOnce(*workspace).contains({1, 101}));
    }

    StripModeRuntime& watched() { return *strip(1, 101); }
    // As when applying a saved layout failed: the strip is no longer collected.
    void loseWindows() { Strip::membershipArmed(watched()) = false; }
    // Runs passes for `seconds`, taking the windows away again after every collection; the uptimes of the attempts.
    std::vector<double> healFor(double seconds) {
        std::vector<double> attempts;
        // Rounding matters: a quotient such as 71 / 0.2 may land just under 355, and a bare cast
        // would then lose a pass.
        for (int pass = 0; pass < static_cast<int>(std::lround(seconds / 0.2)); ++pass) {
            if (watched().hasCollected()) loseWindows();
            const int before = workspace->healCount();
            executor.advance(0.2);
            // The time is read after the pass, so it can be late by up to one step of 0.2 s, which
            // the test's upper bounds allow for.
            if (workspace->healCount() > before) attempts.push_back(Clock::current().uptime());
        }
        return attempts;
    }
    const std::vector<double>& history() { return Access::healAttempts(*workspace).at({1, 101}); }
};

TEST_F(StripWorkspaceHealingTest, AStripThatKeepsLosingItsWindowsIsCollectedOnABackOff) {
    const std::vector<double> attempts = healFor(302);
    ASSERT_GE(attempts.size(), 5u);
    const double first = attempts[0];
    // Passes come every 0.2 s, so an attempt falls on the first pass at or after its time.
    const double after[] = {0, 10, 40, 70, 300};
    for (std::size_t index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        EXPECT_GE(attempts[index] - first, after[index] - 1e-6);
        EXPECT_LT(attempts[index] - first, after[index] + 0.2 + 1e-6);
    }
    EXPECT_EQ(workspace->healCount(), static_cast<int>(attempts.size()));
}

TEST_F(StripWorkspaceHealingTest, HiddenBusyOrSwitchedOffStripsAreLeftWithTheirHistory) {
    const struct {
        const char* name;
        std::function<void(StripWorkspaceHealingTest&)> apply;
        std::function<void(StripWorkspaceHealingTest&)> undo;
    } cases[] = {
        {"hidden", [](auto& test) { test.sim.setCurrentSpace(1, 102); },
         [](auto& test) { test.sim.setCurrentSpace(1, 101); }},
        {"busy",
         [](auto& test) {
             // The flag is set without a collection behind it, so it has to be published by hand,
             // both here and in the undo.
             Strip::isCollecting(test.watched()) = true;
             Strip::publishControls(test.watched());
         },
         [](auto& test) {
             Strip::isCollecting(test.watched()) = false;
             Strip::publishControls(test.watched());
         }},
        {"switched off",
         [](auto& test) { test.workspace->allows = [](const NativeWorkspaceIdentity&) { return false; }; },
         [](auto& test) { test.workspace->allows = nullptr; }},
    };
    // One pass makes one attempt. Without it history() would throw, as its at() needs an entry for
    // the desktop.
    healFor(0.2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        executor.advance(1);
        loseWindows();
        const auto before = history();
        const int count = workspace->healCount();
        c.apply(*this);
        executor.advance(31);  // longer than any back-off
        EXPECT_EQ(workspace->healCount(), count);
        EXPECT_EQ(history(), before);
        c.undo(*this);
        // The three cases make attempts two to four, due 10, 30 and 30 s after the one before. The
        // 1 + 31 s already spent cover each of these waits, so the next pass must heal.
        executor.advance(0.2);
        EXPECT_EQ(workspace->healCount(), count + 1) << "healed once the condition is gone";
    }
}

TEST_F(StripWorkspaceHealingTest, AfterWakeAStripWithFourRecentAttemptsHealsAtOnce) {
    // 71 s covers the attempts at 0, 10, 40 and 70 s. The next would be due at 300 s, so the 5 s
    // below must pass without one.
    ASSERT_EQ(healFor(71).size(), 4u);
    loseWindows();
    executor.advance(5);
    const int count = workspace->healCount();
    ASSERT_EQ(history().size(), 4u);

    workspace->recoverAfterWake();
    EXPECT_EQ(workspace->healCount(), count + 1);
    // One entry, not five: the wake drops the old history before it records its own attempt.
    EXPECT_EQ(history().size(), 1u);

    workspace->stop();
    ASSERT_TRUE(start(false));
    EXPECT_EQ(workspace->healCount(), count + 1) << "the count survives stop and start";
}

TEST_F(StripWorkspaceHealingTest, WakeRecoveryDoesNothingWhileStopped) {
    workspace->stop();
    workspace->recoverAfterWake();
    EXPECT_EQ(workspace->sessionCount(), 0);
    EXPECT_EQ(workspace->healCount(), 0);
}

}  // namespace
}  // namespace zorlan
