/*
 * Runs whole arrangement edits of the strip against a simulated Mac: resizing, moving and stacking
 * columns, minimap drags, ordering by document type and restoring a saved layout. An edit marks
 * the strip as arranging at once, then plans, writes and commits as a task on the executor, so a
 * test can look at the state before, during and after the writes. Checks compare the model, the
 * strip's window list, the simulated screen and the texts shown to the user. Failure, cancellation
 * and stop each have their own rules for what stays unchanged and which flags are released.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StripRuntimeColumnsTest.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace zorlan {
namespace {

using Access = StripModeRuntimeTestAccess;
using Action = StripArrangementAction;
constexpr std::int32_t arrangementTextEdit = columnsTextEdit;
// This and the texts below are compared whole with what the runtime says, so a change of wording
// there has to be made here too.
const std::string failedText = "Не удалось составить группу с этими размерами. Прежний порядок сохранён.";
const std::string partialText =
    "Приложение ограничило раскладку. Часть окон могла изменить размер. Нажмите «Разместить окна» для продолжения.";
const std::string unfittedText =
    "Минимальные размеры окон не помещаются в группу. Часть размеров изменилась; нажмите «Разместить окна» для "
    "продолжения.";
const std::string restorationFailedText =
    "Не удалось безопасно восстановить сохранённую группу. Раскладка в файле сохранена; обновите размещение для "
    "продолжения.";

std::string summary(int columns, int windows) {
    return "Раскладка обновлена. Колонок: " + std::to_string(columns) + ", окон: " + std::to_string(windows) + ".";
}

// The columns world of the command tests (TextEdit's windows 7, 8 and 9 on desktop 101 of one 1440 × 900 display),
// with the stacking these tests need.
class StripRuntimeArrangementTest : public StripRuntimeColumnsTest {
public:
    // Stacks window `joining` under window `into`, in the model, the strip's windows and on screen.
    void stack(int joining, int into) {
        // The proposal is a separate value; the runtime's own arrangement stays as it is until the
        // grouping and its frames are both known to be valid.
        auto grouped = Access::arrangement(runtime).proposing(
            Action::group(token(joining), token(into), ColumnPresentation::stack), context.viewport);
        ASSERT_TRUE(grouped);
        const auto planned = grouped->frames(context.viewport);
        ASSERT_TRUE(planned);
        std::vector<StripScrollWindow> windows;
        for (const auto& item : *planned) {
            // Each planned token is looked up among the fixture's identities, so lay() must have
            // created the windows before this is called.
            const auto identity = std::find_if(identities.begin(), identities.end(),
                                               [&](const NativeWindowIdentity& each) { return each.token == item.token; });
            windows.push_back({*identity, item.frame});
            // The simulated window is moved as well. Otherwise a later edit would read a screen
            // that disagrees with the model.
            sim.setWindowFrame(identity->windowID, {item.frame.x, item.frame.y, item.frame.width, item.frame.height});
        }
        // Read before the model changes and handed back as an index, not as a window. Stacking 9
        // under 8 keeps the order 7, 8, 9, so the index still means the same window.
        const int selected = runtime.selectedIndex();
        Access::setArrangement(runtime, *grouped);
        Access::setWindows(runtime, std::move(windows), selected);
        executor.runUntilIdle();
    }

    std::vector<Uuid> columnIds() const {
        std::vector<Uuid> ids;
        for (const auto& column : Access::arrangement(runtime).activeColumns()) ids.push_back(column.id);
        return ids;
    }
    // Reads the strip's window list, not the columns of the model, so it shows what was committed
    // to the strip.
    std::vector<WindowToken> order() const {
        std::vector<WindowToken> tokens;
        for (const auto& window : Access::windows(runtime)) tokens.push_back(window.identity.token);
        return tokens;
    }
    std::vector<WindowToken> tokens(std::initializer_list<int> windows) const {
        std::vector<WindowToken> result;
        for (const int n : windows) result.push_back(token(n));
        return result;
    }
    double position() { return Access::animator(runtime).position(); }
    mac::Rect simFrame(int window) { return sim.window(static_cast<std::uint32_t>(window)).frame; }
    // Lets the edit run to its end and the scroll settle.
    void finish() {
        // The first call runs the work already queued; advancing the clock by two seconds then
        // lets delayed work and the scroll animation go on.
        executor.runUntilIdle();
        executor.advance(2);
    }
};

// ---- Admission ----

TEST_F(StripRuntimeArrangementTest, AnEditThatMayNotStartDoesNothingAndSaysNothing) {
    const struct {
        const char* name;
        std::function<void(StripRuntimeArrangementTest&)> set;
    } cases[] = {
        {"collecting", [](auto& t) { Access::isCollecting(t.runtime) = true; }},
        {"resizing", [](auto& t) { Access::isResizing(t.runtime) = true; }},
        {"applying a policy", [](auto& t) { Access::isApplyingPolicy(t.runtime) = true; }},
        {"arranging", [](auto& t) { Access::isArranging(t.runtime) = true; }},
        {"exiting", [](auto& t) { Access::exiting(t.runtime) = true; }},
        {"suspended", [](auto& t) { Access::inputSuspended(t.runtime) = true; }},
        {"not armed", [](auto& t) { Access::inputArmed(t.runtime) = false; }},
        {"without windows", [](auto& t) { Access::setWindows(t.runtime, {}, 0); }},
        {"without context", [](auto& t) { Access::context(t.runtime).reset(); }},
        {"without lease", [](auto& t) { Access::lease(t.runtime).reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripRuntimeArrangementTest& self = *this;
        // A case may have removed the context or the lease, so they are put back before the next
        // one. The windows are laid again for the same reason.
        Access::arm(runtime, lease, context, sim.screens().screens().front());
        lay({600, 600, 600});
        // Undoes the "arranging" case, whose flag the clean-up at the end of the loop leaves
        // alone.
        Access::isArranging(runtime) = false;
        c.set(self);
        // The "arranging" case has the flag set already. Comparing with the earlier value shows
        // that a refused edit neither sets the flag nor clears one it doesn't own.
        const bool busyBefore = Access::isArranging(runtime);
        runtime.editArrangement(Action::width(token(8), 500), std::nullopt);
        EXPECT_FALSE(Access::hasArrangementTask(runtime));
        EXPECT_EQ(Access::isArranging(runtime), busyBefore);
        finish();
        EXPECT_TRUE(texts.empty());
        EXPECT_EQ(simFrame(8).width, 600);
        Access::isCollecting(runtime) = Access::isResizing(runtime) = Access::isApplyingPolicy(runtime) = false;
        Access::exiting(runtime) = Access::inputSuspended(runtime) = false;
        Access::inputArmed(runtime) = true;
    }
}

// ---- Edits over the simulated Mac ----

TEST_F(StripRuntimeArrangementTest, AnEditCancelledBeforeItRanLeavesTheStripFreeForTheNext) {
    lay({600, 600, 600});
    runtime.editArrangement(Action::width(token(8), 500), std::nullopt);
    Access::cancelArrangementTask(runtime);  // as the workspace does, without a new generation
    executor.runUntilIdle();
    EXPECT_EQ(simFrame(8).width, 600);
    // A strip that is still arranging refuses an edit, so this one reaches width 500 only if the
    // cancelled edit gave the flag back.
    runtime.editArrangement(Action::width(token(8), 500), std::nullopt);
    finish();
    EXPECT_EQ(simFrame(8).width, 500);
    EXPECT_FALSE(Access::isArranging(runtime));
}

TEST_F(StripRuntimeArrangementTest, EditsCommitSelectAndCentreTheEditedColumn) {
    // Sizing selects the window that was sized: 7 is selected before the width edit and 8 after
    // it. Moving 9 before 7 leaves the selection on 8, although its index goes from 1 to 2. With
    // nothing selected, the first window is taken.
    const struct {
        const char* name;
        bool stacked;  // window 9 stacked under window 8 before the edit
        // A function, because column identifiers exist only after the windows have been laid in
        // the loop.
        std::function<Action(const StripRuntimeArrangementTest&)> action;
        int selectedBefore;  // an index into the strip's windows; -1: none
        std::vector<int> orderAfter;
        int selectedAfter;  // a window number
        int columns;
        double width8;  // window 8's width on screen afterwards
    } cases[] = {
        {"the current order", false, [](const auto& t) { return Action::orderColumns(t.columnIds()); }, 2, {7, 8, 9},
         9, 3, 600},
        {"a column move", false, [](const auto& t) { return Action::moveColumn(t.token(7), 1); }, 0, {8, 7, 9}, 7, 3,
         600},
        {"a move before", false, [](const auto& t) { return Action::move(t.token(9), t.token(7)); }, 1, {9, 7, 8}, 8, 3,
         600},
        {"a width", false, [](const auto& t) { return Action::width(t.token(8), 500); }, 0, {7, 8, 9}, 8, 3, 500},
        {"a height", true, [](const auto& t) { return Action::height(t.token(9), 2); }, 0, {7, 8, 9}, 9, 2, 600},
        {"no selection", false, [](const auto&) { return Action::widthAll(500); }, -1, {7, 8, 9}, 7, 3, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        lay({600, 600, 600}, c.selectedBefore);
        if (c.stacked) stack(9, 8);
        // Taken after stacking, which already gave window 9 a share of the column; the check below
        // is about the growth from that share.
        const double height9 = simFrame(9).height;
        runtime.editArrangement(c.action(*this), std::nullopt);
        // Set before the executor has run anything, so a second edit made in the same turn would
        // already be refused.
        EXPECT_TRUE(Access::isArranging(runtime));
        EXPECT_TRUE(runtime.controls().isBusy);
        finish();

        EXPECT_FALSE(Access::isArranging(runtime));
        EXPECT_FALSE(Access::hasArrangementTask(runtime));
        std::vector<WindowToken> expected;
        for (const int n : c.orderAfter) expected.push_back(token(n));
        EXPECT_EQ(order(), expected);
        ASSERT_TRUE(Access::selectedToken(runtime));
        EXPECT_EQ(*Access::selectedToken(runtime), token(c.selectedAfter));
        // Exactly one message for each edit. The height case reports two columns and three
        // windows, since 8 and 9 share a column.
        EXPECT_EQ(texts, std::vector<std::string>{summary(c.columns, 3)});
        EXPECT_EQ(simFrame(8).width, c.width8);
        if (c.stacked) {
            EXPECT_GT(simFrame(9).height, height9);
        }
        // The view rests centred on the selected column, where the next re-centring would leave it.
        EXPECT_DOUBLE_EQ(position(), Access::offset(runtime, runtime.selectedIndex()));
    }
}

TEST_F(StripRuntimeArrangementTest, AWindowKeptAtAnotherSizeIsCommittedAtItAndTheStripPlannedAroundIt) {
    lay({600, 600, 600});
    // The edit asks for 500, but the application lets the window grow no wider than 450.
    sim.window(8).maximumSize = mac::Size{450, 2000};
    runtime.editArrangement(Action::width(token(8), 500), std::nullopt);
    finish();
    EXPECT_EQ(texts, std::vector<std::string>{summary(3, 3)});
    const auto& windows = Access::windows(runtime);
    EXPECT_EQ(windows.at(1).frameAtZeroOffset.width, 450);
    EXPECT_EQ(Access::arrangement(runtime).observed().at(token(8)).frame.width, 450);
    // The next window follows the width the application kept: from window 8's x it starts 450 + 12
    // = 462 further on, not the 512 that the requested width would give.
    EXPECT_EQ(windows.at(2).frameAtZeroOffset.x, windows.at(1).frameAtZeroOffset.x + 450 + 12);
}

TEST_F(StripRuntimeArrangementTest, AFailedWriteKeepsTheModelAndSaysWhatToDo) {
    // Window 9 is stacked under window 8 and asked for twice window 8's height: 8 shrinks to 287, 9 grows to 575.
    const struct {
        const char* name;
        std::function<void(mac::SimulatedMac&)> fault;
        std::string text;
    } cases[] = {
        // Window 9's write lands long after the transaction stopped waiting for it.
        {"a write that lands late", [](mac::SimulatedMac& sim) { sim.window(9).writeDelay = 5; }, partialText},
        // The application keeps window 8 taller than its share: both fit the screen, not the stack.
        {"too tall a minimum", [](mac::SimulatedMac& sim) { sim.window(8).minimumSize = {100, 600}; }, unfittedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        // A failed write disarms both flags, so the previous case has left them off, and a strip
        // without armed input would refuse the edit.
        Access::inputArmed(runtime) = Access::membershipArmed(runtime) = true;
        sim.window(9).writeDelay = 0;
        // Together with the line above, this removes the fault of the previous case before the
        // windows are laid again.
        sim.window(8).minimumSize = {100, 50};
        lay({600, 600, 600});
        stack(9, 8);
        // Longer than the five-second write delay, so a write left over from the previous case has
        // landed before the new fault is set.
        executor.advance(6);
        c.fault(sim);
        // Copies taken after stacking and before the edit. A failed edit must leave the model and
        // the window list equal to them, whatever has happened to the windows on screen.
        const auto before = Access::arrangement(runtime);
        const auto windowsBefore = Access::windows(runtime);
        runtime.editArrangement(Action::height(token(9), 2), std::nullopt);
        finish();
        EXPECT_EQ(texts, std::vector<std::string>{c.text});
        EXPECT_EQ(Access::arrangement(runtime), before);
        EXPECT_EQ(Access::windows(runtime), windowsBefore);
        // Some windows may have been written by now, so the strip stops taking input until it is
        // placed again, as the text asks.
        EXPECT_FALSE(Access::inputArmed(runtime));
        EXPECT_FALSE(Access::membershipArmed(runtime));
        EXPECT_FALSE(Access::isArranging(runtime));
    }
}

TEST_F(StripRuntimeArrangementTest, AnEditThatCannotBePlannedWritesNothing) {
    lay({600, 600, 600});
    // Window 8 left the strip's desktop: its re-read no longer fits.
    sim.window(8).spaces = {102};
    runtime.editArrangement(Action::width(token(8), 500), std::nullopt);
    finish();
    EXPECT_EQ(texts, std::vector<std::string>{failedText});
    EXPECT_EQ(simFrame(8).width, 600);
    // Nothing was written, so the strip stays armed and a further edit may start. This is the
    // difference from an edit that fails while writing.
    EXPECT_TRUE(Access::inputArmed(runtime));
    EXPECT_FALSE(Access::isArranging(runtime));
}

TEST_F(StripRuntimeArrangementTest, AStopOrRestartDuringTheWriteLeavesEverythingToTheNewGeneration) {
    const struct {
        const char* name;
        bool cancelOnly;  // the workspace cancels the edit without renewing the generation
    } cases[] = {{"cancelled", true}, {"stopped", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        Access::arm(runtime, lease, context, sim.screens().screens().front());
        lay({600, 600, 600});
        sim.window(8).writeDelay = 0.1;
        runtime.editArrangement(Action::width(token(8), 500), std::nullopt);
        // Stops the clock inside the write, which takes 0.1 seconds, so the edit has begun but
        // can't have committed.
        executor.advance(0.03);
        ASSERT_TRUE(Access::isArranging(runtime));
        if (c.cancelOnly) {
            // The edit's own task, as the workspace would cancel it.
            Access::cancelArrangementTask(runtime);
        } else {
            runtime.stop();
            Access::isArranging(runtime) = true;  // the next generation's own edit
        }
        // Taken after the cancel or stop, so the comparison covers only what the interrupted edit
        // does on its way out.
        const auto windows = Access::windows(runtime);
        finish();
        EXPECT_TRUE(texts.empty());
        EXPECT_EQ(Access::windows(runtime), windows);
        // A cancelled edit still belongs to the current generation and must release the flag.
        // After a stop the flag stands for somebody else's edit, so the old one must leave it set.
        EXPECT_EQ(Access::isArranging(runtime), !c.cancelOnly);
        sim.window(8).writeDelay = 0;
        Access::isArranging(runtime) = false;
    }
}

TEST_F(StripRuntimeArrangementTest, WithALeftPinTheEditedColumnIsCentredInTheScrollViewport) {
    lay({300, 600, 600}, 2);
    Access::setPin(runtime, StripModeRuntime::Pin{token(7), StripModeRuntime::PinSide::left});
    // Orders the columns as they already are. Nothing moves, but the edit still commits and
    // centres the selected column, which is what this test looks at.
    runtime.editArrangement(Action::orderColumns(columnIds()), std::nullopt);
    finish();
    const StripRect scrolling = Access::scrollViewport(runtime, context);
    // Makes sure that the pin really narrows the scrolling area; with equal viewports the checks
    // below couldn't tell which one was used.
    ASSERT_NE(scrolling, context.viewport);
    const auto& nine = Access::windows(runtime).at(2).frameAtZeroOffset;
    // The position that puts half of the free width on either side of the window. In a viewport
    // 1000 wide, for instance, a window of 600 leaves 400, so the view stops 200 before the
    // window's left edge.
    EXPECT_DOUBLE_EQ(position(), (nine.x - scrolling.x) - (scrolling.width - nine.width) * 0.5);
    EXPECT_DOUBLE_EQ(position(), Access::offset(runtime, 2));
}

// ---- Minimap drags ----

class StripRuntimeMinimapDragTest : public StripRuntimeArrangementTest {
public:
    // The group orders reported to the callback, oldest first, so a repeated report would show.
    std::vector<std::vector<std::string>> told;

    // Columns of window 7 ("word"), 8 ("tables") and 9 ("slides"), grouped in that order, "pdf" known as well.
    StripRuntimeMinimapDragTest() {
        lay({400, 400, 400});
        // Each window's type is its title.
        runtime.documentType = [](const std::optional<std::string>&, const std::optional<std::string>&,
                                  const std::string& title) { return title; };
        Access::setTitles(runtime, {{token(7), "word"}, {token(8), "tables"}, {token(9), "slides"}});
        // The three columns already stand in this order, so no ordering edit is needed here and
        // the tests start with an idle strip.
        runtime.configureTypeGrouping(true, {"word", "tables", "pdf", "slides"});
        // Attached after the grouping is configured, so `told` holds what a test causes and
        // nothing from the set-up.
        runtime.onTypeGroupOrderChanged = [this](const std::vector<std::string>& order) { told.push_back(order); };
    }
};

TEST_F(StripRuntimeMinimapDragTest, ADragOverAStalePictureOrThatTheOrderingRefusesDoesNothing) {
    const auto ids = columnIds();
    // `expected` is the column order that the dragged picture showed, and `grouped` is the
    // grouping it showed. Either one differing from the strip's present state makes the drag
    // stale.
    const struct {
        const char* name;
        std::vector<Uuid> expected;
        bool grouped;
        Uuid source;
        Uuid target;
    } cases[] = {
        {"stale order", {ids[1], ids[0], ids[2]}, true, ids[2], ids[0]},
        {"grouping differs", ids, false, ids[2], ids[0]},
        {"onto itself", ids, true, ids[1], ids[1]},
        {"unknown column", ids, true, Uuid::random(), ids[0]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.moveIndicatorColumn(c.source, c.target, c.expected, c.grouped);
        // Checked before the executor runs: a refused drag never starts an edit, so there is
        // nothing to undo and no text to show.
        EXPECT_FALSE(Access::isArranging(runtime));
        finish();
        EXPECT_TRUE(texts.empty());
        EXPECT_EQ(order(), tokens({7, 8, 9}));
    }
}

TEST_F(StripRuntimeMinimapDragTest, AGroupedDragStoresTheNewGroupOrderOnlyWhenTheEditCommits) {
    const auto ids = columnIds();
    runtime.moveIndicatorColumn(ids[2], ids[0], ids, true);
    ASSERT_TRUE(Access::isArranging(runtime));
    // The drag is under way, but the old order still holds. It is replaced together with the
    // commit, so a failed edit can't leave the groups and the columns disagreeing.
    EXPECT_EQ(runtime.typeGroupOrder(), (std::vector<std::string>{"word", "tables", "pdf", "slides"}));
    EXPECT_TRUE(told.empty());
    finish();
    // "slides" was dropped on "word" and goes in front of it. "pdf" has no column at the moment
    // but keeps its place behind "tables".
    const std::vector<std::string> moved{"slides", "word", "tables", "pdf"};
    EXPECT_EQ(order(), tokens({9, 7, 8}));
    EXPECT_EQ(runtime.typeGroupOrder(), moved);
    EXPECT_EQ(told, std::vector<std::vector<std::string>>{moved});

    // An edit that never commits leaves the group order alone.
    told.clear();
    // The identifiers are read again because the strip now stands as 9, 7, 8; the earlier ones
    // would make this a stale drag, which starts nothing.
    runtime.moveIndicatorColumn(columnIds()[2], columnIds()[0], columnIds(), true);
    // Stops before the executor has run the edit, so it can't commit.
    runtime.stop();
    finish();
    EXPECT_EQ(runtime.typeGroupOrder(), moved);
    EXPECT_TRUE(told.empty());
}

TEST_F(StripRuntimeMinimapDragTest, AnUngroupedDragMovesOneColumnAndKeepsTheGroupOrder) {
    Access::setGroupsByType(runtime, false);
    const auto ids = columnIds();
    // Dragging to the right puts the column behind its target: 7 dropped on 9 gives 8, 9, 7. In
    // the grouped drag to the left above, the column landed in front of its target.
    runtime.moveIndicatorColumn(ids[0], ids[2], ids, false);
    finish();
    EXPECT_EQ(order(), tokens({8, 9, 7}));
    EXPECT_EQ(runtime.typeGroupOrder(), (std::vector<std::string>{"word", "tables", "pdf", "slides"}));
    EXPECT_TRUE(told.empty());
}

// ---- Adoption ----

TEST_F(StripRuntimeArrangementTest, AdoptionKeepsTheOldIndexWhenTheSelectedWindowIsNotInTheNewList) {
    // When the selected window is known, its place in the new list wins: window 9 is at index 2.
    // Otherwise the old index is kept and limited to the list: 2 becomes 1 in a list of two, and 0
    // in an empty one.
    const struct {
        const char* name;
        std::vector<int> adopted;
        int indexBefore;
        std::optional<int> selected;
        int indexAfter;
    } cases[] = {
        {"found", {7, 8, 9}, 0, 9, 2},
        {"missing, index kept", {7, 8, 9}, 1, std::nullopt, 1},
        {"missing, index clamped", {7, 8}, 2, std::nullopt, 1},
        {"empty list", {}, 2, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay({600, 600, 600}, c.indexBefore);
        std::vector<StripScrollWindow> windows;
        // The windows dropped from the strip are named separately, so each of the three is either
        // in the new list or in this set.
        std::unordered_set<WindowToken> retired;
        for (const int n : {7, 8, 9}) {
            const bool kept = std::find(c.adopted.begin(), c.adopted.end(), n) != c.adopted.end();
            if (kept)
                windows.push_back(Access::windows(runtime).at(static_cast<std::size_t>(n - 7)));
            else
                retired.insert(token(n));
        }
        const std::optional<WindowToken> selected =
            c.selected ? std::optional<WindowToken>(token(*c.selected)) : std::nullopt;
        ASSERT_TRUE(Access::adoptArrangement(runtime, windows, retired, selected));
        EXPECT_EQ(Access::windows(runtime).size(), c.adopted.size());
        EXPECT_EQ(runtime.selectedIndex(), c.indexAfter);
    }
}

TEST_F(StripRuntimeArrangementTest, AdoptionTitlesAWindowByItsTitleElseByItsApplicationAndNumber) {
    lay({600, 600, 600});
    // Starts without titles, so each one below has to come from the adoption.
    Access::setTitles(runtime, {});
    sim.window(7).title = "Отчёт";
    sim.window(8).title = "";
    sim.window(9).title = "";
    Access::setCurrentProcesses(runtime, {StripCatalogProcess(arrangementTextEdit,
                                                              *FileUrl::parse("file:///Applications/TextEdit.app/"),
                                                              std::nullopt, "com.apple.TextEdit", "TextEdit")});
    const auto all = Access::windows(runtime);
    // Windows 7 and 8 are adopted while their process is known; the list is then emptied, so
    // window 9, adopted second, finds no application name.
    ASSERT_TRUE(Access::adoptArrangement(runtime, {all.at(0), all.at(1)}, {}, std::nullopt));
    Access::setCurrentProcesses(runtime, {});
    ASSERT_TRUE(Access::adoptArrangement(runtime, all, {}, std::nullopt));
    const auto& titles = Access::titles(runtime);
    EXPECT_EQ(titles.at(token(7)), "Отчёт");
    // Still carries the application's name after the second adoption, when the process was no
    // longer known: a title found once is kept.
    EXPECT_EQ(titles.at(token(8)), "TextEdit · 8");
    EXPECT_EQ(titles.at(token(9)), "Окно · 9");
}

// ---- Grouping by document type ----

TEST_F(StripRuntimeArrangementTest, ConfiguringTheSameGroupingTwiceChangesAndPublishesNothing) {
    lay({600, 600, 600});
    int published = 0;
    // Attached after laying the windows, so their publications aren't counted.
    runtime.onMinimap = [&](const StripMinimap&) { ++published; };
    runtime.configureTypeGrouping(true, {"word", "tables"});
    // The first configuration changes the grouping and publishes once; the identical one after it
    // must leave the count at 1.
    EXPECT_EQ(published, 1);
    runtime.configureTypeGrouping(true, {"word", "tables"});
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(runtime.groupsByType());
}

TEST_F(StripRuntimeArrangementTest, TypeOrderingEditsOnlyWhenGroupingWouldMoveColumns) {
    const struct {
        const char* name;
        bool grouped;
        std::vector<std::string> types;  // of windows 7, 8, 9
        bool edits;
    } cases[] = {
        {"grouping off", false, {"tables", "word", "word"}, false},
        {"one type", true, {"word", "word", "word"}, false},
        {"out of order", true, {"tables", "word", "word"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay({400, 400, 400});
        // The callback ignores its arguments and answers by the order of the calls: the first
        // three stand for windows 7, 8 and 9, then the types repeat. This relies on windows being
        // classified in strip order and in complete rounds.
        std::size_t i = 0;
        runtime.documentType = [&](const std::optional<std::string>&, const std::optional<std::string>&,
                                   const std::string&) { return c.types.at(i++ % 3); };
        runtime.configureTypeGrouping(c.grouped, {"word", "tables"});
        EXPECT_EQ(Access::isArranging(runtime), c.edits);
        finish();
        // "word" comes before "tables", so 8 and 9 move ahead of 7. Those two share a type and
        // keep their order.
        EXPECT_EQ(order(), c.edits ? tokens({8, 9, 7}) : tokens({7, 8, 9}));
        runtime.configureTypeGrouping(false, {});
        // The callback refers to the counter of this round, which ends here, so it must not stay
        // attached.
        runtime.documentType = nullptr;
    }
}

TEST_F(StripRuntimeArrangementTest, ATypeChangeWhileTheButtonIsHeldIsAppliedAtTheFirstTickAfterRelease) {
    lay({400, 400, 400});
    runtime.configureTypeGrouping(true, {"word", "tables"});
    sim.setPressedMouseButtons(1);
    runtime.documentType = [&](const std::optional<std::string>&, const std::optional<std::string>&,
                               const std::string& title) { return title == "Таблица" ? "tables" : "word"; };
    // Only window 7 has the title that means "tables". The others fall to "word", so the grouping
    // would send 7 to the end.
    Access::setTitles(runtime, {{token(7), "Таблица"}});
    // Marks the type change as pending by hand, the state in which the next tick has to decide
    // whether it may reorder.
    Access::setNeedsTypeOrdering(runtime, true);
    Access::tick(runtime);
    EXPECT_FALSE(Access::isArranging(runtime));
    // The tick made with the button down must keep the request. If it were cleared here, the
    // change would be lost and the tick after release would do nothing.
    EXPECT_TRUE(Access::needsTypeOrdering(runtime));

    sim.setPressedMouseButtons(0);
    Access::tick(runtime);
    EXPECT_TRUE(Access::isArranging(runtime));
    finish();
    EXPECT_EQ(order(), tokens({8, 9, 7}));
}

TEST_F(StripRuntimeArrangementTest, AHintWithoutABundleTakesTheProcesss) {
    lay({400, 400});
    std::vector<std::optional<std::string>> bundles;
    runtime.documentType = [&](const std::optional<std::string>& bundle, const std::optional<std::string>&,
                               const std::string&) {
        bundles.push_back(bundle);
        return std::string("word");
    };
    StripLayoutRestoration restoration;
    // The window has a hint, but one without a bundle identifier. Having a hint must not stop the
    // lookup in the process list.
    restoration.hints[token(7)] = StripWindowHint{};
    Access::setRestoration(runtime, restoration);
    Access::setCurrentProcesses(runtime, {StripCatalogProcess(arrangementTextEdit,
                                                              *FileUrl::parse("file:///Applications/TextEdit.app/"),
                                                              std::nullopt, "com.apple.TextEdit", "TextEdit")});
    // Asks for one window, so exactly one bundle is recorded.
    Access::updateWindowTypes(runtime, {Access::windows(runtime).at(0)});
    EXPECT_EQ(bundles, (std::vector<std::optional<std::string>>{"com.apple.TextEdit"}));
}


// ---- Restoring a saved layout ----

class StripRuntimeRestorationTest : public StripRuntimeArrangementTest {
public:
    StripSavedLayout layout;

    // The strip's own three columns saved as the desktop's layout, waiting for a strip that has adopted nothing yet.
    StripRuntimeRestorationTest() {
        lay({600, 600, 600}, 2);
        StripLayoutRestoration recorded;
        // Hints for the present windows are recorded first, then the layout is taken from the
        // strip itself. A test can change a single width in it and know that the rest matches the
        // screen.
        recorded.record(Access::restorationHints(runtime, Access::windows(runtime), true), {});
        Access::setRestoration(runtime, recorded);
        const auto saved = Access::currentSavedLayout(runtime);
        // ASSERT macros return from the function and can't be used in a constructor, so a missing
        // layout is reported here and replaced by an empty one.
        EXPECT_TRUE(saved);
        layout = saved.value_or(StripSavedLayout{});
    }

    // Hands `layout` to the strip as the saved one.
    void load() {
        StripLayoutRestoration fresh;
        // Loads whatever `layout` holds now, so a test has to make its changes before calling
        // this.
        fresh.load(layout);
        Access::setRestoration(runtime, fresh);
        // An empty arrangement with the window list still in place is the state of a strip that
        // has found its windows but not yet arranged them.
        Access::setArrangement(runtime, StripArrangement());
    }

    Access::RestorationResult restore(std::optional<WindowToken> selected = std::nullopt) {
        auto task = spawn(Access::restoreLayout(runtime, Access::windows(runtime), std::move(selected)), "test");
        executor.runUntilIdle();
        // Gives delayed window writes a second to finish, since the result exists only once the
        // task has ended.
        executor.advance(1);
        const auto* result = task.result();
        EXPECT_TRUE(result);
        // An unfinished task has already failed the check above; this merely gives the caller a
        // value without following a null pointer.
        return result ? *result : Access::RestorationResult::failed;
    }
};

TEST_F(StripRuntimeRestorationTest, WindowsAlreadyAtTheirPlannedFramesAreNotWritten) {
    load();
    // Any write would fail the restoration.
    for (const std::uint32_t n : {7u, 8u, 9u}) sim.window(n).writeError = mac::AXError::cannotComplete;
    EXPECT_EQ(restore(), Access::RestorationResult::restored);
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(order(), tokens({7, 8, 9}));
    EXPECT_EQ(Access::arrangement(runtime).activeColumns().size(), 3u);
}

TEST_F(StripRuntimeRestorationTest, WithoutASelectionTheFirstPlannedWindowIsSelectedAndCentred) {
    // The saved layout would otherwise name a selection of its own, as the strip was saved with
    // index 2 selected.
    layout.selected.reset();
    layout.columns[1].windows[0].width = 500;  // window 8 is written
    load();
    ASSERT_TRUE(Access::scheduleRestoration(runtime, Access::windows(runtime), std::nullopt));
    // Scheduling marks the strip as arranging at once, before the task runs, so no edit can slip
    // in between.
    EXPECT_TRUE(Access::isArranging(runtime));
    finish();
    EXPECT_FALSE(Access::isArranging(runtime));
    // Unlike an edit, a restoration that succeeds shows no text.
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(simFrame(8).width, 500);
    EXPECT_EQ(Access::windows(runtime).at(1).frameAtZeroOffset.width, 500);
    EXPECT_EQ(runtime.selectedIndex(), 0);
    EXPECT_EQ(runtime.windowCount(), 3);
    // All three windows count, although just window 8 had a frame to change.
    EXPECT_EQ(Access::exitOwned(runtime).size(), 3u);
    EXPECT_DOUBLE_EQ(position(), Access::offset(runtime, 0));
}

TEST_F(StripRuntimeRestorationTest, ARestorationCancelledBeforeItRanFreesTheStripAtTheNextTick) {
    layout.columns[1].windows[0].width = 500;
    load();
    ASSERT_TRUE(Access::scheduleRestoration(runtime, Access::windows(runtime), std::nullopt));
    Access::cancelArrangementTask(runtime);
    executor.runUntilIdle();
    // The task was cancelled before it started, while the flag had been set by scheduling. The
    // tick has to notice this; otherwise the strip would refuse edits from now on.
    Access::tick(runtime);
    EXPECT_FALSE(Access::isArranging(runtime));
    EXPECT_TRUE(runtime.controls().arrangementAvailable);
    // The saved width of 500 was never written.
    EXPECT_EQ(simFrame(8).width, 600);
}

TEST_F(StripRuntimeRestorationTest, AFailedWriteBlocksRestorationAndSavingUntilTheNextCollection) {
    layout.columns[1].windows[0].width = 500;
    load();
    // Window 8 is the one whose saved width differs, so a write to it is certain and fails.
    sim.window(8).writeError = mac::AXError::cannotComplete;
    int saved = 0;
    runtime.onSavedLayoutChanged = [&](const StripSavedLayout&) { ++saved; };
    const auto windows = Access::windows(runtime);
    EXPECT_EQ(restore(), Access::RestorationResult::failed);
    EXPECT_EQ(texts, std::vector<std::string>{restorationFailedText});
    EXPECT_TRUE(Access::restorationBlocked(runtime));
    EXPECT_FALSE(Access::inputArmed(runtime));
    EXPECT_FALSE(Access::membershipArmed(runtime));
    EXPECT_EQ(Access::windows(runtime), windows);
    // Stays as empty as load() left it: a restoration that failed part of the way must not commit
    // its columns.
    EXPECT_TRUE(Access::arrangement(runtime).columns().empty());

    // Even armed again by hand, the strip publishes no layout and schedules no restoration while blocked.
    Access::inputArmed(runtime) = Access::membershipArmed(runtime) = true;
    Access::publishControls(runtime);
    // The saved layout must survive the failure. Publishing now would replace it with the state of
    // a strip that was never restored.
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(Access::scheduleRestoration(runtime, windows, std::nullopt));
}

TEST_F(StripRuntimeRestorationTest, AnUntitledWindowIsTitledWindow) {
    load();
    // Removes the titles known from the set-up, so the restoration has to read them from the
    // windows again.
    Access::setTitles(runtime, {});
    sim.window(7).title = "Отчёт";
    sim.window(8).title = "";
    EXPECT_EQ(restore(), Access::RestorationResult::restored);
    EXPECT_EQ(Access::titles(runtime).at(token(7)), "Отчёт");
    // The plain word without a number, unlike the adoption of an untitled window, which adds the
    // application's name or this word and the window number.
    EXPECT_EQ(Access::titles(runtime).at(token(8)), "Окно");
}

TEST_F(StripRuntimeRestorationTest, NothingWaitingIsSkipped) {
    // load() wasn't called. The set-up only recorded hints, and those alone leave no layout to
    // restore.
    EXPECT_EQ(restore(), Access::RestorationResult::skipped);
    EXPECT_FALSE(Access::scheduleRestoration(runtime, Access::windows(runtime), std::nullopt));
    EXPECT_FALSE(Access::isArranging(runtime));
}

}  // namespace
}  // namespace zorlan
