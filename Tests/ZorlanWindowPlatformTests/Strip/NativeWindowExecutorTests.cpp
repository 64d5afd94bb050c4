/*
 * Runs a NativeWindowExecutor against a scripted window backend and a hand-driven clock, and
 * checks both the result it returns and the calls it makes. A result carries a status, the number
 * of attempted writes and, where one was read, the window's frame. The fixtures inherit a small
 * world of display, window, context and lease. Table tests build a fresh world per case, let the
 * case break one or two things in it, then run the operation, so nothing carries over between
 * cases. Scroll writes show up as submitPosition or verifiedPosition, placing and moving as
 * setSize and setPosition, focusing as focus steps. Focus runs as a task, so those tests have to
 * turn the clock before they can read a result.
 */
#include "ZorlanWindowPlatform/Strip/NativeWindowExecutor.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedWindowBackend.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {
namespace {

using Status = WindowMutationStatus;
using Submission = WindowFrameSubmissionStatus;
using Reason = WindowBlockReason;
using Calls = std::vector<std::string>;

// One display (id 1) showing desktop 7, a strip on it, and window 7 of process 42 standing at (100, 100, 800, 600)
// on that desktop. The strip holds a lease for 100 s.
struct ExecutorWorld {
    // Time moves when a test advances it, so lease deadlines, the lifetime of a reading and the
    // sleeps inside focus can all be hit exactly.
    ManualExecutor clock;
    ModeAuthority authority{Uuid::random()};
    std::shared_ptr<ScriptedWindowBackend> backend = std::make_shared<ScriptedWindowBackend>();
    // Members are initialised in declaration order, so authority and backend have to stay above
    // the executor that is built from them.
    NativeWindowExecutor executor{backend, authority};

