/*
 * Tests a pump that accepts lists of window frames, writes them over later ticks within a time
 * budget and, for a final list, reads the written windows back before it reports them confirmed.
 * The work order is begin, submit, tick; a halted pump must be stopped before it can begin again.
 * Most tests run it over scripted closures that record each write and reading and share one
 * hand-moved clock, then compare those records with the pump's counters and state. The last tests
 * put the real window executor and mode authority underneath, with a scripted backend.
 */
#include "ZorlanStripRuntime/StripFramePump.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanStripCoreTests/StripFixtures.hpp"
#include "ZorlanWindowPlatform/Strip/NativeWindowExecutor.hpp"
#include "ZorlanWindowPlatformTests/Strip/ScriptedWindowBackend.hpp"

namespace zorlan {
namespace {

using fixtures::token;
using Reason = WindowBlockReason;

// Derives an identity from n alone, so equal numbers name the same window: 7 gives token 7,
// process 107 and window 7. Start at 1, because the pump refuses a window number of 0.
NativeWindowIdentity pumpIdentity(std::uint32_t n) {
    return NativeWindowIdentity{token(n), static_cast<std::int32_t>(100 + n), n, 1'700'000'000};
}

// Window n somewhere on the strip's display; `shift` moves it right.
StripFrameTarget target(std::uint32_t n, double shift = 0) {
    // Window 1 shifted by 40 lands at {41, 100, 400, 300}. The frames are whole numbers when
    // `shift` is, so the pump's rounding leaves them as they are and recorded moves can be
    // compared directly.
    return StripFrameTarget{pumpIdentity(n), {static_cast<double>(n % 1000) + shift, 100, 400, 300}};
}

std::vector<StripFrameTarget> pumpTargets(std::uint32_t count, double shift = 0) {
    std::vector<StripFrameTarget> list;
    for (std::uint32_t n = 1; n <= count; ++n) list.push_back(target(n, shift));
    return list;
}

NativeDisplay mainDisplay() {
    return NativeDisplay{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
}

// The strip's display (1) showing desktop 7; a second display far to the right changes the context.
NativePlacementContext pumpContext(bool withSecondDisplay = false) {
    NativePlacementContext context{1, 7, {0, 25, 1440, 875}, {mainDisplay()}};
    // The viewport and the strip's own display stay the same, so the targets remain valid and only
    // the comparison of contexts can notice the difference.
    if (withSecondDisplay) context.displays.push_back({2, {5000, 0, 1920, 1080}, {5000, 25, 1920, 1055}, 9});
    return context;
}

// The executor and authority as the pump sees them: five closures over a clock the test moves. By default every
// lease is valid, every write submitted with one native write, and every read-back finds the window at its target.
struct ScriptedPlatform {
    double now = 1000;
    double moveCost = 0;  // seconds each write takes
    // While set, this answers both begin() and the lease check of a tick with a refusal; empty
    // means the lease is valid.
    std::optional<Reason> leaseRefusal;
    std::function<WindowFrameSubmission(const StripFrameTarget&)> onMove = [](const StripFrameTarget&) {
        return WindowFrameSubmission{WindowFrameSubmissionStatus::submitted(), 1, std::nullopt};
    };
    std::function<WindowMutationResult(const StripFrameTarget&)> onSettle = [](const StripFrameTarget& t) {
        return WindowMutationResult{WindowMutationStatus::completed(), 0, t.frame};
    };
    std::vector<StripFrameTarget> moves;
    std::vector<StripFrameTarget> settles;
    int frames = 0;
    // True while the frame closure runs its body, so the write and read closures can tell whether
    // they were called inside it.
    bool inFrame = false;
    // Sticky: a single write or reading outside a frame leaves it set for the rest of the test.
    bool outsideFrameCall = false;

    // The closures capture `this`, so the platform must outlive the pump and must not be moved.
    // They look up `onMove`, `onSettle` and `leaseRefusal` at each call, which lets a test replace
    // them while the pump is running.
    StripFramePump::Closures closures() {
        return {
            [this] { return now; },
            [this](const ModeLease&, double) { return leaseRefusal; },
            [this](const StripFrameTarget& t, const NativePlacementContext&, const ModeLease&) {
                outsideFrameCall |= !inFrame;
                moves.push_back(t);
                // The time passes before `onMove` runs, so a handler that reads `now` sees the
                // moment the write ended.
                now += moveCost;
                return onMove(t);
            },
            [this](const StripFrameTarget& t, const NativePlacementContext&, const ModeLease&) {
                outsideFrameCall |= !inFrame;
                settles.push_back(t);
                return onSettle(t);
            },
            [this](const std::function<void()>& body) {
                ++frames;
                inFrame = true;
                // The body runs at once and to its end, so a tick has done its writes and readings
                // when it returns.
                body();
                inFrame = false;
            },
        };
    }
};

// Two leases of the same generation count as the same lease for owns(); a test passes 2 to get a
// different one.
ModeLease someLease(std::uint64_t generation = 1) {
    return ModeLease{Uuid(), generation, Uuid(), WorkspaceMode::strip, 0, 100'000};
}

// The platform is declared before the pump because the pump is built from its closures. The
// constructor begins the lease, so tests start with an idle pump and a budget of 6 ms.
struct PumpWorld {
    ScriptedPlatform platform;
    StripFramePump pump{platform.closures(), 0.006};
    ModeLease lease = someLease();

    PumpWorld() { EXPECT_TRUE(pump.begin(lease)); }
    // Submits and ticks the windows until each is confirmed at its target.
    void settle(const std::vector<StripFrameTarget>& list) {
        ASSERT_TRUE(pump.submit(list, pumpContext(), true));
        // One tick writes and a later one confirms. The limit of 10 turns a pump that never
        // settles into a failed assertion and not an endless loop.
        for (int frame = 0; frame < 10 && pump.state() != StripPumpState::idle(); ++frame) advanceAndTick();
        ASSERT_EQ(pump.state(), StripPumpState::idle());
    }
    // Time moves before the tick, so the tick sees the later moment. Calling pump.tick() directly
    // keeps the clock where it is.
    StripPumpTick advanceAndTick(double seconds = 1.0 / 60) {
        platform.now += seconds;
        return pump.tick();
    }
    // Clears the records only. What the pump remembers as written or confirmed stays, as does the
    // count of frames.
    void clearCalls() {
        platform.moves.clear();
        platform.settles.clear();
    }
};

class StripFramePumpTest : public ::testing::Test, public PumpWorld {};

// The final 0 is the time spent in milliseconds, so a whole-tick comparison fits only ticks whose
// writes and readings cost nothing.
StripPumpTick figures(int requests, int nativeWrites, int cacheSkips, int receipts, int remaining) {
    return {requests, nativeWrites, cacheSkips, receipts, remaining, 0};
}

// ---- Construction, leases and states ----

TEST(StripFramePumpLifecycleTest, AFreshPumpIsStoppedAndRefusesWorkUntilBegun) {
    ScriptedPlatform platform;
    StripFramePump pump(platform.closures(), 0.006);
    EXPECT_EQ(pump.state(), StripPumpState::stopped());
    EXPECT_FALSE(pump.owns(someLease()));
    // Work refused before begin() leaves the pump stopped; it does not count as a halt.
    EXPECT_FALSE(pump.submit(pumpTargets(2), pumpContext(), false));
    EXPECT_EQ(pump.tick(), StripPumpTick{});
    EXPECT_EQ(pump.state(), StripPumpState::stopped());
    EXPECT_TRUE(platform.moves.empty());

    EXPECT_TRUE(pump.begin(someLease()));
    EXPECT_EQ(pump.state(), StripPumpState::idle());
    EXPECT_TRUE(pump.owns(someLease()));
    EXPECT_FALSE(pump.owns(someLease(2)));
    // An idle pump is reused through `owns`, never begun again, even with the same lease.
    EXPECT_FALSE(pump.begin(someLease()));
    EXPECT_FALSE(pump.begin(someLease(2)));
    // The two refused calls above must leave the first lease in place.
    EXPECT_TRUE(pump.owns(someLease()));
}

// Finite values are clamped to 0.001 to 0.016 s. Values that are not finite get 0.008 instead, so
// infinity does not become the upper limit of 0.016.
TEST(StripFramePumpLifecycleTest, KeepsItsBudgetWithinOneToSixteenMilliseconds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double given, used;
    } cases[] = {
        {"the runtime's", 0.006, 0.006},
        {"too small", 0.0001, 0.001},
        {"negative", -1, 0.001},
        {"too large", 1, 0.016},
        {"NaN", nan, 0.008},
        {"infinite", infinity, 0.008},
        {"minus infinity", -infinity, 0.008},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform platform;
        EXPECT_EQ(StripFramePump(platform.closures(), c.given).budget(), c.used);
    }
}

TEST(StripFramePumpLifecycleTest, ARefusedLeaseHaltsWithItsReasonAndAHaltedPumpStaysHaltedUntilStopped) {
    ScriptedPlatform platform;
    StripFramePump pump(platform.closures(), 0.006);
    platform.leaseRefusal = Reason::expired;
    EXPECT_FALSE(pump.begin(someLease()));
    EXPECT_EQ(pump.state(), StripPumpState::halted(Reason::expired));

    // The lease would be accepted now, so the refusals below come from the halted state alone.
    platform.leaseRefusal.reset();
    EXPECT_FALSE(pump.begin(someLease()));
    EXPECT_FALSE(pump.submit(pumpTargets(1), pumpContext(), false));
    EXPECT_EQ(pump.tick(), StripPumpTick{});
    EXPECT_EQ(pump.state(), StripPumpState::halted(Reason::expired));

    pump.stop();
    EXPECT_EQ(pump.state(), StripPumpState::stopped());
    EXPECT_TRUE(pump.begin(someLease()));
}

TEST_F(StripFramePumpTest, HaltKeepsTheLastContextAndStopForgetsIt) {
    ASSERT_TRUE(pump.submit(pumpTargets(2), pumpContext(), false));
    pump.tick();
    pump.halt(Reason::locked);
    EXPECT_EQ(pump.state(), StripPumpState::halted(Reason::locked));
    // A halted pump no longer owns the lease it was begun with, so a caller that asks owns()
    // cannot go on using it.
    EXPECT_FALSE(pump.owns(lease));
    EXPECT_EQ(pump.pendingCount(), 0u);
    EXPECT_EQ(pump.lastContext(), pumpContext());

    pump.stop();
    EXPECT_EQ(pump.lastContext(), std::nullopt);
    EXPECT_EQ(pump.state(), StripPumpState::stopped());
}

// ---- Admission ----

TEST_F(StripFramePumpTest, AnEmptyListDropsAllWorkAndMemoryAndLeavesThePumpIdle) {
    settle(pumpTargets(2));
    // The shift makes all three frames new, so there is queued work for the empty list to drop.
    ASSERT_TRUE(pump.submit(pumpTargets(3, 50), pumpContext(), false));
    ASSERT_EQ(pump.state(), StripPumpState::moving());

    EXPECT_TRUE(pump.submit({}, pumpContext(), false));
    EXPECT_EQ(pump.state(), StripPumpState::idle());
    EXPECT_EQ(pump.pendingCount(), 0u);
    EXPECT_TRUE(pump.confirmedFrames().empty());
    // Nothing is remembered as written either: the same frames are written again.
    ASSERT_TRUE(pump.submit(pumpTargets(2), pumpContext(), false));
    EXPECT_EQ(pump.pendingCount(), 2u);
}

TEST_F(StripFramePumpTest, TakesUpTo512WindowsInOneList) {
    EXPECT_TRUE(pump.submit(pumpTargets(512), pumpContext(), false));
    EXPECT_EQ(pump.pendingCount(), 512u);
    EXPECT_EQ(pump.state(), StripPumpState::moving());

    // One window too many refuses the whole list and also discards the 512 writes already queued.
    EXPECT_FALSE(pump.submit(pumpTargets(513), pumpContext(), false));
    EXPECT_EQ(pump.state(), StripPumpState::halted(Reason::unsafePlacement));
    EXPECT_EQ(pump.pendingCount(), 0u);
}

TEST_F(StripFramePumpTest, HaltsOnAListItCannotWriteSafelyAndQueuesNoneOfIt) {
    // The third entry is the damaged one. The two valid ones before it show that a list is refused
    // as a whole and not queued up to the fault.
    const auto withInvalid = [](std::function<void(NativeWindowIdentity&)> spoil) {
        auto list = pumpTargets(3);
        spoil(list[2].identity);
        return list;
    };
    const auto withFrame = [](StripRect frame) {
        auto list = pumpTargets(3);
        list[2].frame = frame;
        return list;
    };
    const struct {
        const char* name;
        std::vector<StripFrameTarget> list;
    } cases[] = {
        {"a window named twice", {target(1), target(2), target(1, 30)}},
        {"no process", withInvalid([](auto& id) { id.processID = 0; })},
        {"no window number", withInvalid([](auto& id) { id.windowID = 0; })},
        {"no start time", withInvalid([](auto& id) { id.processStartedAt = 0; })},
        {"a start time that is not a number",
         withInvalid([](auto& id) { id.processStartedAt = std::numeric_limits<double>::quiet_NaN(); })},
        {"above the strip's band", withFrame({100, 10, 400, 300})},
        {"out of view", withFrame({2000, 100, 400, 300})},
        {"no size", withFrame({100, 100, 0, 300})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A halt lasts until stop(), so each case needs a pump of its own.
        PumpWorld world;
        // Five good writes are waiting when the bad list arrives. They are dropped with it, which
        // the empty `moves` after the tick confirms.
        ASSERT_TRUE(world.pump.submit(pumpTargets(5, 20), pumpContext(), false));
        EXPECT_FALSE(world.pump.submit(c.list, pumpContext(), false));
        EXPECT_EQ(world.pump.state(), StripPumpState::halted(Reason::unsafePlacement));
        EXPECT_EQ(world.pump.pendingCount(), 0u);
        world.pump.tick();
        EXPECT_TRUE(world.platform.moves.empty());
    }
}

// The x of -10.5 becomes -11 and not -10, and 20.4 becomes 20. Later submissions are compared
// after rounding, which is why the second one queues nothing.
TEST_F(StripFramePumpTest, RoundsFramesOnceOnAdmissionHalvesAwayFromZero) {
    const StripFrameTarget fractional{pumpIdentity(1), {-10.5, 100.5, 100.5, 20.4}};
    ASSERT_TRUE(pump.submit({fractional}, pumpContext(), false));
    pump.tick();
    ASSERT_EQ(platform.moves.size(), 1u);
    EXPECT_EQ(platform.moves[0].frame, (StripRect{-11, 101, 101, 20}));
    // The same fractional target again is the frame already written.
    ASSERT_TRUE(pump.submit({fractional}, pumpContext(), false));
    EXPECT_EQ(pump.pendingCount(), 0u);
}

TEST_F(StripFramePumpTest, AFrameAlreadyWrittenIsNotQueuedAgain) {
    ASSERT_TRUE(pump.submit(pumpTargets(3), pumpContext(), false));
    pump.tick();
    clearCalls();
    ASSERT_TRUE(pump.submit(pumpTargets(3), pumpContext(), false));
    EXPECT_EQ(pump.pendingCount(), 0u);
    // The list is not final, so the write alone is enough for the pump to be idle; no reading back
    // is due.
    EXPECT_EQ(pump.state(), StripPumpState::idle());
    pump.tick();
    EXPECT_TRUE(platform.moves.empty());
}

// Window 1 was queued first and keeps that place although the later lists name it second. The
// frame shifted by 10 is never written, because the one shifted by 20 replaces it before a tick.
TEST_F(StripFramePumpTest, AWindowRetargetedBeforeItsWriteIsWrittenOnceWithTheNewestFrameInItsOldPlace) {
    ASSERT_TRUE(pump.submit({target(1), target(2)}, pumpContext(), false));
    ASSERT_TRUE(pump.submit({target(2), target(1, 10)}, pumpContext(), false));
    ASSERT_TRUE(pump.submit({target(2), target(1, 20)}, pumpContext(), false));
    EXPECT_EQ(pump.pendingCount(), 2u);
    pump.tick();
    EXPECT_EQ(platform.moves, (std::vector<StripFrameTarget>{target(1, 20), target(2)}));
}

TEST_F(StripFramePumpTest, AChangedContextForgetsEveryRememberedFrame) {
    settle(pumpTargets(3));
    ASSERT_EQ(pump.confirmedFrames().size(), 3u);
    // The targets are the ones just confirmed, so without the change of context nothing would be
    // queued.
    ASSERT_TRUE(pump.submit(pumpTargets(3), pumpContext(true), false));
    EXPECT_TRUE(pump.confirmedFrames().empty());
    EXPECT_EQ(pump.pendingCount(), 3u);
    EXPECT_EQ(pump.lastContext(), pumpContext(true));
}

TEST_F(StripFramePumpTest, AWindowLeftOutOfTheListLosesItsWriteItsMemoryAndItsRetry) {
    settle({target(1), target(2)});
    // Window 3 is refused as unreadable with no native write, which puts it up for a retry; the
    // others are written normally.
    platform.onMove = [](const StripFrameTarget& t) {
        if (t.identity.token == token(3))
            return WindowFrameSubmission{WindowFrameSubmissionStatus::rejected(Reason::unavailable), 0, std::nullopt};
        return WindowFrameSubmission{WindowFrameSubmissionStatus::submitted(), 1, std::nullopt};
    };
    ASSERT_TRUE(pump.submit({target(1, 5), target(2), target(3)}, pumpContext(), false));
    pump.tick();
    ASSERT_EQ(pump.readRecoveryCount(), 1u);

    // Window 1 had been written and window 3 was waiting for its retry; leaving both out removes
    // all trace of them.
    ASSERT_TRUE(pump.submit({target(2)}, pumpContext(), false));
    EXPECT_EQ(pump.readRecoveryCount(), 0u);
    EXPECT_EQ(pump.pendingCount(), 0u);
    EXPECT_EQ(pump.confirmedFrames().size(), 1u);
    EXPECT_TRUE(pump.confirmedFrames().contains(token(2)));
    // Window 1 comes back: nothing was remembered about it, so it is written again.
    ASSERT_TRUE(pump.submit({target(1, 5), target(2)}, pumpContext(), false));
    // Only window 1 is queued: window 2 stayed in each list and its frame is still remembered.
    EXPECT_EQ(pump.pendingCount(), 1u);
}

TEST_F(StripFramePumpTest, ASettleReadsBackOnlyTheWindowsWrittenOrReportedSinceTheirLastConfirmation) {
    settle(pumpTargets(3));
    // Window 1 scrolls and comes back; window 2 stays; window 3 is reported moved by a window event.
    ASSERT_TRUE(pump.submit({target(1, 40), target(2), target(3)}, pumpContext(), false));
    advanceAndTick();
    pump.invalidate(token(3));
    clearCalls();
    ASSERT_TRUE(pump.submit(pumpTargets(3), pumpContext(), true));
    // Window 1 was last written 40 points to the right and window 3 has lost its memory, so both
    // need a write. Window 2 is still confirmed at this frame and is skipped.
    EXPECT_EQ(pump.pendingCount(), 2u);
    for (int frame = 0; frame < 4 && pump.state() != StripPumpState::idle(); ++frame) advanceAndTick();
    EXPECT_EQ(pump.state(), StripPumpState::idle());
    EXPECT_EQ(platform.moves, (std::vector<StripFrameTarget>{target(1), target(3)}));
    EXPECT_EQ(platform.settles, (std::vector<StripFrameTarget>{target(1), target(3)}));
    EXPECT_EQ(pump.confirmedFrames().size(), 3u);

    // Settling at another frame writes and confirms again, confirmed or not.
    clearCalls();
    // Windows 1 and 3 are confirmed at these frames already, so window 2 with its new frame is the
    // only one written and read.
    ASSERT_TRUE(pump.submit({target(1), target(2, 8), target(3)}, pumpContext(), true));
    for (int frame = 0; frame < 4 && pump.state() != StripPumpState::idle(); ++frame) advanceAndTick();
    EXPECT_EQ(platform.moves, std::vector<StripFrameTarget>{target(2, 8)});
    EXPECT_EQ(platform.settles, std::vector<StripFrameTarget>{target(2, 8)});
}

// A recheck asks for one reading of the windows that need no write. A window found elsewhere
// during such a reading does not halt the pump: its remembered frame is dropped, and the next
// submission writes it again.
TEST_F(StripFramePumpTest, ANewScrollReadsOnceAfterItsWritesTheWindowsItLeavesAloneAndPutsBackAMovedOne) {
    settle(pumpTargets(3));
    clearCalls();
    // Window 3's application moved it without a word.
    platform.onSettle = [](const StripFrameTarget& t) {
        if (t.identity.token == token(3))
            return WindowMutationResult{WindowMutationStatus::rejected(Reason::notConfirmed), 0,
                                        StripRect{300, 100, 400, 300}};
        return WindowMutationResult{WindowMutationStatus::completed(), 0, t.frame};
    };
    // Window 3 comes first in the list, yet window 1's write goes ahead of the readings, which
    // then follow list order.
    const std::vector<StripFrameTarget> frame{target(3), target(2), target(1, 40)};
    // Called before the submission, since it is that list whose unwritten windows are then read.
    pump.recheck();
    ASSERT_TRUE(pump.submit(frame, pumpContext(), false));
    EXPECT_EQ(pump.state(), StripPumpState::moving());
    advanceAndTick();
    EXPECT_EQ(platform.moves, std::vector<StripFrameTarget>{target(1, 40)});
    EXPECT_EQ(platform.settles, (std::vector<StripFrameTarget>{target(3), target(2)}));

    // The moved window is written back on the next tick; the one found in place is not read again.
    clearCalls();
    ASSERT_TRUE(pump.submit(frame, pumpContext(), false));
    advanceAndTick();
    EXPECT_EQ(platform.moves, std::vector<StripFrameTarget>{target(3)});
    EXPECT_TRUE(platform.settles.empty());

    // The settle confirms the windows written and leaves alone the one read in place.
    clearCalls();
    platform.onSettle = [](const StripFrameTarget& t) {
        return WindowMutationResult{WindowMutationStatus::completed(), 0, t.frame};
    };
    ASSERT_TRUE(pump.submit(frame, pumpContext(), true));
    for (int tick = 0; tick < 4 && pump.state() != StripPumpState::idle(); ++tick) advanceAndTick();
    EXPECT_EQ(pump.state(), StripPumpState::idle());
    // Windows 3 and 1 were written during this scroll and are read back. Window 2 was read in
    // place, so that reading still counts as its confirmation.
    EXPECT_EQ(platform.settles, (std::vector<StripFrameTarget>{target(3), target(1, 40)}));
    EXPECT_EQ(pump.confirmedFrames().size(), 3u);

    // Without a new scroll nothing is read again.
    clearCalls();
    ASSERT_TRUE(pump.submit(frame, pumpContext(), false));
    EXPECT_EQ(pump.state(), StripPumpState::idle());
}

TEST_F(StripFramePumpTest, TheSettleWaitsForNoReadingAndThoseLeftOverComeFirstInTheNextScroll) {
    settle(pumpTargets(4));
    clearCalls();
    // Readings of 4 ms: two fit in a tick.
    platform.onSettle = [this](const StripFrameTarget& t) {
        // With a budget of 6 ms, one reading leaves 4 ms spent and a second is allowed; after that
        // 8 ms are spent and the tick ends. Window 4 is left over.
        platform.now += 0.004;
        return WindowMutationResult{WindowMutationStatus::completed(), 0, t.frame};
    };
    const std::vector<StripFrameTarget> frame{target(1, 40), target(2), target(3), target(4)};
    pump.recheck();
    ASSERT_TRUE(pump.submit(frame, pumpContext(), false));
    advanceAndTick();
    EXPECT_EQ(platform.moves, std::vector<StripFrameTarget>{target(1, 40)});
    EXPECT_EQ(platform.settles, (std::vector<StripFrameTarget>{target(2), target(3)}));

    // The final frame drops window 4's reading: the settle confirms only the window written.
    clearCalls();
    // The final list waits only for windows that were written, so window 4's outstanding reading
    // does not delay the idle state.
    ASSERT_TRUE(pump.submit(frame, pumpContext(), true));
    for (int tick = 0; tick < 4 && pump.state() != StripPumpState::idle(); ++tick) advanceAndTick();
    EXPECT_EQ(pump.state(), StripPumpState::idle());
    EXPECT_EQ(platform.settles, std::vector<StripFrameTarget>{target(1, 40)});

    // The next scroll reads window 4 first.
    clearCalls();
    pump.recheck();
    ASSERT_TRUE(pump.submit(frame, pumpContext(), false));
    advanceAndTick();
    EXPECT_TRUE(platform.moves.empty());
    // The reading resumes at window 4 and wraps round to window 1, so a scroll too short to read
    // all the windows does not keep missing the same ones. Nothing is written, as all the frames
    // are remembered.
    EXPECT_EQ(platform.settles, (std::vector<StripFrameTarget>{target(4), target(1, 40)}));
}

// ---- Invalidation ----

TEST_F(StripFramePumpTest, InvalidatingWhileSettlingReadsTheWindowBackAgainWithinAQuarterSecond) {
    // Window 2 is slow to arrive, so the pump is still settling once window 1 is confirmed.
    platform.onSettle = [](const StripFrameTarget& t) {
        if (t.identity.token == token(2))
            return WindowMutationResult{WindowMutationStatus::rejected(Reason::notConfirmed), 0, std::nullopt};
        return WindowMutationResult{WindowMutationStatus::completed(), 0, t.frame};
    };
    ASSERT_TRUE(pump.submit({target(1), target(2)}, pumpContext(), true));
    // The first tick writes both windows and the second reads them: window 1 is confirmed, while
    // window 2 is not there yet and stays due.
    advanceAndTick();
    advanceAndTick();
    ASSERT_EQ(pump.state(), StripPumpState::settling());
    ASSERT_TRUE(pump.confirmedFrames().contains(token(1)));

    pump.invalidate(token(1));
    EXPECT_FALSE(pump.confirmedFrames().contains(token(1)));
    // One is window 2, still awaited; the other is window 1, which needs a new confirmation after
    // its invalidation.
    EXPECT_EQ(pump.pendingCount(), 2u);
    EXPECT_EQ(pump.state(), StripPumpState::settling());

    // Window 1 has moved away and window 2 has arrived: window 1's confirmation is due 0.25 s after the
    // invalidation.
    const double invalidatedAt = platform.now;
    platform.onSettle = [](const StripFrameTarget& t) {
        if (t.identity.token == token(2)) return WindowMutationResult{WindowMutationStatus::completed(), 0, t.frame};
        return WindowMutationResult{WindowMutationStatus::rejected(Reason::notConfirmed), 0, std::nullopt};
    };
    clearCalls();
    advanceAndTick(0.01);
    // Invalidating while settling asks for a new reading, not a new write.
    EXPECT_TRUE(platform.moves.empty());
    EXPECT_EQ(platform.settles, (std::vector<StripFrameTarget>{target(2), target(1)}));
    // The time is set from the invalidation and not added to the last tick, so 0.24 s and 0.26 s
    // fall just either side of the 0.25 s limit.
    platform.now = invalidatedAt + 0.24;
    pump.tick();
    EXPECT_EQ(pump.state(), StripPumpState::settling());
    platform.now = invalidatedAt + 0.26;
    pump.tick();
    EXPECT_EQ(pump.state(), StripPumpState::halted(Reason::notConfirmed));
}

// An idle pump gets no new work from an invalidation. The effect appears at the next submission,
// which queues the forgotten window because its frame is no longer known.
TEST_F(StripFramePumpTest, InvalidatingOutsideSettlingOnlyForgets) {
    settle(pumpTargets(2));
    pump.invalidate(token(1));
    EXPECT_EQ(pump.pendingCount(), 0u);
    EXPECT_EQ(pump.state(), StripPumpState::idle());
    EXPECT_FALSE(pump.confirmedFrames().contains(token(1)));
    EXPECT_TRUE(pump.confirmedFrames().contains(token(2)));
    ASSERT_TRUE(pump.submit(pumpTargets(2), pumpContext(), false));
    EXPECT_EQ(pump.pendingCount(), 1u);

    // No token means all windows, so both are queued again by the submission below.
    pump.invalidate(std::nullopt);
    EXPECT_TRUE(pump.confirmedFrames().empty());
    ASSERT_TRUE(pump.submit(pumpTargets(2), pumpContext(), false));
    EXPECT_EQ(pump.pendingCount(), 2u);
    EXPECT_EQ(pump.state(), StripPumpState::moving());
}

// ---- Ticks ----

TEST_F(StripFramePumpTest, ServesAtMost64WindowsPerTickAndTheRestNextTick) {
    ASSERT_TRUE(pump.submit(pumpTargets(100), pumpContext(), false));
    EXPECT_EQ(pump.tick(), figures(64, 64, 0, 0, 36));
    EXPECT_EQ(pump.state(), StripPumpState::moving());
    // The clock has not moved since the first tick, so the limit of 64 holds for each tick and not
    // for a span of time. The other 100 - 64 = 36 go now.
    EXPECT_EQ(pump.tick(), figures(36, 36, 0, 0, 0));
    EXPECT_EQ(pump.state(), StripPumpState::idle());
    EXPECT_EQ(platform.moves.size(), 100u);
    // Each tick opened one frame and made its writes inside it.
    EXPECT_EQ(platform.frames, 2);
    EXPECT_FALSE(platform.outsideFrameCall);
}

// The budget is checked between writes, so the last one may run over. At 4 ms each, a second write
// starts with 4 of 6 ms spent and ends at 8, giving two. A 10 ms write still goes through alone,
// so the queue keeps shrinking.
TEST_F(StripFramePumpTest, StopsServingOnceTheBudgetIsSpentButAlwaysServesOne) {
    const struct {
        const char* name;
        double moveCost;
        int served;
    } cases[] = {{"free writes", 0, 10}, {"4 ms writes", 0.004, 2}, {"a write over the budget", 0.01, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PumpWorld world;
        world.platform.moveCost = c.moveCost;
        ASSERT_TRUE(world.pump.submit(pumpTargets(10), pumpContext(), false));
        const auto tick = world.pump.tick();
        EXPECT_EQ(tick.requests, c.served);
        EXPECT_EQ(tick.remaining, 10 - c.served);
        // Two writes of 4 ms give 0.004 x 2 x 1000 = 8. The tolerance absorbs the rounding error
        // of subtracting clock values near 1000.
        EXPECT_NEAR(tick.milliseconds, c.moveCost * c.served * 1000, 1e-6);
    }
}

TEST_F(StripFramePumpTest, WritesWindowsInTheViewportBeforeWindowsHeldAtItsEdges) {
    // The viewport spans x 0 to 1440. Windows 400 wide held at an edge show 32 points of themselves.
    const auto at = [](std::uint32_t n, double x, double width = 400) {
        return StripFrameTarget{pumpIdentity(n), {x, 100, width, 300}};
    };
    const std::vector<StripFrameTarget> list{
        at(1, -368),       // held at the left edge
        at(2, 1408),       // held at the right edge
        at(3, 1407),       // entering: 33 points in view
        at(4, -368 + 12),  // leaving at the left, but still 44 points in view
        at(5, 500),        // wholly in view
        at(6, 1420, 20),   // narrower than the edge's strip, wholly in view
    };
    // The sixth write starts with 5 of the 6 ms spent, so all six fit and the whole order shows in
    // one tick.
    platform.moveCost = 0.001;
    ASSERT_TRUE(pump.submit(list, pumpContext(), false));
    // Each window in its group's order; 1 ms writes leave room for all six.
    pump.tick();
    // The windows in view keep their list order among themselves, and so do the two at the edges,
    // which come last although they were submitted first.
    EXPECT_EQ(platform.moves, (std::vector<StripFrameTarget>{list[2], list[3], list[4], list[5], list[0], list[1]}));

    // A budget that serves two windows a tick: the ones in view go first, the rest follow on the next ticks.
    PumpWorld tight;
    // At 4 ms a write, two fit in the 6 ms budget.
    tight.platform.moveCost = 0.004;
    ASSERT_TRUE(tight.pump.submit(list, pumpContext(), false));
    tight.pump.tick();
    EXPECT_EQ(tight.platform.moves, (std::vector<StripFrameTarget>{list[2], list[3]}));
    // Window 5 is re-targeted; it stays ahead of the windows at the edges.
    ASSERT_TRUE(tight.pump.submit({list[0], list[1], list[2], list[3], at(5, 520), list[5]}, pumpContext(), false));
    tight.platform.moves.clear();
    tight.pump.tick();
    // Window 5 keeps its place ahead of window 6 with its new frame, and the edge windows wait
    // again.
    EXPECT_EQ(tight.platform.moves, (std::vector<StripFrameTarget>{at(5, 520), list[5]}));
}

// An unchanged answer uses up a request and counts as a cache skip, with 0 native writes. The
// frame is remembered all the same, so the second submission queues nothing.
TEST_F(StripFramePumpTest, AWriteFoundUnnecessaryCountsACacheSkipButNoNativeWrite) {
    platform.onMove = [](const StripFrameTarget&) {
        return WindowFrameSubmission{WindowFrameSubmissionStatus::unchanged(), 0, std::nullopt};
    };
    ASSERT_TRUE(pump.submit(pumpTargets(1), pumpContext(), false));
    EXPECT_EQ(pump.tick(), figures(1, 0, 1, 0, 0));
    // It counts as written.
    ASSERT_TRUE(pump.submit(pumpTargets(1), pumpContext(), false));
    EXPECT_EQ(pump.pendingCount(), 0u);
}

TEST_F(StripFramePumpTest, AnExpiredLeaseHaltsTheTickBeforeAnyWrite) {
    ASSERT_TRUE(pump.submit(pumpTargets(3), pumpContext(), false));
    platform.leaseRefusal = Reason::expired;
    // `remaining` is 0 because the halt drops the three queued writes, not because they were
    // served.
    EXPECT_EQ(pump.tick(), figures(0, 0, 0, 0, 0));
    EXPECT_EQ(pump.state(), StripPumpState::halted(Reason::expired));
    EXPECT_TRUE(platform.moves.empty());
}

TEST_F(StripFramePumpTest, HaltsWithTheReasonOfAnyWriteOrReadBackItCannotAbsorb) {
    using MoveResult = WindowFrameSubmission;
    using ReadResult = WindowMutationResult;
    const struct {
        const char* name;
        // A case sets either `move` or `read`; the one left empty keeps the platform's default of
        // success.
        std::optional<MoveResult> move;
        std::optional<ReadResult> read;
        Reason reason;
    } cases[] = {
        {"unknown write", MoveResult{WindowFrameSubmissionStatus::unknown(), 1, {}}, {}, Reason::nativeUnknown},
        {"locked", MoveResult{WindowFrameSubmissionStatus::rejected(Reason::locked), 0, {}}, {}, Reason::locked},
        {"another desktop",
         MoveResult{WindowFrameSubmissionStatus::rejected(Reason::spaceChanged), 0, {}},
         {},
         Reason::spaceChanged},
        {"unreadable after a write",
         MoveResult{WindowFrameSubmissionStatus::rejected(Reason::unavailable), 1, {}},
         {},
         Reason::unavailable},
        {"read back partly",
         {},
         ReadResult{WindowMutationStatus::partial(Reason::notResizable), 0, {}},
         Reason::notResizable},
        {"read back unknown",
         {},
         ReadResult{WindowMutationStatus::unknown(Reason::nativeUnknown), 0, {}},
         Reason::nativeUnknown},
        {"read back refused",
         {},
         ReadResult{WindowMutationStatus::rejected(Reason::missingWindow), 0, {}},
         Reason::missingWindow},
        {"read back without a frame", {}, ReadResult{WindowMutationStatus::completed(), 0, {}}, Reason::notConfirmed},
        {"read back 0.4 pt off",
         {},
         ReadResult{WindowMutationStatus::completed(), 0, StripRect{1.4, 100, 400, 300}},
         Reason::notConfirmed},
        {"read back unchanged 1 pt taller",
         {},
         ReadResult{WindowMutationStatus::unchanged(), 0, StripRect{1, 100, 400, 301}},
         Reason::notConfirmed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PumpWorld world;
        if (c.move) world.platform.onMove = [r = *c.move](const StripFrameTarget&) { return r; };
        if (c.read) world.platform.onSettle = [r = *c.read](const StripFrameTarget&) { return r; };
        // The list is final because readings of written windows happen only while settling.
        ASSERT_TRUE(world.pump.submit({target(1), target(2)}, pumpContext(), true));
        world.advanceAndTick();
        // The first tick writes and this one reads back. When the write has already halted the
        // pump, this tick does nothing.
        world.advanceAndTick();
        EXPECT_EQ(world.pump.state(), StripPumpState::halted(c.reason));
        EXPECT_EQ(world.pump.pendingCount(), 0u);
        EXPECT_TRUE(world.pump.confirmedFrames().empty());
    }
}

TEST(StripFramePumpTaskTest, ATickInsideACancelledTaskHaltsWithCancelled) {
    ManualExecutor executor;
    ScriptedPlatform platform;
    StripFramePump pump(platform.closures(), 0.006);
    ASSERT_TRUE(pump.begin(someLease()));
    ASSERT_TRUE(pump.submit(pumpTargets(2), pumpContext(), false));

    // A task cancelled before its first turn never runs, so the cancellation comes while it waits.
    std::optional<StripPumpTick> tick;
    // The lambda is kept in a named local because its coroutine uses the captures after the sleep;
    // a temporary would be gone by then.
    const auto frame = [&]() -> Task<void> {
        // The sleep ends early on cancellation and the task carries on, so the tick below runs
        // inside a cancelled task. Its answer is not needed.
        const bool slept = co_await sleepFor(1);
        static_cast<void>(slept);
        tick = pump.tick();
    };
    auto task = spawn(frame());
    // Lets the task reach its sleep before it is cancelled.
    executor.runUntilIdle();
    task.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(tick);
    EXPECT_EQ(*tick, figures(0, 0, 0, 0, 0));
    EXPECT_EQ(pump.state(), StripPumpState::halted(Reason::cancelled));
    EXPECT_TRUE(platform.moves.empty());
}

// ---- Settling ----

TEST_F(StripFramePumpTest, ConfirmsASettlingWriteAtTheEarliestOnTheNextTick) {
    ASSERT_TRUE(pump.submit(pumpTargets(1), pumpContext(), true));
    EXPECT_EQ(pump.state(), StripPumpState::settling());
    // The write is done, yet 1 remains: the window still has to be read back, and that does not
    // happen in the tick that wrote it.
    EXPECT_EQ(advanceAndTick(), figures(1, 1, 0, 0, 1));
    EXPECT_EQ(pump.state(), StripPumpState::settling());
    EXPECT_TRUE(platform.settles.empty());

    // A reading counts as a request and, when it confirms the window, as a receipt. It adds no
    // native write.
    EXPECT_EQ(advanceAndTick(), figures(1, 0, 0, 1, 0));
    EXPECT_EQ(pump.state(), StripPumpState::idle());
    EXPECT_EQ(pump.confirmedFrames().at(token(1)), target(1).frame);
    // The settled frame needs no further write.
    ASSERT_TRUE(pump.submit(pumpTargets(1), pumpContext(), false));
    EXPECT_EQ(pump.pendingCount(), 0u);
}

// A refusal with notConfirmed is retried on later ticks until 0.25 s have passed since the write,
// and then halts the pump.
TEST_F(StripFramePumpTest, ReadsASlowWindowBackUntilItArrivesWithinAQuarterSecond) {
    const struct {
        const char* name;
        // Seconds after the write at which readings begin to succeed. The value 10 lies beyond the
        // whole run, so that window never arrives.
        double arrivesAfter;
        StripPumpState outcome;
    } cases[] = {
        {"arrives after 0.1 s", 0.1, StripPumpState::idle()},
        {"not there after 0.25 s", 10, StripPumpState::halted(Reason::notConfirmed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PumpWorld world;
        double writtenAt = 0;
        world.platform.onMove = [&](const StripFrameTarget&) {
            writtenAt = world.platform.now;
            return WindowFrameSubmission{WindowFrameSubmissionStatus::submitted(), 1, std::nullopt};
        };
        world.platform.onSettle = [&](const StripFrameTarget& t) {
            if (world.platform.now < writtenAt + c.arrivesAfter)
                return WindowMutationResult{WindowMutationStatus::rejected(Reason::notConfirmed), 0, std::nullopt};
            return WindowMutationResult{WindowMutationStatus::completed(), 0, t.frame};
        };
        ASSERT_TRUE(world.pump.submit(pumpTargets(1), pumpContext(), true));
        // Thirty ticks cover half a second, twice the time allowed, so both outcomes are reached.
        for (int frame = 0; frame < 30; ++frame) world.advanceAndTick();
        EXPECT_EQ(world.pump.state(), c.outcome);
        // A slow window is read again and again but not written a second time.
        EXPECT_EQ(world.platform.moves.size(), 1u);
    }
}

// ---- Windows that cannot be read ----

WindowFrameSubmission unreadable() {
    // The 0 native writes matter: the same refusal after a write halts the pump instead of being
    // retried.
    return {WindowFrameSubmissionStatus::rejected(Reason::unavailable), 0, std::nullopt};
}

TEST_F(StripFramePumpTest, RetriesAnUnreadableWindowAndLeavesNoTraceOnceWritten) {
    int attempts = 0;
    platform.onMove = [&](const StripFrameTarget&) {
        if (++attempts == 1) return unreadable();
        return WindowFrameSubmission{WindowFrameSubmissionStatus::submitted(), 1, std::nullopt};
    };
    ASSERT_TRUE(pump.submit(pumpTargets(1), pumpContext(), false));
    // The failed attempt counts as a request, and the window stays in `remaining` for its retry.
    EXPECT_EQ(pump.tick(), figures(1, 0, 0, 0, 1));
    EXPECT_EQ(pump.readRecoveryCount(), 1u);
    // Not again before 20 ms have passed.
    EXPECT_EQ(advanceAndTick(0.01), figures(0, 0, 0, 0, 1));
    // The two steps of 10 ms add up to the 20 ms wait, so the retry happens on this tick and
    // success clears the recovery count.
    EXPECT_EQ(advanceAndTick(0.01), figures(1, 1, 0, 0, 0));
    EXPECT_EQ(pump.readRecoveryCount(), 0u);
    EXPECT_EQ(pump.state(), StripPumpState::idle());
}

// With retries 30 ms apart, attempts at 0, 30 and 60 ms fail and the third halts the pump, well
// inside 120 ms. When the next tick comes only after 130 ms, the pump halts without a second
// attempt, so one move is recorded.
TEST_F(StripFramePumpTest, GivesUpOnAnUnreadableWindowAfterThreeFailuresOr120Milliseconds) {
    const struct {
        const char* name;
        double firstRetryAfter;
        int attemptsBeforeHalt;
    } cases[] = {
        {"three failures", 0.03, 3},
        {"first failure 0.13 s ago", 0.13, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PumpWorld world;
        world.platform.onMove = [](const StripFrameTarget&) { return unreadable(); };
        ASSERT_TRUE(world.pump.submit(pumpTargets(1), pumpContext(), false));
        world.pump.tick();
        world.advanceAndTick(c.firstRetryAfter);
        // The loop ends as soon as the pump halts; its limit keeps a pump that retried for ever
        // from hanging the test.
        for (int frame = 0; frame < 10 && world.pump.state() == StripPumpState::moving(); ++frame)
            world.advanceAndTick(0.03);
        EXPECT_EQ(world.pump.state(), StripPumpState::halted(Reason::unavailable));
        EXPECT_EQ(static_cast<int>(world.platform.moves.size()), c.attemptsBeforeHalt);
    }
}

// ---- Over the window executor and the mode authority ----

struct ExecutorPumpWorld {
    // Declaration order is construction order: the window executor needs the backend and
    // authority, and the pump needs the window executor and authority. The manual executor comes
    // first because its virtual clock supplies the times the leases are granted for.
    ManualExecutor executor;
    ModeAuthority authority{Uuid::random()};
    // Shared with the window executor, so a test can set up displays and a window here and later
    // see the frame that was written.
    std::shared_ptr<ScriptedWindowBackend> backend = std::make_shared<ScriptedWindowBackend>();
    NativeWindowExecutor windows{backend, authority};
    StripFramePump pump{windows, authority, 0.006};

    double now() { return executor.virtualClock().uptime(); }
};

TEST(StripFramePumpOverExecutorTest, ChecksLeasesWithTheAuthorityForTheStrip) {
    const struct {
        const char* name;
        // Takes the world because a lease must be granted by the authority its pump asks.
        std::function<ModeLease(ExecutorPumpWorld&)> lease;
        StripPumpState state;
    } cases[] = {
        {"current", [](auto& w) { return *w.authority.grant(WorkspaceMode::strip, w.now(), w.now() + 10); },
         StripPumpState::idle()},
        {"expired",
         [](auto& w) {
             // Granted for a span that ended a second ago, so the lease is current in the
             // authority but out of time.
             auto lease = *w.authority.grant(WorkspaceMode::strip, w.now() - 10, w.now() - 1);
             return lease;
         },
         StripPumpState::halted(Reason::expired)},
        {"revoked",
         [](auto& w) {
             // The copy is taken before the revocation, so the pump is offered a lease with time
             // left that the authority no longer recognises. That gives staleLease and not
             // expired.
             auto lease = *w.authority.grant(WorkspaceMode::strip, w.now(), w.now() + 10);
             w.authority.revoke(WorkspaceMode::strip);
             return lease;
         },
         StripPumpState::halted(Reason::staleLease)},
        {"the panel's", [](auto& w) { return *w.authority.grant(WorkspaceMode::panel, w.now(), w.now() + 10); },
         StripPumpState::halted(Reason::staleLease)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorPumpWorld world;
        // begin() must answer true exactly when the pump ends up idle.
        EXPECT_EQ(world.pump.begin(c.lease(world)), c.state == StripPumpState::idle());
        EXPECT_EQ(world.pump.state(), c.state);
    }
}

TEST(StripFramePumpOverExecutorTest, WritesAndConfirmsThroughTheExecutor) {
    ExecutorPumpWorld world;
    const NativeDisplay display = mainDisplay();
    // The backend reports the same display that pumpContext() describes, so the executor finds the
    // context it was given matches the screen.
    world.backend->displayList = {display};
    const auto window = pumpIdentity(7);
    world.backend->window = NativeWindowSnapshot{window, {100, 100, 800, 600}, 7, true, true, std::nullopt, true};
    const auto lease = *world.authority.grant(WorkspaceMode::strip, world.now(), world.now() + 100);
    ASSERT_TRUE(world.pump.begin(lease));

    // The x of 200.4 is rounded to 200 on admission, so the backend must receive 200 and the
    // reading must match 200 to be confirmed.
    ASSERT_TRUE(world.pump.submit({{window, {200.4, 100, 800, 600}}}, pumpContext(), true));
    const auto written = world.pump.tick();
    EXPECT_EQ(written.requests, 1);
    EXPECT_EQ(written.nativeWrites, 1);
    EXPECT_EQ(world.backend->window->frame, (StripRect{200, 100, 800, 600}));
    // The pump takes its time from the virtual clock here, so the test advances the executor
    // between the write and the reading.
    world.executor.advance(1.0 / 60);
    const auto confirmed = world.pump.tick();
    EXPECT_EQ(confirmed.receipts, 1);
    EXPECT_EQ(world.pump.state(), StripPumpState::idle());
    EXPECT_EQ(world.pump.confirmedFrames().at(window.token), (StripRect{200, 100, 800, 600}));
}

}  // namespace
}  // namespace zorlan
