/*
 * Checks the transaction that moves a batch of windows to target frames. A run inspects every
 * target first, then takes the windows in list order: one that changes size is first moved to the
 * viewport's corner, then placed, and read back until it is confirmed. The result is completed,
 * partial once something was written, or rejected when nothing was. Most tests use
 * TransactionWorld, whose hooks and call log stand in for the desktop; the last one runs over the
 * real window executor with a scripted backend.
 */
#include "ZorlanStripRuntime/StripArrangementTransaction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanStripCoreTests/StripFixtures.hpp"
#include "ZorlanWindowPlatform/Strip/NativeWindowExecutor.hpp"
#include "ZorlanWindowPlatformTests/Strip/ScriptedWindowBackend.hpp"

namespace zorlan {
// Readable failures: status, writes and the confirmed frames.
void PrintTo(const StripArrangementResult& result, std::ostream* out) {
    *out << "{status " << static_cast<int>(result.status) << ", writes " << result.attemptedWrites << ", confirmed";
    // The confirmed frames are in an unordered map, so their order in the printed text can differ
    // between runs.
    for (const auto& [token, frame] : result.confirmed)
        *out << " " << token.rawValue.uuidString() << "@" << frame.x << "," << frame.y << " " << frame.width << "x"
             << frame.height;
    *out << "}";
}

namespace {

using fixtures::token;
using Reason = WindowBlockReason;
using Status = StripArrangementResult::Status;
using Confirmed = std::unordered_map<WindowToken, StripRect>;

// The window ID equals n, so the world's map can be indexed by the same number. The start time
// must not be zero, because an identity with processStartedAt at 0 is refused.
NativeWindowIdentity identity(std::uint32_t n) {
    return NativeWindowIdentity{token(n), static_cast<std::int32_t>(100 + n), n, 1'700'000'000};
}

// The default viewport is the display's area below a 25-point strip at the top. Desktop 7 must
// agree with the one addWindow gives its windows, or a run would refuse them as being elsewhere.
NativePlacementContext stripContext(StripRect viewport = {0, 25, 1440, 875}) {
    const NativeDisplay display{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
    return NativePlacementContext{1, 7, viewport, {display}};
}

std::string text(const StripRect& r) {
    std::ostringstream out;
    out << r.x << "," << r.y << " " << r.width << "x" << r.height;
    return out.str();
}

// Half a point of difference is allowed on each of the four values, limit included, so 600.5 is
// near 600 and 600.6 is not.
bool near(const StripRect& a, const StripRect& b) {
    return std::fabs(a.x - b.x) <= 0.5 && std::fabs(a.y - b.y) <= 0.5 && std::fabs(a.width - b.width) <= 0.5 &&
           std::fabs(a.height - b.height) <= 0.5;
}

// Windows on the strip's desktop that take what is written to them, on a virtual clock. Every call is logged as
// "inspect 1", "place 1 x,y wxh", "move 1 …" or "confirm 1 …"; hooks let a test make a window misbehave.
struct TransactionWorld {
    ManualExecutor executor;
    NativePlacementContext context = stripContext();
    // Keyed by window ID, and holding the state that inspect, place, move and confirm all share. A
    // hook that changes a snapshot here changes what the run reads next.
    std::map<std::uint32_t, NativeWindowSnapshot> windows;
    std::vector<std::string> calls;
    std::function<bool()> isCurrent = [] { return true; };
    // How a placement lands; by default the window takes the frame.
    std::function<WindowMutationResult(NativeWindowSnapshot&, const StripRect&)> onPlace =
        [](NativeWindowSnapshot& window, const StripRect& frame) {
            // A window that is already there answers unchanged with no writes, otherwise a
            // placement counts as two. The write totals expected by tests that keep this default
            // rest on these numbers.
            if (near(window.frame, frame)) return WindowMutationResult{WindowMutationStatus::unchanged(), 0, frame};
            window.frame = frame;
            return WindowMutationResult{WindowMutationStatus::completed(), 2, frame};
        };
    // Called after the inspection is logged and before the window is looked up, so a hook can let
    // time pass in the middle of the inspection pass.
    std::function<void(std::uint32_t)> onInspect = [](std::uint32_t) {};
    bool withMoveOnly = true;
    bool acceptConstrainedSize = true;

    void addWindow(std::uint32_t n, StripRect frame) {
        // The window starts on desktop 7, movable, resizable, not blocked and with current
        // geometry, so a test needs to spoil just the one property it is about.
        windows[n] = NativeWindowSnapshot{identity(n), frame, 7, true, true, std::nullopt, true};
    }

    // The callbacks capture this, so the world has to outlive the task it returns. They read the
    // hooks when called, which lets a test swap behaviour between runs.
    Task<StripArrangementResult> transaction(const std::vector<StripArrangementTarget>& targets) {
        StripArrangementTransaction::Inspect inspect = [this](const NativeWindowIdentity& id) {
            calls.push_back("inspect " + std::to_string(id.windowID));
            onInspect(id.windowID);
            // A window missing from the map is reported as nullopt, which is how a test shows a
            // closed window. The write callbacks use at() instead and would throw, so they rely on
            // a run that never writes to a window it could not inspect.
            const auto found = windows.find(id.windowID);
            return found == windows.end() ? std::nullopt : std::optional(found->second);
        };
        StripArrangementTransaction::Write place = [this](const NativeWindowIdentity& id, const StripRect& frame) {
            calls.push_back("place " + std::to_string(id.windowID) + " " + text(frame));
            return onPlace(windows.at(id.windowID), frame);
        };
        StripArrangementTransaction::Write confirm = [this](const NativeWindowIdentity& id, const StripRect& frame) {
            calls.push_back("confirm " + std::to_string(id.windowID) + " " + text(frame));
            const StripRect seen = windows.at(id.windowID).frame;
            // Returns the frame the window really has and not the one asked for, so confirmed
            // frames in a result can differ from their targets by up to half a point.
            if (near(seen, frame)) return WindowMutationResult{WindowMutationStatus::completed(), 0, seen};
            return WindowMutationResult{WindowMutationStatus::rejected(Reason::notConfirmed), 0, seen};
        };
        std::optional<StripArrangementTransaction::Write> moveOnly;
        if (withMoveOnly)
            moveOnly = [this](const NativeWindowIdentity& id, const StripRect& frame) {
                calls.push_back("move " + std::to_string(id.windowID) + " " + text(frame));
                auto& window = windows.at(id.windowID);
                // Position changes and size stays, whatever size the frame carries. The answer is
                // partial with notConfirmed and one write, so the run has to read the window back
                // before it goes on to place it.
                window.frame.x = frame.x;
                window.frame.y = frame.y;
                return WindowMutationResult{WindowMutationStatus::partial(Reason::notConfirmed), 1, std::nullopt};
            };
        // isCurrent is wrapped in a lambda so that the member is looked up at every call; passing
        // the member itself would copy the function it holds at this moment.
        return StripArrangementTransaction::run(targets, context, std::move(inspect), std::move(place),
                                                std::move(confirm), std::move(moveOnly), acceptConstrainedSize,
                                                [this] { return isCurrent(); });
    }

    // Runs the transaction to its end on the virtual clock; `during` runs after every turn of the executor.
    StripArrangementResult run(const std::vector<StripArrangementTarget>& targets,
                               const std::function<void(AnyTask&)>& during = {}) {
        AnyTask task = spawn(transaction(targets));
        started = executor.virtualClock().continuous();
        // The turn limit makes a run that never ends fail the test instead of hanging it. Ready
        // work is drained first, then during gets its look at the state, and only then does the
        // next timer fire, so a test can cancel while the run is asleep.
        for (int turn = 0; turn < 10'000 && !task.isFinished(); ++turn) {
            executor.runUntilIdle();
            if (during) during(task);
            if (!task.isFinished()) executor.runNextTimer();
        }
        elapsed = executor.virtualClock().continuous() - started;
        EXPECT_TRUE(task.isFinished());
        return *static_cast<Task<StripArrangementResult>&>(task).result();
    }

    int count(const std::string& prefix) const {
        int n = 0;
        // Matches calls that start with the prefix, so "confirm" counts all read-backs and
        // "confirm 2" those of window 2. It would count window 20 as well, so callers keep to low
        // window numbers.
        for (const auto& call : calls) n += call.rfind(prefix, 0) == 0;
        return n;
    }

    double started = 0;
    double elapsed = 0;
};

// Each test gets a fresh world, but the cases looped over within one test share it, so they clear
// the log and set their windows again.
class StripArrangementTransactionTest : public ::testing::Test, public TransactionWorld {};

std::vector<StripArrangementTarget> targets(std::uint32_t count) {
    std::vector<StripArrangementTarget> list;
    // Targets differ by one point in x, so a frame in the log or result shows which window it
    // belongs to. The remainder keeps x under 1000 for long lists, and a 600-point window still
    // overlaps the 1440-point display there.
    for (std::uint32_t n = 1; n <= count; ++n)
        list.push_back({identity(n), {static_cast<double>(n % 1000), 25, 600, 875}});
    return list;
}

// ---- Preparation ----

TEST_F(StripArrangementTransactionTest, RefusesListsItCannotWriteBeforeReadingAnyWindow) {
    // Every window that the lists name exists and could be written, so the refusals come from the
    // lists themselves.
    for (std::uint32_t n = 1; n <= 513; ++n) addWindow(n, {100, 100, 600, 875});
    auto twice = targets(3);
    twice[2].identity = identity(1);
    auto invalid = targets(2);
    invalid[1].identity.processStartedAt = 0;
    auto offDisplay = targets(2);
    offDisplay[1].frame.x = 1430;  // 10 points in view

    const struct {
        const char* name;
        std::vector<StripArrangementTarget> targets;
    } cases[] = {
        {"empty", {}},
        {"513 targets", targets(513)},
        {"one window twice", twice},
        {"an invalid identity", invalid},
        {"a frame the placement rule refuses", offDisplay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        const auto result = run(c.targets);
        EXPECT_EQ(result, (StripArrangementResult{Status::rejected, 0, {}}));
        // An empty log proves that the list was judged before the first inspection.
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(StripArrangementTransactionTest, RefusesTheWholeBatchWhenAnyWindowCannotBeWritten) {
    // An empty change means the window is erased. The other cases spoil one property of window 2
    // and leave window 1 fit to be written, so a single bad window is seen to stop the whole
    // batch.
    const struct {
        const char* name;
        std::function<void(NativeWindowSnapshot&)> change;
    } cases[] = {
        {"gone", {}},
        {"another window now", [](auto& s) { s.identity.windowID = 9; }},
        {"stale geometry", [](auto& s) { s.geometryIsCurrent = false; }},
        {"minimised", [](auto& s) { s.blockReason = Reason::minimized; }},
        {"another desktop", [](auto& s) { s.spaceID = 8; }},
        {"no desktop", [](auto& s) { s.spaceID.reset(); }},
        {"cannot move", [](auto& s) { s.positionWritable = false; }},
        {"wider than the viewport", [](auto& s) { s.frame.width = 1441; }},
        {"taller than the viewport", [](auto& s) { s.frame.height = 876; }},
        {"fixed size, width 0.6 off",
         [](auto& s) {
             // With the size not writable, the width has to match the target already: 600.6
             // against 600 is 0.6 off, past the half point that is allowed.
             s.sizeWritable = false;
             s.frame.width = 600.6;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        windows.clear();
        addWindow(1, {500, 25, 600, 875});
        addWindow(2, {900, 25, 600, 875});
        if (c.change)
            c.change(windows[2]);
        else
            windows.erase(2);
        const auto result = run(targets(2));
        EXPECT_EQ(result, (StripArrangementResult{Status::rejected, 0, {}}));
        // Both windows are inspected and neither is written. Were the first placed before the
        // second was inspected, it would be left moved in a batch that was refused.
        EXPECT_EQ(calls, (std::vector<std::string>{"inspect 1", "inspect 2"}));
    }
}

// ---- Writing ----

TEST_F(StripArrangementTransactionTest, AFixedSizeWindowWithinHalfAPointIsPlacedWithoutStaging) {
    // The width is exactly 0.5 from the target of 600, the largest difference that still counts as
    // the same size. Staging is for windows that change size, so this one goes straight to its
    // place.
    addWindow(1, {500, 25, 600.5, 875});
    windows[1].sizeWritable = false;
    const auto result = run(targets(1));
    EXPECT_EQ(result.status, Status::completed);
    EXPECT_EQ(count("move"), 0);
    EXPECT_EQ(count("place"), 1);
    EXPECT_EQ(result.confirmed, (Confirmed{{token(1), {1, 25, 600, 875}}}));
}

TEST_F(StripArrangementTransactionTest, AWindowChangingSizeIsStagedAtTheViewportsCornerFirst) {
    // The corner at 0.4, 25.2 is rounded up to 1, 26, because rounding down would put the staged
    // window outside the viewport.
    context = stripContext({0.4, 25.2, 1439, 874});
    addWindow(1, {700, 30, 500, 800});
    const std::vector<StripArrangementTarget> list{{identity(1), {100, 26, 700, 873}}};
    const auto result = run(list);
    // The window is staged at its old size, 500x800, and that position is confirmed before the new
    // size is written. The three writes are one for the move and two for the placement.
    EXPECT_EQ(calls, (std::vector<std::string>{"inspect 1", "move 1 1,26 500x800", "confirm 1 1,26 500x800",
                                               "place 1 100,26 700x873", "confirm 1 100,26 700x873"}));
    EXPECT_EQ(result, (StripArrangementResult{Status::completed, 3, {{token(1), {100, 26, 700, 873}}}}));
}

TEST_F(StripArrangementTransactionTest, WithoutAMoveOnlyWriterTheStagingGoesThroughPlace) {
    withMoveOnly = false;
    addWindow(1, {700, 30, 500, 800});
    const auto result = run(targets(1));
    EXPECT_EQ(result.status, Status::completed);
    // The staging frame keeps the old size, so place does the work of a pure move here; the second
    // call then carries the new position and size.
    EXPECT_EQ(count("place 1 0,25 500x800"), 1);
    EXPECT_EQ(count("place 1 1,25 600x875"), 1);
}

TEST_F(StripArrangementTransactionTest, AStagingFrameOutsideTheViewportEndsTheRunUnwritten) {
    // Rounding the corner up pushes the window's bottom 0.7 points below the band.
    context = stripContext({0, 25.3, 1440, 874.7});
    addWindow(1, {700, 25.3, 500, 874.7});
    // The window passes inspection, and the fault shows when the staging frame is worked out: 26
    // plus 874.7 is 900.7, past the bottom edge at 900. Nothing was written by then, so the status
    // is rejected and not partial.
    const auto result = run({{identity(1), {100, 25.3, 700, 874.7}}});
    EXPECT_EQ(result, (StripArrangementResult{Status::rejected, 0, {}}));
    EXPECT_EQ(count("move") + count("place"), 0);
}

TEST_F(StripArrangementTransactionTest, AcceptsTheSizeAnApplicationKeepsWhenThePositionIsRight) {
    addWindow(1, {700, 25, 500, 875});
    addWindow(2, {1300, 25, 100, 875});
    // The window goes where it is told but is never narrower than 650, so a target width of 600
    // becomes 650. The confirmed frames hold that real size, and the second window is still
    // reached after the first one was accepted.
    onPlace = [](NativeWindowSnapshot& window, const StripRect& frame) {
        window.frame = {frame.x, frame.y, std::max(frame.width, 650.0), frame.height};  // minimum width 650
        return WindowMutationResult{WindowMutationStatus::partial(Reason::notConfirmed), 2, window.frame};
    };
    auto result = run(targets(2));
    EXPECT_EQ(result.status, Status::completed);
    EXPECT_EQ(result.confirmed, (Confirmed{{token(1), {1, 25, 650, 875}}, {token(2), {2, 25, 650, 875}}}));

    // Without accepting constrained sizes the same window is tried six times and the run ends.
    acceptConstrainedSize = false;
    // The window is put back at its old size so that the second run has a real size change to
    // make.
    windows[1].frame = {700, 25, 500, 875};
    result = run(targets(1));
    EXPECT_EQ(result.status, Status::partial);
    EXPECT_TRUE(result.confirmed.empty());
}

TEST_F(StripArrangementTransactionTest, AWindowThatNeverArrivesIsReadSixTimesOverATenthOfASecond) {
    addWindow(1, {500, 25, 600, 875});
    addWindow(2, {900, 25, 600, 875});
    addWindow(3, {900, 25, 600, 875});
    // Window 2 claims one write and never moves. Partial with notConfirmed is the answer that
    // makes a run go on reading, so it has to be given for the retries to happen.
    onPlace = [](NativeWindowSnapshot& window, const StripRect& frame) {
        if (window.identity.windowID == 2)
            return WindowMutationResult{WindowMutationStatus::partial(Reason::notConfirmed), 1, window.frame};
        window.frame = frame;
        return WindowMutationResult{WindowMutationStatus::completed(), 1, frame};
    };
    const auto result = run(targets(3));
    // Six reads have five pauses of 0.02 seconds between them, which makes the 0.1 seconds checked
    // next. The run then ends without touching window 3.
    EXPECT_EQ(count("confirm 2"), 6);
    EXPECT_NEAR(elapsed, 0.1, 1e-9);
    EXPECT_EQ(count("place 3"), 0);
    // Writes count one for window 1 and one for window 2, though the second was never confirmed.
    // Window 1 stays in place and in the result; the run does not move it back.
    EXPECT_EQ(result, (StripArrangementResult{Status::partial, 2, {{token(1), {1, 25, 600, 875}}}}));
}

TEST_F(StripArrangementTransactionTest, EndsAtTheFirstWriteItCannotAccept) {
    // The status follows from whether anything was written: a first window refused with no writes
    // gives rejected, a later failure gives partial. The attempted write of the failing window is
    // counted too, so the total is 1 + 1 = 2.
    const struct {
        const char* name;
        std::uint32_t failing;
        WindowMutationResult answer;
        StripArrangementResult result;
    } cases[] = {
        {"first window refused",
         1,
         {WindowMutationStatus::rejected(Reason::notResizable), 0, std::nullopt},
         {Status::rejected, 0, {}}},
        {"second window unknown",
         2,
         {WindowMutationStatus::unknown(Reason::nativeUnknown), 1, std::nullopt},
         {Status::partial, 2, {{token(1), {1, 25, 600, 875}}}}},
        {"second window partly written for another reason",
         2,
         {WindowMutationStatus::partial(Reason::nativeRejected), 1, std::nullopt},
         {Status::partial, 2, {{token(1), {1, 25, 600, 875}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        addWindow(1, {500, 25, 600, 875});
        addWindow(2, {900, 25, 600, 875});
        onPlace = [&](NativeWindowSnapshot& window, const StripRect& frame) {
            if (window.identity.windowID == c.failing) return c.answer;
            window.frame = frame;
            return WindowMutationResult{WindowMutationStatus::completed(), 1, frame};
        };
        EXPECT_EQ(run(targets(2)), c.result);
        // These answers end the run at once, with no read-back. In the partial case it is the
        // reason that matters, since partial with notConfirmed would be read again.
        EXPECT_EQ(count("confirm " + std::to_string(c.failing)), 0);
    }
}

TEST_F(StripArrangementTransactionTest, WindowsAlreadyInPlaceCompleteWithoutWrites) {
    addWindow(1, {1, 25, 600, 875});
    addWindow(2, {2.4, 25, 600, 875});
    const auto result = run(targets(2));
    // Window 2 is 0.4 points from its target of 2, which is near enough to need no write. The
    // result holds 2.4, the frame that was read, not the target.
    EXPECT_EQ(result, (StripArrangementResult{
                          Status::completed, 0, {{token(1), {1, 25, 600, 875}}, {token(2), {2.4, 25, 600, 875}}}}));
}

// ---- Ending early ----

TEST_F(StripArrangementTransactionTest, CancellingDuringASleepEndsTheRunAtOnce) {
    const struct {
        const char* name;
        bool firstWindowWritten;
        Status status;
    } cases[] = {{"after a write", true, Status::partial}, {"before any write", false, Status::rejected}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        addWindow(1, {500, 25, 600, 875});
        addWindow(2, {900, 25, 600, 875});
        // The window reports success but is still on its way when read back.
        onPlace = [&](NativeWindowSnapshot& window, const StripRect& frame) {
            // The window that lags is the second when a write must come first, and the first when
            // nothing may be written. The answer matches: completed with one write, or unchanged
            // with none.
            const bool late = window.identity.windowID == (c.firstWindowWritten ? 2u : 1u);
            if (!late) window.frame = frame;
            if (c.firstWindowWritten) return WindowMutationResult{WindowMutationStatus::completed(), 1, frame};
            return WindowMutationResult{WindowMutationStatus::unchanged(), 0, frame};
        };
        const auto result = run(targets(2), [&](AnyTask& task) {
            // Checked after each turn, so the cancel comes once the lagging window has been read
            // for the first time and the run is waiting to read it again.
            if (count("confirm") >= (c.firstWindowWritten ? 2 : 1)) task.cancel();
        });
        EXPECT_EQ(result.status, c.status);
        // At most one pause of 0.02 seconds may pass, against 0.1 for the full set of reads, so
        // the cancel is not held up until the retries run out.
        EXPECT_LT(elapsed, 0.02 + 1e-9);
        EXPECT_EQ(count("confirm"), c.firstWindowWritten ? 2 : 1);
        // The window confirmed before the cancel is still reported, which tells the caller what
        // has already moved.
        EXPECT_EQ(result.confirmed.size(), c.firstWindowWritten ? 1u : 0u);
    }
}

TEST_F(StripArrangementTransactionTest, AStateChangeAfterTheLastConfirmationStillPreventsCompletion) {
    const struct {
        const char* name;
        StripRect firstWindow;
        Status status;
        int writes;
    } cases[] = {{"writes made", {500, 25, 600, 875}, Status::partial, 2},
                 {"nothing needed writing", {1, 25, 600, 875}, Status::rejected, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Adding window 1 again replaces its snapshot, so the second case starts in place and
        // needs no write.
        addWindow(1, c.firstWindow);
        // Current up to the window's confirmation, and no longer after it.
        isCurrent = [&] { return count("confirm 1") == 0; };
        const auto result = run(targets(1));
        // The confirmed frame is reported although the run did not complete. So rejected means
        // that nothing was written, not that the confirmed map is empty.
        EXPECT_EQ(result, (StripArrangementResult{c.status, c.writes, {{token(1), {1, 25, 600, 875}}}}));
    }
}

TEST_F(StripArrangementTransactionTest, TheEightSecondDeadlineEndsTheRun) {
    addWindow(1, {500, 25, 600, 875});
    addWindow(2, {900, 25, 600, 875});
    onInspect = [&](std::uint32_t n) {
        // The clock jumps while window 2 is being inspected, before the first write. Reaching
        // exactly eight seconds already counts as too late, and the result is rejected.
        if (n == 2) executor.virtualClock().advance(8);
    };
    EXPECT_EQ(run(targets(2)), (StripArrangementResult{Status::rejected, 0, {}}));
    EXPECT_EQ(count("place"), 0);

    // Passed while writing: what was written stays, and the run is partial.
    onInspect = [](std::uint32_t) {};
    calls.clear();
    windows[1].frame = {500, 25, 600, 875};
    onPlace = [&](NativeWindowSnapshot& window, const StripRect& frame) {
        window.frame = frame;
        // The placement of window 1 itself uses up the time. The deadline is noticed before the
        // read-back, so the write is counted, the window is missing from confirmed, and window 2
        // is never placed.
        executor.virtualClock().advance(8);
        return WindowMutationResult{WindowMutationStatus::completed(), 1, frame};
    };
    EXPECT_EQ(run(targets(2)), (StripArrangementResult{Status::partial, 1, {}}));
    EXPECT_EQ(count("confirm"), 0);
}

// ---- Over the executor ----

TEST(StripArrangementTransactionOverExecutorTest, StagesWithAPositionOnlyWriteAndPlacesThroughTheExecutor) {
    ManualExecutor executor;
    ModeAuthority authority{Uuid::random()};
    auto backend = std::make_shared<ScriptedWindowBackend>();
    NativeWindowExecutor windows{backend, authority};
    const auto context = stripContext();
    // The backend reports the same displays as the placement context, so both describe one
    // desktop.
    backend->displayList = context.displays;
    backend->window = NativeWindowSnapshot{identity(1), {700, 100, 800, 600}, 7, true, true, std::nullopt, true};
    const double now = executor.virtualClock().uptime();
    // The lease is timed on the virtual clock's uptime and lasts 100 seconds, longer than the
    // eight a run may take, so it does not expire during the test.
    const ModeLease lease = *authority.grant(WorkspaceMode::strip, now, now + 100);

    const auto outcome = [&](const StripRect& target) {
        // This form of run takes the lease, the backend and the executor in place of separate
        // callbacks, so inspecting and writing go through them.
        auto task = spawn(StripArrangementTransaction::run({{identity(1), target}}, context, lease, *backend, windows,
                                                           [] { return true; }));
        for (int turn = 0; turn < 100 && !task.isFinished(); ++turn) {
            executor.runUntilIdle();
            if (!task.isFinished()) executor.runNextTimer();
        }
        return *task.result();
    };

    const auto result = outcome({300, 25, 640, 875});
    EXPECT_EQ(result.status, Status::completed);
    EXPECT_EQ(result.confirmed.at(token(1)), (StripRect{300, 25, 640, 875}));
    // The window changes from 800x600 to 640x875, so it is staged first: one position write to the
    // viewport's corner, with no size in it.
    EXPECT_EQ(backend->count("submitPosition 0,25"), 1);
    EXPECT_GE(backend->count("setSize 640x875"), 1);
    EXPECT_GE(result.attemptedWrites, 3);

    // A staging write whose outcome is unknown ends the run, having written.
    backend->calls.clear();
    // The one scripted answer goes to the next write, which is the staging move. The window is now
    // 640 wide and the new target is 500, so staging is needed again.
    backend->writeAnswers = {NativeWriteResult::unknown()};
    const auto unknown = outcome({300, 25, 500, 875});
    // An unknown outcome may have moved the window, so it counts as a write and makes the run
    // partial. No size is set after it.
    EXPECT_EQ(unknown, (StripArrangementResult{Status::partial, 1, {}}));
    EXPECT_EQ(backend->count("setSize"), 0);
}

}  // namespace
}  // namespace zorlan
