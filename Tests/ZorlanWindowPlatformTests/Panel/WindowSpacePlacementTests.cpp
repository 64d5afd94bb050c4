/*
 * Drives WindowSpacePlacement::place on a virtual clock and checks both its answer and the moment
 * it comes. A test sets up the simulated window, run() starts the task with callbacks that read
 * the fixture's flags, and finish() advances time until the task ends. Expected times follow from
 * checks 0.1 s apart, counted from 0: three sightings on the target confirm the placement. run()
 * has to come before finish() and requestTimes(), since both measure from the start it records.
 */
#include "ZorlanWindowPlatform/Panel/WindowSpacePlacement.hpp"

#include <cmath>

#include "ZorlanWindowPlatformTests/WindowPlatformFixture.hpp"

namespace zorlan {
namespace {

class WindowSpacePlacementTest : public WindowPlatformTest {
public:
    int frameCalls = 0;
    bool frameWrites = true;
    bool contextValid = true;
    double start = 0;

    Task<bool> run(std::uint32_t window, std::uint64_t target) {
        start = executor.virtualClock().uptime();
        return spawn(WindowSpacePlacement::place(
            window, target,
            [this] {
                ++frameCalls;
                return frameWrites;
            },
            [this] { return contextValid; }));
    }

    // Runs until the placement finishes (at most 5 s) and answers its result and when it came.
    std::pair<bool, double> finish(const Task<bool>& task) {
        // With steps of 0.01 s an end can be noticed about one step late, hence the 0.011
        // tolerance in the tests.
        for (int step = 0; step < 500 && !task.isFinished(); ++step) executor.advance(0.01);
        EXPECT_TRUE(task.isFinished());
        return {task.isFinished() && *task.result(), executor.virtualClock().uptime() - start};
    }

    std::vector<double> requestTimes() {
        std::vector<double> times;
        // Rounding to tenths absorbs step size and floating-point drift: a request 0.51 s after
        // the start counts as 0.5 and can be compared exactly.
        for (const auto& request : sim.moveRequests()) times.push_back(std::round((request.at - start) * 10) / 10);
        return times;
    }
};

TEST_F(WindowSpacePlacementTest, AlreadyOnTheTargetConfirmsAfterThreeChecks) {
    const auto [placed, after] = finish(run(7, 101));
    EXPECT_TRUE(placed);
    EXPECT_NEAR(after, 0.2, 0.011);
    EXPECT_EQ(frameCalls, 1);
    EXPECT_TRUE(sim.moveRequests().empty());
}

TEST_F(WindowSpacePlacementTest, MovesTheWindowAndConfirmsItThere) {
    // Arrival at 0.15 s falls between checks 1 and 2, so check 1 still sees the old desktop 101
    // and must keep waiting.
    sim.window(7).moveDelay = 0.15;
    const auto [placed, after] = finish(run(7, 102));
    EXPECT_TRUE(placed);
    EXPECT_NEAR(after, 0.4, 0.011);  // seen at checks 2, 3 and 4
    EXPECT_EQ(sim.spacesOf(7), (std::vector<std::uint64_t>{102}));
    EXPECT_EQ(requestTimes(), (std::vector<double>{0.0}));
}

TEST_F(WindowSpacePlacementTest, AMoveThatNeverArrivesIsAskedAgainEveryFiveChecksThenFails) {
    sim.window(7).movesArrive = false;
    const auto [placed, after] = finish(run(7, 102));
    EXPECT_FALSE(placed);
    EXPECT_NEAR(after, 3.0, 0.011);  // check 30
    EXPECT_EQ(requestTimes(), (std::vector<double>{0.0, 0.5, 1.0, 1.5, 2.0, 2.5}));
}

TEST_F(WindowSpacePlacementTest, AWindowLandingOnAThirdDesktopFailsAtTheNextCheck) {
    // Desktop 103 is neither the origin nor the target, so waiting longer is pointless and check 1
    // ends the placement.
    sim.window(7).movesLandOn = 103;
    sim.window(7).moveDelay = 0.05;
    const auto [placed, after] = finish(run(7, 102));
    EXPECT_FALSE(placed);
    EXPECT_NEAR(after, 0.1, 0.011);
}

TEST_F(WindowSpacePlacementTest, AFrameNeverWrittenFailsAfterTenAttemptsWithoutAMove) {
    // The frame has to be written before a move is requested. Attempts run from 0 to 0.9 s, and
    // the failure comes at 1.0 s.
    frameWrites = false;
    const auto [placed, after] = finish(run(7, 102));
    EXPECT_FALSE(placed);
    EXPECT_EQ(frameCalls, 10);
    EXPECT_NEAR(after, 1.0, 0.011);
    EXPECT_TRUE(sim.moveRequests().empty());
}

TEST_F(WindowSpacePlacementTest, FailsAtOnceWhenItCannotStart) {
    const struct {
        const char* name;
        std::function<void(WindowSpacePlacementTest&)> setUp;
        std::uint32_t window;
    } cases[] = {
        {"moves unavailable", [](WindowSpacePlacementTest& t) { t.sim.setBridgedMoveClass(std::nullopt); }, 7},
        {"context gone", [](WindowSpacePlacementTest& t) { t.contextValid = false; }, 7},
        {"full-screen window", [](WindowSpacePlacementTest&) {}, 9},
        {"on two desktops",
         [](WindowSpacePlacementTest& t) {
             t.sim.window(7).spaces = {101, 103};
         },
         7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp(*this);
        const auto [placed, after] = finish(run(c.window, 102));
        EXPECT_FALSE(placed);
        EXPECT_NEAR(after, 0, 0.011);
        // The counter is not reset between cases, so zero here covers the earlier ones too. The
        // lines below undo what the cases changed, because they share one fixture.
        EXPECT_EQ(frameCalls, 0);
        contextValid = true;
        sim.setBridgedMoveClass(mac::SimBridgedMoveClass{});
        sim.window(7).spaces = {101};
    }
}

TEST_F(WindowSpacePlacementTest, CancellingStopsAtTheNextSleep) {
    // A move that never arrives keeps the task polling, so the cancel at 0.35 s lands in the sleep
    // between the checks at 0.3 and 0.4 s.
    sim.window(7).movesArrive = false;
    const Task<bool> task = run(7, 102);
    executor.advance(0.35);
    task.cancel();
    const auto [placed, after] = finish(task);
    EXPECT_FALSE(placed);
    EXPECT_LT(after, 0.4);
}

}  // namespace
}  // namespace zorlan
