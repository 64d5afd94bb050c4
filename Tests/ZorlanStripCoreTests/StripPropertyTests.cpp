// Random action sequences over the strip model. Each run draws its actions from a seed; a failing run is cut down
// to the shortest sequence that still fails (dropping actions one at a time) and printed with its seed. Actions
// name windows and columns by number and position, not by id, so a shortened sequence still means something.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ZorlanStripCore/StripArrangement.hpp"
#include "ZorlanStripCore/StripLayout.hpp"
#include "ZorlanStripCoreTests/ArrangementFixtures.hpp"
#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;

constexpr std::uint32_t windowPool = 10;  // few enough that actions keep meeting the same windows
constexpr int sequenceLength = 150;

// A deterministic generator whose numbers do not depend on the standard library's distributions.
class Random {
public:
    // The product wraps modulo 2^64, which is defined for unsigned numbers, so a seed gives the
    // same starting state on every platform.
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    // The bound must not be zero. The remainder is taken in 64 bits and narrowed afterwards, so
    // the result is below the bound and fits.
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }

private:
    std::uint64_t next() {  // splitmix64
        // The state moves on by a fixed amount per call; the mixing below works on a copy and does
        // not feed back into it.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

// One drawn action: a kind and a few numbers it reads as windows, columns, sizes or flags.
struct Step {
    std::uint32_t kind = 0;
    // a, b and c stay as drawn, 0 to 63. The code that reads them takes them modulo what they
    // choose from, so a step keeps a meaning whatever the strip holds at that moment.
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
};

std::vector<Step> drawSteps(std::uint64_t seed, std::uint32_t kinds) {
    Random random(seed);
    std::vector<Step> steps(sequenceLength);
    // A braced list is evaluated left to right, so the four draws land in the same fields with
    // every compiler. As plain function arguments their order would be open and a seed would not
    // replay reliably.
    for (auto& step : steps) step = {random.below(kinds), random.below(64), random.below(64), random.below(64)};
    return steps;
}

// Runs the steps; answers the index of the first step after which a check fails, with what failed.
using Runner = std::function<std::optional<std::pair<std::size_t, std::string>>(const std::vector<Step>&)>;

// Drops actions while the run still fails, so the report shows only what matters.
std::vector<Step> shortestFailing(std::vector<Step> steps, const Runner& run) {
    // Steps after the first failure cannot have caused it, so they go in one cut before the slower
    // search, which reruns the whole sequence for each step it tries to drop.
    if (const auto failure = run(steps)) steps.resize(failure->first + 1);
    // Goes over the sequence again after any success, since a step that was needed before may be
    // spare once another is gone. It ends when no single step can be dropped; two steps that could
    // only go together both stay.
    for (bool shrunk = true; shrunk;) {
        shrunk = false;
        // Counts down with an unsigned index: the test compares before the decrement, so the body
        // sees size - 1 down to 0. Erasing at i leaves the lower indices valid.
        for (std::size_t i = steps.size(); i-- > 0;) {
            std::vector<Step> shorter = steps;
            shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
            // Any failure counts here, not just the one first seen, so the shortened run may break
            // a different check.
            if (run(shorter)) {
                steps = std::move(shorter);
                shrunk = true;
            }
        }
    }
    return steps;
}

// Seeds 1…n, or the one seed in ZORLAN_PROPERTY_SEED to replay a reported failure.
std::vector<std::uint64_t> seeds(std::uint64_t count) {
    // The count is ignored when the variable is set, and every property test in the program then
    // runs that one seed. Text that is not a number reads as seed 0.
    if (const char* chosen = std::getenv("ZORLAN_PROPERTY_SEED")) return {std::strtoull(chosen, nullptr, 10)};
    std::vector<std::uint64_t> result;
    for (std::uint64_t seed = 1; seed <= count; ++seed) result.push_back(seed);
    return result;
}

void checkSeeds(std::uint64_t count, std::uint32_t kinds, const Runner& run,
                const std::function<std::string(const Step&)>& describe) {
    for (const std::uint64_t seed : seeds(count)) {
        const auto steps = drawSteps(seed, kinds);
        const auto failure = run(steps);
        if (!failure) continue;
        // Works on the full steps again; the first failure's text is kept for the report because
        // shortening may end in another one.
        const auto shortest = shortestFailing(steps, run);
        std::string text = "seed " + std::to_string(seed) + " (ZORLAN_PROPERTY_SEED=" + std::to_string(seed) +
                           "): " + failure->second + "\nshortest failing sequence:\n";
        for (const auto& step : shortest) text += "  " + describe(step) + "\n";
        // Runs the shortened sequence once more to report its own failure, which can differ from
        // the one printed above it.
        if (const auto again = run(shortest)) text += "which fails with: " + again->second + "\n";
        ADD_FAILURE() << text;
        return;  // one report is enough to act on
    }
}

// ---- StripState ----

enum StateKind : std::uint32_t {
    // These values are the numbers drawSteps draws, so adding or reordering a kind changes the
    // sequence that each seed stands for.
    insert,
    remove,
    focus,
    setWidth,
    moveColumn,
    stack,
    pop,
    toggleTabs,
    toggleFloating,
    setHeightWeight,
    equalizeHeights,
    updateMetrics,
    stateKindCount
};
// Draws past the last kind are more insertions, so that the strip fills up instead of hovering near empty.
constexpr std::uint32_t stateDraws = stateKindCount + 3;

StateKind stateKindOf(const Step& s) {
    // With 12 kinds and 15 draws, the numbers 12, 13 and 14 also become insertions, so 4 draws in
    // 15 insert a window.
    return s.kind < stateKindCount ? static_cast<StateKind>(s.kind) : insert;
}

// Size limits a window may report, the last one invalid.
WindowMetrics metricsFor(std::uint32_t n) {
    switch (n % 7) {
        case 0:
            return sizable();
        case 1:
            return sizable(300, 200);
        case 2:
            return sizable(200, 100, 500, 400);
        case 3:
            return fixedSize(400, 300);
        case 4:
            return sizable(900, 700);  // barely fits a stack of its own
        case 5:
            return fixedSize(300, 200);
        default:
            // Invalid input is drawn on purpose: runState accepts that an action is refused, but
            // then requires the state to be exactly as before.
            return WindowMetrics{0, 50, std::nullopt, std::nullopt, true};
    }
}

WidthPreference widthFor(std::uint32_t n) {
    switch (n % 6) {
        case 0:
            return WidthPreference::fraction(0.5);
        case 1:
            return WidthPreference::fraction(1.0 / 3);
        case 2:
            return WidthPreference::fraction(1.5);
        case 3:
            return WidthPreference::points(640);
        case 4:
            return WidthPreference::points(20);
        default:
            return WidthPreference::fraction(0);  // invalid
    }
}

double weightFor(std::uint32_t n) {
    constexpr double weights[] = {1, 0.5, 2, 3.25, 0.1, 0, -1};  // the last two invalid
    // Seven entries, so n = 12 picks index 5, the weight 0. The arrangement steps use the same
    // table with each value doubled.
    return weights[n % std::size(weights)];
}

std::string describeStateStep(const Step& s) {
    const std::string w = "window " + std::to_string(s.a % windowPool);
    // The raw number is printed because the step does not know how many columns there are. "column
    // #7" means position 7 modulo the number of columns when the step runs. The texts here must be
    // kept in line with stateAction.
    const std::string column = "column #" + std::to_string(s.a);
    switch (stateKindOf(s)) {
        case insert:
            return "insert " + w + " metrics " + std::to_string(s.b % 7) + " width " + std::to_string(s.c % 6) +
                   (s.c % 2 ? " activating" : "");
        case remove:
            return "remove " + w;
        case focus:
            return "focus " + w;
        case setWidth:
            return "set width of " + column + " to width " + std::to_string(s.b % 6);
        case moveColumn:
            return "move " + column + (s.b % 4 == 0 ? " to the end" : " before column #" + std::to_string(s.b));
        case stack:
            return "stack " + w + " into column #" + std::to_string(s.b);
        case pop:
            return "pop " + w + (s.b % 2 ? " to the right" : " to the left");
        case toggleTabs:
            return "toggle tabs of " + column;
        case toggleFloating:
            return "toggle floating of " + w;
        case setHeightWeight:
            return "set height weight of " + w + " to " + std::to_string(weightFor(s.b));
        case equalizeHeights:
            return "equalize heights of " + column;
        default:
            return "update metrics of " + w + " to metrics " + std::to_string(s.b % 7);
    }
}

// A column by position, or an id no column has when there are none.
Uuid columnAt(const StripState& state, std::uint32_t n) {
    if (state.columns.empty()) return columnID(999);
    // With three columns, n = 7 gives position 1. When an earlier step is dropped the same number
    // may name another column, but still one that exists.
    return state.columns[n % state.columns.size()].id;
}

StripAction stateAction(const StripState& state, const Step& s) {
    const WindowToken window = token(s.a % windowPool);
    switch (stateKindOf(s)) {
        case insert:
            // One number gives both the width and the activating flag, and as 6 is even they go
            // together: c = 9 means width 3 and activating, c = 8 means width 2 and not.
            return StripAction::insert(window, metricsFor(s.b), widthFor(s.c), s.c % 2 == 1);
        case remove:
            return StripAction::remove(window);
        case focus:
            return StripAction::focus(window);
        case setWidth:
            return StripAction::setWidth(columnAt(state, s.a), widthFor(s.b));
        case moveColumn:
            // Both columns are looked up in the state before the action, and they may be the same
            // one. A b divisible by 4 names no column, which stands for the end of the strip.
            return StripAction::moveColumn(columnAt(state, s.a),
                                           s.b % 4 == 0 ? std::nullopt : std::optional(columnAt(state, s.b)));
        case stack:
            return StripAction::stack(window, columnAt(state, s.b));
        case pop:
            return StripAction::pop(window, s.b % 2 == 1);
        case toggleTabs:
            return StripAction::toggleTabs(columnAt(state, s.a));
        case toggleFloating:
            return StripAction::toggleFloating(window);
        case setHeightWeight:
            return StripAction::setHeightWeight(window, weightFor(s.b));
        case equalizeHeights:
            return StripAction::equalizeHeights(columnAt(state, s.a));
        default:
            return StripAction::updateMetrics(window, metricsFor(s.b));
    }
}

// Window tokens in a fixed order, so runs and reports are the same every time.
struct ByID {
    bool operator()(const WindowToken& x, const WindowToken& y) const { return x.rawValue < y.rawValue; }
};
using WindowSet = std::set<WindowToken, ByID>;

WindowSet windowsIn(const StripState& state) {
    // A set merges a window held in two places, so comparing it with the model shows lost or extra
    // windows but not doubled ones. The counts in checkPlan look for those.
    WindowSet all;
    for (const auto& column : state.columns) all.insert(column.windows.begin(), column.windows.end());
    all.insert(state.floating.begin(), state.floating.end());
    return all;
}

std::optional<std::string> checkPlan(const StripState& state, std::uint32_t variant) {
    const CentreMode modes[] = {CentreMode::never, CentreMode::overflow, CentreMode::always, CentreMode::free};
    // One number varies three inputs together. For variant 6 the offset is 600, the mode is
    // modes[2], which is always, and the flag is true; the flag is true only with never and
    // always.
    const auto plan = StripLayout::plan(state, screen, 12, variant * 100.0, modes[variant % 4], variant % 2 == 0);
    if (!plan) return "the planner failed with " + std::string(toString(plan.error()));
    std::map<WindowToken, int, ByID> planned;
    // Counts rather than collects, so that a window planned twice is told apart from one planned
    // once.
    for (const auto& window : plan->windows) ++planned[window.id];
    const std::set<Uuid> unresolved(plan->unresolvedColumns.begin(), plan->unresolvedColumns.end());
    for (const auto& column : state.columns) {
        for (const auto& window : column.windows) {
            // A column the planner lists as unresolved must have none of its windows planned; in
            // any other column each window must appear exactly once.
            const int expected = unresolved.contains(column.id) ? 0 : 1;
            // The lookup gives 0 for a window the plan left out and leaves an entry behind, so the
            // contains test below also catches a floating window that a column holds as well.
            if (planned[window] != expected)
                return "a column window is planned " + std::to_string(planned[window]) + " times, not " +
                       std::to_string(expected);
        }
    }
    for (const auto& window : state.floating)
        if (planned.contains(window)) return std::string("a floating window is planned");
    return std::nullopt;
}

// Applies the steps to an empty state and checks the result after each one, so the index returned
// is the first step that broke something. It depends on nothing but the steps, which
// shortestFailing needs to compare one run with another.
std::optional<std::pair<std::size_t, std::string>> runState(const std::vector<Step>& steps) {
    StripState state;
    WindowSet model;  // the windows inserted and not removed since
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Made anew in each round and reads i by reference, so a failure carries the index of the
        // current step.
        const auto failed = [&](std::string what) { return std::optional(std::pair(i, std::move(what))); };
        const Step& step = steps[i];
        // apply changes the state in place, so a copy is needed to tell whether a refused action
        // left anything behind.
        const StripState before = state;
        const auto applied = state.apply(stateAction(state, step));
        if (applied) {
            // Only an accepted insert or remove changes the model. Every other action, such as
            // floating or stacking, must keep the same set of windows.
            if (stateKindOf(step) == insert) model.insert(token(step.a % windowPool));
            if (stateKindOf(step) == remove) model.erase(token(step.a % windowPool));
        } else {
            if (!(state == before)) return failed("a refused action changed the state");
            // A valid action on a valid state never yields an invalid one.
            if (applied.error() == StripError::invalidState) return failed("an action broke the state's invariants");
        }
        // Checked after refusals too. It also guarantees that the next step starts from a valid
        // state, which the test for invalidState above relies on.
        if (auto valid = state.validate(); !valid)
            return failed("validate() failed with " + std::string(toString(valid.error())));
        if (windowsIn(state) != model) return failed("windows were lost or made up");
        // Writing and reading back costs more than everything else here; every 20th state and the last suffice.
        if (i % 20 == 19 || i + 1 == steps.size()) {
            const auto stored = stripStateFromJson(toJson(state));
            if (!stored || !(*stored == state)) return failed("the state does not read back as it was written");
        }
        // The step's own c chooses the layout variant, so a replayed step is planned the same way.
        if (auto planError = checkPlan(state, step.c)) return failed(*planError);
    }
    return std::nullopt;
}

