/*
 * Drives the strip runtime through its key commands and a few direct calls, with simulated windows
 * numbered 7, 8 and 9 standing in columns. A typical test lays the columns out by width,
 * optionally groups or selects windows, issues a command and then calls finish() so that the
 * started work runs out. What is checked before finish() is the state a command leaves at once,
 * such as arranging or resizing; what is checked after it is the outcome in the arrangement, the
 * simulated frames and the messages. Table tests reuse one runtime for their cases, so each round
 * has to lay the strip out again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "StripRuntimeColumnsTest.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"

namespace zorlan {
namespace {

using Access = StripModeRuntimeTestAccess;
using Action = StripArrangementAction;
using Command = StripKeyCommand;
using PinSide = StripModeRuntime::PinSide;
// Messages are compared as whole strings, so a change of wording in the runtime has to be repeated
// here and in the literals further down.
const std::string unconfirmedText = "Изменение ширины не подтверждено. Обновите размещение для продолжения.";
const std::string unresizableText = "Это окно не поддерживает изменение размера.";

using StripRuntimeCommandTest = StripRuntimeColumnsTest;

// ---- Refusals ----

std::vector<Command> everyCommand() {
    // The list is kept by hand: a command that is not added here is not covered by the refusal
    // test below, and nothing fails to point that out.
    return {Command::focus(1),           Command::jump(1),       Command::focusInColumn(1),
            Command::moveColumn(1),      Command::moveWithin(1), Command::stack(false),
            Command::unstack(true),      Command::widen(1),      Command::taller(1),
            Command::pin(true),          Command::first(),       Command::last(),
            Command::toggleTabs(),       Command::toggleFloat(), Command::cycleWidth(),
            Command::fullWidth(),        Command::centre(),      Command::equalize(),
            Command::sendToNextDisplay()};
}

// Crosses each bad state with each command of everyCommand(). The strip is made usable first and
// then broken in one respect, so a refusal can be put down to that one state.
TEST_F(StripRuntimeCommandTest, NothingRunsOnAnEmptyStoppedUnarmedOrBusyStrip) {
    const struct {
        const char* name;
        // Runs after the layout, so that lay() and group() work on a usable strip and cannot undo
        // the state being tested.
        std::function<void(StripRuntimeCommandTest&)> set;
        bool allWidths;  // giving all columns one width is refused too (it needs no selection)
    } cases[] = {
        {"empty", [](auto& t) { Access::setWindows(t.runtime, {}, 0); }, true},
        {"stopped", [](auto& t) { Access::isRunning(t.runtime) = false; }, true},
        {"not armed", [](auto& t) { Access::inputArmed(t.runtime) = false; }, true},
        {"resizing", [](auto& t) { Access::isResizing(t.runtime) = true; }, true},
        {"selection out of range", [](auto& t) { Access::setSelectedIndex(t.runtime, 3); }, false},
    };
    for (const auto& c : cases) {
        for (const auto& command : everyCommand()) {
            SCOPED_TRACE(std::string(c.name) + " " + command.id());
            // The rounds share one runtime, so flags changed by an earlier round have to be put
            // back first. A strip left stopped or resizing would refuse the following commands for
            // the wrong reason.
            Access::arm(runtime, lease, context, sim.screens().screens().front());
            Access::isResizing(runtime) = false;
            lay({600, 600, 600}, 1);
            // Window 9 goes under window 8, the selected one. Commands that need a stack, such as
            // unstack, taller and equalize, then have something to act on, and silence cannot be
            // explained by a missing target.
            group(9, 8);
            c.set(*this);
            // Read after c.set, because one case sets the selection itself: index 3 is one past
            // the last of three windows, and a refused command must not correct it either.
            const int selectedBefore = runtime.selectedIndex();
            runtime.perform(command);
            if (c.allWidths) runtime.setAllWidths(WidthPreference::fraction(0.5));
            runtime.togglePin(PinSide::left);
            // Checked before finish(), when work that had been started would still show.
            // Afterwards it would have run out and looked the same as work never begun.
            EXPECT_TRUE(idle());
            EXPECT_EQ(runtime.selectedIndex(), selectedBefore);
            EXPECT_FALSE(Access::animator(runtime).isRunning());
            EXPECT_FALSE(Access::pin(runtime));
            EXPECT_TRUE(Access::widthBeforeFull(runtime).empty());
            finish();
            // The second round of checks comes after finish() and catches late effects: a message,
            // a changed width or a scroll that moves window 7 away from the left edge.
            EXPECT_TRUE(texts.empty());
            EXPECT_EQ(simFrame(7).width, 600);
            EXPECT_EQ(simFrame(7).x, 0);
        }
    }
}

// Here the strip is ready, and it is the command that has nothing to act on. The strip must stay
// quiet: no work, no scroll, no message and an unchanged arrangement.
TEST_F(StripRuntimeCommandTest, CommandsWithoutATargetDoNothing) {
    const struct {
        const char* name;
        Command command;
        std::function<void(StripRuntimeCommandTest&)> set;
    } cases[] = {
        {"jump past the columns", Command::jump(8), [](auto&) {}},
        {"jump before the first", Command::jump(-1), [](auto&) {}},
        {"last without columns", Command::last(), [](auto& t) { Access::setArrangement(t.runtime, {}); }},
        {"focusInColumn alone", Command::focusInColumn(1), [](auto&) {}},
        {"focusInColumn down from the bottom", Command::focusInColumn(1),
         [](auto& t) {
             // The column now holds 7 above 8, so selecting 8 leaves nothing below it. The next
             // case selects 7 for the opposite end.
             t.group(8, 7);
             t.select(8);
         }},
        {"focusInColumn up from the top", Command::focusInColumn(-1),
         [](auto& t) {
             t.group(8, 7);
             t.select(7);
         }},
        {"taller on tabs", Command::taller(1), [](auto& t) { t.group(8, 7, ColumnPresentation::tabs); }},
        {"shorter on tabs", Command::taller(-1), [](auto& t) { t.group(8, 7, ColumnPresentation::tabs); }},
        {"taller alone", Command::taller(1), [](auto&) {}},
        {"stack left of the first", Command::stack(true), [](auto&) {}},
        {"stack right of the last", Command::stack(false), [](auto& t) { t.select(9); }},
        {"unstack alone", Command::unstack(true), [](auto&) {}},
        {"moveWithin alone", Command::moveWithin(1), [](auto&) {}},
        {"toggleTabs alone", Command::toggleTabs(), [](auto&) {}},
        {"equalize alone", Command::equalize(), [](auto&) {}},
        {"wider at full width", Command::widen(1),
         [](auto& t) {
             // Lays the strip out again with the first column at the viewport's 1440 points, where
             // a step to a wider width has no room left.
             t.lay({1440, 600, 600});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        lay({600, 600, 600});
        c.set(*this);
        // Both snapshots are taken after c.set, since some cases regroup or reselect, and those
        // changes must not be mistaken for the command's.
        const auto before = selected();
        const auto arrangement = Access::arrangement(runtime);
        runtime.perform(c.command);
        EXPECT_TRUE(idle());
        EXPECT_FALSE(Access::isResizing(runtime));
        EXPECT_EQ(selected(), before);
        EXPECT_FALSE(Access::animator(runtime).isRunning());
        finish();
        EXPECT_TRUE(texts.empty());
        EXPECT_EQ(Access::arrangement(runtime), arrangement);
    }
}

// ---- Dispatch ----

TEST_F(StripRuntimeCommandTest, FocusCommandsSelectAndScroll) {
    // Focus steps stop at the ends, while a jump past the columns is ignored, as the test above
    // shows. The count 1LL << 40 also guards against narrowing: its low 32 bits are zero, so cut
    // to 32 bits it would be a step of 0 and leave window 7 selected instead of 9.
    const struct {
        const char* name;
        Command command;
        bool stacked;  // window 8 stacked under window 7 (columns: 7+8, 9)
        int from;      // a window number
        int to;
    } cases[] = {
        {"right", Command::focus(1), false, 7, 8},
        {"far right stops at the last", Command::focus(1LL << 40), false, 7, 9},
        {"jump", Command::jump(2), false, 7, 9},
        {"first", Command::first(), false, 9, 7},
        {"last", Command::last(), false, 7, 9},
        {"down in a stack", Command::focusInColumn(1), true, 7, 8},
        {"far up in a stack", Command::focusInColumn(-(1LL << 40)), true, 8, 7},
        {"centre keeps", Command::centre(), false, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay({600, 600, 600});
        if (c.stacked) group(8, 7);
        select(c.from);
        runtime.perform(c.command);
        EXPECT_EQ(selected(), token(c.to));
        // Holds for "centre keeps" too: the selection stays on 8, yet the strip starts to scroll.
        EXPECT_TRUE(Access::animator(runtime).isRunning());
        finish();
        EXPECT_TRUE(texts.empty());
    }
}

// Each case is checked by window order together with column sizes, because the order alone is
// ambiguous. Moving column 7 to the right and stacking it into its neighbour both give 8, 7, 9;
// the sizes 1, 1, 1 and 2, 1 tell them apart.
TEST_F(StripRuntimeCommandTest, EditCommandsReshapeTheStrip) {
    const struct {
        const char* name;
        std::function<void(StripRuntimeCommandTest&)> run;
        // Reads column by column from the left, and from top to bottom within a column.
        std::vector<int> order;                  // window numbers, after
        std::vector<std::size_t> columnSizes;    // windows per active column, after
        std::optional<ColumnPresentation> tabs;  // the presentation of window 7's column, after
    } cases[] = {
        {"column right", [](auto& t) { t.runtime.perform(Command::moveColumn(1)); }, {8, 7, 9}, {1, 1, 1}, {}},
        {"column from 0 to 2", [](auto& t) { t.runtime.moveColumn(0, 2); }, {8, 9, 7}, {1, 1, 1}, {}},
        {"stack a single column into its right neighbour",
         [](auto& t) { t.runtime.perform(Command::stack(false)); },
         {8, 7, 9},
         {2, 1},
         ColumnPresentation::stack},
        {"stack into a tab group keeps its tabs",
         [](auto& t) {
             // Columns before the command are 7 and the tab group 8 + 9. Window 7 joins at the
             // end, giving 8, 9, 7 in one column, and takes on the group's tabs rather than
             // turning it into a stack.
             t.group(9, 8, ColumnPresentation::tabs);
             t.runtime.perform(Command::stack(false));
         },
         {8, 9, 7},
         {3},
         ColumnPresentation::tabs},
        {"unstack to the right",
         [](auto& t) {
             // Window 7 is the selected one and leaves to the right of its old column, so 8 stays
             // behind and comes first.
             t.group(8, 7);
             t.runtime.perform(Command::unstack(true));
         },
         {8, 7, 9},
         {1, 1, 1},
         ColumnPresentation::stack},
        {"tabs on",
         [](auto& t) {
             t.group(8, 7);
             t.runtime.perform(Command::toggleTabs());
         },
         {7, 8, 9},
         {2, 1},
         ColumnPresentation::tabs},
        {"tabs off",
         [](auto& t) {
             t.group(8, 7, ColumnPresentation::tabs);
             t.runtime.perform(Command::toggleTabs());
         },
         {7, 8, 9},
         {2, 1},
         ColumnPresentation::stack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay({600, 600, 600});
        c.run(*this);
        // An edit is not complete when the call returns. The arranging flag is up until finish()
        // has let the work end, so the new order may be read only after that.
        EXPECT_TRUE(Access::isArranging(runtime));
        finish();
        EXPECT_FALSE(Access::isArranging(runtime));
        std::vector<int> numbers;
        for (const auto& window : Access::windows(runtime))
            numbers.push_back(static_cast<int>(window.identity.windowID));
        EXPECT_EQ(numbers, c.order);
        std::vector<std::size_t> sizes;
        for (const auto& column : Access::arrangement(runtime).activeColumns()) sizes.push_back(column.windows.size());
        EXPECT_EQ(sizes, c.columnSizes);
        // An empty value means the case makes no claim about the presentation, not that the column
        // has none.
        if (c.tabs) {
            EXPECT_EQ(Access::arrangement(runtime).column(token(7))->presentation, *c.tabs);
        }
    }
}

TEST_F(StripRuntimeCommandTest, MovingAColumnToItsOwnPlaceOrOutOfRangeDoesNothing) {
    lay({600, 600, 600});
    // The pairs are the same place, a target one past the last column, a source before the first
    // and a source one past the last. Valid indices for three columns are 0 to 2 on both sides.
    for (const auto& [from, to] : {std::pair{2, 2}, {0, 3}, {-1, 1}, {3, 0}}) {
        runtime.moveColumn(from, to);
        EXPECT_TRUE(idle()) << from << " → " << to;
    }
}

// A step multiplies the weight by 1.25 or divides it by the same factor, so up and down cancel
// out: 1 becomes 1.25 or 0.8. The result is held between 0.1 and 10: 9 × 1.25 = 11.25 stops at 10,
// and 0.11 × 0.8 = 0.088 stops at 0.1.
TEST_F(StripRuntimeCommandTest, StackedWindowsGrowAndShrinkWithinTheirBounds) {
    const struct {
        const char* name;
        double weight;  // window 8's weight before
        std::int64_t n;
        double after;
    } cases[] = {
        {"taller", 1, 1, 1.25},
        {"shorter", 1, -1, 0.8},
        {"stops at 10", 9, 1, 10},
        {"stops at 0.1", 0.11, -1, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay({600, 600, 600});
        group(8, 7);
        apply(Action::height(token(8), c.weight));
        // The command works on the selected window, so 8 has to be selected or the weight of 7
        // would change instead.
        select(8);
        runtime.perform(Command::taller(c.n));
        finish();
        EXPECT_DOUBLE_EQ(Access::arrangement(runtime).heightWeight(token(8)), c.after);
    }
}

// The viewport is 1440 points wide. A share of 0.3 gives 432, 500.9 loses its fraction, and 5000
// is cut to 1440. The width is applied to the three columns alike, not just to the selected one.
TEST_F(StripRuntimeCommandTest, AllWidthsAreLimitedToTheViewportAndRoundedDown) {
    const struct {
        const char* name;
        WidthPreference width;
        double expected;
    } cases[] = {
        {"a share", WidthPreference::fraction(0.3), 432},
        {"points, rounded down", WidthPreference::points(500.9), 500},
        {"wider than the viewport", WidthPreference::points(5000), 1440},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay({600, 600, 600});
        runtime.setAllWidths(c.width);
        finish();
        for (const int window : {7, 8, 9}) EXPECT_EQ(simFrame(window).width, c.expected) << window;
    }
}

// ---- Widths ----

TEST(StripWidthStepTest, StepsATenthOfTheViewportWithinTheFloorAndTheViewport) {
    // A step is a tenth of the viewport, 144 points at 1440: 600 becomes 744, and 1400 + 144 =
    // 1544 is cut to 1440. The floor is 320 or the viewport if that is narrower, so 400 − 30 = 370
    // in a viewport of 300 ends at 300. Rounding down comes last: 600.7 + 144 = 744.7 gives 744.
    const struct {
        const char* name;
        double current;
        double viewport;
        std::int64_t n;
        std::optional<double> points;
    } cases[] = {
        {"wider", 600, 1440, 1, 744},
        {"narrower, floored at 320", 400, 1440, -1, 320},
        {"narrower in a narrow viewport, floored at its width", 400, 300, -1, 300},
        {"wider up to the viewport", 1400, 1440, 1, 1440},
        {"wider at full width", 1440, 1440, 1, std::nullopt},
        {"less than a point", 1439.5, 1440, 1, std::nullopt},
        {"rounded down", 600.7, 1440, 1, 744},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto width = StripModeRuntimeTestAccess::steppedWidth(c.current, c.viewport, c.n);
        // No value means there is no step worth taking. From 1439.5 the viewport leaves half a
        // point, which is less than a point and counts as no change.
        if (!c.points) {
            EXPECT_FALSE(width);
            continue;
        }
        ASSERT_TRUE(width);
        EXPECT_EQ(*width, WidthPreference::points(*c.points));
    }
}

TEST(StripWidthStepTest, CyclesThroughThePresetsAndStartsOver) {
    // In a viewport of 1440 the presets are 480, 720, 960 and 1440, and the next wider one is
    // chosen. A preset one point away already counts as reached: 478 still goes to 480, but 479
    // goes on to 720. From 1439 nothing wider is left, so the cycle starts again at a third.
    const struct {
        double current;
        double share;
    } cases[] = {{300, 1.0 / 3.0}, {478, 1.0 / 3.0},  {479, 0.5},       {720, 2.0 / 3.0},
                 {1000, 1},        {1439, 1.0 / 3.0}, {1440, 1.0 / 3.0}};
    for (const auto& c : cases)
        EXPECT_EQ(StripModeRuntimeTestAccess::nextWidthPreset(c.current, 1440), WidthPreference::fraction(c.share))
            << c.current;
}

// The selected column 7 is a single window; the group is elsewhere, in 8 + 9. That is enough to
// send the change through the arranging route instead of the resizing one. From 600 the next
// preset is half the viewport, 720.
TEST_F(StripRuntimeCommandTest, AWidthChangeGoesThroughTheEditWhenAnyColumnIsGrouped) {
    lay({600, 600, 600});
    group(9, 8);
    ASSERT_GE(Access::windows(runtime).at(1).frameAtZeroOffset.x, 0);
    select(7);
    runtime.perform(Command::cycleWidth());
    EXPECT_TRUE(Access::isArranging(runtime));
    EXPECT_FALSE(Access::isResizing(runtime));
    finish();
    EXPECT_EQ(simFrame(7).width, 720);
}

// With no grouped column, a width change takes the resizing route: the strip is busy until the
// window has taken its width, then the row is packed again and one message reports the width. The
// message follows what the window took, not what was asked: 960 under a limit of 900 is reported
// as 900.
TEST_F(StripRuntimeCommandTest, TheDirectRouteResizesPlacesAndRepacks) {
    const struct {
        const char* name;
        std::function<void(StripRuntimeCommandTest&)> run;
        std::optional<mac::Size> limit;  // the application's largest size for window 7
        double width;                    // window 7's width afterwards
        std::string text;
    } cases[] = {
        {"full width", [](auto& t) { t.runtime.setSelectedWidth(WidthPreference::fraction(1.0)); }, std::nullopt, 1440,
         "Ширина окна: 1440 пт."},
        {"narrower", [](auto& t) { t.runtime.perform(Command::widen(-1)); }, std::nullopt, 456, "Ширина окна: 456 пт."},
        {"clamped by the application", [](auto& t) { t.runtime.setSelectedWidth(WidthPreference::points(960)); },
         mac::Size{900, 2000}, 900, "Приложение ограничило ширину: 900 пт."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        // Assigned in each round, including the cases without a limit, so that a limit set by one
        // case would not carry over to the next.
        sim.window(7).maximumSize = c.limit;
        lay({600, 600, 600});
        c.run(*this);
        EXPECT_TRUE(Access::isResizing(runtime));
        EXPECT_TRUE(runtime.controls().isBusy);
        finish();
        EXPECT_FALSE(Access::isResizing(runtime));
        // The task has to be let go as well as the flag: the strip must hold nothing of a finished
        // resize.
        EXPECT_FALSE(Access::hasResizeTask(runtime));
        EXPECT_FALSE(runtime.controls().isBusy);
        EXPECT_EQ(texts, std::vector<std::string>{c.text});
        const auto& windows = Access::windows(runtime);
        // The stored frame must hold the width the window really took, because the next column is
        // placed from it. At 456 points the second column starts 468 to the right of the first, 12
        // being the gap.
        EXPECT_EQ(windows.at(0).frameAtZeroOffset.width, c.width);
        // Re-packed from the width the window took, and scrolled to the selected column.
        EXPECT_EQ(windows.at(1).frameAtZeroOffset.x, windows.at(0).frameAtZeroOffset.x + c.width + 12);
        EXPECT_EQ(simFrame(7).width, c.width);
        EXPECT_DOUBLE_EQ(Access::animator(runtime).position(), Access::target(runtime, 0));
    }
    // At full width the window stands at the viewport's left edge.
    sim.window(7).maximumSize.reset();
    lay({600, 600, 600});
    runtime.setSelectedWidth(WidthPreference::fraction(1.0));
    finish();
    EXPECT_EQ(simFrame(7).x, 0);
}

// The first toggle stores the old width under the window's token and goes to 1440; the second
// restores 700 and drops the entry. Without the entry, a window already at full width has nothing
// to return to and falls back to half, 720.
TEST_F(StripRuntimeCommandTest, FullWidthRemembersTheWidthItReplacedUntilToggledBack) {
    lay({700, 600, 600});
    runtime.perform(Command::fullWidth());
    finish();
    EXPECT_EQ(simFrame(7).width, 1440);
    EXPECT_EQ(Access::widthBeforeFull(runtime).at(token(7)), 700);
    runtime.perform(Command::fullWidth());
    finish();
    EXPECT_EQ(simFrame(7).width, 700);
    EXPECT_TRUE(Access::widthBeforeFull(runtime).empty());

    // Full width with nothing remembered: half the viewport.
    lay({1440, 600, 600});
    runtime.perform(Command::fullWidth());
    finish();
    EXPECT_EQ(simFrame(7).width, 720);

    // A remembered width outlives its window's stay in the strip.
    Access::setWidthBeforeFull(runtime, token(9), 500);
    lay({600, 600});
    EXPECT_EQ(Access::widthBeforeFull(runtime).at(token(9)), 500);
}

TEST_F(StripRuntimeCommandTest, AWindowThatCannotBeResizedSaysSoAndIsReadAgainNextTime) {
    lay({600, 600, 600});
    // Changed after the layout, so the strip meets the refusal during the width change itself.
    sim.window(7).sizeSettable = false;
    runtime.setSelectedWidth(WidthPreference::points(800));
    finish();
    EXPECT_EQ(texts, std::vector<std::string>{unresizableText});
    ASSERT_TRUE(runtime.controls().selection);
    EXPECT_FALSE(runtime.controls().selection->canResize);
    EXPECT_EQ(simFrame(7).width, 600);
    // A window that refuses a size is not a failure of the strip: the arrangement stays available,
    // unlike in the next test, where input is suspended.
    EXPECT_TRUE(runtime.controls().arrangementAvailable);

    texts.clear();
    // The earlier refusal must not be kept as a fact about the window. The next attempt has to ask
    // again, or the window could not be resized for the rest of its stay.
    sim.window(7).sizeSettable = true;
    runtime.setSelectedWidth(WidthPreference::points(800));
    finish();
    EXPECT_EQ(texts, std::vector<std::string>{"Ширина окна: 800 пт."});
    EXPECT_TRUE(runtime.controls().selection->canResize);
}

TEST_F(StripRuntimeCommandTest, AWidthThatEndsOutsideTheViewportPausesTheStrip) {
    lay({600, 600, 600});
    // The application takes no less than 1000 points: centred for 400, it would reach past the right edge.
    sim.window(7).minimumSize = mac::Size{1000, 50};
    // Centred for 400 points the window would start at 520, and with the 1000 it insists on it
    // would end at 1520, beyond 1440.
    runtime.setSelectedWidth(WidthPreference::points(400));
    finish();
    EXPECT_EQ(texts, std::vector<std::string>{unconfirmedText});
    EXPECT_TRUE(Access::inputSuspended(runtime));
    EXPECT_FALSE(Access::isResizing(runtime));
    // The stored width stays at the last confirmed 600. Input is suspended, but the resizing flag
    // is down, so the strip waits for a refresh and is not stuck in a resize.
    EXPECT_EQ(Access::windows(runtime).at(0).frameAtZeroOffset.width, 600);
}

// Commands given during a resize are dropped, not queued. If the widening ran later the window
// would end at 944 and a second message would appear.
TEST_F(StripRuntimeCommandTest, WhileTheWindowIsResizedCommandsAreRefused) {
    lay({600, 600, 600});
    runtime.setSelectedWidth(WidthPreference::points(800));
    runtime.perform(Command::focus(1));
    runtime.perform(Command::widen(1));
    EXPECT_EQ(runtime.selectedIndex(), 0);
    finish();
    EXPECT_EQ(texts, std::vector<std::string>{"Ширина окна: 800 пт."});
    EXPECT_EQ(simFrame(7).width, 800);
}

TEST_F(StripRuntimeCommandTest, AStopAtTheYieldWritesNothingAndSaysNothing) {
    lay({600, 600, 600});
    runtime.setSelectedWidth(WidthPreference::points(800));
    runtime.stop();
    // Cleared after stop(), so that the check concerns what the width change says later, not what
    // stopping itself may report.
    texts.clear();
    finish();
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(simFrame(7).width, 600);
    EXPECT_FALSE(Access::isResizing(runtime));
}

// Covers two moments of cancelling. Once started, the task clears the resizing flag itself;
// cancelled before its first turn it has no chance to, so the flag stays up until tick() notices.
TEST_F(StripRuntimeCommandTest, ACancelledWidthChangeFreesTheStripWhileItsRunIsCurrent) {
    // The workspace cancels a strip's tasks without a new run; a strip left resizing would refuse everything.
    lay({600, 600, 600});
    runtime.setSelectedWidth(WidthPreference::points(800));
    executor.runUntilIdle(1);  // the task now waits at its yield
    Access::cancelResizeTask(runtime);
    executor.runUntilIdle();
    EXPECT_FALSE(Access::isResizing(runtime));
    EXPECT_FALSE(runtime.controls().isBusy);
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(simFrame(7).width, 600);

    // Cancelled before its first turn, it never runs at all: the next tick frees the strip.
    runtime.setSelectedWidth(WidthPreference::points(800));
    Access::cancelResizeTask(runtime);
    executor.runUntilIdle();
    EXPECT_TRUE(Access::isResizing(runtime));
    Access::tick(runtime);
    EXPECT_FALSE(Access::isResizing(runtime));
    // A full width change proves the strip usable again, which the lowered flag alone would not.
    runtime.setSelectedWidth(WidthPreference::points(800));
    finish();
    EXPECT_EQ(simFrame(7).width, 800);
}

// ---- Pins ----

TEST_F(StripRuntimeCommandTest, PinningMovesTheColumnToItsEdgeAndTogglesOff) {
    lay({600, 600, 600});
    // For a pin, true stands for the right side and false for the left. The message is there
    // before finish(), while the column's move is checked after it.
    runtime.perform(Command::pin(true));
    EXPECT_EQ(texts, std::vector<std::string>{"Колонка закреплена у правого края."});
    finish();
    EXPECT_EQ(order(), tokens({8, 9, 7}));
    // The pin names its column by a window's token and not by an index, so it still fits after the
    // column has moved from place 0 to place 2.
    EXPECT_EQ(Access::pin(runtime), (StripModeRuntime::Pin{token(7), PinSide::right}));

    // The other side, from the same column: it moves to the left end and stays pinned.
    texts.clear();
    select(7);
    runtime.perform(Command::pin(false));
    finish();
    EXPECT_EQ(order(), tokens({7, 8, 9}));
    EXPECT_EQ(Access::pin(runtime), (StripModeRuntime::Pin{token(7), PinSide::left}));
    EXPECT_EQ(texts.front(), "Колонка закреплена у левого края.");

    // Another column takes the pin.
    select(9);
    // There is one pin at a time. Taking it for 9 releases 7 without a separate unpin, and 7
    // simply follows in the order.
    runtime.perform(Command::pin(false));
    finish();
    EXPECT_EQ(Access::pin(runtime), (StripModeRuntime::Pin{token(9), PinSide::left}));
    EXPECT_EQ(order(), tokens({9, 7, 8}));

    // The same side again from the pinned column: unpinned.
    texts.clear();
    select(9);
    runtime.perform(Command::pin(false));
    EXPECT_FALSE(Access::pin(runtime));
    // The placement kept for the pinned column must go at once, before finish(), together with the
    // pin.
    EXPECT_TRUE(Access::pinnedPlaced(runtime).empty());
    EXPECT_EQ(texts, std::vector<std::string>{"Колонка откреплена."});
    finish();
}

TEST_F(StripRuntimeCommandTest, ASingleColumnIsNotPinned) {
    lay({600, 600});
    // Two windows in one column still count as one column, which has no others to stand beside.
    // The request is refused without a message.
    group(8, 7);
    runtime.togglePin(PinSide::right);
    EXPECT_FALSE(Access::pin(runtime));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(texts.empty());
}

}  // namespace
}  // namespace zorlan
