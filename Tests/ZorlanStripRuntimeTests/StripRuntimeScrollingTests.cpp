/*
 * Checks how the strip's runtime scrolls, moves its selection, places a pinned column and keeps
 * hints and types, on a simulated Mac. A test lays columns out in the strip's model, often swaps
 * in a pump that touches no window, starts a motion and then advances the executor or calls frames
 * itself. That lets it stop between a scroll, its settle and the focus request that follows.
 * Results are read from the animator, the status texts and the simulated windows. Looped cases
 * share one runtime, so a case clears up before the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StripRuntimeColumnsTest.hpp"
#include "StripTestDisplay.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace zorlan {
namespace {

using Access = StripModeRuntimeTestAccess;
constexpr std::int32_t textEdit = 42;
const std::string scrollingHaltedText = "Окно изменилось. Лента проверяет состав и размеры.";
const std::string unfocusedText = "Окно размещено; macOS не подтвердила фокус. Выберите его мышью или обновите окна.";

// A pump that writes nothing and confirms every frame; `refuse` makes every submission fail.
StripFramePump::Closures quietPump(bool refuse = false) {
    // The closures are matched by position. The confirmation hands the asked frame back as the
    // observed one, so nothing looks out of place at the settle. Since no window is written, a
    // scroll can be followed only through the animator.
    return {
        [] { return Clock::current().uptime(); },
        [](const ModeLease&, double) { return std::optional<WindowBlockReason>(); },
        [refuse](const StripFrameTarget&, const NativePlacementContext&, const ModeLease&) {
            if (refuse)
                return WindowFrameSubmission{WindowFrameSubmissionStatus::rejected(WindowBlockReason::missingWindow), 1,
                                             std::nullopt};
            return WindowFrameSubmission{WindowFrameSubmissionStatus::submitted(), 1, std::nullopt};
        },
        [](const StripFrameTarget& target, const NativePlacementContext&, const ModeLease&) {
            return WindowMutationResult{WindowMutationStatus::completed(), 0, target.frame};
        },
        [](const std::function<void()>& body) { body(); },
    };
}

// The columns world with animation on: the strip's scrolling moves run frame by frame.
class StripRuntimeScrollingTest : public StripRuntimeColumnsTest {
protected:
    StripRuntimeScrollingTest() : StripRuntimeColumnsTest(false) {}

    // One column per width, for windows 7, 8, … side by side from the viewport's left edge, 12 points apart, in the
    // strip's model only.
    void lay(const std::vector<double>& widths, int selected = 0) {
        // Widths 600, 600, 600 in a viewport that starts at 0 give columns at 0, 612 and 1224.
        // Windows and arrangement items get the same frames in one pass, because the runtime holds
        // both and they have to describe the same strip. There must be no more widths than
        // identities, or at() throws.
        std::vector<StripScrollWindow> windows;
        std::vector<StripArrangementItem> items;
        double x = context.viewport.x;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const StripRect frame{x, context.viewport.y, widths[i], 800};
            windows.push_back({identities.at(i), frame});
            items.push_back({identities.at(i).token, frame, true});
            x += widths[i] + 12;
        }
        StripArrangement arrangement;
        ASSERT_TRUE(arrangement.synchronize(items, {}, std::nullopt));
        Access::setWindows(runtime, std::move(windows), selected);
        Access::setArrangement(runtime, std::move(arrangement));
    }

    void group(int joining, int into, ColumnPresentation as) {
        auto grouped = Access::arrangement(runtime).proposing(
            StripArrangementAction::group(token(joining), token(into), as), context.viewport);
        ASSERT_TRUE(grouped);
        Access::setArrangement(runtime, *grouped);
    }

    double position() { return Access::animator(runtime).position(); }

    // Scrolls to `target` with Reduce Motion on, calling the frame callback by hand until it stops, so that whatever
    // the settle starts has not had a turn yet.
    void settleByHand(double target, bool focus = true) {
        // Reduce Motion makes the animator jump, so a few frames are enough; it stays on for the
        // rest of the test. The executor is not advanced here, so a focus task started by the
        // settle is still waiting when the helper returns.
        sim.setReduceMotion(true);
        Access::animate(runtime, target, std::nullopt, focus);
        const double now = Clock::current().uptime();
        for (int frame = 1; frame <= 20; ++frame)
            if (!Access::frame(runtime, now + frame / 60.0)) return;
        ADD_FAILURE() << "the scroll did not settle";
    }
};

// ---- Scrolling ----

TEST_F(StripRuntimeScrollingTest, ASecondAnimateRetargetsAndASettledStripStartsFromWhereItStands) {
    // A retarget keeps the running display link instead of adding a second, hence the count of one
    // after both calls. It falls to zero once the strip settles at 800.
    Access::usePump(runtime, quietPump());
    lay({600, 600, 600});
    Access::animate(runtime, 500);
    EXPECT_EQ(sim.activeDisplayLinkCount(), 1u);
    executor.advance(0.05);
    Access::animate(runtime, 800);
    EXPECT_EQ(sim.activeDisplayLinkCount(), 1u);
    executor.advance(2);
    EXPECT_EQ(position(), 800);
    EXPECT_FALSE(Access::animator(runtime).isRunning());
    EXPECT_EQ(sim.activeDisplayLinkCount(), 0u);

    Access::animate(runtime, 100);
    // A frame and a half at 60 per second: the scroll from 800 to 100 has begun but is far from
    // done. A start from 0 instead of the settled position would fall outside the range.
    executor.advance(1.5 / 60);
    EXPECT_LT(position(), 800);
    EXPECT_GT(position(), 400);
    executor.advance(2);
    EXPECT_EQ(position(), 100);
}

TEST_F(StripRuntimeScrollingTest, ReduceMotionJumpsToTheTarget) {
    Access::usePump(runtime, quietPump());
    lay({600, 600, 600});
    sim.setReduceMotion(true);
    Access::animate(runtime, 700);
    executor.advance(1.5 / 60);
    EXPECT_EQ(position(), 700);
}

TEST_F(StripRuntimeScrollingTest, ASettleAsksForFocusOnlyWhenAskedAndNoGestureIsUnderWay) {
    // A settle starts a focus request only if the scroll was asked to and no gesture offset is
    // set. The third row asks for focus but has a gesture at 300, so neither an ID nor a task may
    // appear.
    const struct {
        const char* name;
        bool focus;
        std::optional<double> gesture;
        bool asks;
    } cases[] = {
        {"focus", true, std::nullopt, true},
        {"focus false", false, std::nullopt, false},
        {"gesture", true, 300.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Access::usePump(runtime, quietPump());
        lay({600, 600, 600});
        Access::gestureOffset(runtime) = c.gesture;
        settleByHand(c.gesture ? 400 : 300, c.focus);
        EXPECT_EQ(Access::focusRequestID(runtime).has_value(), c.asks);
        EXPECT_EQ(Access::hasFocusTask(runtime), c.asks);
        // Lets a request started by this case run out, so that an ID found in the next case is its
        // own.
        executor.runUntilIdle();
        executor.advance(1);
        Access::gestureOffset(runtime).reset();
    }
}

TEST_F(StripRuntimeScrollingTest, AFocusRequestEndsCleanlyOnlyWhileItIsTheCurrentOne) {
    const struct {
        const char* name;
        bool overtaken;
    } cases[] = {{"current", false}, {"overtaken", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Access::usePump(runtime, quietPump());
        lay({600, 600});
        // Windows 7 and 8 share a tabbed column because a confirmed focus makes the selection
        // follow within a group, and that step reads the titles. Emptying the titles first makes
        // them its trace.
        group(8, 7, ColumnPresentation::tabs);
        Access::setTitles(runtime, {});
        sim.window(7).title = "Отчёт";
        texts.clear();
        settleByHand(0);
        ASSERT_TRUE(Access::focusRequestID(runtime));
        const Uuid newer = Uuid::random();
        // The ID is replaced between the settle and the executor's turn, as a newer request would
        // do. When the old task runs, it finds an ID that is not its own and must leave it alone.
        if (c.overtaken) Access::setFocusRequestID(runtime, newer);
        executor.advance(1);
        if (c.overtaken) {
            // The newer request's fields stay, and the old one does not make the selection follow the focus.
            EXPECT_EQ(Access::focusRequestID(runtime), newer);
            EXPECT_TRUE(Access::hasFocusTask(runtime));
            EXPECT_TRUE(Access::titles(runtime).empty());
        } else {
            EXPECT_FALSE(Access::focusRequestID(runtime));
            EXPECT_FALSE(Access::hasFocusTask(runtime));
            EXPECT_EQ(Access::titles(runtime).at(token(7)), "Отчёт");
        }
        // The focus was confirmed: no text.
        EXPECT_TRUE(texts.empty());
        // The planted ID has no task that would clear it, so it is taken away by hand.
        Access::setFocusRequestID(runtime, std::nullopt);
        runtime.cancelInputMotion();
    }
}

TEST_F(StripRuntimeScrollingTest, AnUnconfirmedFocusIsReported) {
    Access::usePump(runtime, quietPump());
    lay({600, 600});
    // The window cannot be focused: it left.
    sim.removeWindow(7);
    // The pump confirms frames without looking at the windows, so the scroll settles although
    // window 7 is gone, and only the focus fails. A failed request still has to clear its ID.
    settleByHand(0);
    executor.advance(1);
    EXPECT_EQ(texts, (std::vector<std::string>{unfocusedText}));
    EXPECT_FALSE(Access::focusRequestID(runtime));
}

TEST_F(StripRuntimeScrollingTest, ADisplayChangeMidScrollStopsAtTheLastFrameAndDropsTheGesture) {
    Access::usePump(runtime, quietPump());
    lay({600, 600, 600});
    Access::animate(runtime, 800);
    executor.advance(0.05);
    Access::gestureOffset(runtime) = 300;
    const double reached = position();
    ASSERT_GT(reached, 0);
    // Display 1 now shows another desktop. The next frame has to notice it and stop where the
    // strip is, without a text, unlike a halted pump.
    sim.setCurrentSpace(1, 102);
    executor.advance(1.5 / 60);
    EXPECT_FALSE(Access::animator(runtime).isRunning());
    EXPECT_FALSE(Access::gestureOffset(runtime));
    EXPECT_EQ(sim.activeDisplayLinkCount(), 0u);
    const double stopped = position();
    EXPECT_LT(stopped, 800);
    executor.advance(1);
    EXPECT_EQ(position(), stopped);
    EXPECT_TRUE(texts.empty());
}

TEST_F(StripRuntimeScrollingTest, AHaltedPumpStopsTheScrollAndTellsTheUser) {
    Access::usePump(runtime, quietPump(true));
    lay({600, 600, 600});
    Access::animate(runtime, 800);
    executor.advance(1.5 / 60);
    EXPECT_EQ(texts, (std::vector<std::string>{scrollingHaltedText}));
    EXPECT_EQ(sim.activeDisplayLinkCount(), 0u);
    EXPECT_FALSE(Access::focusRequestID(runtime));
    // The halted scroll is over: a reconciliation is on its way and the next scroll starts afresh.
    EXPECT_TRUE(Access::hasReconciliationTask(runtime));
    EXPECT_FALSE(Access::animator(runtime).isRunning());
    Access::usePump(runtime, quietPump());
    Access::animate(runtime, 100);
    EXPECT_EQ(sim.activeDisplayLinkCount(), 1u);
    executor.advance(2);
    EXPECT_EQ(position(), 100);
}

// ---- Navigation ----

TEST_F(StripRuntimeScrollingTest, NavigateMovesBetweenColumnsWithinTheEnds) {
    // The target is the selected index plus the step, held between 0 and 2. With nothing selected
    // the count starts at 0: a step right gives 1, a step left gives −1, which is held at 0.
    const struct {
        const char* name;
        int from;
        int by;
        int to;
    } cases[] = {
        {"right", 0, 1, 1},
        {"left", 1, -1, 0},
        {"past the last", 2, 1, 2},
        {"past the first", 0, -1, 0},
        {"10000 as 512", 0, 10000, 2},
        {"-10000 as -512", 2, -10000, 0},
        {"0 keeps", 1, 0, 1},
        {"none selected, right", -1, 1, 1},
        {"none selected, left", -1, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Access::usePump(runtime, quietPump());
        lay({600, 600, 600}, c.from);
        runtime.navigate(c.by);
        EXPECT_EQ(runtime.selectedIndex(), c.to);
        // It scrolls (again) to the selection.
        EXPECT_TRUE(Access::animator(runtime).isRunning());
        EXPECT_EQ(Access::columnStops(runtime), (std::vector<int>{0, 1, 2}));
        // Ends this case's scroll; otherwise the next case could find the animator running
        // whatever navigate did.
        runtime.cancelInputMotion();
    }
}

TEST_F(StripRuntimeScrollingTest, NavigationIsRefusedSilentlyBeforeACollection) {
    Access::usePump(runtime, quietPump());
    lay({600, 600, 600}, 1);
    // Disarms input by hand. The selection starts at 1 because the three calls aim at 2, 2 and 0,
    // so one that got through would show.
    Access::inputArmed(runtime) = false;
    runtime.navigate(1);
    runtime.selectWindow(token(9));
    runtime.selectColumn(0);
    EXPECT_EQ(runtime.selectedIndex(), 1);
    EXPECT_FALSE(Access::animator(runtime).isRunning());
}

TEST_F(StripRuntimeScrollingTest, SelectColumnSelectsAReachableColumnOnly) {
    Access::usePump(runtime, quietPump());
    lay({600, 600, 600});
    // Index 8 is past the three columns and must change nothing, where navigate would stop at the
    // last column.
    runtime.selectColumn(8);
    EXPECT_EQ(runtime.selectedIndex(), 0);
    runtime.selectColumn(2);
    EXPECT_EQ(runtime.selectedIndex(), 2);
    EXPECT_EQ(Access::selectedToken(runtime), token(9));
}

TEST_F(StripRuntimeScrollingTest, FocusMovingBetweenTabsSelectsTheFocusedTabWithoutScrolling) {
    Access::usePump(runtime, quietPump());
    lay({600, 600, 600});
    group(8, 7, ColumnPresentation::tabs);
    sim.window(8).title = "Смета";
    // TextEdit's focused window is its first one shown.
    sim.window(7).minimized = true;
    // With window 7 minimised, focus falls on 8, the other tab of the same column. The runtime's
    // index, the column's own selected tab and the title all have to follow while the strip stays
    // put.
    Access::followFocusedGroupWindow(runtime);
    EXPECT_EQ(runtime.selectedIndex(), 1);
    EXPECT_EQ(Access::arrangement(runtime).column(token(8))->selected, token(8));
    EXPECT_EQ(Access::titles(runtime).at(token(8)), "Смета");
    EXPECT_FALSE(Access::animator(runtime).isRunning());
    EXPECT_EQ(sim.activeDisplayLinkCount(), 0u);

    // Focus on a window of a single-window column is not followed here.
    sim.window(8).minimized = true;
    Access::followFocusedGroupWindow(runtime);
    EXPECT_EQ(runtime.selectedIndex(), 1);
}

TEST_F(StripRuntimeScrollingTest, AFocusRequestCancelledBeforeItRanHoldsNothingBack) {
    Access::usePump(runtime, quietPump());
    lay({600, 600, 600});
    group(8, 7, ColumnPresentation::tabs);
    settleByHand(0);
    ASSERT_TRUE(Access::hasFocusTask(runtime));
    // A scroll the animator refuses still cancels the request, which then ends without ever running.
    Access::animate(runtime, std::numeric_limits<double>::quiet_NaN());
    // Gives the cancelled task its turn to end. If its request still counted as pending, the
    // follow below would be held back and the index would stay 0.
    executor.runUntilIdle();
    sim.window(7).minimized = true;
    Access::followFocusedGroupWindow(runtime);
    EXPECT_EQ(runtime.selectedIndex(), 1);
}

// ---- Pins ----

TEST_F(StripRuntimeScrollingTest, APinnedColumnIsPlacedInItsBandAtTheEdge) {
    lay({500, 400, 600});
    group(8, 7, ColumnPresentation::stack);
    ASSERT_EQ(context.viewport, (StripRect{0, 25, 1440, 875}));
    Access::setPin(runtime, StripModeRuntime::Pin{token(7), StripModeRuntime::PinSide::right});
    Access::placePinned(runtime, context, lease);
    // The band is as wide as the wider window, 500, so it starts at 1440 − 500 = 940. Window 8 is
    // 400 wide and centred in it: 940 + (500 − 400) / 2 = 990.
    EXPECT_EQ(sim.window(7).frame.x, 940);
    EXPECT_EQ(sim.window(8).frame.x, 990);
    EXPECT_EQ(Access::pinnedPlaced(runtime).at(token(7)).x, 940);
    EXPECT_EQ(Access::pinnedPlaced(runtime).at(token(8)).x, 990);

    // A window already placed there is not written again.
    sim.window(7).frame.x = 0;
    Access::placePinned(runtime, context, lease);
    EXPECT_EQ(sim.window(7).frame.x, 0);
}

TEST_F(StripRuntimeScrollingTest, APinThatLeavesTooLittleRoomWritesNothing) {
    lay({600, 600});
    NativePlacementContext narrow = context;
    // The pinned 600 points and the 12-point gap leave 188 of the 800 points for scrolling. The
    // pin is then kept but not placed, and no placement is recorded.
    narrow.viewport.width = 800;
    const double before = sim.window(7).frame.x;
    Access::setPin(runtime, StripModeRuntime::Pin{token(7), StripModeRuntime::PinSide::left});
    Access::placePinned(runtime, narrow, lease);
    EXPECT_EQ(sim.window(7).frame.x, before);
    EXPECT_TRUE(Access::pinnedPlaced(runtime).empty());
    EXPECT_TRUE(Access::pin(runtime));
}

TEST_F(StripRuntimeScrollingTest, APinWhoseColumnLeftIsForgottenAtTheNextMotion) {
    Access::usePump(runtime, quietPump());
    lay({600, 600});
    Uuid::Bytes bytes{};
    bytes[15] = 99;
    Access::setPin(runtime, StripModeRuntime::Pin{WindowToken{Uuid(bytes)}, StripModeRuntime::PinSide::right});
    Access::setPinnedPlaced(runtime, {{WindowToken{Uuid(bytes)}, StripRect{940, 25, 500, 800}}});
    // Starting this motion drops the pin and its placed frames together; a frame left behind could
    // pass for a window already placed.
    Access::animate(runtime, 200);
    EXPECT_FALSE(Access::pin(runtime));
    EXPECT_TRUE(Access::pinnedPlaced(runtime).empty());
}

// ---- Identity hints and types ----

TEST_F(StripRuntimeScrollingTest, HintsAreReadAfreshOrTakenFromTheRecordAndAWindowWithoutADocumentIsReadAgainLater) {
    lay({600, 600});
    const auto windows = Access::windows(runtime);
    const auto fresh = Access::restorationHints(runtime, windows, true);
    ASSERT_EQ(fresh.size(), 2u);
    const auto& hint = fresh.at(token(7));
    EXPECT_EQ(hint.bundleIdentifier, "com.apple.TextEdit");
    EXPECT_EQ(hint.processID, textEdit);
    EXPECT_EQ(hint.windowID, 7u);
    EXPECT_FALSE(hint.document);
    EXPECT_TRUE(Access::metadataRecovery(runtime).hasEpisode(token(7)));

    StripLayoutRestoration restoration;
    StripWindowHint recorded = hint;
    // The changed identifier marks the record, so the result tells where a hint came from: with
    // false the record wins, with true the window is read and the record ignored.
    recorded.identifier = "recorded";
    restoration.hints[token(7)] = recorded;
    Access::setRestoration(runtime, restoration);
    EXPECT_EQ(Access::restorationHints(runtime, windows, false).at(token(7)).identifier, "recorded");
    EXPECT_NE(Access::restorationHints(runtime, windows, true).at(token(7)).identifier, "recorded");
}

TEST_F(StripRuntimeScrollingTest, WindowTypesComeFromTheInstalledCallbackAndOnlyChangesMarkWork) {
    lay({600, 600});
    const auto windows = Access::windows(runtime);
    Access::updateWindowTypes(runtime, windows);
    EXPECT_EQ(Access::types(runtime).at(token(7)), "applications");

    std::vector<std::optional<std::string>> bundles;
    // Collects the bundles in window order and answers with the title, or "word" when it is empty.
    // Window 7's title is empty here, so its type turns from "applications" to "word", and that
    // change asks for a new ordering.
    runtime.documentType = [&](const std::optional<std::string>& bundle, const std::optional<std::string>&,
                               const std::string& title) {
        bundles.push_back(bundle);
        return title.empty() ? std::string("word") : title;
    };
    StripLayoutRestoration restoration;
    StripWindowHint hint;
    hint.bundleIdentifier = "com.example.Hinted";
    restoration.hints[token(8)] = hint;
    Access::setRestoration(runtime, restoration);
    Access::updateWindowTypes(runtime, windows);
    EXPECT_EQ(Access::types(runtime).at(token(7)), "word");
    EXPECT_TRUE(Access::needsTypeOrdering(runtime));
    // Without a process list, window 7 has no bundle; window 8's hint names its own.
    EXPECT_EQ(bundles, (std::vector<std::optional<std::string>>{std::nullopt, "com.example.Hinted"}));

    // Cleared by hand so that a second pass can be watched: the same types come out and must not
    // mark the minimap again.
    Access::minimapDirty(runtime) = false;
    Access::updateWindowTypes(runtime, windows);
    EXPECT_FALSE(Access::minimapDirty(runtime));
}

}  // namespace
}  // namespace zorlan