TEST(StripPropertyTest, RandomActionsKeepTheStateValidAndPlannable) {
    // 24 seeds of 150 steps make 3600 actions when nothing fails.
    checkSeeds(24, stateDraws, runState, describeStateStep);
}

// ---- StripArrangement ----

enum ArrangementKind : std::uint32_t {
    // As with the state kinds, the order and number of these values decide which actions a seed
    // draws.
    appear,
    disappear,
    retire,
    replace,
    selectWindow,
    groupWith,
    ungroupWindow,
    presentAs,
    moveColumnBy,
    orderColumns,
    moveWithin,
    moveBefore,
    height,
    equalize,
    widthOf,
    widthAll,
    acceptSizes,
    arrangementKindCount
};
// Draws past the last kind are more appearances and groupings, so that columns fill up and most edits have
// something to work on.
constexpr std::uint32_t arrangementDraws = arrangementKindCount + 6;
constexpr std::uint32_t arrangementPool = 6;

ArrangementKind kindOf(const Step& s) {
    if (s.kind < arrangementKindCount) return static_cast<ArrangementKind>(s.kind);
    // Of the six extra draws, 17, 19 and 21 are appearances and 18, 20 and 22 are groupings, so
    // each of the two comes up in 4 draws of 23.
    return s.kind % 2 ? appear : groupWith;
}

