/*
 * Runs StripModeRuntime against a simulated Mac and checks when it accepts input, where it scrolls
 * to and what it publishes. The fixture takes a placement context and a mode lease from one
 * simulated display; a test then arms the runtime, hands it windows with a matching arrangement
 * and changes single fields through the test access class. Scroll positions come from the
 * animator, driven over a frame pump that touches no windows. Results are read back from getters
 * or from callbacks that record what was sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntimeTests/SavedLayoutFixtures.hpp"
#include "ZorlanWindowPlatform/Strip/MacWindowBackend.hpp"

namespace zorlan {
namespace {

using Access = StripModeRuntimeTestAccess;
constexpr double startedAt = 1'700'000'000;
constexpr std::int32_t modeTextEdit = 42;
constexpr std::int32_t preview = 43;
constexpr std::int32_t ownPID = 99;

// The number goes into the last byte, so different numbers give different tokens. Windows are
// numbered from 1 while strip indices count from 0: window 1 is index 0.
WindowToken modeToken(std::uint8_t n) {
    Uuid::Bytes bytes{};
    bytes[15] = n;
    return WindowToken{Uuid(bytes)};
}

// The same number serves as token and as window ID, which lets the focus test expect windowID 1
// for window 1. Windows belong to TextEdit unless told otherwise, and the tab header test depends
// on that when it changes the frontmost application.
StripScrollWindow stripWindow(std::uint8_t n, StripRect frame, std::int32_t pid = modeTextEdit) {
    return {{modeToken(n), pid, n, startedAt}, frame};
}

// Writes nothing and confirms every frame, so a test can move the scroll offset without windows.
StripFramePump::Closures quietPump() {
    return {
        [] { return 1000.0; },
        [](const ModeLease&, double) { return std::optional<WindowBlockReason>(); },
        [](const StripFrameTarget&, const NativePlacementContext&, const ModeLease&) {
            return WindowFrameSubmission{WindowFrameSubmissionStatus::submitted(), 1, std::nullopt};
        },
        [](const StripFrameTarget& target, const NativePlacementContext&, const ModeLease&) {
            // Answers with the requested frame as the one read back, so each target looks reached
            // exactly.
            return WindowMutationResult{WindowMutationStatus::completed(), 0, target.frame};
        },
        [](const std::function<void()>& body) { body(); },
    };
}

// One 1440 × 900 display showing desktop 101 (102 is its other desktop), TextEdit and Preview running, the pointer
// in the middle of the screen. The strip is armed over that display; each test lays out its own windows.
class StripModeRuntimeTest : public ::testing::Test {
protected:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    // Member order matters here: the installed system is built from the simulated Mac and the
    // runtime from the authority, so each must follow what it is built from. Destruction runs in
    // reverse, which removes the runtime before the things it was given.
    mac::ScopedSystem installed{sim};
    ModeAuthority authority{Uuid::random()};
    StripModeRuntime runtime{authority};
    std::optional<ModeLease> lease;
    NativePlacementContext context;
    mac::ScreenRef screen;

    StripModeRuntimeTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        sim.addApplication(modeTextEdit, "com.apple.TextEdit", "TextEdit");
        sim.addApplication(preview, "com.apple.Preview", "Preview");
        sim.addApplication(ownPID, "com.varnel.app", "Zorlan");
        sim.setOwnProcess(ownPID, "com.varnel.app");
        sim.setFrontmostApplication(modeTextEdit);
        sim.setMouseLocation({700, 450});
        executor.runUntilIdle();
        const auto displays = MacWindowBackend().displays();
        // The usable area is the whole 1440 × 900 here; the pin test relies on it when it expects
        // 1440 − 512 = 928 points to remain.
        context = NativePlacementContext{1, 101, displays.at(0).usable, displays};
        lease = *authority.grant(WorkspaceMode::strip, 1, 1e9);
        screen = sim.screens().screens().front();
    }

    // Kept out of the constructor so that tests can also look at a runtime that has no context
    // yet.
    void arm() { Access::arm(runtime, *lease, context, screen); }

    // One column per width, side by side from the viewport's left edge with a 12-point gap, 800 points high.
    void strip(const std::vector<double>& widths, int selected = 0) { strip(runtime, widths, selected); }
    // Takes the runtime as an argument because some tests build a fresh one for each case. Windows
    // and arrangement are set together and use the same tokens, so the two describe the same
    // strip.
    void strip(StripModeRuntime& into, const std::vector<double>& widths, int selected) {
        std::vector<StripScrollWindow> windows;
        std::vector<StripArrangementItem> items;
        double x = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const StripRect frame{x, 0, widths[i], 800};
            windows.push_back(stripWindow(static_cast<std::uint8_t>(i + 1), frame));
            // The arrangement only gives the columns their shape here; very wide windows are kept plannable.
            items.push_back({modeToken(static_cast<std::uint8_t>(i + 1)), {x, 0, std::min(widths[i], 1000.0), 800}, true});
            // Widths of 600, 600 and 600 start at 0, 612 and 1224.
            x += widths[i] + 12;
        }
        // Starting from an empty arrangement means that another call to strip() drops the groups
        // and presentations set up before it.
        StripArrangement arrangement;
        // A failed ASSERT leaves just this helper, before anything is handed to the runtime; the
        // calling test goes on.
        ASSERT_TRUE(arrangement.synchronize(items, {}, std::nullopt));
        Access::setWindows(into, std::move(windows), selected);
        Access::setArrangement(into, std::move(arrangement));
    }

    // Moves window `joining` into the column of window `into`, shown as given.
    void group(std::uint8_t joining, std::uint8_t into, ColumnPresentation as) {
        // Proposing yields a new arrangement or nothing, and it takes effect once it is set below.
        // The windows' strip frames are left alone, so grouped windows still lie side by side
        // there and keep their own x.
        auto grouped = Access::arrangement(runtime).proposing(
            StripArrangementAction::group(modeToken(joining), modeToken(into), as), context.viewport);
        ASSERT_TRUE(grouped);
        Access::setArrangement(runtime, *grouped);
    }

    void present(std::uint8_t window, ColumnPresentation as) {
        // The token names the column through one of its windows, so any member of a group will do.
        auto shown = Access::arrangement(runtime).proposing(StripArrangementAction::presentation(modeToken(window), as),
                                                            context.viewport);
        ASSERT_TRUE(shown);
        Access::setArrangement(runtime, *shown);
    }

    // Every window of the strip known to the saved-layout binding, so the arrangement can be exported.
    void bindForSaving(int count) { bindForSaving(runtime, count); }
    void bindForSaving(StripModeRuntime& into, int count) {
        StripLayoutRestoration restoration;
        for (int n = 1; n <= count; ++n) {
            // IDs and hints are keyed by the same tokens strip() hands out, so the count has to
            // cover all the windows laid out there.
            restoration.ids[modeToken(static_cast<std::uint8_t>(n))] = fixtures::savedID(static_cast<std::uint32_t>(n));
            restoration.hints[modeToken(static_cast<std::uint8_t>(n))] =
                fixtures::windowHint(static_cast<std::uint32_t>(n));
        }
        Access::setRestoration(into, std::move(restoration));
    }

    // Leaves the strip at rest at scroll offset `offset`.
    void scrollTo(double offset) {
        auto& animator = Access::animator(runtime);
        // Start and end are the same offset, so the position is exact wherever the tick falls in
        // the animation. Tests put in the quiet pump first, which keeps the tick from placing real
        // windows.
        ASSERT_TRUE(animator.start(offset, offset, 10, {}, context, *lease, true, false, true));
        animator.tick(10.1);
        animator.stop();
        // Compared exactly, because later expectations are worked out from this offset without a
        // tolerance.
        ASSERT_EQ(animator.position(), offset);
    }
};

// ---- Construction and settings ----

TEST_F(StripModeRuntimeTest, StartsIdleWithItsInitialValuesAndMakesNoServiceUntilOneIsNeeded) {
    EXPECT_FALSE(runtime.isRunning());
    EXPECT_EQ(runtime.windowCount(), 0);
    EXPECT_EQ(runtime.selectedIndex(), 0);
    EXPECT_EQ(runtime.controls(), StripRuntimeControls{});
    EXPECT_FALSE(runtime.savedLayout());
    EXPECT_FALSE(runtime.placementContext());
    EXPECT_FALSE(runtime.hasCollected());
    EXPECT_EQ(runtime.gap(), 12);
    EXPECT_EQ(runtime.centreMode(), CentreMode::always);
    EXPECT_FALSE(runtime.fillHeight());
    EXPECT_FALSE(runtime.groupsByType());
    EXPECT_TRUE(Access::minimapDirty(runtime));
    EXPECT_FALSE(Access::servicesMade(runtime));
    EXPECT_TRUE(runtime.ready());
    // Checked again after ready(), which has to answer without making the services as a side
    // effect.
    EXPECT_FALSE(Access::servicesMade(runtime)) << "the conditions read the backend only";
    // Must come after the servicesMade checks, since asking for the pump is what makes it.
    EXPECT_EQ(Access::pump(runtime).budget(), 0.006) << "the strip's own budget, not the pump's default";
    EXPECT_EQ(&Access::pump(runtime), &Access::pump(runtime)) << "made once and kept";
}

TEST_F(StripModeRuntimeTest, TheGapReachesTheArrangementAndTheMembershipPlanAndMarksTheMinimap) {
    // The flag starts out true, so without clearing it the check after setGap() would prove
    // nothing.
    Access::minimapDirty(runtime) = false;
    runtime.setGap(20);
    EXPECT_EQ(runtime.gap(), 20);
    EXPECT_EQ(Access::arrangement(runtime).gap, 20);
    EXPECT_EQ(Access::membershipPlan(runtime).gap, 20);
    EXPECT_TRUE(Access::minimapDirty(runtime));

    runtime.setCentreMode(CentreMode::never);
    runtime.setFillHeight(true);
    EXPECT_EQ(runtime.centreMode(), CentreMode::never);
    EXPECT_TRUE(runtime.fillHeight());
}

// ---- Conditions ----

struct ConditionCase {
    const char* name;
    // Gets both the runtime and its simulated Mac, so a case can break a condition on either side.
    std::function<void(StripModeRuntime&, mac::SimulatedMac&)> change;
    bool expected;
};

// Arms a fresh strip over one window in a world of one display showing desktop 101 (of 101 and 102), applies the
// case's change to it and its world, and reads the condition.
bool conditionHolds(ModeAuthority& authority, const ModeLease& lease, const NativePlacementContext& context,
                    const ConditionCase& c, const std::function<bool(StripModeRuntime&)>& condition,
                    std::optional<mac::Point> pointer = std::nullopt) {
    // The lease and context come from the fixture's world, so this one repeats its display 1 and
    // desktops 101 and 102. With other numbers the context would name a desktop that is not there,
    // and even the unchanged case would fail.
    mac::SimulatedMac world;
    world.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
    if (pointer) world.setMouseLocation(*pointer);
    mac::ScopedSystem scoped{world};
    StripModeRuntime fresh{authority};
    Access::arm(fresh, lease, context, world.screens().screens().front());
    Access::setWindows(fresh, {stripWindow(1, {0, 0, 800, 800})}, 0);
    // Runs last, so that it overrides what arming and setting the windows put in place, such as
    // the running flag or the window list.
    c.change(fresh, world);
    return condition(fresh);
}

TEST_F(StripModeRuntimeTest, AcceptsInputOnlyWithEveryConditionMet) {
    // Each failing case departs from the first one, where everything holds, in a single respect,
    // so a refusal can be put down to that respect.
    const ConditionCase cases[] = {
        {"everything holds", [](auto&, auto&) {}, true},
        {"not running", [](auto& r, auto&) { Access::isRunning(r) = false; }, false},
        {"input not armed", [](auto& r, auto&) { Access::inputArmed(r) = false; }, false},
        {"no windows", [](auto& r, auto&) { Access::setWindows(r, {}, 0); }, false},
        {"rule set pending", [](auto& r, auto&) { Access::pendingPolicy(r) = StripWindowPolicy(); }, false},
        {"paused", [](auto& r, auto&) { Access::inputSuspended(r) = true; }, false},
        {"exiting", [](auto& r, auto&) { Access::exiting(r) = true; }, false},
        {"no Accessibility", [](auto&, auto& s) { s.setAccessibilityTrusted(false); }, false},
        {"session locked", [](auto&, auto& s) { s.setScreenLocked(true); }, false},
        {"no context", [](auto& r, auto&) { Access::context(r).reset(); }, false},
        {"no screen", [](auto& r, auto&) { Access::screen(r).reset(); }, false},
        {"pointer off the screen",
         [](auto&, auto& s) {
             s.setMouseLocation({1500, 450});
         },
         false},
        {"pointer on the right edge",
         [](auto&, auto& s) {
             // The display spans x from 0 up to but not including 1440, so a pointer at exactly
             // 1440 is already outside.
             s.setMouseLocation({1440, 450});
         },
         false},
        {"desktop hidden", [](auto&, auto& s) { s.setCurrentSpace(1, 102); }, false},
        // Only the hidden desktop's own test decides; the flag alone is not consulted.
        {"Space-hidden flag alone", [](auto& r, auto&) { Access::workspaceSuspended(r) = true; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer starts inside the screen; the pointer cases move it afterwards, since their
        // change runs later.
        EXPECT_EQ(conditionHolds(authority, *lease, context, c, [](auto& r) { return r.acceptsInput(); },
                                 mac::Point{700, 450}),
                  c.expected);
    }
}

TEST_F(StripModeRuntimeTest, ShowsIndicatorsOnlyWithEveryConditionMetWhereverThePointerIs) {
    // Differs from accepting input in two ways: the pointer's place does not count, and the
    // hidden-desktop flag is enough by itself to turn the indicators off.
    const ConditionCase cases[] = {
        {"everything holds", [](auto&, auto&) {}, true},
        {"pointer on another screen",
         [](auto&, auto& s) {
             s.setMouseLocation({-500, -500});
         },
         true},
        {"not running", [](auto& r, auto&) { Access::isRunning(r) = false; }, false},
        {"input not armed", [](auto& r, auto&) { Access::inputArmed(r) = false; }, false},
        {"desktop hidden flag", [](auto& r, auto&) { Access::workspaceSuspended(r) = true; }, false},
        {"paused", [](auto& r, auto&) { Access::inputSuspended(r) = true; }, false},
        {"exiting", [](auto& r, auto&) { Access::exiting(r) = true; }, false},
        {"rule set pending", [](auto& r, auto&) { Access::pendingPolicy(r) = StripWindowPolicy(); }, false},
        {"no windows", [](auto& r, auto&) { Access::setWindows(r, {}, 0); }, false},
        {"no Accessibility", [](auto&, auto& s) { s.setAccessibilityTrusted(false); }, false},
        {"session locked", [](auto&, auto& s) { s.setScreenLocked(true); }, false},
        {"no context", [](auto& r, auto&) { Access::context(r).reset(); }, false},
        {"desktop not shown", [](auto&, auto& s) { s.setCurrentSpace(1, 102); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conditionHolds(authority, *lease, context, c, [](auto& r) { return r.indicatorAvailable(); }),
                  c.expected);
    }
}

TEST_F(StripModeRuntimeTest, AllowsArrangementEditsOnlyWhileNothingIsBusy) {
    // An empty strip and the hidden-desktop flag do not stop edits, unlike the indicators. What is
    // added are the four busy states: collecting, resizing, applying rules and arranging.
    const ConditionCase cases[] = {
        {"everything holds", [](auto&, auto&) {}, true},
        {"no windows", [](auto& r, auto&) { Access::setWindows(r, {}, 0); }, true},
        {"desktop hidden flag alone", [](auto& r, auto&) { Access::workspaceSuspended(r) = true; }, true},
        {"not running", [](auto& r, auto&) { Access::isRunning(r) = false; }, false},
        {"input not armed", [](auto& r, auto&) { Access::inputArmed(r) = false; }, false},
        {"rule set pending", [](auto& r, auto&) { Access::pendingPolicy(r) = StripWindowPolicy(); }, false},
        {"paused", [](auto& r, auto&) { Access::inputSuspended(r) = true; }, false},
        {"exiting", [](auto& r, auto&) { Access::exiting(r) = true; }, false},
        {"no Accessibility", [](auto&, auto& s) { s.setAccessibilityTrusted(false); }, false},
        {"collecting", [](auto& r, auto&) { Access::isCollecting(r) = true; }, false},
        {"resizing", [](auto& r, auto&) { Access::isResizing(r) = true; }, false},
        {"applying rules", [](auto& r, auto&) { Access::isApplyingPolicy(r) = true; }, false},
        {"arranging", [](auto& r, auto&) { Access::isArranging(r) = true; }, false},
        {"no context", [](auto& r, auto&) { Access::context(r).reset(); }, false},
        {"desktop not shown", [](auto&, auto& s) { s.setCurrentSpace(1, 102); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conditionHolds(authority, *lease, context, c,
                                 [](auto& r) { return Access::arrangementAvailable(r); }),
                  c.expected);
    }
}

TEST_F(StripModeRuntimeTest, MatchesItsOwnScreenOnlyWhileItsDesktopIsShownThere) {
    EXPECT_FALSE(runtime.matches(*screen)) << "no context yet";
    arm();
    EXPECT_TRUE(runtime.matches(*screen));

    mac::Screen other = *screen;
    // Just the screen number differs from the armed screen, which shows that the number decides
    // and not the geometry. A screen that has no number at all must not match either.
    other.deviceDescription.set(mac::kNSScreenNumber, 2);
    EXPECT_FALSE(runtime.matches(other));
    mac::Screen unnumbered = *screen;
    unnumbered.deviceDescription.remove(mac::kNSScreenNumber);
    EXPECT_FALSE(runtime.matches(unnumbered));

    sim.setCurrentSpace(1, 102);
    EXPECT_FALSE(runtime.matches(*screen));
    // Going back to desktop 101 is enough to match again; the runtime need not be armed a second
    // time.
    sim.setCurrentSpace(1, 101);
    EXPECT_TRUE(runtime.matches(*screen));
}

// ---- Targets and the scroll viewport ----

TEST_F(StripModeRuntimeTest, OffsetCentresTheWholeColumnInTheScrollViewport) {
    arm();
    strip({400, 600, 500});
    group(3, 2, ColumnPresentation::stack);  // a column of 600 and 500: 600 wide
    // This comes to −520: a negative offset, which moves the first column right until it is
    // centred.
    EXPECT_EQ(Access::offset(runtime, 0), 0 - 0.5 * (1440 - 400));
    // 1024 is window 3's own x (400 + 12 + 600 + 12), not the 412 where its column's first window
    // lies. With the column width of 600 the offset is 1024 − 420 = 604.
    EXPECT_EQ(Access::offset(runtime, 2), 1024 - 0.5 * (1440 - 600)) << "the column's widest window counts";
    // Indices on either side of the valid range, −1 and the window count, give 0 instead of
    // reading past the list.
    EXPECT_EQ(Access::offset(runtime, -1), 0);
    EXPECT_EQ(Access::offset(runtime, 3), 0);
    EXPECT_EQ(Access::selectedToken(runtime), modeToken(1));
    Access::setSelectedIndex(runtime, 3);
    EXPECT_FALSE(Access::selectedToken(runtime));
}

TEST_F(StripModeRuntimeTest, OverflowAlignsAStripNarrowerThanTheViewportWithItsLeftEdge) {
    arm();
    runtime.setCentreMode(CentreMode::overflow);
    strip({400, 400, 400});  // 1224 points in all
    // 1224 is less than 1440, so the index plays no part: the strip's left edge at 0 meets the
    // viewport's left edge.
    for (int index = 0; index < 3; ++index) EXPECT_EQ(Access::target(runtime, index), 0 - context.viewport.x);
    strip({800, 800});  // wider than the viewport: centred
    // 800 + 12 + 800 = 1612 exceeds 1440, so centring applies: 812 − 0.5 × (1440 − 800) = 492.
    EXPECT_EQ(Access::target(runtime, 1), Access::offset(runtime, 1));
}

TEST_F(StripModeRuntimeTest, NeverScrollsOnlyAsFarAsNeededToShowTheColumn) {
    arm();
    Access::usePump(runtime, quietPump());
    runtime.setCentreMode(CentreMode::never);
    strip({600, 600, 600, 1500});  // x: 0, 612, 1224, 1836
    // The view now covers 100 to 1540. Window 2 (612 to 1212) fits, window 3 ends at 1824 and
    // needs offset 384, window 1 starts at 0 and needs offset 0, and window 4 is wider than the
    // view.
    scrollTo(100);
    const struct {
        const char* name;
        int index;
        double target;
    } cases[] = {
        {"fully visible keeps the offset", 1, 100},
        {"over the right edge: right edges meet", 2, 1224 + 600 - 1440},
        {"left of the view: left-aligned", 0, 0},
        {"at least as wide as the viewport: left-aligned", 3, 1836},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Access::target(runtime, c.index), c.target);
    }
    runtime.setCentreMode(CentreMode::free);
    EXPECT_EQ(Access::target(runtime, 2), 1224 + 600 - 1440) << "free aims as never does";
    Access::gestureOffset(runtime) = 700;
    // With the swipe at 700 the view covers 700 to 2140. Window 2 starts at 612, to the left of
    // that, so it is left-aligned; from the resting offset of 100 it would have been in full view.
    EXPECT_EQ(Access::target(runtime, 1), 612) << "a gesture's offset is the current one";
}

TEST_F(StripModeRuntimeTest, APinnedColumnNarrowsTheScrollViewportAndNeverScrolls) {
    arm();
    Access::usePump(runtime, quietPump());
    strip({500, 600, 700});
    scrollTo(40);
    Access::setPin(runtime, StripModeRuntime::Pin{modeToken(1), StripModeRuntime::PinSide::left});
    EXPECT_EQ(Access::pinnedTokens(runtime), std::unordered_set<WindowToken>{modeToken(1)});
    EXPECT_EQ(Access::pinnedWidth(runtime), 500);
    // The pin takes its width and one gap: 500 + 12 = 512, which leaves 928 points starting at
    // 512.
    EXPECT_EQ(Access::scrollViewport(runtime, context), (StripRect{512, 0, 928, 900}));
    EXPECT_EQ(Access::target(runtime, 0), 40) << "the pinned window's target is the current offset";
    // The window's x and the narrowed viewport's x are both 512 and cancel out, leaving −0.5 × 328
    // = −164.
    EXPECT_EQ(Access::target(runtime, 1), 512 - 512 - 0.5 * (928 - 600));

    Access::setPin(runtime, StripModeRuntime::Pin{modeToken(1), StripModeRuntime::PinSide::right});
    // A right pin narrows the viewport by the same 512 points but leaves its left edge at 0.
    EXPECT_EQ(Access::scrollViewport(runtime, context), (StripRect{0, 0, 928, 900}));

    // 1440 − (1200 + 12) leaves 228 points: the pin takes nothing.
    strip({1200, 600});
    // The right pin set above is still in force, because strip() replaces the windows and the
    // arrangement but not the pin.
    EXPECT_EQ(Access::scrollViewport(runtime, context), context.viewport);

    // A pin whose column has left the strip.
    Access::setPin(runtime, StripModeRuntime::Pin{modeToken(9), StripModeRuntime::PinSide::left});
    // The pin itself stays set; a token without a column simply gives no pinned windows and no
    // width.
    EXPECT_TRUE(Access::pinnedTokens(runtime).empty());
    EXPECT_EQ(Access::pinnedWidth(runtime), 0);
    EXPECT_EQ(Access::scrollViewport(runtime, context), context.viewport);
}

TEST(StripModeRuntimePreviewTest, ShowsOnlyAConfirmedFrameInsideTheViewport) {
    // Covers y from 25 to 900 and x from 0 to 1440. The three frames that stick out do so by one
    // point each: a top of 24, a right edge of 641 + 800 = 1441 and a bottom of 301 + 600 = 901.
    const StripRect viewport{0, 25, 1440, 875};
    const StripRect inside{100, 25, 800, 600};
    const struct {
        const char* name;
        // A partial result is judged by its reason: notConfirmed still gives a preview of the
        // frame read back, notResizable gives none.
        WindowMutationResult result;
        std::optional<StripRect> preview;
    } cases[] = {
        {"completed", {WindowMutationStatus::completed(), 1, inside}, inside},
        {"unchanged", {WindowMutationStatus::unchanged(), 0, inside}, inside},
        {"not confirmed", {WindowMutationStatus::partial(WindowBlockReason::notConfirmed), 1, inside}, inside},
        {"partly refused", {WindowMutationStatus::partial(WindowBlockReason::notResizable), 1, inside}, {}},
        {"rejected", {WindowMutationStatus::rejected(WindowBlockReason::staleLease), 0, inside}, {}},
        {"nothing read back", {WindowMutationStatus::completed(), 1, std::nullopt}, {}},
        {"invalid frame", {WindowMutationStatus::completed(), 1, StripRect{100, 25, 0, 600}}, {}},
        {"over the top", {WindowMutationStatus::completed(), 1, StripRect{100, 24, 800, 600}}, {}},
        {"over the right edge", {WindowMutationStatus::completed(), 1, StripRect{641, 25, 800, 600}}, {}},
        {"over the bottom", {WindowMutationStatus::completed(), 1, StripRect{100, 301, 800, 600}}, {}},
        {"filling it exactly", {WindowMutationStatus::completed(), 1, viewport}, viewport},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripModeRuntime::previewFrame(c.result, viewport), c.preview);
    }
}

// ---- Publishing ----

// Counts what the runtime sends and keeps the last of each.
struct Outputs {
    // Controls and saved layouts are merely counted, since the runtime's getters hold the current
    // value. Minimaps and focus frames are kept in the order sent.
    int controls = 0;
    int savedLayouts = 0;
    std::vector<StripMinimap> minimaps;
    // The optional inside the list matters: an empty entry means that "no border" was sent, while
    // a missing entry means that nothing was sent.
    std::vector<std::optional<StripFocusFrame>> focusFrames;

    // The callbacks capture this object's address, so it must not be copied or moved once
    // attached, and it must be alive whenever the runtime publishes.
    void attach(StripModeRuntime& runtime) {
        runtime.onControlsChanged = [this](const StripRuntimeControls&) { ++controls; };
        runtime.onSavedLayoutChanged = [this](const StripSavedLayout&) { ++savedLayouts; };
        runtime.onMinimap = [this](const StripMinimap& minimap) { minimaps.push_back(minimap); };
        runtime.onFocusFrame = [this](const std::optional<StripFocusFrame>& frame) { focusFrames.push_back(frame); };
    }
};

TEST_F(StripModeRuntimeTest, PublishesControlsAndTheSavedLayoutOnlyWhenTheyChange) {
    Outputs out;
    out.attach(runtime);
    arm();
    strip({600, 600});
    bindForSaving(2);
    Access::resizeCapabilities(runtime)[modeToken(1)] = true;
    Access::publishControls(runtime);
    // Nothing has changed since the first call, so both counters must stay at 1.
    Access::publishControls(runtime);
    EXPECT_EQ(out.controls, 1);
    EXPECT_EQ(out.savedLayouts, 1);
    ASSERT_TRUE(runtime.savedLayout());
    // The last field, true, comes from the resize capability entered above, and 600 from the
    // selected window's width.
    EXPECT_EQ(runtime.controls().selection, (StripWidthSelection{modeToken(1), 600, true}));
    EXPECT_EQ(runtime.controls().windowCount, 2);
    EXPECT_TRUE(runtime.controls().arrangementAvailable);
    EXPECT_FALSE(runtime.controls().isBusy);
    EXPECT_EQ(runtime.controls().columns.size(), 2u);

    Access::setSelectedIndex(runtime, 1);
    Access::publishControls(runtime);
    EXPECT_EQ(out.controls, 2);
    EXPECT_EQ(out.savedLayouts, 2) << "the selection is part of the saved layout";
}

TEST_F(StripModeRuntimeTest, SavesNoLayoutWhileTheStripIsUnsettledOrBlockedFromRestoration) {
    const NativePlacementContext& where = context;
    const ModeLease& held = *lease;
    const struct {
        const char* name;
        std::function<void(StripModeRuntime&)> change;
    } cases[] = {
        {"membership not armed", [](auto& r) { Access::membershipArmed(r) = false; }},
        {"input not armed", [](auto& r) { Access::inputArmed(r) = false; }},
        // After a failed restoration the live arrangement must not replace the stored one.
        {"restoration blocked", [](auto& r) { Access::restorationBlocked(r) = true; }},
        {"busy", [](auto& r) { Access::isArranging(r) = true; }},
        {"exiting", [](auto& r) { Access::exiting(r) = true; }},
        {"scrolling",
         [&](auto& r) {
             Access::usePump(r, quietPump());
             // Started towards 300 and never ticked, so the strip counts as still scrolling when
             // the controls are published.
             ASSERT_TRUE(Access::animator(r).start(0, 300, 10, {}, where, held, false, false, false));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new runtime for each case, so a layout saved under one case cannot show up in the
        // next.
        StripModeRuntime fresh{authority};
        Outputs out;
        out.attach(fresh);
        Access::arm(fresh, *lease, context, screen);
        strip(fresh, {600, 600}, 0);
        bindForSaving(fresh, 2);
        // Applied last to a strip that is otherwise ready to save, as the test before this one
        // shows; the missing layout is then due to this change.
        c.change(fresh);
        Access::publishControls(fresh);
        EXPECT_EQ(out.savedLayouts, 0);
        EXPECT_FALSE(fresh.savedLayout());
    }
}

TEST_F(StripModeRuntimeTest, ASelectionOutsideTheWindowsSelectsNothingAndShowsNoHeaderOrBorder) {
    Outputs out;
    out.attach(runtime);
    arm();
    strip({300, 300});
    group(2, 1, ColumnPresentation::tabs);
    Access::publishControls(runtime);
    // With a valid index all three outputs are present, so their absence in the loop comes from
    // the index and nothing else.
    ASSERT_TRUE(runtime.controls().selection);
    ASSERT_TRUE(runtime.controls().tabHeader);
    ASSERT_TRUE(out.focusFrames.back());
    // The nearest values outside the valid indices 0 and 1.
    for (const int index : {-1, 2}) {
        SCOPED_TRACE(index);
        Access::setSelectedIndex(runtime, index);
        Access::publishControls(runtime);
        EXPECT_FALSE(runtime.controls().selection);
        EXPECT_FALSE(runtime.controls().tabHeader);
        // The index is published as it stands, not clamped, even though it selects nothing.
        EXPECT_EQ(runtime.controls().selectedIndex, index);
        EXPECT_FALSE(out.focusFrames.back());
    }
}

TEST_F(StripModeRuntimeTest, UntitledWindowsReadWindowInTheControlsAndNothingInTheMinimap) {
    Outputs out;
    out.attach(runtime);
    arm();
    // Has to run before strip(), while the runtime has a context but no windows.
    Access::publishMinimap(runtime);
    EXPECT_TRUE(out.minimaps.empty()) << "no windows, no minimap";

    strip({600, 600});
    group(2, 1, ColumnPresentation::stack);
    Access::publishControls(runtime);
    Access::publishMinimap(runtime);
    const auto& column = runtime.controls().columns.at(0);
    ASSERT_EQ(column.windows.size(), 2u);
    // The fallback title is the Russian word for "window". It belongs to the controls alone; the
    // minimap tile below keeps an empty title.
    EXPECT_EQ(column.windows[0].title, "Окно");
    EXPECT_EQ(column.windows[1].title, "Окно");
    EXPECT_EQ(column.windows[0].heightWeight, 1.0);
    ASSERT_EQ(out.minimaps.size(), 1u);
    EXPECT_EQ(out.minimaps[0].tiles.at(0).title, "");

    Access::setTitles(runtime, {{modeToken(1), "Отчёт"}});
    Access::publishControls(runtime);
    EXPECT_EQ(runtime.controls().columns.at(0).windows[0].title, "Отчёт");
    // Window 2 has no entry in the title map, so it keeps the fallback while its neighbour shows a
    // real title.
    EXPECT_EQ(runtime.controls().columns.at(0).windows[1].title, "Окно");

    // The windows are still there, so the missing context by itself holds the minimap back.
    Access::context(runtime).reset();
    Access::publishMinimap(runtime);
    EXPECT_EQ(out.minimaps.size(), 1u) << "no context, no minimap";
}

TEST_F(StripModeRuntimeTest, TheTabHeaderSitsOverASelectedTabColumnWideEnoughAndInUse) {
    arm();
    Access::usePump(runtime, quietPump());
    // Computes the header anew at each use, so every check sees the state at that point and
    // nothing published earlier.
    const auto header = [&] { return Access::tabHeader(runtime); };
    const auto tabs = [&](std::vector<double> widths, int selected = 0) {
        strip(widths, selected);
        group(2, 1, ColumnPresentation::tabs);
    };

    tabs({100, 110});
    EXPECT_FALSE(header()) << "narrower than 120 points";

    tabs({300, 300});
    ASSERT_TRUE(header());
    // The bar is 34 points high, starts at the column's top and takes the column's width.
    EXPECT_EQ(header()->frame, (StripRect{0, 0, 300, 34}));
    EXPECT_EQ(header()->column.presentation, ColumnPresentation::tabs);
    EXPECT_EQ(header()->column.windows.size(), 2u);

    tabs({2000, 2000});
    ASSERT_TRUE(header());
    EXPECT_EQ(header()->frame, (StripRect{0, 0, 1440, 34})) << "no wider than the viewport";

    strip({300, 300});
    // Window 1 is shown as tabs but was never grouped, so its column holds one window and there is
    // nothing to switch between.
    present(1, ColumnPresentation::tabs);
    EXPECT_FALSE(header()) << "a single tab";

    tabs({300, 300});
    present(1, ColumnPresentation::stack);
    EXPECT_FALSE(header()) << "a stack";

    tabs({300, 300});
    // Every window here belongs to TextEdit, so Preview owns none of the column's windows.
    sim.setFrontmostApplication(preview);
    EXPECT_FALSE(header()) << "another application owning none of the column is frontmost";
    sim.setFrontmostApplication(ownPID);
    EXPECT_TRUE(header()) << "this program is frontmost";
    // Puts TextEdit back in front; otherwise the checks below could lose the header for the wrong
    // reason.
    sim.setFrontmostApplication(modeTextEdit);

    // A column half scrolled out of the viewport: the bar is pushed back inside.
    strip({600, 600, 300, 300}, 2);
    group(4, 3, ColumnPresentation::tabs);
    ASSERT_TRUE(header());
    // Window 3 starts at 1224 and ends at 1524, 84 points past the right edge. The bar keeps its
    // 300 points and moves left to 1140.
    EXPECT_EQ(header()->frame, (StripRect{1440 - 300, 0, 300, 34}));
    tabs({300, 300});
    scrollTo(150);
    ASSERT_TRUE(header());
    // At offset 150 the window starts at −150, so the bar is held at the left edge. At −150 it
    // starts at 150, where the bar fits and follows it.
    EXPECT_EQ(header()->frame.x, 0);
    scrollTo(-150);
    EXPECT_EQ(header()->frame.x, 150) << "follows the selected window inside the viewport";

    Access::gestureOffset(runtime) = 20;
    EXPECT_FALSE(header()) << "hidden during a swipe";
    // Clearing the swipe brings the header back, which shows that the next refusal is due to the
    // running edit alone.
    Access::gestureOffset(runtime).reset();
    EXPECT_TRUE(header());
    Access::isArranging(runtime) = true;
    EXPECT_FALSE(header()) << "hidden while an edit runs";
}

TEST_F(StripModeRuntimeTest, TheFocusFrameFollowsTheSelectedWindowWhileItIsOnScreen) {
    Outputs out;
    out.attach(runtime);
    arm();
    Access::usePump(runtime, quietPump());
    strip({600, 600});
    const struct {
        const char* name;
        // With the window at x = 0, a positive offset moves it off the left edge by that many
        // points. Half a point is tolerated; two points already remove the border.
        double offset;
        std::optional<StripRect> frame;
    } cases[] = {
        {"in view", 0, StripRect{0, 0, 600, 800}},
        {"half out", 300, std::nullopt},
        {"0.5 points out", 0.5, StripRect{-1, 0, 600, 800}},
        {"2 points out", 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scrollTo(c.offset);
        Access::publishFocus(runtime);
        ASSERT_FALSE(out.focusFrames.empty());
        // The last entry is the current state even if a call sent nothing, because publishing
        // skips unchanged frames.
        const auto& last = out.focusFrames.back();
        // Presence is compared first, and a mismatch ends the test, so the fields below are read
        // from a frame that exists.
        ASSERT_EQ(last.has_value(), c.frame.has_value());
        if (c.frame) {
            EXPECT_EQ(last->displayID, 1u);
            EXPECT_EQ(last->windowID, 1u);
            // The tolerance of 1 accepts −0.5 as well as −1 for the window that is half a point
            // out.
            EXPECT_NEAR(last->frame.x, c.frame->x, 1);
            EXPECT_EQ(last->frame.width, c.frame->width);
        }
    }

    // A pinned window's border is drawn where the pin put it.
    Access::setPinnedPlaced(runtime, {{modeToken(1), StripRect{840, 0, 600, 800}}});
    Access::publishFocus(runtime);
    ASSERT_TRUE(out.focusFrames.back());
    // The strip still rests at offset 2, where the window's ordinary place gave no border. The
    // frame at 840 = 1440 − 600 therefore comes from the pinned placement.
    EXPECT_EQ(out.focusFrames.back()->frame, (StripRect{840, 0, 600, 800}));
}

TEST_F(StripModeRuntimeTest, TheFocusFrameIsSentOnChangeAndAgainOnlyWhenAskedFor) {
    Outputs out;
    out.attach(runtime);
    Access::publishFocus(runtime);
    EXPECT_EQ(out.focusFrames, (std::vector<std::optional<StripFocusFrame>>{std::nullopt}))
        << "the first absence of a border is published";
    Access::publishFocus(runtime);
    EXPECT_EQ(out.focusFrames.size(), 1u) << "none after none is not sent";

    arm();
    strip({600});
    Access::publishFocus(runtime);
    Access::publishFocus(runtime);
    // Two calls with the same border add one entry to the empty one sent before arming.
    ASSERT_EQ(out.focusFrames.size(), 2u);
    // Sends the current border even if it is unchanged, so two calls bring the count from 2 to 4
    // with equal frames.
    runtime.republishFocus();
    runtime.republishFocus();
    ASSERT_EQ(out.focusFrames.size(), 4u);
    EXPECT_EQ(out.focusFrames[3], out.focusFrames[1]);

    // Set without touching the simulated desktop: the flag alone takes the border away.
    Access::workspaceSuspended(runtime) = true;
    Access::publishFocus(runtime);
    EXPECT_FALSE(out.focusFrames.back()) << "no border while the desktop is hidden";
}

TEST_F(StripModeRuntimeTest, TheMinimapReusesItsTilesWhileOnlyTheOffsetMoves) {
    Outputs out;
    out.attach(runtime);
    arm();
    Access::usePump(runtime, quietPump());
    strip({600, 600, 600});
    runtime.refreshMinimap();
    EXPECT_FALSE(Access::minimapDirty(runtime));
    scrollTo(100);
    // The dirty flag is already clear at this point, yet a minimap is still sent, because the
    // offset has moved.
    runtime.refreshMinimap();
    scrollTo(250);
    runtime.refreshMinimap();
    ASSERT_EQ(out.minimaps.size(), 3u);
    for (const auto& minimap : out.minimaps) {
        EXPECT_EQ(minimap.tiles, out.minimaps[0].tiles);
        // Three widths of 600 and two gaps of 12 make 1824; scrolling does not alter it.
        EXPECT_EQ(minimap.rowWidth, 1824);
        EXPECT_EQ(minimap.visibleWidth, 1440);
        EXPECT_EQ(minimap.displayID, 1u);
    }
    EXPECT_EQ(out.minimaps[0].visibleX, 0);
    EXPECT_EQ(out.minimaps[1].visibleX, 100);
    EXPECT_EQ(out.minimaps[2].visibleX, 250);
    EXPECT_EQ(out.minimaps[0].tiles.at(1).x, 612);
    EXPECT_TRUE(out.minimaps[0].tiles.at(0).selected);
    EXPECT_FALSE(out.minimaps[0].tiles.at(1).selected);
}

TEST_F(StripModeRuntimeTest, MinimapTilesCarryTheirColumnsTypeAndRepresentative) {
    Outputs out;
    out.attach(runtime);
    arm();
    // Columns: {1, 2} both "word"; {3, 4} "word" and "pdf"; {5} without a type.
    strip({500, 500, 400, 400, 300}, 4);
    std::vector<StripScrollWindow> windows;
    // Replaces the frames from strip() and keeps its arrangement. The windows now start at 150,
    // 250, 350, 450 and 550, so the row does not begin at 0 and the subtraction of the leftmost x
    // becomes visible.
    for (std::uint8_t n = 1; n <= 5; ++n) windows.push_back(stripWindow(n, {n * 100.0 + 50, 0, 400, 800}));
    // Gives window 4 another owner than window 3, so the tile's process ID reveals which of the
    // two stands for the tab column.
    windows[3].identity.processID = preview;
    Access::setWindows(runtime, windows, 4);
    group(2, 1, ColumnPresentation::stack);
    group(4, 3, ColumnPresentation::tabs);
    auto arrangement = Access::arrangement(runtime);
    // Selecting 4 first makes it the shown tab of its column. Selecting 5 afterwards moves the
    // strip's selection on, in line with index 4, while the tab column remembers window 4.
    arrangement.select(modeToken(4));
    arrangement.select(modeToken(5));
    Access::setArrangement(runtime, arrangement);
    // Window 5 is left out on purpose of this map, which puts its column under "applications";
    // differing types within a column give "mixed".
    Access::setTypes(runtime, {{modeToken(1), "word"}, {modeToken(2), "word"}, {modeToken(3), "word"}, {modeToken(4), "pdf"}});
    Access::setTitles(runtime, {{modeToken(4), "Счёт.pdf"}});
    Access::setGroupsByType(runtime, true);
    Access::publishMinimap(runtime);

    ASSERT_EQ(out.minimaps.size(), 1u);
    const auto& minimap = out.minimaps[0];
    EXPECT_TRUE(minimap.grouped);
    ASSERT_EQ(minimap.tiles.size(), 3u);
    EXPECT_EQ(minimap.tiles[0].group, "word");
    EXPECT_EQ(minimap.tiles[1].group, "mixed");
    EXPECT_EQ(minimap.tiles[2].group, "applications");
    EXPECT_EQ(minimap.tiles[0].count, 2);
    // The tab column shows its selected window 4, but starts where its first strip window 3 does.
    EXPECT_EQ(minimap.tiles[1].token, modeToken(4));
    EXPECT_EQ(minimap.tiles[1].title, "Счёт.pdf");
    EXPECT_EQ(minimap.tiles[1].processID, preview);
    // 350 is window 3's x, although title, token and process come from window 4, whose own x is
    // 450.
    EXPECT_EQ(minimap.tiles[1].x, 350 - 150);
    EXPECT_EQ(minimap.tiles[0].x, 0) << "measured from the leftmost window";
    EXPECT_TRUE(minimap.tiles[2].selected);
    // Runs from the leftmost window at 150 to the end of window 5 at 550 + 400 = 950, which makes
    // 800.
    EXPECT_EQ(minimap.rowWidth, 550 - 150 + 400);
}

TEST_F(StripModeRuntimeTest, ALeftPinShiftsTheVisibleRangeButNotItsWidth) {
    Outputs out;
    out.attach(runtime);
    arm();
    strip({500, 600, 700});
    Access::setPin(runtime, StripModeRuntime::Pin{modeToken(1), StripModeRuntime::PinSide::left});
    runtime.refreshMinimap();
    ASSERT_EQ(out.minimaps.size(), 1u);
    // The strip has not been scrolled, so the whole shift is the pinned width and its gap.
    EXPECT_EQ(out.minimaps[0].visibleX, 500 + 12);
    // The full display width is reported, not the 928 points left for scrolling beside the pin.
    EXPECT_EQ(out.minimaps[0].visibleWidth, 1440);
}

}  // namespace
}  // namespace zorlan