    NativeDisplay display{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
    // Describes the same display list as the backend reports. Any difference between the two makes
    // the checks answer displayChanged or spaceChanged.
    NativePlacementContext context{1, 7, {0, 25, 1440, 875}, {display}};
    // The 7 here is the window number. It only happens to equal the desktop number 7 used by the
    // display and the context.
    NativeWindowIdentity identity{WindowToken{Uuid::random()}, 42, 7, 1'700'000'000};
    ModeLease lease;

    ExecutorWorld() {
        backend->displayList = {display};
        // A window with nothing against it: movable, resizable, current geometry and no block
        // reason. A refusal in a test therefore comes from what that test changed.
        backend->window = NativeWindowSnapshot{identity, {100, 100, 800, 600}, 7, true, true, std::nullopt, true};
        // The lease starts at the current virtual time. Its end is exclusive, since a case that
        // advances the clock by exactly 100 is answered with expired.
        lease = *authority.grant(WorkspaceMode::strip, now(), now() + 100);
    }

    double now() { return clock.virtualClock().uptime(); }
    // Dereferences the optional, so it must not be called once a test has reset the window.
    NativeWindowSnapshot& window() { return *backend->window; }
    // Empties the call log and leaves the displayReads counter as it is.
    void clearCalls() { backend->calls.clear(); }
};

// Lets single-scenario tests use the world's members by their bare names, while table tests create
// their own world named t.
class NativeWindowExecutorTest : public ::testing::Test, public ExecutorWorld {};

// ---- The shared checks, in their order ----

TEST_F(NativeWindowExecutorTest, RefusesWithTheFirstFailingCheckBeforeWriting) {
    // Same size as the window and inside the viewport, so this target would be an ordinary move if
    // the case had not broken something.
    const StripRect target{200, 100, 800, 600};
    const struct {
        const char* name;
        // Gets the whole world, so a case can change the identity, the lease or the clock as well
        // as the backend.
        std::function<void(ExecutorWorld&)> arrange;
        Reason reason;
    } cases[] = {
        {"locked", [](auto& t) { t.backend->unlocked = false; }, Reason::locked},
        {"locked before permission",
         [](auto& t) {
             // Two conditions fail at once here. The single reason that comes back shows which
             // check runs first, and the other cases that break two things work the same way.
             t.backend->unlocked = false;
             t.backend->accessibility = false;
         },
         Reason::locked},
        {"no Accessibility", [](auto& t) { t.backend->accessibility = false; }, Reason::permissionMissing},
        {"a display was added",
         [](auto& t) {
             // The context still lists one display while the backend now reports two, which counts
             // as a change even though the strip's own display is untouched.
             t.backend->displayList.push_back({2, {1440, 0, 800, 600}, {1440, 25, 800, 575}, 9});
         },
         Reason::displayChanged},
        {"the usable area changed", [](auto& t) { t.backend->displayList[0].usable.height = 870; },
         Reason::displayChanged},
        {"another desktop is shown", [](auto& t) { t.backend->displayList[0].activeSpaceID = 8; },
         Reason::spaceChanged},
        {"no desktop is shown", [](auto& t) { t.backend->displayList[0].activeSpaceID.reset(); }, Reason::spaceChanged},
        {"displays before the lease",
         [](auto& t) {
             // The desktop is wrong and the lease is gone. The answer spaceChanged proves that
             // displays are compared before the lease is looked at.
             t.backend->displayList[0].activeSpaceID = 8;
             t.authority.revoke(WorkspaceMode::strip);
         },
         Reason::spaceChanged},
        {"lease revoked", [](auto& t) { t.authority.revoke(WorkspaceMode::strip); }, Reason::staleLease},
        {"a panel lease", [](auto& t) { t.lease = *t.authority.grant(WorkspaceMode::panel, t.now(), t.now() + 5); },
         Reason::staleLease},
        {"lease past its deadline", [](auto& t) { t.clock.advance(100); }, Reason::expired},
        {"a lease issued later",
         [](auto& t) {
             // The replacement lease begins 10 s in the future, so it is refused as invalidTime, a
             // different answer from the one for a lease that ran out.
             t.authority.revoke(WorkspaceMode::strip);
             t.lease = *t.authority.grant(WorkspaceMode::strip, t.now() + 10, t.now() + 100);
         },
         Reason::invalidTime},
        {"identity without a window number", [](auto& t) { t.identity.windowID = 0; }, Reason::identityChanged},
        {"identity without a start time", [](auto& t) { t.identity.processStartedAt = 0; }, Reason::identityChanged},
        {"window gone", [](auto& t) { t.backend->window.reset(); }, Reason::missingWindow},
        {"another window answered", [](auto& t) { t.window().identity.processStartedAt = 1; }, Reason::identityChanged},
        {"frame unreadable", [](auto& t) { t.window().frame.width = 0; }, Reason::unavailable},
        {"blocked window", [](auto& t) { t.window().blockReason = Reason::minimized; }, Reason::minimized},
        {"block reason before stale geometry",
         [](auto& t) {
             t.window().blockReason = Reason::modal;
             t.window().geometryIsCurrent = false;
         },
         Reason::modal},
        {"stale geometry", [](auto& t) { t.window().geometryIsCurrent = false; }, Reason::unavailable},
        {"window on another desktop", [](auto& t) { t.window().spaceID = 8; }, Reason::spaceChanged},
        {"window on no desktop", [](auto& t) { t.window().spaceID.reset(); }, Reason::spaceChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorWorld t;
        c.arrange(t);
        // Identity, context and lease are taken from t because the case may have altered them.
        const auto result = t.executor.place(t.identity, target, t.context, t.lease);
        EXPECT_EQ(result.status, Status::rejected(c.reason));
        EXPECT_EQ(result.attemptedWrites, 0);
        // Both setSize and setPosition begin with "set", so this covers either kind of write.
        EXPECT_EQ(t.backend->count("set"), 0);
    }
}

// The screen's lock state and display list are read at the first check in the outermost scope and
// kept until that scope ends. A nested scope joins the outer one and does not start a new reading.
TEST_F(NativeWindowExecutorTest, ReadsTheFactsOncePerOutermostFrameScope) {
    const StripRect target{200, 100, 800, 600};
    executor.frameScoped([&] {
        EXPECT_EQ(executor.submitScrollFrame(identity, target, context, lease).status, Submission::submitted());
        backend->unlocked = false;  // the screen locks during the frame
        executor.frameScoped([&] {
            // Still accepted although the backend is locked by now, because the nested scope uses
            // the facts read before the lock.
            EXPECT_EQ(executor.submitScrollFrame(identity, {300, 100, 800, 600}, context, lease).status,
                      Submission::submitted());
        });
        EXPECT_EQ(executor.confirmScrollFrame(identity, {300, 100, 800, 600}, context, lease).status,
                  Status::completed());
    });
    // Two submissions and a confirmation, one of them in a nested scope, shared a single reading.
    EXPECT_EQ(backend->displayReads, 1);
    executor.frameScoped([&] {
        // A new outermost scope reads again, so the lock from the previous frame is noticed here.
        EXPECT_EQ(executor.submitScrollFrame(identity, target, context, lease).status,
                  Submission::rejected(Reason::locked));
    });
    EXPECT_EQ(backend->displayReads, 2);
    // Outside a scope every check reads afresh.
    backend->unlocked = true;
    executor.confirmScrollFrame(identity, {300, 100, 800, 600}, context, lease);
    executor.confirmScrollFrame(identity, {300, 100, 800, 600}, context, lease);
    // The counter goes from 2 to 6, so the two confirmations outside a scope read the displays
    // four times between them.
    EXPECT_EQ(backend->displayReads, 6);
}

TEST_F(NativeWindowExecutorTest, ACancelledTaskIsRefusedBeforeAnythingIsRead) {
    // Cancelled after its first turn: a task cancelled before it never runs at all.
    auto body = [&]() -> Task<WindowFrameSubmission> {
        // Gives the test a point at which the task has started but has not yet called the
        // executor.
        co_await yieldNow();
        co_return executor.submitScrollFrame(identity, {200, 100, 800, 600}, context, lease);
    };
    // The lambda is kept in a named variable because the coroutine reaches its captures through
    // the lambda object, which has to outlive the last resumption.
    auto task = spawn(body());
    // One turn brings the body as far as its yield. The cancel then lands before the second run
    // resumes it into submitScrollFrame.
    clock.runUntilIdle(1);
    task.cancel();
    clock.runUntilIdle();
    ASSERT_NE(task.result(), nullptr);
    EXPECT_EQ(task.result()->status, Submission::rejected(Reason::cancelled));
    // Cancellation is checked ahead of the lock and display facts, so not even those are read.
    EXPECT_EQ(backend->displayReads, 0);
    EXPECT_TRUE(backend->calls.empty());
}

// ---- Scrolling writes ----

TEST_F(NativeWindowExecutorTest, ScrollingWriteAnswersFromTheFreshReading) {
    const struct {
        const char* name;
        // Coordinates are rounded to whole points before they reach the backend, halves away from
        // zero: 200.4 becomes 200, 99.5 becomes 100 and -0.5 becomes -1. The size is rounded for
        // comparison too, so 800.5 counts as 801 and does not match the window's 800.
        StripRect target;
        std::function<void(ExecutorWorld&)> arrange;
        // The frame is the one read before the write, which is why a successful move to 200 still
        // reports x = 100. A write the application refused or left unanswered counts as one
        // attempt, while a check that stops the write counts as none.
        WindowFrameSubmission expected;
        // The submitPosition entry is logged even when nothing is written, because the window is
        // read and judged within that backend call. The log stays empty when the shared checks or
        // the placement check refuse first.
        Calls calls;
    } cases[] = {
        {"moved",
         {200.4, 99.5, 800, 600},
         [](auto&) {},
         {Submission::submitted(), 1, StripRect{100, 100, 800, 600}},
         {"submitPosition 200,100"}},
        {"halves round away from zero",
         {-0.5, 100, 800.5, 600},
         [](auto&) {},
         {Submission::rejected(Reason::notConfirmed), 0, std::nullopt},
         {"submitPosition -1,100"}},
        {"already there",
         {100.4, 100, 800, 600},
         [](auto&) {},
         {Submission::unchanged(), 0, StripRect{100, 100, 800, 600}},
         {"submitPosition 100,100"}},
        {"size differs",
         {200, 100, 801, 600},
         [](auto&) {},
         {Submission::rejected(Reason::notConfirmed), 0, std::nullopt},
         {"submitPosition 200,100"}},
        {"not movable",
         {200, 100, 800, 600},
         [](auto& t) { t.window().positionWritable = false; },
         {Submission::rejected(Reason::notMovable), 0, std::nullopt},
         {"submitPosition 200,100"}},
        {"on another desktop",
         {200, 100, 800, 600},
         [](auto& t) { t.window().spaceID = 3; },
         {Submission::rejected(Reason::spaceChanged), 0, std::nullopt},
         {"submitPosition 200,100"}},
        {"refused by the application",
         {200, 100, 800, 600},
         [](auto& t) { t.backend->writeAnswers = {NativeWriteResult::rejected()}; },
         {Submission::rejected(Reason::nativeRejected), 1, std::nullopt},
         {"submitPosition 200,100"}},
        {"no answer in time",
         {200, 100, 800, 600},
         [](auto& t) { t.backend->writeAnswers = {NativeWriteResult::unknown()}; },
         {Submission::unknown(), 1, std::nullopt},
         {"submitPosition 200,100"}},
        {"off the strip",
         {1500, 100, 800, 600},
         [](auto&) {},
         {Submission::rejected(Reason::unsafePlacement), 0, std::nullopt},
         {}},
        {"locked",
         {200, 100, 800, 600},
         [](auto& t) { t.backend->unlocked = false; },
         {Submission::rejected(Reason::locked), 0, std::nullopt},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorWorld t;
        c.arrange(t);
        // Compares the whole submission, so status, attempt count and frame all have to match.
        EXPECT_EQ(t.executor.submitScrollFrame(t.identity, c.target, t.context, t.lease), c.expected);
        EXPECT_EQ(t.backend->calls, c.calls);
    }
}

TEST_F(NativeWindowExecutorTest, ReusesAVerifiedReadingForLessThanATenthOfASecond) {
    // The first write goes through submitPosition, which reads the window. Its result leaves a
    // verified reading behind for the next write.
    EXPECT_EQ(executor.submitScrollFrame(identity, {200, 100, 800, 600}, context, lease),
              (WindowFrameSubmission{Submission::submitted(), 1, StripRect{100, 100, 800, 600}}));
    clock.advance(0.05);
    // At 0.05 s the reading is still good, so no fresh one is taken. The reported x = 200 is where
    // the previous write put the window.
    EXPECT_EQ(executor.submitScrollFrame(identity, {210, 100, 800, 600}, context, lease),
              (WindowFrameSubmission{Submission::submitted(), 1, StripRect{200, 100, 800, 600}}));
    // Where the verified write left it: nothing to write.
    EXPECT_EQ(executor.submitScrollFrame(identity, {210, 100, 800, 600}, context, lease),
              (WindowFrameSubmission{Submission::unchanged(), 0, StripRect{210, 100, 800, 600}}));
    // The verified write did not renew the reading: past 0.1 s after the first it is read again.
    clock.advance(0.06);
    // The first reading is now 0.05 + 0.06 = 0.11 s old, beyond the limit, although the verified
    // write happened only 0.06 s ago.
    executor.submitScrollFrame(identity, {220, 100, 800, 600}, context, lease);
    // Four submissions leave three entries, because the one that found the window already at 210
    // was answered from the reading without a backend call.
    EXPECT_EQ(backend->calls, (Calls{"submitPosition 200,100", "verifiedPosition 210,100", "submitPosition 220,100"}));
}

// Each case makes a first write to gain a verified reading, changes something, then makes a second
// write. Where the reading should be gone, a third write must go back to submitPosition.
TEST_F(NativeWindowExecutorTest, DropsAVerifiedReadingThatNoLongerServes) {
    const struct {
        const char* name;
        std::function<void(ExecutorWorld&)> between;
        StripRect second;
        WindowFrameSubmission secondResult;
        // A verifiedPosition entry means the reading was used, a submitPosition entry that the
        // window was read again.
        const char* secondCall;  // null: the backend is not called
        // False leaves the third write out. With the lease revoked it would be refused before
        // reaching the backend, and in the viewport case the second call already shows the new
        // reading.
        bool dropped;            // the next write reads the window again
    } cases[] = {
        {"size no longer matches",
         [](auto&) {},
         {210, 100, 700, 600},
         {Submission::rejected(Reason::notConfirmed), 0, std::nullopt},
         nullptr,
         true},
        {"lease revoked",
         [](auto& t) { t.authority.revoke(WorkspaceMode::strip); },
         {210, 100, 800, 600},
         {Submission::rejected(Reason::staleLease), 0, std::nullopt},
         nullptr,
         false},
        {"verified write refused",
         [](auto& t) { t.backend->writeAnswers = {NativeWriteResult::rejected()}; },
         {210, 100, 800, 600},
         {Submission::rejected(Reason::nativeRejected), 1, std::nullopt},
         "verifiedPosition 210,100",
         true},
        {"verified write unknown",
         [](auto& t) { t.backend->writeAnswers = {NativeWriteResult::unknown()}; },
         {210, 100, 800, 600},
         {Submission::unknown(), 1, std::nullopt},
         "verifiedPosition 210,100",
         true},
        {"window gone",
         [](auto& t) { t.backend->writeAnswers = {NativeWriteResult::blocked(Reason::missingWindow)}; },
         {210, 100, 800, 600},
         {Submission::rejected(Reason::missingWindow), 0, std::nullopt},
         "verifiedPosition 210,100",
         true},
        {"viewport changed by a point",
         [](auto& t) {
             // The context's display list still matches the backend, so the display check passes.
             // The narrower viewport alone makes the reading unusable: the second write uses
             // submitPosition at once.
             t.context.viewport.width -= 1;
             t.backend->writeAnswers.clear();
         },
         {210, 100, 800, 600},
         {Submission::submitted(), 1, StripRect{200, 100, 800, 600}},
         "submitPosition 210,100",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorWorld t;
        t.executor.submitScrollFrame(t.identity, {200, 100, 800, 600}, t.context, t.lease);
        // Well inside the 0.1 s limit, so a reading that is gone afterwards was dropped for the
        // case's reason and not for its age.
        t.clock.advance(0.02);
        c.between(t);
        // Removes the first write from the log, so the comparison below sees the second write
        // alone.
        t.clearCalls();
        EXPECT_EQ(t.executor.submitScrollFrame(t.identity, c.second, t.context, t.lease), c.secondResult);
        EXPECT_EQ(t.backend->calls, c.secondCall ? Calls{c.secondCall} : Calls{});
        if (!c.dropped) continue;
        // Whatever happened, the next write within the tenth of a second reads the window again.
        t.clearCalls();
        t.executor.submitScrollFrame(t.identity, {230, 100, 800, 600}, t.context, t.lease);
        // The clock has not moved since the second write. A surviving reading would have produced
        // verifiedPosition and left this count at 0.
        EXPECT_EQ(t.backend->count("submitPosition"), 1);
    }
}

TEST_F(NativeWindowExecutorTest, ConfirmingAScrollDropsTheVerifiedReadingWhateverFollows) {
    executor.submitScrollFrame(identity, {200, 100, 800, 600}, context, lease);
    // The frame at x = 5000 is refused for its placement, yet the verified reading is dropped all
    // the same.
    EXPECT_EQ(executor.confirmScrollFrame(identity, {5000, 100, 800, 600}, context, lease),
              (WindowMutationResult{Status::rejected(Reason::unsafePlacement), 0, std::nullopt}));
    clearCalls();
    executor.submitScrollFrame(identity, {210, 100, 800, 600}, context, lease);
    // No time has passed since the first write, so without the confirmation this entry would read
    // verifiedPosition.
    EXPECT_EQ(backend->calls, Calls{"submitPosition 210,100"});

    // Confirming rounds the frame like a scroll write does, 210.3 to 210, and compares it with the
    // window. It writes nothing, hence 0 attempts even when completed.
    EXPECT_EQ(executor.confirmScrollFrame(identity, {210.3, 100, 800, 600}, context, lease),
              (WindowMutationResult{Status::completed(), 0, StripRect{210, 100, 800, 600}}));
    // A mismatch returns the frame that was found, so the caller learns where the window really
    // is.
    EXPECT_EQ(executor.confirmScrollFrame(identity, {220, 100, 800, 600}, context, lease),
              (WindowMutationResult{Status::rejected(Reason::notConfirmed), 0, StripRect{210, 100, 800, 600}}));
    // A blocked window yields no frame at all, even though its position would match.
    window().blockReason = Reason::hidden;
    EXPECT_EQ(executor.confirmScrollFrame(identity, {210, 100, 800, 600}, context, lease),
              (WindowMutationResult{Status::rejected(Reason::hidden), 0, std::nullopt}));
}

// ---- Handing windows back to the desktop ----

TEST_F(NativeWindowExecutorTest, ReleaseIsAllowedWhileTheStripsDesktopIsNotShown) {
    backend->displayList[0].activeSpaceID = 8;  // the user went to another desktop
    // The half point tells the two paths apart: a scroll write would turn 300.5 into 301, a
    // release has to pass it on unchanged.
    const StripRect frame{300.5, 100, 800, 600};
    // The same frame is refused for scrolling and confirming, so the release below succeeds
    // because its desktop check is looser and not because the world differs.
    EXPECT_EQ(executor.submitScrollFrame(identity, frame, context, lease).status,
              Submission::rejected(Reason::spaceChanged));
    EXPECT_EQ(executor.confirmScrollFrame(identity, frame, context, lease).status,
              Status::rejected(Reason::spaceChanged));
    clearCalls();
    // Not rounded.
    EXPECT_EQ(executor.releaseToDesktop(identity, frame, context, lease),
              (WindowFrameSubmission{Submission::submitted(), 1, StripRect{100, 100, 800, 600}}));
    EXPECT_EQ(backend->calls, Calls{"submitPosition 300.5,100"});
    EXPECT_TRUE(executor.confirmDesktopRelease(identity, frame, context, lease));
    // The window now stands at exactly 300.5, so a repeated release finds nothing to write and
    // reports that frame.
    EXPECT_EQ(executor.releaseToDesktop(identity, frame, context, lease),
              (WindowFrameSubmission{Submission::unchanged(), 0, frame}));
    // One point off is not accepted as released.
    EXPECT_FALSE(executor.confirmDesktopRelease(identity, {301.5, 100, 800, 600}, context, lease));

    // The window itself must still be on the strip's desktop.
    window().spaceID = 8;
    // Desktop 8 is the one on show, but the window is compared with the context's desktop 7. Being
    // visible does not help it.
    EXPECT_EQ(executor.releaseToDesktop(identity, {400, 100, 800, 600}, context, lease).status,
              Submission::rejected(Reason::spaceChanged));
    EXPECT_FALSE(executor.confirmDesktopRelease(identity, frame, context, lease));
}

TEST_F(NativeWindowExecutorTest, ReleaseRefusesFramesOutsideTheViewportWithoutTolerance) {
    const struct {
        const char* name;
        // The viewport runs from x = 0 to 1440 and from y = 25 to 900. A right edge of 640 + 800 =
        // 1440 is allowed, 1440.3 is not, and neither is a top of 24.7. Rounding first would have
        // let both fractions through.
        StripRect frame;
        Submission status;
    } cases[] = {
        {"inside", {640, 300, 800, 600}, Submission::submitted()},
        {"right edge on the viewport's", {640, 100, 800, 600}, Submission::submitted()},
        {"0.3 beyond the right edge", {640.3, 100, 800, 600}, Submission::rejected(Reason::unsafePlacement)},
        {"0.3 above the top", {100, 24.7, 800, 600}, Submission::rejected(Reason::unsafePlacement)},
        {"invalid", {100, 100, 0, 600}, Submission::rejected(Reason::unsafePlacement)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorWorld t;
        EXPECT_EQ(t.executor.releaseToDesktop(t.identity, c.frame, t.context, t.lease).status, c.status);
        if (c.status != Submission::submitted()) {
            // A frame outside the viewport is refused before the backend is asked for anything.
            EXPECT_TRUE(t.backend->calls.empty());
        }
    }
}

TEST_F(NativeWindowExecutorTest, ReleaseStillNeedsTheLeaseAndAWritableWindow) {
    // A release waives the check that the strip's desktop is shown, but not the one that the
    // window can be moved.
    window().positionWritable = false;
    EXPECT_EQ(executor.releaseToDesktop(identity, {300, 100, 800, 600}, context, lease).status,
              Submission::rejected(Reason::notMovable));
    window().positionWritable = true;
    // Handing a window back is still a write made under the lease, so a revoked lease stops it.
    authority.revoke(WorkspaceMode::strip);
    EXPECT_EQ(executor.releaseToDesktop(identity, {300, 100, 800, 600}, context, lease).status,
              Submission::rejected(Reason::staleLease));
    EXPECT_EQ(backend->count("setPosition"), 0);
}

// ---- Placing ----

TEST_F(NativeWindowExecutorTest, PlacesWithAsFewCheckedWritesAsNeeded) {
    const struct {
        const char* name;
        // All four values are rounded before comparing, so {100.4, 99.6, 800.3, 600.2} equals the
        // window's {100, 100, 800, 600} and needs no write.
        StripRect target;
        std::function<void(ExecutorWorld&)> arrange;
        // Unlike a scroll write, placing reports the frame found at the end. After at least one
        // attempted write a failure is partial or unknown. Before any write it is rejected, still
        // with the frame if the window could be read.
        WindowMutationResult expected;
        // Size goes before position. A second size write follows only if the move left the size
        // wrong, which makes three writes the most in these cases.
        Calls writes;
    } cases[] = {
        {"already there once rounded",
         {100.4, 99.6, 800.3, 600.2},
         [](auto&) {},
         {Status::unchanged(), 0, StripRect{100, 100, 800, 600}},
         {}},
        {"position only",
         {300, 100, 800, 600},
         [](auto&) {},
         {Status::completed(), 1, StripRect{300, 100, 800, 600}},
         {"setPosition 300,100"}},
        {"size only",
         {100, 100, 700, 500},
         [](auto&) {},
         {Status::completed(), 1, StripRect{100, 100, 700, 500}},
         {"setSize 700x500"}},
        {"size then position",
         {300, 100, 700, 500},
         [](auto&) {},
         {Status::completed(), 2, StripRect{300, 100, 700, 500}},
         {"setSize 700x500", "setPosition 300,100"}},
        {"the move gives back part of the size: a third write",
         {300, 100, 700, 500},
         [](auto& t) {
             t.backend->applyPosition = [](NativeWindowSnapshot& s, double x, double y) {
                 s.frame.x = x;
                 s.frame.y = y;
                 // Moving widens the window from 700 to 740, so the size no longer matches and a
                 // second setSize brings it back to 700.
                 s.frame.width += 40;
             };
         },
         {Status::completed(), 3, StripRect{300, 100, 700, 500}},
         {"setSize 700x500", "setPosition 300,100", "setSize 700x500"}},
        {"a minimum width it never goes below",
         {300, 100, 700, 500},
         [](auto& t) {
             t.backend->applySize = [](NativeWindowSnapshot& s, double width, double height) {
                 // A request for 700 ends at 750 both times. The executor stops after the repeated
                 // size write and reports partial with the real width.
                 s.frame.width = std::max(width, 750.0);
                 s.frame.height = height;
             };
         },
         {Status::partial(Reason::notConfirmed), 3, StripRect{300, 100, 750, 500}},
         {"setSize 700x500", "setPosition 300,100", "setSize 700x500"}},
        {"the position lands elsewhere",
         {300, 100, 800, 600},
         [](auto& t) {
             // Ignores y, so the window ends at (300, 200) when (300, 100) was asked for. A wrong
             // position is reported after one write and not tried again.
             t.backend->applyPosition = [](NativeWindowSnapshot& s, double x, double) { s.frame.x = x; };
             t.backend->window->frame.y = 200;
         },
         {Status::partial(Reason::notConfirmed), 1, StripRect{300, 200, 800, 600}},
         {"setPosition 300,100"}},
        {"must resize but cannot",
         {300, 100, 700, 500},
         [](auto& t) { t.window().sizeWritable = false; },
         {Status::rejected(Reason::notResizable), 0, StripRect{100, 100, 800, 600}},
         {}},
        {"must move but cannot",
         {300, 100, 800, 600},
         [](auto& t) { t.window().positionWritable = false; },
         {Status::rejected(Reason::notMovable), 0, StripRect{100, 100, 800, 600}},
         {}},
        {"size refused",
         {300, 100, 700, 500},
         [](auto& t) { t.backend->writeAnswers = {NativeWriteResult::rejected()}; },
         {Status::partial(Reason::nativeRejected), 1, StripRect{100, 100, 800, 600}},
         {"setSize 700x500"}},
        {"size without answer",
         {300, 100, 700, 500},
         [](auto& t) { t.backend->writeAnswers = {NativeWriteResult::unknown()}; },
         {Status::unknown(Reason::nativeUnknown), 1, StripRect{100, 100, 800, 600}},
         {"setSize 700x500"}},
        {"position blocked by the backend",
         {300, 100, 700, 500},
         [](auto& t) {
             // The size write succeeds, then the position write is blocked. Blocked means it was
             // not attempted, so the count stays at 1, but the changed size makes the outcome
             // partial.
             t.backend->writeAnswers = {NativeWriteResult::written(), NativeWriteResult::blocked(Reason::staleLease)};
         },
         {Status::partial(Reason::staleLease), 1, StripRect{100, 100, 700, 500}},
         {"setSize 700x500", "setPosition 300,100"}},
        {"lease revoked after the size write",
         {300, 100, 700, 500},
         [](auto& t) {
             t.backend->applySize = [&t](NativeWindowSnapshot& s, double width, double height) {
                 s.frame.width = width;
                 s.frame.height = height;
                 // Revoked from inside the size write, so the lease was valid when the operation
                 // began. The checks run again before the position write and no setPosition is
                 // logged.
                 t.authority.revoke(WorkspaceMode::strip);
             };
         },
         {Status::partial(Reason::staleLease), 1, StripRect{100, 100, 700, 500}},
         {"setSize 700x500"}},
        {"off the strip",
         {1500, 100, 800, 600},
         [](auto&) {},
         {Status::rejected(Reason::unsafePlacement), 0, StripRect{100, 100, 800, 600}},
         {}},
        {"no frame read back when the window is hidden",
         {300, 100, 800, 600},
         [](auto& t) { t.window().blockReason = Reason::hidden; },
         {Status::rejected(Reason::hidden), 0, std::nullopt},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorWorld t;
        c.arrange(t);
        EXPECT_EQ(t.executor.place(t.identity, c.target, t.context, t.lease), c.expected);
        Calls writes;
        // Keeps the entries that start with "set" and leaves out readings, whose number is not
        // what this table is about.
        for (const auto& call : t.backend->calls)
            if (call.rfind("set", 0) == 0) writes.push_back(call);
        EXPECT_EQ(writes, c.writes);
    }
}

TEST_F(NativeWindowExecutorTest, TheWriteCheckSeesTheReadingTakenJustBeforeTheWrite) {
    // The window turns unmovable between the executor's reading and the backend's own.
    int readings = 0;
    backend->beforeReading = [&](std::optional<NativeWindowSnapshot>& w) {
        // The first reading is the executor's and still says movable. The second belongs to the
        // write itself and has to be the one that decides.
        if (++readings == 2) w->positionWritable = false;
    };
    EXPECT_EQ(executor.place(identity, {300, 100, 800, 600}, context, lease).status,
              Status::rejected(Reason::notMovable));
    // The refusal has to come before the write takes effect, so the window is still at its old x.
    EXPECT_EQ(window().frame.x, 100);
}

// ---- Moving to another display ----

struct MoveWorld : ExecutorWorld {
    // Stands directly to the right of the first display: that one ends at x = 1440, where this one
    // begins. It shows desktop 9.
    NativeDisplay second{2, {1440, 0, 1920, 1080}, {1440, 25, 1920, 1055}, 9};
    NativePlacementContext source;
    NativePlacementContext destination;

    MoveWorld() {
        // Replaces the one-display list set by the base constructor. The inherited context still
        // lists one display, so moves have to use source and destination.
        backend->displayList = {display, second};
        // Both contexts carry the full display list, as each describes the same arrangement seen
        // from a different display.
        source = {1, 7, display.usable, {display, second}};
        destination = {2, 9, second.usable, {display, second}};
    }
};

class MoveToDisplayTest : public ::testing::Test, public MoveWorld {};

TEST_F(MoveToDisplayTest, MovesAgainstTheSourceAndJudgesArrivalByTheCentre) {
    const struct {
        const char* name;
        // The viewport limit has no tolerance here: x = 1439 is refused because the destination
        // begins at 1440.
        StripRect target;
        std::function<void(MoveWorld&)> arrange;
        // The window has to start on the source's desktop 7. One already on the destination's
        // desktop 9 is refused with spaceChanged.
        WindowMutationResult expected;
        Calls writes;
    } cases[] = {
        {"same size",
         {1500.4, 100, 800, 600},
         [](auto&) {},
         {Status::completed(), 1, StripRect{1500, 100, 800, 600}},
         {"setPosition 1500,100"}},
        {"new size first",
         {1500, 100, 1000, 700},
         [](auto&) {},
         {Status::completed(), 2, StripRect{1500, 100, 1000, 700}},
         {"setSize 1000x700", "setPosition 1500,100"}},
        {"centre left behind",
         {1500, 100, 800, 600},
         [](auto& t) {
             t.backend->applyPosition = [](NativeWindowSnapshot& s, double, double y) {
                 // The centre ends up at 600 + 800 / 2 = 1000, left of the border at 1440, so the
                 // window still counts as being on the first display and the move is partial.
                 s.frame.x = 600;  // stopped at the edge of its old display
                 s.frame.y = y;
             };
         },
         {Status::partial(Reason::notConfirmed), 1, StripRect{600, 100, 800, 600}},
         {"setPosition 1500,100"}},
        {"gone after the write",
         {1500, 100, 800, 600},
         [](auto& t) {
             t.backend->applyPosition = [&t](NativeWindowSnapshot&, double, double) {
                 // Installed during the write, so the readings before it see the window and the
                 // next one finds it gone. The write had been made, hence one attempt, partial and
                 // no frame.
                 t.backend->beforeReading = [](std::optional<NativeWindowSnapshot>& w) { w.reset(); };
             };
         },
         {Status::partial(Reason::notConfirmed), 1, std::nullopt},
         {"setPosition 1500,100"}},
        {"same display",
         {1500, 100, 800, 600},
         [](auto& t) { t.destination.displayID = 1; },
         {Status::rejected(Reason::unsafePlacement), 0, StripRect{100, 100, 800, 600}},
         {}},
        {"displays changed between the contexts",
         {1500, 100, 800, 600},
         [](auto& t) { t.destination.displays[0].activeSpaceID = 8; },
         {Status::rejected(Reason::unsafePlacement), 0, StripRect{100, 100, 800, 600}},
         {}},
        {"left of the destination viewport",
         {1439, 100, 800, 600},
         [](auto&) {},
         {Status::rejected(Reason::unsafePlacement), 0, StripRect{100, 100, 800, 600}},
         {}},
        {"not movable",
         {1500, 100, 800, 600},
         [](auto& t) { t.window().positionWritable = false; },
         {Status::rejected(Reason::notMovable), 0, StripRect{100, 100, 800, 600}},
         {}},
        {"not resizable",
         {1500, 100, 1000, 600},
         [](auto& t) { t.window().sizeWritable = false; },
         {Status::rejected(Reason::notResizable), 0, StripRect{100, 100, 800, 600}},
         {}},
        {"not on the source desktop",
         {1500, 100, 800, 600},
         [](auto& t) { t.window().spaceID = 9; },
         {Status::rejected(Reason::spaceChanged), 0, StripRect{100, 100, 800, 600}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MoveWorld t;
        c.arrange(t);
        // The strip lease covers the whole move. There is no second lease for the destination.
        EXPECT_EQ(t.executor.moveToDisplay(t.identity, c.target, t.source, t.destination, t.lease), c.expected);
        Calls writes;
        for (const auto& call : t.backend->calls)
            if (call.rfind("set", 0) == 0) writes.push_back(call);
        EXPECT_EQ(writes, c.writes);
    }
}

// ---- Focusing ----

TEST_F(NativeWindowExecutorTest, FocusTakesTheFourStepsAndConfirms) {
    // Focus is a coroutine, so nothing can be read from the task until the clock has run it to its
    // end.
    auto task = spawn(executor.focus(identity, context, lease));
    clock.runUntilIdle();
    ASSERT_NE(task.result(), nullptr);
    EXPECT_EQ(*task.result(), (WindowMutationResult{Status::completed(), 4, StripRect{100, 100, 800, 600}}));
    Calls steps;
    for (const auto& call : backend->calls)
        if (call.rfind("focus", 0) == 0) steps.push_back(call);
    EXPECT_EQ(steps, (Calls{"focus frontmost", "focus focusedWindow", "focus main", "focus raise"}));
}

TEST_F(NativeWindowExecutorTest, FocusWaitsUpToEightyMillisecondsForAWindowThatTurnedUnreadable) {
    const struct {
        const char* name;
        // Counted in virtual seconds from the reading that first finds the window unreadable.
        double unreadableFor;
        WindowMutationStatus status;
        int writes;
    } cases[] = {
        {"readable after 40 ms", 0.04, Status::completed(), 4},
        {"readable after 79 ms", 0.079, Status::completed(), 4},
        {"unreadable for 100 ms", 0.1, Status::partial(Reason::unavailable), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorWorld t;
        // Stays empty until the hook below sets it once, which fixes the start of the unreadable
        // period.
        std::optional<double> unreadableUntil;
        t.backend->beforeReading = [&](std::optional<NativeWindowSnapshot>& w) {
            // From the first reading after the first written step.
            if (!unreadableUntil && t.backend->count("focus") == 1 && t.backend->calls.back() == "inspect")
                unreadableUntil = t.now() + c.unreadableFor;
            // Computed anew at each reading, so the window becomes readable by itself when the
            // period is over. At 0.079 s focus carries on to all four steps, at 0.1 s it has given
            // up after the first.
            w->geometryIsCurrent = !(unreadableUntil && t.now() < *unreadableUntil);
        };
        auto task = spawn(t.executor.focus(t.identity, t.context, t.lease));
        t.clock.advance(1);
        ASSERT_NE(task.result(), nullptr);
        EXPECT_EQ(task.result()->status, c.status);
        EXPECT_EQ(task.result()->attemptedWrites, c.writes);
    }
}

TEST_F(NativeWindowExecutorTest, FocusNeverReportedGivesUpAfterEighteenPollsWithinAThirdOfASecond) {
    std::vector<double> polls;
    // Notes the virtual time of each question and keeps answering no, so the task can end only
    // through its own limit.
    backend->focused = [&] {
        polls.push_back(now());
        return false;
    };
    const double start = now();
    auto task = spawn(executor.focus(identity, context, lease));
    // Much longer than the polling should last, so a task that kept asking would exceed the count
    // checked below.
    clock.advance(2);
    ASSERT_NE(task.result(), nullptr);
    // All four steps were written, so the missing confirmation makes the result partial and not
    // rejected.
    EXPECT_EQ(task.result()->status, Status::partial(Reason::notConfirmed));
    EXPECT_EQ(task.result()->attemptedWrites, 4);
    EXPECT_EQ(polls.size(), 18u);
    // Measured from before the task was started, so the bound includes the steps as well as the
    // polling.
    EXPECT_LE(polls.back() - start, 0.35);
}

TEST_F(NativeWindowExecutorTest, FocusConfirmsWhenTheApplicationCatchesUp) {
    int asked = 0;
    // Yes on the fifth question alone. The final count of 5 shows that polling ends at the first
    // yes.
    backend->focused = [&] { return ++asked == 5; };
    auto task = spawn(executor.focus(identity, context, lease));
    clock.advance(1);
    ASSERT_NE(task.result(), nullptr);
    EXPECT_EQ(task.result()->status, Status::completed());
    EXPECT_EQ(asked, 5);
}

TEST_F(NativeWindowExecutorTest, FocusStopsAtARefusedStep) {
    const struct {
        const char* name;
        // Consumed one per step, so the position of an answer decides which step fails. In the
        // first case step one is written and step two refused.
        std::deque<NativeWriteResult> answers;
        WindowMutationStatus status;
        // A refused or unanswered step counts as attempted, a blocked one does not. With the very
        // first step blocked nothing was written, so the status is rejected and not partial.
        int writes;
    } cases[] = {
        {"refused",
         {NativeWriteResult::written(), NativeWriteResult::rejected()},
         Status::partial(Reason::nativeRejected),
         2},
        {"no answer", {NativeWriteResult::unknown()}, Status::unknown(Reason::nativeUnknown), 1},
        {"blocked first",
         {NativeWriteResult::blocked(Reason::missingWindow)},
         Status::rejected(Reason::missingWindow),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorWorld t;
        t.backend->writeAnswers = c.answers;
        auto task = spawn(t.executor.focus(t.identity, t.context, t.lease));
        t.clock.advance(1);
        ASSERT_NE(task.result(), nullptr);
        EXPECT_EQ(task.result()->status, c.status);
        EXPECT_EQ(task.result()->attemptedWrites, c.writes);
    }
}

TEST_F(NativeWindowExecutorTest, CancellingFocusDuringASleepEndsItCancelled) {
    backend->focused = [] { return false; };
    auto task = spawn(executor.focus(identity, context, lease));
    // Enough time for all four steps but not for the polling to run out, so the task is suspended
    // between two polls.
    clock.advance(0.05);
    ASSERT_EQ(task.result(), nullptr);
    const auto polls = backend->count("isFocused");
    task.cancel();
    // Cancelling has to wake the sleeping task. The clock is not advanced, and the task must still
    // finish in this run.
    clock.runUntilIdle();
    ASSERT_NE(task.result(), nullptr);
    // The writes made before the cancel cannot be taken back, so the result is partial with all
    // four counted.
    EXPECT_EQ(task.result()->status, Status::partial(Reason::cancelled));
    EXPECT_EQ(task.result()->attemptedWrites, 4);
    // The task ends on waking, without asking about the focus once more.
    EXPECT_EQ(backend->count("isFocused"), polls);
}

TEST_F(NativeWindowExecutorTest, FocusOutlivesItsExecutor) {
    backend->focused = [] { return false; };
    // A second executor on the same backend and authority, held by pointer so that it can be
    // destroyed in the middle of the test.
    auto owned = std::make_unique<NativeWindowExecutor>(backend, authority);
    auto task = spawn(owned->focus(identity, context, lease));
    clock.advance(0.05);
    // The coroutine is suspended in its polling here. Anything it still needs must be held by
    // itself or outlive the executor, or resuming it would touch a destroyed object.
    owned.reset();
    clock.advance(1);
    ASSERT_NE(task.result(), nullptr);
    // The same ending as with a living executor whose focus is not confirmed, so destroying it
    // does not cancel the task.
    EXPECT_EQ(task.result()->status, Status::partial(Reason::notConfirmed));
}

}  // namespace
}  // namespace zorlan