std::string describeArrangementStep(const Step& s) {
    const std::string w = "window " + std::to_string(s.a % arrangementPool);
    const std::string other = "window " + std::to_string(s.b % arrangementPool);
    switch (kindOf(s)) {
        case appear:
            return w + " appears" + (s.c % 5 == 0 ? " fixed-size" : "");
        case disappear:
            return w + " goes away";
        case retire:
            return w + " is retired";
        case replace:
            return w + " is replaced by placeholder " + std::to_string(s.b);
        case selectWindow:
            return "select " + w;
        case groupWith:
            return "group " + w + " with " + other + (s.c % 2 ? " as tabs" : " as a stack");
        case ungroupWindow:
            return "ungroup " + w + (s.c % 2 ? " to the right" : " to the left");
        case presentAs:
            return "show the column of " + w + (s.c % 2 ? " as tabs" : " as a stack");
        case moveColumnBy:
            // The remainder is unsigned and must become an int before 3 is taken off; otherwise 0
            // - 3 would wrap to a huge number. The amounts run from -3 to 3.
            return "move the column of " + w + " by " + std::to_string(int(s.c % 7) - 3);
        case orderColumns:
            return "reverse the column order";
        case moveWithin:
            return "move " + w + " within its column by " + std::to_string(int(s.c % 5) - 2);
        case moveBefore:
            return "move " + w + " before " + other;
        case height:
            return "height weight of " + w + " " + std::to_string(weightFor(s.c) * 2);
        case equalize:
            return "equalize the column of " + w;
        case widthOf:
            return "width of the column of " + w + " " + std::to_string(100 + 37 * (s.c % 40));
        // Widths run from 100 to 100 + 37 * 39 = 1543 in steps of 37.
        case widthAll:
            return "width of every window " + std::to_string(100 + 37 * (s.c % 40));
        default:
            return "the windows take their planned frames";
    }
}

