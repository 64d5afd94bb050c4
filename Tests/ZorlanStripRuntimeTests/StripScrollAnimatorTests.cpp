/*
 * Drives StripScrollAnimator frame by frame over a StripFramePump whose platform calls are
 * closures that only record. A test starts an animation between two offsets; each tick works out a
 * new offset, shifts the windows by it and hands the frames to the pump, which writes them and,
 * after the final frame, reads them back. Animator and pump are checked together, because the
 * pump's state (idle, moving, settling, halted or stopped) decides whether a start is accepted and
 * when an animation is over. The clock is a plain field, so the results do not depend on real
 * time.
 */
#include "ZorlanStripRuntime/StripScrollAnimator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using fixtures::token;
using Reason = WindowBlockReason;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The time step of one tick in seconds, not a window frame.
constexpr double frame = 1.0 / 60;

// Token, process and window number all follow from n, so two different n never share any of them.
NativeWindowIdentity animatorIdentity(std::uint32_t n) {
    return NativeWindowIdentity{token(n), static_cast<std::int32_t>(100 + n), n, 1'700'000'000};
}

// Window n of a strip of 600-point columns 100 points apart, the first at x 40.
StripScrollWindow column(std::uint32_t n) {
    // Column 1 stands at x 40, column 2 at 740 and column 3 at 1440, which is just past the right
    // edge of the 1440-point viewport at offset 0.
    return {animatorIdentity(n), {40.0 + 700 * (n - 1), 25, 600, 875}};
}

std::vector<StripScrollWindow> columns(std::uint32_t count) {
    std::vector<StripScrollWindow> list;
    for (std::uint32_t n = 1; n <= count; ++n) list.push_back(column(n));
    return list;
}

NativePlacementContext stripContext() {
    const NativeDisplay display{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
    return NativePlacementContext{1, 7, {0, 25, 1440, 875}, {display}};
}

// Leases made here differ only in their generation, which is enough for the pump to treat
// someLease(2) as another lease than someLease(1).
ModeLease someLease(std::uint64_t generation = 1) {
    return ModeLease{Uuid(), generation, Uuid(), WorkspaceMode::strip, 0, 100'000};
}

// The pump over closures that record every write and read-back: leases are good unless refused, every write is
// submitted and every read-back finds the window where it was asked to be.
struct AnimatorWorld {
    double now = 1000;
    // While this holds a reason, each lease check fails with it; set it after a start to make a
    // later tick fail.
    std::optional<Reason> leaseRefusal;
    std::vector<StripFrameTarget> moves;
    std::vector<StripFrameTarget> settles;
    // The closures capture `this`, so a world must stay where it was built: pass it by reference
    // and never copy or move it.
    StripFramePump pump{StripFramePump::Closures{
                            [this] { return now; },
                            [this](const ModeLease&, double) { return leaseRefusal; },
                            [this](const StripFrameTarget& t, const NativePlacementContext&, const ModeLease&) {
                                // A write only reports that it was submitted; the frame counts as
                                // confirmed once the read-back closure below has returned it.
                                moves.push_back(t);
                                return WindowFrameSubmission{WindowFrameSubmissionStatus::submitted(), 1, std::nullopt};
                            },
                            [this](const StripFrameTarget& t, const NativePlacementContext&, const ModeLease&) {
                                settles.push_back(t);
                                return WindowMutationResult{WindowMutationStatus::completed(), 0, t.frame};
                            },
                            [](const std::function<void()>& body) { body(); },
                        },
                        0.006};
    // Must stay declared after the pump, which it is built with and whose state the tests read
    // directly.
    StripScrollAnimator animator{pump};
    ModeLease lease = someLease();

    bool start(double from, double to, std::vector<StripScrollWindow> windows, bool reduceMotion = false,
               bool contained = false, bool tracking = false) {
        return animator.start(from, to, now, std::move(windows), stripContext(), lease, reduceMotion, contained,
                              tracking);
    }
    // Moves the clock before ticking, so the first call after a start comes 1/60 s after the
    // start's own time.
    std::optional<StripPumpTick> nextFrame() {
        now += frame;
        return animator.tick(now);
    }
    // Ticks until the animation is over; the number of frames it took.
    int runToEnd(int limit = 600) {
        // The limit of 600 frames is ten seconds of animation; it keeps a spring that never ends
        // from hanging the test, so callers check isRunning() as well.
        int frames = 0;
        while (animator.isRunning() && frames < limit) {
            nextFrame();
            ++frames;
        }
        return frames;
    }
    // Windows and context are left out on purpose: a halted pump ends the motion but leaves both
    // in place until stop().
    void expectIdle() {
        EXPECT_FALSE(animator.motion());
        EXPECT_FALSE(animator.trackingTarget());
        EXPECT_FALSE(animator.finalQueued());
    }
};

class StripScrollAnimatorTest : public ::testing::Test, public AnimatorWorld {};

// ---- Starting ----

TEST(StripScrollAnimatorStartTest, EachRefusalLeavesTheAnimatorIdleAndEarlierOnesLeaveThePumpAlone) {
    // Only the token is repeated; process and window number still differ, so the refusal rests on
    // the token alone.
    auto twice = columns(3);
    twice[2].identity.token = twice[0].identity.token;
    auto zeroWidth = columns(3);
    zeroWidth[1].frameAtZeroOffset.width = 0;
    auto wide = columns(2);
    // One point wider than the 1440-point viewport, which matters only when the strip is
    // contained.
    wide[1].frameAtZeroOffset.width = 1441;

    const struct {
        const char* name;
        std::function<void(AnimatorWorld&)> arrange;
        std::function<bool(AnimatorWorld&)> start;
        bool pumpTouched;  // only the lease check may change the pump
    } cases[] = {
        {"pump moving",
         [](auto& w) {
             // A fatal assertion leaves only this lambda, not the test, so the checks below still
             // run on a world that was not fully arranged.
             ASSERT_TRUE(w.pump.begin(w.lease));
             ASSERT_TRUE(w.pump.submit({{animatorIdentity(1), {40, 25, 600, 875}}}, stripContext(), false));
         },
         [](auto& w) { return w.start(0, 100, columns(3)); }, false},
        {"pump settling",
         [](auto& w) {
             ASSERT_TRUE(w.pump.begin(w.lease));
             // The last argument marks the frame as final, which is all that separates this case
             // from the moving pump above.
             ASSERT_TRUE(w.pump.submit({{animatorIdentity(1), {40, 25, 600, 875}}}, stripContext(), true));
         },
         [](auto& w) { return w.start(0, 100, columns(3)); }, false},
        {"513 windows", [](auto&) {}, [](auto& w) { return w.start(0, 100, columns(513)); }, false},
        {"a token twice", [](auto&) {}, [&](auto& w) { return w.start(0, 100, twice); }, false},
        {"zero width", [](auto&) {}, [&](auto& w) { return w.start(0, 100, zeroWidth); }, false},
        {"zero width before a refused lease", [](auto& w) { w.leaseRefusal = Reason::expired; },
         [&](auto& w) { return w.start(0, 100, zeroWidth); }, false},
        {"contained, wider than the viewport", [](auto&) {},
         [&](auto& w) { return w.start(0, 100, wide, false, true); }, false},
        {"target beyond a million points", [](auto&) {}, [](auto& w) { return w.start(0, 2e6, columns(3)); }, false},
        {"tracking from a non-finite offset", [](auto&) {},
         [](auto& w) { return w.start(nan, 100, columns(3), false, false, true); }, false},
        {"negative time", [](auto& w) { w.now = -1; }, [](auto& w) { return w.start(0, 100, columns(3)); }, false},
        {"pump halted", [](auto& w) { w.pump.halt(Reason::cancelled); },
         [](auto& w) { return w.start(0, 100, columns(3)); }, false},
        {"pump idle under another lease", [](auto& w) { ASSERT_TRUE(w.pump.begin(someLease(2))); },
         [](auto& w) { return w.start(0, 100, columns(3)); }, false},
        {"pump refuses the lease", [](auto& w) { w.leaseRefusal = Reason::staleLease; },
         [](auto& w) { return w.start(0, 100, columns(3)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a world of its own, since a halted pump or a lease already taken would
        // make the next case fail for the wrong reason.
        AnimatorWorld w;
        c.arrange(w);
        // Read after arranging, so a refusal has to leave the pump in the state the case gave it,
        // be it moving, halted or idle.
        const StripPumpState before = w.pump.state();
        EXPECT_FALSE(c.start(w));
        w.expectIdle();
        EXPECT_TRUE(w.animator.windows().empty());
        EXPECT_FALSE(w.animator.context());
        EXPECT_EQ(w.animator.position(), 0);
        if (!c.pumpTouched)
            EXPECT_EQ(w.pump.state(), before);
        else
            EXPECT_EQ(w.pump.state(), StripPumpState::halted(Reason::staleLease));
        // This also holds for the two cases that submitted a frame while arranging: submitting
        // only queues, and the writes wait for a tick.
        EXPECT_TRUE(w.moves.empty());
    }
}

TEST_F(StripScrollAnimatorTest, StartTakesTheLeaseAndWritesNothingUntilTheFirstTick) {
    auto wide = columns(2);
    wide[1].frameAtZeroOffset.width = 1441;  // wider than the viewport is fine when not contained
    ASSERT_TRUE(start(50, 300, wide, true, false));
    EXPECT_TRUE(pump.owns(lease));
    EXPECT_TRUE(animator.isRunning());
    EXPECT_EQ(animator.position(), 50);
    EXPECT_EQ(animator.lastTime(), now);
    EXPECT_TRUE(animator.reduced());
    EXPECT_FALSE(animator.contained());
    EXPECT_EQ(animator.windows(), wide);
    EXPECT_TRUE(moves.empty());
    // A second start while this one runs is refused and changes nothing.
    EXPECT_FALSE(start(0, 900, columns(1)));
    // The refused call asked for one column and a target of 900; the list and the target of 300
    // must both survive it.
    EXPECT_EQ(animator.windows(), wide);
    EXPECT_EQ(animator.motion()->target(), 300);
}

// With no windows there is nothing to write or read back, yet the offset still has to run its
// course over several frames and land exactly on the target.
TEST_F(StripScrollAnimatorTest, AnEmptyStripStillAnimatesToItsEnd) {
    ASSERT_TRUE(start(0, 200, {}));
    EXPECT_GT(runToEnd(), 1);
    EXPECT_FALSE(animator.isRunning());
    EXPECT_EQ(animator.position(), 200);
}

// ---- Ticking ----

TEST_F(StripScrollAnimatorTest, ASpringMovesEveryWindowAndEndsOnceTheSettledFrameIsConfirmed) {
    ASSERT_TRUE(start(0, 300, columns(3)));
    ASSERT_TRUE(nextFrame());
    const double first = animator.position();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 300);
    ASSERT_EQ(moves.size(), 3u);
    // Window positions are rounded to whole points: at an offset of 12.6, for example, 40 - 12.6 =
    // 27.4 is written as 27. The offset itself stays unrounded.
    EXPECT_EQ(moves[0].frame, (StripRect{std::round(40 - first), 25, 600, 875}));

    const int frames = runToEnd();
    // 100 frames are about 1.7 seconds, a loose bound that catches a spring that settles far too
    // slowly.
    EXPECT_LT(frames, 100);
    EXPECT_FALSE(animator.isRunning());
    EXPECT_EQ(animator.position(), 300);
    EXPECT_EQ(pump.state(), StripPumpState::idle());
    // The settled frame was read back for every window; the first stands 300 points further left.
    ASSERT_GE(settles.size(), 3u);
    // 40 - 300 = -260. The column still reaches to x 340, so it is partly in view and is not held
    // at the edge.
    EXPECT_EQ(pump.confirmedFrames().at(token(1)), (StripRect{-260, 25, 600, 875}));
    EXPECT_EQ(animator.tick(now + 1), std::nullopt);
    // The pump kept its lease, so the next scroll under it starts at once.
    EXPECT_TRUE(start(300, 0, columns(3)));
}

TEST_F(StripScrollAnimatorTest, ReduceMotionQueuesTheTargetAsTheFinalFrameOnTheFirstTick) {
    // At offset 700 the second column lands at 740 - 700 = 40, while the first would span -660 to
    // -60, wholly out of view.
    ASSERT_TRUE(start(0, 700, columns(2), true));
    ASSERT_TRUE(nextFrame());
    EXPECT_TRUE(animator.finalQueued());
    EXPECT_EQ(animator.position(), 700);
    ASSERT_EQ(moves.size(), 2u);
    // The second window, now in view, is written before the first, held at the viewport's left edge.
    EXPECT_EQ(moves[0].identity.token, token(2));
    EXPECT_EQ(moves[0].frame, (StripRect{40, 25, 600, 875}));
    EXPECT_TRUE(animator.isRunning());
    // The next tick reads the frames back; the pump is idle and the animation is over.
    ASSERT_TRUE(nextFrame());
    EXPECT_EQ(settles.size(), 2u);
    EXPECT_FALSE(animator.isRunning());
    EXPECT_FALSE(animator.motion());
    // Settling reads the frames back through the other closure, so no window is written a second
    // time.
    EXPECT_EQ(moves.size(), 2u);
}

TEST_F(StripScrollAnimatorTest, TrackingShowsEachTargetAndNeverQueuesAFinalFrame) {
    // Tracking follows a given target directly instead of springing to it, so having reached 100
    // does not end it: it runs on until a retarget without tracking or a stop.
    ASSERT_TRUE(start(0, 100, columns(2), false, false, true));
    for (int n = 0; n < 10; ++n) nextFrame();
    EXPECT_EQ(animator.position(), 100);
    EXPECT_FALSE(animator.finalQueued());
    EXPECT_TRUE(animator.isRunning());
    EXPECT_TRUE(settles.empty());

    ASSERT_TRUE(animator.retarget(250, now, true));
    nextFrame();
    EXPECT_EQ(animator.position(), 250);
    // The last write is the second column's: 740 - 250 = 490.
    EXPECT_EQ(moves.back().frame.x, 700 + 40 - 250);

    // Letting go springs from the offset last shown, at rest.
    ASSERT_TRUE(animator.retarget(0, now, false));
    ASSERT_TRUE(animator.motion());
    EXPECT_FALSE(animator.trackingTarget());
    EXPECT_EQ(animator.motion()->origin(), 250);
    EXPECT_EQ(animator.motion()->velocity(), 0);
    EXPECT_EQ(animator.motion()->began(), now);
    runToEnd();
    EXPECT_EQ(animator.position(), 0);
    EXPECT_FALSE(animator.isRunning());
}

TEST_F(StripScrollAnimatorTest, RetargetKeepsTheSpringsMomentumAndRefusesWhatItCannotTake) {
    ASSERT_TRUE(start(0, 300, columns(2)));
    // Two frames give the spring some speed, which the retarget below has to carry over.
    nextFrame();
    nextFrame();
    // A copy, so that each refused call can be compared with the motion as it was before all of
    // them.
    const StripMotion before = *animator.motion();
    const double last = animator.lastTime();

    const struct {
        const char* name;
        double target;
        double at;
    } refused[] = {
        {"earlier than the last tick", 500, last - 0.001},
        {"non-finite time", 500, nan},
        {"non-finite target", nan, last},
        {"target beyond a million points", -1'000'001, last},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(animator.retarget(c.target, c.at, false));
        EXPECT_EQ(*animator.motion(), before);
        EXPECT_EQ(animator.lastTime(), last);
    }

    // The time of the last tick itself is accepted; only an earlier one is refused.
    ASSERT_TRUE(animator.retarget(500, last, false));
    EXPECT_EQ(animator.motion()->target(), 500);
    EXPECT_NE(animator.motion()->velocity(), 0);  // still moving toward the old target
    runToEnd();
    EXPECT_EQ(animator.position(), 500);
    EXPECT_FALSE(animator.retarget(0, now, false));  // idle
}

TEST_F(StripScrollAnimatorTest, RetargetIsRefusedOnceTheFinalFrameIsQueued) {
    // One tick makes at most 64 requests, so 70 columns leave 6 over and the final frame is still
    // being written when the retargets arrive.
    ASSERT_TRUE(start(0, 300, columns(70), true));
    nextFrame();
    ASSERT_TRUE(animator.finalQueued());
    EXPECT_FALSE(animator.retarget(0, now + frame, false));
    EXPECT_FALSE(animator.retarget(0, now + frame, true));
    EXPECT_EQ(animator.motion()->target(), 300);
}

TEST_F(StripScrollAnimatorTest, ATickAtTheLastTimeRunsAndAnEarlierOneOnlyReportsWhatRemains) {
    ASSERT_TRUE(start(0, 300, columns(100)));
    // No time has passed, so the offset is still 0, but the frames are written all the same.
    const auto same = animator.tick(now);  // the start's own time
    ASSERT_TRUE(same);
    EXPECT_EQ(same->requests, StripFramePump::maximumRequests);
    // 100 columns less the 64 requests of one tick leave 36 for later ticks.
    EXPECT_EQ(same->remaining, 36);
    EXPECT_EQ(moves.size(), 64u);

    const double position = animator.position();
    const auto late = animator.tick(now - frame);
    // Only `remaining` is set; comparing the whole tick proves that the late call made no requests
    // and reported nothing else.
    StripPumpTick expected;
    expected.remaining = 36;
    EXPECT_EQ(late, expected);
    EXPECT_EQ(moves.size(), 64u);
    EXPECT_EQ(animator.position(), position);
    EXPECT_EQ(animator.lastTime(), now);
}

TEST_F(StripScrollAnimatorTest, OneWindowThatCannotBePlacedHaltsThePumpAndQueuesNothing) {
    auto windows = columns(3);
    // 900 points high against a viewport of 875. The other two columns are fine, but one bad
    // window stops the whole frame before any of it reaches the pump's queue.
    windows[2].frameAtZeroOffset = {1440, 0, 600, 900};  // taller than the strip's band
    ASSERT_TRUE(start(0, 300, windows));
    EXPECT_EQ(nextFrame(), std::nullopt);
    EXPECT_EQ(pump.state(), StripPumpState::halted(Reason::unsafePlacement));
    EXPECT_EQ(pump.pendingCount(), 0u);
    EXPECT_TRUE(moves.empty());
    expectIdle();
    EXPECT_FALSE(animator.isRunning());
    // The windows and context stay until the owner stops; a halted pump refuses a new start until then.
    EXPECT_EQ(animator.windows().size(), 3u);
    EXPECT_FALSE(start(0, 300, columns(3)));
    animator.stop();
    EXPECT_TRUE(start(0, 300, columns(3)));
}

TEST_F(StripScrollAnimatorTest, APumpThatRefusesTheFrameEndsTheAnimationWithoutWriting) {
    ASSERT_TRUE(start(0, 300, columns(3)));
    // Set after the start, whose own lease check passed, so it is the tick that meets the refusal.
    leaseRefusal = Reason::expired;
    EXPECT_EQ(nextFrame(), std::nullopt);
    EXPECT_EQ(pump.state(), StripPumpState::halted(Reason::expired));
    EXPECT_TRUE(moves.empty());
    expectIdle();
}

TEST_F(StripScrollAnimatorTest, StopAndANonFiniteTimeEndEverythingButKeepThePosition) {
    // Both rounds share one world: the second starts from the offset the first left behind, which
    // also shows that a stopped pump, unlike a halted one, accepts a new start.
    for (const bool byTime : {false, true}) {
        SCOPED_TRACE(byTime ? "non-finite time" : "stop");
        ASSERT_TRUE(start(animator.position(), animator.position() + 300, columns(3)));
        nextFrame();
        const double position = animator.position();
        if (byTime)
            EXPECT_EQ(animator.tick(nan), std::nullopt);
        else
            animator.stop();
        EXPECT_EQ(pump.state(), StripPumpState::stopped());
        EXPECT_FALSE(animator.isRunning());
        EXPECT_TRUE(animator.windows().empty());
        EXPECT_FALSE(animator.context());
        expectIdle();
        EXPECT_EQ(animator.position(), position);
        EXPECT_EQ(nextFrame(), std::nullopt);
    }
}

}  // namespace
}  // namespace zorlan
