/*
 * Checks how a strip runtime starts, pauses, resumes and stops on a simulated Mac whose display
 * has no windows. A test builds a fresh World, which grants a strip lease, takes the display's
 * screen and hooks the status and pause callbacks. It then starts the strip, changes the simulated
 * system and moves the manual clock forward. Timers fire only when the test advances the executor,
 * so texts, pause counts and pending timers can be compared exactly. State that a strip would
 * gather from real windows is put in and read back through the test access class.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"

namespace zorlan {
namespace {

using Access = StripModeRuntimeTestAccess;

const std::string startedText = "Лента включена на экране «Display 1». Нажмите «Разместить окна», чтобы начать.";
const std::string pausedText = "Управление окнами приостановлено.";
const std::string displaysText = "Экраны изменились. Обновите окна для продолжения.";
const std::string lifecycleWaitingText = "Лента ждёт возвращения на свой рабочий стол.";
const std::string backText = "Лента снова доступна. Порядок окон сохранён.";

// Gives equal tokens for equal numbers and different ones otherwise, since only the UUID's last
// byte varies. A test can store something under lifecycleToken(1) and find it again with a second
// call.
WindowToken lifecycleToken(std::uint8_t n) {
    Uuid::Bytes bytes{};
    bytes[15] = n;
    return WindowToken{Uuid(bytes)};
}

// One 1440 × 900 display showing desktop 101 (102 is its other desktop), the pointer on it; the runtime's texts and
// pauses are recorded.
struct World {
    // The executor, the simulated Mac and its installation are declared before the runtime, so
    // they are built before it and outlive it.
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    ModeAuthority authority{Uuid::random()};
    std::unique_ptr<StripModeRuntime> owned = std::make_unique<StripModeRuntime>(authority);
    // Refers to the object that `owned` holds, so it must not be used once a test has reset
    // `owned`.
    StripModeRuntime& runtime = *owned;
    ModeLease lease;
    mac::ScreenRef screen;
    std::vector<std::string> texts;
    int paused = 0;

    World() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        sim.setMouseLocation({700, 450});
        executor.runUntilIdle();
        lease = *authority.grant(WorkspaceMode::strip, 1, 1e9);
        screen = sim.screens().screens().front();
        runtime.onStatus = [this](const std::string& text) { texts.push_back(text); };
        runtime.onPaused = [this] { ++paused; };
    }

    // Passes the same lease and screen each time, so a second call asks for the same strip again.
    bool start() { return runtime.start(lease, screen, std::nullopt, nullptr, StripWindowPolicy()); }
    // One supervision tick (or `ticks` of them).
    void tick(int ticks = 1) { executor.advance(StripModeRuntime::tickInterval * ticks); }
    std::size_t count(const std::string& text) const {
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
    }
};

// Each case spoils one condition of a start while a strip is running. The refusal has to come
// before the old strip is stopped: the unchanged generation, context and timer show that it was
// not replaced, and the empty texts that nothing was announced.
TEST(StripRuntimeLifecycleTest, StartRefusesWithARunningStripUntouchedAndSilent) {
    const struct {
        const char* name;
        // Gets copies of the lease and the screen, which the second start then uses. The last
        // three cases leave both alone and change the simulated Mac instead.
        std::function<void(World&, ModeLease&, mac::ScreenRef&)> arrange;
    } cases[] = {
        {"panel lease",
         [](World& w, ModeLease& lease, mac::ScreenRef&) {
             w.authority.revoke(WorkspaceMode::panel);
             lease = *w.authority.grant(WorkspaceMode::panel, 1, 1e9);
         }},
        {"screen of no listed display",
         [](World&, ModeLease&, mac::ScreenRef& screen) {
             // The screen is copied before its number changes, so the simulated display's own
             // screen object keeps its number.
             auto other = std::make_shared<mac::Screen>(*screen);
             other->deviceDescription.set(mac::kNSScreenNumber, mac::Value(7));
             screen = other;
         }},
        {"screen without a number",
         [](World&, ModeLease&, mac::ScreenRef& screen) {
             auto other = std::make_shared<mac::Screen>(*screen);
             other->deviceDescription = mac::Dictionary();
             screen = other;
         }},
        {"Space 0", [](World& w, ModeLease&, mac::ScreenRef&) { w.sim.setCurrentSpace(1, 0); }},
        {"no trust", [](World& w, ModeLease&, mac::ScreenRef&) { w.sim.setAccessibilityTrusted(false); }},
        {"locked", [](World& w, ModeLease&, mac::ScreenRef&) { w.sim.setScreenLocked(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        ASSERT_TRUE(w.start());
        const Uuid generation = Access::generation(w.runtime);
        const auto context = w.runtime.placementContext();
        // Drops the text of the first start, so any text found at the end comes from the refused
        // one.
        w.texts.clear();
        ModeLease lease = w.lease;
        mac::ScreenRef screen = w.screen;
        c.arrange(w, lease, screen);
        EXPECT_FALSE(w.runtime.start(lease, screen, std::nullopt, nullptr, StripWindowPolicy()));
        EXPECT_TRUE(w.runtime.isRunning());
        EXPECT_EQ(Access::generation(w.runtime), generation);
        EXPECT_EQ(w.runtime.placementContext(), context);
        EXPECT_TRUE(Access::hasTimer(w.runtime));
        EXPECT_TRUE(w.texts.empty());
    }
}

// Counting the executor's timers, besides asking the runtime for its own, also rules out a timer
// that was created and then lost track of.
TEST(StripRuntimeLifecycleTest, ARefusedStartOnAnIdleStripChangesNothing) {
    World w;
    w.sim.setAccessibilityTrusted(false);
    const Uuid generation = Access::generation(w.runtime);
    EXPECT_FALSE(w.start());
    EXPECT_FALSE(w.runtime.isRunning());
    EXPECT_EQ(Access::generation(w.runtime), generation);
    EXPECT_FALSE(w.runtime.placementContext());
    EXPECT_FALSE(Access::hasTimer(w.runtime));
    EXPECT_EQ(w.executor.pendingTimerCount(), 0u);
    EXPECT_TRUE(w.texts.empty());
}

TEST(StripRuntimeLifecycleTest, ASecondStartStopsTheFirstAndBeginsEmptyUntilACollection) {
    World w;
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.texts, (std::vector<std::string>{startedText}));
    const auto context = w.runtime.placementContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->displayID, 1u);
    EXPECT_EQ(context->spaceID, 101u);

    const Uuid first = Access::generation(w.runtime);
    // Windows, arrangement and restoration are filled in by hand. Finding all three empty after
    // the second start then proves that it cleared them, not that they were never set.
    Access::setWindows(w.runtime, {{{lifecycleToken(1), 42, 1, 1.7e9}, {0, 25, 600, 800}}}, 0);
    StripArrangement arrangement;
    ASSERT_TRUE(arrangement.synchronize({{lifecycleToken(1), {0, 25, 600, 800}, true}}, {}, std::nullopt));
    Access::setArrangement(w.runtime, arrangement);
    StripLayoutRestoration restoration;
    restoration.ids[lifecycleToken(1)] = Uuid::random();
    Access::setRestoration(w.runtime, restoration);

    ASSERT_TRUE(w.start());
    EXPECT_NE(Access::generation(w.runtime), first);
    EXPECT_TRUE(Access::windows(w.runtime).empty());
    EXPECT_TRUE(Access::arrangement(w.runtime).columns().empty());
    EXPECT_TRUE(Access::restoration(w.runtime).ids.empty());
    EXPECT_EQ(w.texts, (std::vector<std::string>{startedText, startedText}));
    // The first strip's timer is gone: one repeating timer is left.
    EXPECT_EQ(w.executor.pendingTimerCount(), 1u);

    // Supervision alone does not gather windows: after five ticks without a collection the strip
    // still takes no input and has sent no further text.
    w.tick(5);
    EXPECT_FALSE(w.runtime.acceptsInput());
    EXPECT_FALSE(w.runtime.indicatorAvailable());
    EXPECT_FALSE(w.runtime.hasCollected());
    EXPECT_EQ(w.texts.size(), 2u);
}

// The status text and onPaused follow different rules. The text is sent again on every tick while
// the condition lasts, whereas onPaused reports the whole interruption once, so three bad ticks
// give three texts and a count of 1.
TEST(StripRuntimeLifecycleTest, LostTrustOrALockedSessionPausesOnEveryTickAndTheFirstGoodTickResumes) {
    const struct {
        const char* name;
        std::function<void(mac::SimulatedMac&, bool)> lose;
    } cases[] = {
        {"trust", [](mac::SimulatedMac& sim, bool lost) { sim.setAccessibilityTrusted(!lost); }},
        {"session", [](mac::SimulatedMac& sim, bool lost) { sim.setScreenLocked(lost); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        ASSERT_TRUE(w.start());
        w.texts.clear();
        c.lose(w.sim, true);
        w.tick(3);
        EXPECT_EQ(w.texts, (std::vector<std::string>(3, pausedText)));
        EXPECT_EQ(w.paused, 1);
        EXPECT_FALSE(w.runtime.indicatorAvailable());

        c.lose(w.sim, false);
        w.tick();
        EXPECT_EQ(w.texts.back(), backText);
        EXPECT_EQ(w.count(backText), 1u);
        EXPECT_FALSE(Access::inputSuspended(w.runtime));
        EXPECT_FALSE(Access::workspaceSuspended(w.runtime));
        // The catalog was restarted for the resumed strip.
        EXPECT_TRUE(Access::catalog(w.runtime).isRunning());
        // Further good ticks send nothing, so the resuming belongs to the change from bad to good
        // and not to every good tick.
        w.tick(3);
        EXPECT_EQ(w.count(backText), 1u);
        EXPECT_EQ(w.paused, 1);
    }
}

// Leaving the desktop is a wait and not a pause: four ticks away give one text instead of four,
// and onPaused is not called at all. The workspace is suspended meanwhile, and the strip stops
// matching its own screen until desktop 101 is current again.
TEST(StripRuntimeLifecycleTest, LeavingTheStripsDesktopWaitsOnceAndComingBackResumesOnceWithoutAPause) {
    World w;
    ASSERT_TRUE(w.start());
    w.texts.clear();
    w.sim.setCurrentSpace(1, 102);
    w.tick(4);
    EXPECT_EQ(w.texts, (std::vector<std::string>{lifecycleWaitingText}));
    EXPECT_TRUE(Access::workspaceSuspended(w.runtime));
    EXPECT_FALSE(w.runtime.matches(*w.screen));

    w.sim.setCurrentSpace(1, 101);
    w.tick(4);
    EXPECT_EQ(w.texts, (std::vector<std::string>{lifecycleWaitingText, backText}));
    EXPECT_EQ(w.paused, 0);
    EXPECT_TRUE(w.runtime.matches(*w.screen));
}

// Any difference from the displays the strip started with counts, even though its own display 1 is
// untouched here. Once display 2 is gone, the next tick resumes the strip without a new start or
// collection.
TEST(StripRuntimeLifecycleTest, ChangedDisplaysPauseOnEveryTickWhileTheyDiffer) {
    World w;
    ASSERT_TRUE(w.start());
    w.texts.clear();
    w.sim.addDisplay(2, {1440, 0, 1280, 800});
    w.tick(3);
    EXPECT_EQ(w.texts, (std::vector<std::string>(3, displaysText)));
    EXPECT_EQ(w.paused, 1);
    w.sim.removeDisplay(2);
    w.tick();
    EXPECT_EQ(w.texts.back(), backText);
}

// Pause is called directly with the exiting flag set, so the flag alone has to stop it before it
// sends a text, calls onPaused or suspends anything.
TEST(StripRuntimeLifecycleTest, PauseWhileExitingChangesAndSendsNothing) {
    World w;
    ASSERT_TRUE(w.start());
    w.texts.clear();
    Access::exiting(w.runtime) = true;
    Access::pause(w.runtime, "x");
    EXPECT_TRUE(w.texts.empty());
    EXPECT_EQ(w.paused, 0);
    EXPECT_FALSE(Access::inputSuspended(w.runtime));
    EXPECT_FALSE(Access::workspaceSuspended(w.runtime));
}

TEST(StripRuntimeLifecycleTest, ScheduledReconciliationsFoldIntoOneAndWaitOutAScroll) {
    World w;
    ASSERT_TRUE(w.start());
    // Set by hand, because this test runs no collection.
    Access::membershipArmed(w.runtime) = true;
    const std::size_t timers = w.executor.pendingTimerCount();
    // The five calls fall at 0, 5, 10, 15 and 20 ms, and the loop ends at 25 ms with the task
    // still waiting.
    for (int i = 0; i < 5; ++i) {
        Access::scheduleReconciliation(w.runtime);
        w.executor.advance(0.005);
    }
    // One sleeping task, whose wait is one timer.
    EXPECT_EQ(w.executor.pendingTimerCount(), timers + 1);
    EXPECT_TRUE(Access::hasReconciliationTask(w.runtime));
    // This reaches 31 ms after the first call but only 11 ms after the last. The task being done
    // shows that the wait counts from the first call; if each call restarted it, the task would
    // still be pending.
    w.executor.advance(0.006);
    EXPECT_FALSE(Access::hasReconciliationTask(w.runtime));
    EXPECT_EQ(w.executor.pendingTimerCount(), timers);

    // While the strip scrolls, nothing is scheduled.
    Access::usePump(w.runtime,
                    {
                        [] { return 1000.0; },
                        [](const ModeLease&, double) { return std::optional<WindowBlockReason>(); },
                        [](const StripFrameTarget&, const NativePlacementContext&, const ModeLease&) {
                            return WindowFrameSubmission{WindowFrameSubmissionStatus::submitted(), 1, std::nullopt};
                        },
                        [](const StripFrameTarget& target, const NativePlacementContext&, const ModeLease&) {
                            return WindowMutationResult{WindowMutationStatus::completed(), 0, target.frame};
                        },
                        [](const std::function<void()>& body) { body(); },
                    });
    // The pump above accepts every frame and reports it as reached, so the animator can run
    // although the strip has no windows.
    ASSERT_TRUE(Access::animator(w.runtime).start(0, 500, 1000, {}, *w.runtime.placementContext(), w.lease, false,
                                                  false, false));
    Access::scheduleReconciliation(w.runtime);
    EXPECT_FALSE(Access::hasReconciliationTask(w.runtime));

    // Stop cancels and clears a pending one, so a later strip can schedule again.
    Access::animator(w.runtime).stop();
    // The animator has to be stopped first, since a running one would keep this call from
    // scheduling anything.
    Access::scheduleReconciliation(w.runtime);
    EXPECT_TRUE(Access::hasReconciliationTask(w.runtime));
    w.runtime.stop();
    EXPECT_FALSE(Access::hasReconciliationTask(w.runtime));
}

// Stop clears what belongs to the running strip but keeps the user's choices, which are set here
// directly and compared afterwards.
TEST(StripRuntimeLifecycleTest, StopKeepsThePinWidthsGroupingAndSelectionAndPublishesAnEmptyStrip) {
    World w;
    ASSERT_TRUE(w.start());
    const StripModeRuntime::Pin pin{lifecycleToken(2), StripModeRuntime::PinSide::right};
    Access::setPin(w.runtime, pin);
    Access::setWidthBeforeFull(w.runtime, lifecycleToken(1), 640);
    Access::setGroupsByType(w.runtime, true);
    // Index 3 lies beyond the single window on purpose: it must come back as 3, so stop neither
    // resets the selection nor clamps it to the list.
    Access::setWindows(w.runtime, {{{lifecycleToken(1), 42, 1, 1.7e9}, {0, 25, 600, 800}}}, 3);
    std::vector<StripRuntimeControls> published;
    // Hooked up after the state is prepared, so the list holds only what is published from stop
    // onwards. The last entry counts, as there may be several.
    w.runtime.onControlsChanged = [&](const StripRuntimeControls& controls) { published.push_back(controls); };

    w.runtime.stop();
    EXPECT_FALSE(w.runtime.isRunning());
    EXPECT_EQ(Access::pin(w.runtime), pin);
    EXPECT_EQ(Access::widthBeforeFull(w.runtime).at(lifecycleToken(1)), 640);
    EXPECT_TRUE(w.runtime.groupsByType());
    EXPECT_EQ(w.runtime.selectedIndex(), 3);
    EXPECT_FALSE(Access::hasTimer(w.runtime));
    EXPECT_EQ(w.executor.pendingTimerCount(), 0u);
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.back().windowCount, 0);
}

// Destroying the runtime does not remove its timer at once. The count stays at 1 until the
// executor runs its queued work, and drops to 0 without any time passing.
TEST(StripRuntimeLifecycleTest, AReleasedRuntimeHasItsTimerInvalidatedOnTheNextTurn) {
    World w;
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.executor.pendingTimerCount(), 1u);
    w.owned.reset();
    EXPECT_EQ(w.executor.pendingTimerCount(), 1u);
    w.executor.runUntilIdle();
    EXPECT_EQ(w.executor.pendingTimerCount(), 0u);
}

TEST(StripRuntimeLifecycleTest, TheMutationGuardAsksTheWorkspaceOnlyWhileTheStripHasAContext) {
    World w;
    ASSERT_TRUE(w.start());
    int asked = 0;
    // The callback ignores the snapshot and decides by the context alone, so a true result from
    // the guard also shows that it was handed the strip's own desktop, 101.
    w.runtime.configureWorkspace(
        std::nullopt, {}, nullptr,
        [&](const NativeWindowSnapshot&, const NativePlacementContext& context) {
            ++asked;
            return context.spaceID == 101;
        },
        nullptr);
    const NativeWindowSnapshot snapshot{};
    const auto& guard = Access::backendGuard(w.runtime);
    ASSERT_TRUE(guard);
    EXPECT_TRUE(guard(snapshot));
    EXPECT_EQ(asked, 1);
    // After stop there is no guard left to call, so the workspace cannot be asked about a strip
    // that has ended.
    w.runtime.stop();
    EXPECT_FALSE(Access::backendGuard(w.runtime));
}

}  // namespace
}  // namespace zorlan