// The windows of the simulated desktop: which are present and what frame each has now.
struct World {
    // Kept apart from the arrangement, as the desktop's own account: synchronize is fed from here,
    // and accepted frames are written back here.
    std::map<WindowToken, StripArrangementItem, ByID> present;
};

std::vector<StripArrangementItem> itemsOf(const World& world) {
    std::vector<StripArrangementItem> items;
    // The map is ordered by id, so the arrangement receives the windows in the same order in every
    // run.
    for (const auto& [token, item] : world.present) items.push_back(item);
    return items;
}

WindowToken placeholder(std::uint32_t n) {
    return WindowToken{numberedUuid(0x71, n)};
}

std::optional<std::string> checkArrangement(const StripArrangement& arrangement) {
    // Shared by all columns, so it finds a window repeated within one column as well as one held
    // by two.
    WindowSet seen;
    std::set<Uuid> ids;
    for (const auto& column : arrangement.columns()) {
        if (column.windows.empty()) return std::string("an empty column");
        if (!ids.insert(column.id).second) return std::string("two columns share an id");
        if (std::find(column.windows.begin(), column.windows.end(), column.selected) == column.windows.end())
            return std::string("a column selects a window it does not hold");
        for (const auto& window : column.windows) {
            if (!seen.insert(window).second) return std::string("a window is in two places");
            // Goes for windows that are no longer active too: as long as a column holds a window,
            // its frame must be known.
            if (!arrangement.observed().contains(window)) return std::string("a column window has no frame");
        }
        // Checked in one direction only: a window may lack a weight, but a weight may not outlive
        // its window's place in the column.
        for (const auto& [window, weight] : column.weights)
            if (std::find(column.windows.begin(), column.windows.end(), window) == column.windows.end())
                return std::string("a weight for a window outside the column");
    }
    // The reverse is not required, so a column may hold a window that is not active at the moment.
    for (const auto& window : arrangement.active())
        if (!seen.contains(window)) return std::string("an active window has no column");
    return std::nullopt;
}

