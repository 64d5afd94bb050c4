/*
 * Tests how a strip gives its windows back when it exits: each window it manages is centred in the
 * viewport and counted by outcome. A result lists the centred windows, then those that were
 * unavailable, then those whose move was refused or not confirmed. A test collects windows,
 * optionally disturbs them, starts the exit as a task and moves the simulated clock forward; a
 * shared record receives the result and the finishing time. An exiting strip remains so until
 * stop() is called, which table tests rely on before they start it again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntimeTests/StripRuntimeWorld.hpp"

namespace zorlan {
namespace {

using Access = StripModeRuntimeTestAccess;

// A second application lets a policy rule exclude window 9 while 7 and 8 stay managed.
constexpr std::int32_t exitPreview = 43;

// Shared by the test and the coroutine that waits for the exit. An empty result means the exit is
// still going on, which some tests check on purpose.
struct ExitRun {
    std::optional<StripExitResult> result;
    double startedAt = 0;
    double finishedAt = 0;
};

// Both parameters are taken by value, so they live in the coroutine's frame. References to the
// locals of exit() would dangle once that function has returned and the wait goes on.
Task<void> awaitExit(Task<StripExitResult> exit, std::shared_ptr<ExitRun> run) {
    run->result = co_await exit;
    run->finishedAt = Clock::current().continuous();
}

// The strip ends with its windows scattered along the row; each is centred back in the viewport, (0, 25, 1440, 875).
class StripRuntimeExitTest : public StripRuntimeWorld {
public:
    // Keeps the spawned tasks for the length of the test, so two exits can be under way together.
    std::vector<Task<void>> tasks;

    StripRuntimeExitTest() { sim.addApplication(exitPreview, "com.apple.Preview", "Preview"); }

    // Windows 7, 8 (TextEdit) and 9 (Preview), 500 × 500, collected side by side.
    void collectThree(const std::vector<std::uint32_t>& expected = {7, 8, 9}) {
        // The windows must exist before the strip starts and collects them. A failed ASSERT in
        // this helper leaves the helper only; the calling test runs on.
        addWindow(7, {100, 100, 500, 500});
        addWindow(8, {700, 100, 500, 500});
        addWindow(9, {1300, 100, 500, 500}, exitPreview);
        ASSERT_TRUE(start());
        collect();
        ASSERT_EQ(order(), expected);
    }
    // The deadline is a point on the continuous clock, not a duration. The returned record is
    // filled in later, so the executor has to run before its result is read.
    std::shared_ptr<ExitRun> exit(std::optional<double> deadline = std::nullopt) {
        auto run = std::make_shared<ExitRun>();
        run->startedAt = Clock::current().continuous();
        tasks.push_back(spawn(awaitExit(runtime.centerForExit(deadline), run)));
        return run;
    }
    // Only x lands: no window ever stands at its centred frame, so each one costs five reads 20 ms apart.
    void neverConfirm(std::initializer_list<std::uint32_t> numbers) {
        for (const auto number : numbers) sim.window(number).writesLandPartly = true;
    }
};

TEST_F(StripRuntimeExitTest, EveryOwnedWindowIsCentredAndTheStripStaysExiting) {
    collectThree();
    const auto run = exit();
    // These three hold before the executor is run: the strip stops taking input and ticking before
    // windows are moved, so nothing else rearranges them meanwhile.
    EXPECT_TRUE(Access::exiting(runtime));
    EXPECT_FALSE(Access::inputArmed(runtime));
    EXPECT_FALSE(Access::hasTimer(runtime));
    executor.runUntilIdle();
    ASSERT_TRUE(run->result);
    EXPECT_EQ(*run->result, (StripExitResult{3, 0, 0}));
    // In the viewport (0, 25, 1440, 875) a 500 × 500 window has x = (1440 − 500) / 2 = 470 and y =
    // 25 + (875 − 500) / 2 = 212.5, rounded to 213.
    for (const std::uint32_t number : {7, 8, 9}) EXPECT_EQ(frame(number), (mac::Rect{470, 213, 500, 500})) << number;
    executor.advance(2);
    EXPECT_TRUE(Access::exiting(runtime)) << "until the strip is stopped";
    runtime.stop();
    EXPECT_FALSE(Access::exiting(runtime));
}

// The second count takes windows that are gone, too large or on another desktop; the third takes
// those where a write fails or does not show. In each case the other two windows are still
// centred, so one failure does not end the loop.
TEST_F(StripRuntimeExitTest, WindowsThatCannotBeCentredAreCountedAndTheRestGoOn) {
    const struct {
        const char* name;
        std::function<void(mac::SimulatedMac&)> make;
        StripExitResult expected;
    } cases[] = {
        {"closed", [](mac::SimulatedMac& sim) { sim.removeWindow(8); }, {2, 1, 0}},
        {"larger than the viewport",
         [](mac::SimulatedMac& sim) {
             sim.setWindowFrame(8, {0, 25, 1500, 500});
         },
         {2, 1, 0}},
        {"on another desktop", [](mac::SimulatedMac& sim) { sim.window(8).spaces = {102}; }, {2, 1, 0}},
        {"write refused",
         [](mac::SimulatedMac& sim) { sim.window(8).writeError = mac::AXError::cannotComplete; },
         {2, 0, 1}},
        {"never confirmed", [](mac::SimulatedMac& sim) { sim.window(8).writesLandPartly = true; }, {2, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The windows are added afresh so that no changed size, desktop or write error passes to
        // the next case.
        sim.removeWindow(7).removeWindow(8).removeWindow(9);  // the previous case's
        collectThree();
        c.make(sim);
        const auto run = exit();
        executor.runUntilIdle();
        // Running until idle does not move the clock, and the unconfirmed window needs 0.1 s of it
        // for its reads.
        executor.advance(1);
        ASSERT_TRUE(run->result);
        EXPECT_EQ(*run->result, c.expected);
        runtime.stop();
    }
}

// The total is 1, not 3: a window left out by an override or a rule is not a failure. Window 8
// floats by its own override, 9 is excluded through its application.
TEST_F(StripRuntimeExitTest, WindowsTheRulesDoNotManageAreLeftAloneAndCountedNowhere) {
    collectThree();
    auto& session = Access::policySession(runtime);
    ASSERT_TRUE(session.setOverride(Access::windows(runtime)[1].identity, StripWindowOverride::floating));
    const StripApplicationRule rules[] = {{"com.apple.Preview", StripAppDisposition::excluded}};
    // The policy is replaced after the override was set, and the override has to survive that, or
    // window 8 would be centred too.
    session.setPolicy(*StripWindowPolicy::make(rules), Access::windowSnapshots(runtime));
    const auto before8 = frame(8);
    const auto before9 = frame(9);
    const auto run = exit();
    executor.runUntilIdle();
    ASSERT_TRUE(run->result);
    EXPECT_EQ(*run->result, (StripExitResult{1, 0, 0}));
    EXPECT_EQ(frame(8), before8);
    EXPECT_EQ(frame(9), before9);
}

TEST_F(StripRuntimeExitTest, ASecondCallCountsNothingWhileTheFirstGoesOn) {
    collectThree();
    // Window 7 holds the first exit for 0.1 s, which leaves time for the second call to arrive in
    // the middle.
    neverConfirm({7});
    const auto first = exit();
    executor.runUntilIdle();
    const auto second = exit();
    executor.runUntilIdle();
    ASSERT_TRUE(second->result);
    // The second call ends at once with zeros instead of waiting or counting windows twice. The
    // first goes on undisturbed and still reports all three.
    EXPECT_EQ(*second->result, StripExitResult{});
    EXPECT_FALSE(first->result);
    executor.advance(1);
    ASSERT_TRUE(first->result);
    EXPECT_EQ(*first->result, (StripExitResult{2, 0, 1}));
}

// An empty strip still has to enter the exiting state; the zeros alone do not tell this case from
// the refused exit in the next test, but the flag does.
TEST_F(StripRuntimeExitTest, NothingOwnedCountsNothingButTheStripIsExiting) {
    ASSERT_TRUE(start());
    collect();
    const auto run = exit();
    executor.runUntilIdle();
    ASSERT_TRUE(run->result);
    EXPECT_EQ(*run->result, StripExitResult{});
    EXPECT_TRUE(Access::exiting(runtime));
}

TEST_F(StripRuntimeExitTest, AStripThatCannotExitCountsNothingAndStaysAsItWas) {
    collectThree();
    // Without its lease the strip refuses the exit before changing anything, so its timer goes on.
    Access::lease(runtime).reset();
    const auto run = exit();
    executor.runUntilIdle();
    ASSERT_TRUE(run->result);
    EXPECT_EQ(*run->result, StripExitResult{});
    EXPECT_FALSE(Access::exiting(runtime));
    EXPECT_TRUE(Access::hasTimer(runtime));
}

TEST_F(StripRuntimeExitTest, TheLoopStopsHalfWayAndLeavesTheRestUncounted) {
    const struct {
        const char* name;
        std::function<void(StripRuntimeExitTest&)> interrupt;
    } cases[] = {
        {"screen locked", [](StripRuntimeExitTest& t) { t.sim.setScreenLocked(true); }},
        {"Accessibility withdrawn", [](StripRuntimeExitTest& t) { t.sim.setAccessibilityTrusted(false); }},
        {"display plugged in",
         [](StripRuntimeExitTest& t) {
             t.sim.addDisplay(2, {1440, 0, 1280, 800});
         }},
        {"strip stopped", [](StripRuntimeExitTest& t) { t.runtime.stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Window 10 has the same x as 7 but stands lower, so it comes second in the order and is
        // the one being read when the interruption arrives.
        addWindow(10, {100, 650, 200, 200});
        collectThree({7, 10, 8, 9});
        neverConfirm({7, 8, 9, 10});
        const auto run = exit();
        executor.runUntilIdle();
        // The first window is given up at 0.1 s; the second is read at 0.1, 0.12, 0.14, 0.16, … and interrupted
        // half-way: it counts as unconfirmed at its next read, with no more reads, and the rest are not counted.
        executor.advance(0.15);
        c.interrupt(*this);
        executor.advance(1);
        ASSERT_TRUE(run->result);
        // The two are window 7, which ran out of reads, and window 10, which was interrupted.
        // Windows 8 and 9 were not reached and appear in no count.
        EXPECT_EQ(*run->result, (StripExitResult{0, 0, 2}));
        // The next read after 0.15 is at 0.16. Ending before 0.17 shows that the remaining read at
        // 0.18 was not waited for.
        EXPECT_LT(run->finishedAt - run->startedAt, 0.17);
        runtime.stop();
        sim.setScreenLocked(false);
        sim.setAccessibilityTrusted(true);
        // Just one case adds a display, so its removal depends on there being a second one.
        if (sim.screens().screens().size() > 1) sim.removeDisplay(2);
        sim.removeWindow(7).removeWindow(8).removeWindow(9).removeWindow(10);
    }
}

TEST_F(StripRuntimeExitTest, TheDeadlineIsNeverLaterThanEightSecondsAway) {
    // A hundred windows that never confirm would take ten seconds.
    for (std::uint32_t number = 100; number < 200; ++number) addWindow(number, {100, 100, 100, 100});
    const struct {
        const char* name;
        std::optional<double> in;
        double stopsAfter;
    } cases[] = {
        {"none", std::nullopt, 8},
        {"30 s", 30, 8},
        {"5 s", 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start());
        collect();
        ASSERT_EQ(runtime.windowCount(), 100);
        // Set after collecting and cleared again at the end of the round, so that each collection
        // works with windows that take their whole frame.
        for (std::uint32_t number = 100; number < 200; ++number) sim.window(number).writesLandPartly = true;
        const double now = Clock::current().continuous();
        const auto run = exit(c.in ? std::optional<double>(now + *c.in) : std::nullopt);
        executor.runUntilIdle();
        // Twelve seconds exceed the ten that the full hundred would need, so a result is there
        // even if the deadline were ignored; the finishing time is what tells the cases apart.
        executor.advance(12);
        ASSERT_TRUE(run->result);
        EXPECT_GE(run->finishedAt - now, c.stopsAfter);
        // The allowance of 0.1 s is the time one unconfirmed window takes.
        EXPECT_LT(run->finishedAt - now, c.stopsAfter + 0.1);
        EXPECT_EQ(run->result->centered + run->result->unavailable, 0);
        runtime.stop();
        for (std::uint32_t number = 100; number < 200; ++number) sim.window(number).writesLandPartly = false;
    }
}

}  // namespace
}  // namespace zorlan