// Covers the kinds that are edits and answers nothing for the others. runArrangement handles those
// itself and dereferences the answer for the rest without a check, so a new kind needs a case in
// one of the two.
std::optional<StripArrangementAction> arrangementAction(const StripArrangement& arrangement, const Step& s) {
    const WindowToken window = token(s.a % arrangementPool);
    // May be the same window: a = 7 and b = 1 both give window 1, so edits of a window with itself
    // are tried as well.
    const WindowToken other = token(s.b % arrangementPool);
    const auto presentation = s.c % 2 ? ColumnPresentation::tabs : ColumnPresentation::stack;
    switch (kindOf(s)) {
        case groupWith:
            return StripArrangementAction::group(window, other, presentation);
        case ungroupWindow:
            return StripArrangementAction::ungroup(window, s.c % 2 == 1);
        case presentAs:
            return StripArrangementAction::presentation(window, presentation);
        case moveColumnBy:
            // Made signed before the subtraction, so c = 8 gives 1 - 3 = -2 and not a wrapped
            // number.
            return StripArrangementAction::moveColumn(window, std::int64_t(s.c % 7) - 3);
        case orderColumns: {
            std::vector<Uuid> ids;
            // Inserting at the front reverses the order, and the list names each column once.
            for (const auto& column : arrangement.columns()) ids.insert(ids.begin(), column.id);
            return StripArrangementAction::orderColumns(std::move(ids));
        }
        case moveWithin:
            return StripArrangementAction::moveWithin(window, std::int64_t(s.c % 5) - 2);
        case moveBefore:
            return StripArrangementAction::move(window, other);
        case height:
            return StripArrangementAction::height(window, weightFor(s.c) * 2);
        case equalize:
            return StripArrangementAction::equalize(window);
        case widthOf:
            return StripArrangementAction::width(window, 100 + 37 * (s.c % 40));
        case widthAll:
            return StripArrangementAction::widthAll(100 + 37 * (s.c % 40));
        default:
            return std::nullopt;
    }
}

// Plays the steps against an arrangement and the simulated desktop side by side. Changes that come
// from the desktop go through synchronize or deactivate; edits go through proposing, which leaves
// the arrangement alone and answers a changed copy. A refusal is not a failure in itself, but it
// must leave the arrangement as it was.
std::optional<std::pair<std::size_t, std::string>> runArrangement(const std::vector<Step>& steps) {
    StripArrangement arrangement;
    World world;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto failed = [&](std::string what) { return std::optional(std::pair(i, std::move(what))); };
        const Step& step = steps[i];
        const WindowToken window = token(step.a % arrangementPool);
        const ArrangementKind kind = kindOf(step);
        const StripArrangement before = arrangement;
        bool refused = false;
        switch (kind) {
            case appear:
                // A window already there keeps its frame and whether it can be resized, and the
                // step becomes a synchronize with nothing new.
                if (!world.present.contains(window))
                    world.present[window] = StripArrangementItem{window, {0, 25, 600, 400}, step.c % 5 != 0};
                refused = !arrangement.synchronize(itemsOf(world), {}, std::nullopt);
                break;
            case disappear:
                // Erasing an absent window does nothing, and synchronize still runs. Here the
                // window is just missing from the list, while retire also names it in the second
                // argument.
                world.present.erase(window);
                refused = !arrangement.synchronize(itemsOf(world), {}, std::nullopt);
                break;
            case retire:
                world.present.erase(window);
                refused = !arrangement.synchronize(itemsOf(world), {window}, std::nullopt);
                break;
            case replace:
                refused = !arrangement.deactivate(window, placeholder(step.b));
                // Only after success: a refused replacement leaves the arrangement as it was, so
                // the desktop must keep the window too.
                if (!refused) world.present.erase(window);
                break;
            case selectWindow:
                // The outcome is not recorded as a refusal, so just the consistency check after
                // the switch applies to this step.
                arrangement.select(window);
                break;
            case acceptSizes: {
                const auto frames = arrangement.frames(screen);
                if (!frames) break;  // nothing to accept
                std::unordered_map<WindowToken, StripRect> sizes;
                for (const auto& item : *frames) sizes[item.token] = item.frame;
                // These sizes come from the arrangement's own plan for the same screen, so a
                // refusal here means that planning and accepting disagree, and it counts as a
                // failure.
                const auto accepted = arrangement.acceptingSizes(sizes, screen);
                if (!accepted)
                    return failed("the planned frames were refused: " + std::string(toString(accepted.error())));
                arrangement = *accepted;
                // The desktop takes the same frames; otherwise the next synchronize would report
                // the old ones.
                for (const auto& item : *frames) world.present[item.token].frame = item.frame;
                break;
            }
            default: {
                const auto action = arrangementAction(arrangement, step);
                // The arrangement is not touched until the proposal has passed every check below.
                const auto proposal = arrangement.proposing(*action, screen);
                if (!proposal) {
                    refused = true;
                    break;
                }
                // Edits rearrange windows but do not add or remove any; only the desktop's changes
                // may do that.
                if (proposal->active() != arrangement.active()) return failed("an edit changed the present windows");
                if (kind != groupWith && kind != ungroupWindow &&
                    proposal->columns().size() != arrangement.columns().size())
                    return failed("an edit that neither groups nor ungroups changed the number of columns");
                for (const auto& [token, item] : proposal->observed()) {
                    const auto previous = arrangement.observed().find(token);
                    // Compares sizes alone, so a fixed-size window may still be moved. A window
                    // with no earlier frame has nothing to be compared with and is passed over.
                    if (!item.canResize && previous != arrangement.observed().end() &&
                        (item.frame.width != previous->second.frame.width ||
                         item.frame.height != previous->second.frame.height))
                        return failed("an edit resized a window that cannot be resized");
                }
                // An accepted edit must also be one that can be laid out on the same screen, so a
                // failure here is reported and not treated as a refusal.
                const auto frames = proposal->frames(screen);
                if (!frames)
                    return failed("an accepted edit cannot be laid out: " + std::string(toString(frames.error())));
                arrangement = *proposal;
                // The windows take the frames they were given.
                for (const auto& item : *frames) world.present[item.token].frame = item.frame;
                break;
            }
        }
        // Matters most for synchronize and deactivate, which work on the arrangement in place; a
        // refused proposal has not reached it.
        if (refused && !(arrangement == before)) return failed("a refused change altered the arrangement");
        // Runs after every step, refused or not, so an inconsistency is reported at the step that
        // brought it in.
        if (auto broken = checkArrangement(arrangement)) return failed(*broken);
    }
    return std::nullopt;
}

TEST(StripPropertyTest, RandomEditsKeepTheArrangementConsistent) {
    // 16 seeds of 150 steps, with a pool of 6 windows so that both windows of a grouping are often
    // present.
    checkSeeds(16, arrangementDraws, runArrangement, describeArrangementStep);
}

}  // namespace
}  // namespace zorlan
