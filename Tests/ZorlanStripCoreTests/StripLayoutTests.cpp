/*
 * Checks how a strip state, a viewport, a gap and a scroll offset become window frames. Column
 * widths are settled first and add up with the gaps to the total width; the offset is then clamped
 * or moved to the focused column, and it shifts the frames horizontally. Each column divides or
 * shares the viewport height. A column that cannot fit is reported within the plan, whereas bad
 * input yields an error and no plan. Most cases go through planned() and then windowIn().
 */
#include "ZorlanStripCore/StripLayout.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The largest finite double: it passes a finiteness check by itself but overflows once scaled or
// added to a value of similar size.
constexpr double huge = std::numeric_limits<double>::max();

const StripRect viewport{0, 0, 1000, 800};

// Uses EXPECT because gtest's ASSERT macros need a function returning void. On failure the caller
// gets an empty plan, so the test runs on and may report further failures.
StripLayoutPlan planned(const StripState& state, StripRect in = viewport, double gap = 0, double offset = 0,
                        CentreMode centre = CentreMode::never, bool followFocus = false) {
    auto plan = StripLayout::plan(state, in, gap, offset, centre, followFocus);
    EXPECT_TRUE(plan.has_value()) << (plan ? "" : toString(plan.error()));
    return plan.value_or(StripLayoutPlan{});
}

// The reference points into the plan, so the plan must outlive it. The fallback is static so that
// a reference to it stays valid after the return.
const PlannedWindow& windowIn(const StripLayoutPlan& plan, std::uint32_t n) {
    for (const auto& window : plan.windows)
        if (window.id == token(n)) return window;
    static const PlannedWindow missing{};
    ADD_FAILURE() << "window " << n << " not planned";
    return missing;
}

// With no columns there is nothing to scroll or centre, so neither the passed offset nor the
// centring mode may show up in the result.
TEST(StripLayoutTest, EmptyStripPlansNothingAtOffsetZero) {
    for (const double offset : {0.0, 500.0, -20.0}) {
        SCOPED_TRACE(offset);
        const auto plan = planned(StripState(), viewport, 12, offset, CentreMode::always, true);
        EXPECT_TRUE(plan.windows.empty());
        EXPECT_EQ(plan.totalWidth, 0);
        EXPECT_EQ(plan.offset, 0);
        EXPECT_TRUE(plan.unresolvedColumns.empty());
    }
}

TEST(StripLayoutTest, ColumnsSideBySideWithGapsInTheViewport) {
    // Fractions are taken from the full viewport width without deducting gaps: 0.5 of 1000 is 500.
    // The columns start at 0, 510 and 820 on the strip, and 1070 in total leaves at most 70 to
    // scroll.
    const StripState state =
        stateOf({column(1, {1}, WidthPreference::fraction(0.5)), column(2, {2}, WidthPreference::points(300)),
                 column(3, {3}, WidthPreference::fraction(0.25))});
    const StripRect shifted{-1440, 25, 1000, 800};
    const auto plan = planned(state, shifted, 10, 100);
    EXPECT_EQ(plan.totalWidth, 500 + 300 + 250 + 2 * 10);
    EXPECT_EQ(plan.offset, 70);  // 100 cut back to totalWidth − viewport width
    // A frame's x is the viewport origin plus the column's start minus the offset, so a viewport
    // left of or below the screen origin carries its frames along.
    EXPECT_EQ(windowIn(plan, 1).logicalFrame, (StripRect{-1440 - 70, 25, 500, 800}));
    EXPECT_EQ(windowIn(plan, 2).logicalFrame, (StripRect{-1440 + 510 - 70, 25, 300, 800}));
    EXPECT_EQ(windowIn(plan, 3).logicalFrame, (StripRect{-1440 + 820 - 70, 25, 250, 800}));
    EXPECT_FALSE(windowIn(plan, 1).isTabFront);
}

TEST(StripLayoutTest, OffsetClampAndFocusFollowing) {
    // Five 400-point columns with 0 gap: 2000 wide in a 1000-wide viewport.
    StripState wide =
        stateOf({column(1, {1}, WidthPreference::points(400)), column(2, {2}, WidthPreference::points(400)),
                 column(3, {3}, WidthPreference::points(400)), column(4, {4}, WidthPreference::points(400)),
                 column(5, {5}, WidthPreference::points(400))});
    StripState narrow = stateOf({column(1, {1}, WidthPreference::points(400))});
    narrow.focused = token(1);
    // Gives token 9 a place outside the columns, so that focusing it leaves no column to scroll
    // to.
    addFloating(wide, 9);

    // Columns start at 0, 400, 800, 1200 and 1600, and the clamp ends at 2000 − 1000 = 1000.
    // Without centring, the view moves just far enough: column 4 ends at 1600, which gives 600.
    // Centring takes the column's middle minus 500, so column 3 gives 1000 − 500 = 500. That
    // result is not clamped, hence −300 for the first column and 1300 for the last.
    const struct {
        const char* name;
        std::optional<std::uint32_t> focus;
        double offset;
        CentreMode centre;
        bool follow;
        double expected;
    } cases[] = {
        {"negative offset becomes 0", std::nullopt, -50, CentreMode::never, false, 0},
        {"offset beyond the end is cut back", std::nullopt, 5000, CentreMode::never, false, 1000},
        {"no follow keeps the clamped offset", 5, 5000, CentreMode::always, false, 1000},
        {"no focus keeps the clamped offset", std::nullopt, 300, CentreMode::always, true, 300},
        {"floating focus keeps the clamped offset", 9, 300, CentreMode::always, true, 300},
        {"never: column left of the view", 1, 300, CentreMode::never, true, 0},
        {"never: column right of the view", 4, 300, CentreMode::never, true, 600},
        {"never: column in view stays", 2, 300, CentreMode::never, true, 300},
        {"free behaves like never", 4, 300, CentreMode::free, true, 600},
        {"overflow centres when the strip overflows", 3, 0, CentreMode::overflow, true, 500},
        {"always centres", 3, 0, CentreMode::always, true, 500},
        {"always on the first column goes below 0", 1, 0, CentreMode::always, true, -300},
        {"always on the last column goes past the end", 5, 0, CentreMode::always, true, 1300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripState state = wide;
        state.focused = c.focus ? std::optional(token(*c.focus)) : std::nullopt;
        const auto plan = planned(state, viewport, 0, c.offset, c.centre, c.follow);
        EXPECT_EQ(plan.offset, c.expected);
        // Column 1 starts at 0 on the strip, so its x is the negated offset. An expected −0.0
        // still compares equal to 0.
        EXPECT_EQ(windowIn(plan, 1).logicalFrame.x, -c.expected);
    }

    // A single column narrower than the viewport.
    EXPECT_EQ(planned(narrow, viewport, 0, 0, CentreMode::always, true).offset, -300);  // centred
    EXPECT_EQ(planned(narrow, viewport, 0, 0, CentreMode::overflow, true).offset, 0);   // fits: stays
    EXPECT_EQ(planned(narrow, viewport, 0, 250, CentreMode::never, false).offset, 0);   // narrower: 0
}

// A window's minimum widens its column beyond the preferred width, while a maximum narrows the
// window inside it. Column 2 shrinks to 350 because its single window allows no more.
TEST(StripLayoutTest, WidthsHonourEachWindowsLimits) {
    // Window 1 needs 600 although the column asks for 400; window 2 may not exceed 250.
    StripState state = stateOf({column(1, {1, 2}, WidthPreference::points(400)), column(2, {3})});
    state.metrics[token(1)] = sizable(600, 50);
    state.metrics[token(2)] = sizable(100, 50, 250.0);
    state.metrics[token(3)] = sizable(100, 50, 350.0);  // column asks for 500, window allows 350
    const auto plan = planned(state, viewport, 8);
    EXPECT_EQ(windowIn(plan, 1).logicalFrame.width, 600);
    EXPECT_EQ(windowIn(plan, 2).logicalFrame.width, 250);
    EXPECT_EQ(windowIn(plan, 2).logicalFrame.x, windowIn(plan, 1).logicalFrame.x);  // left-aligned
    EXPECT_EQ(windowIn(plan, 3).logicalFrame, (StripRect{608, 0, 350, 800}));
    // The total uses the settled widths, not the requested 400 and 500; otherwise column 2 would
    // not start at 608.
    EXPECT_EQ(plan.totalWidth, 600 + 8 + 350);
}

// The budget is the height of 400 minus the gaps, shared by weight. A window whose share breaks a
// limit is fixed at that limit and the others share the rest. With weights 1, 1, 2 and a first
// minimum of 250, the first share of 100 is too small; it is set to 250, and the remaining 150
// splits into 50 and 100.
TEST(StripLayoutTest, WeightedStackHeights) {
    const struct {
        const char* name;
        std::vector<double> weights;
        std::vector<WindowMetrics> metrics;
        double gap;
        std::vector<double> heights;
    } cases[] = {
        {"weights 1 and 3", {1, 3}, {sizable(100, 10), sizable(100, 10)}, 0, {100, 300}},
        {"first pinned to its minimum", {1, 3}, {sizable(100, 150), sizable(100, 10)}, 0, {150, 250}},
        {"capped at a maximum height",
         {1, 1},
         {sizable(100, 10, std::nullopt, 100.0), sizable(100, 10)},
         0,
         {100, 300}},
        {"gap comes off the budget", {1, 1}, {sizable(100, 10), sizable(100, 10)}, 20, {190, 190}},
        {"pin then share the rest",
         {1, 1, 2},
         {sizable(100, 250), sizable(100, 10), sizable(100, 10)},
         0,
         {250, 50, 100}},
        {"minimums exactly fill", {1, 1}, {sizable(100, 200), sizable(100, 200)}, 0, {200, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto all = tokens({1, 2, 3});
        const std::vector<WindowToken> windows(all.begin(), all.begin() + static_cast<long>(c.weights.size()));
        StripState state = stateOf(
            {*StripColumn::make(columnID(1), windows, WidthPreference::points(300), ColumnPresentation::stack)});
        // Weights are replaced after construction, and there must be one for each window, which is
        // why the window list is cut to the number of weights.
        state.columns[0].heightWeights = c.weights;
        for (std::size_t i = 0; i < windows.size(); ++i) state.metrics[windows[i]] = c.metrics[i];
        const auto plan = planned(state, StripRect{0, 50, 1000, 400}, c.gap);
        ASSERT_EQ(plan.windows.size(), c.heights.size());
        // Stacking starts at the top of the viewport, here 50, and leaves one gap between
        // neighbours.
        double y = 50;
        for (std::size_t i = 0; i < c.heights.size(); ++i) {
            EXPECT_DOUBLE_EQ(plan.windows[i].logicalFrame.height, c.heights[i]) << "window " << i;
            EXPECT_DOUBLE_EQ(plan.windows[i].logicalFrame.y, y) << "window " << i;
            y += c.heights[i] + c.gap;
        }
    }
}

TEST(StripLayoutTest, ColumnsThatCannotFitAreReportedAndKeepTheirWidth) {
    // Column 2 is a stack whose minimums plus the gap exceed 800; column 3 is tabs with a window taller than 800.
    StripState state =
        stateOf({column(1, {1}, WidthPreference::points(300)), column(2, {2, 3}, WidthPreference::points(300)),
                 column(3, {4, 5}, WidthPreference::points(300), ColumnPresentation::tabs),
                 column(4, {6}, WidthPreference::points(300))});
    // The minimums add up to 795, which fits in 800, but the gap of 10 raises the need to 805.
    state.metrics[token(2)] = sizable(100, 400);
    state.metrics[token(3)] = sizable(100, 395);
    state.metrics[token(5)] = sizable(100, 801);
    const auto plan = planned(state, viewport, 10);
    EXPECT_EQ(plan.unresolvedColumns, (std::vector{columnID(2), columnID(3)}));
    // A column is left out as a whole: window 4 would fit by itself but is missing along with its
    // taller neighbour.
    ASSERT_EQ(plan.windows.size(), 2u);
    // The two unresolved columns still take 300 each plus their gaps, so the column after them
    // does not slide left.
    EXPECT_EQ(windowIn(plan, 6).logicalFrame.x, 3 * 310);
    EXPECT_EQ(plan.totalWidth, 4 * 300 + 3 * 10);

    // Without the gap the stack fits.
    EXPECT_EQ(planned(state, viewport, 0).unresolvedColumns, (std::vector{columnID(3)}));
}

// Tabs lie on top of each other, so the gap takes no height and each window may use the full 800
// unless its own maximum is lower. The selected window is the front one; column 2 falls back on
// the fixture's choice of its first window. Windows in a stack are never marked as front.
TEST(StripLayoutTest, TabColumnsShareOneOriginWithOneFrontWindow) {
    StripState state =
        stateOf({column(1, {1, 2, 3}, WidthPreference::points(500), ColumnPresentation::tabs),
                 column(2, {4, 5}, WidthPreference::points(500), ColumnPresentation::tabs), column(3, {6, 7})});
    state.columns[0].selected = token(2);
    state.metrics[token(3)] = sizable(100, 50, std::nullopt, 600.0);
    const auto plan = planned(state, StripRect{0, 30, 1000, 800}, 12);
    for (const std::uint32_t n : {1, 2, 3}) {
        EXPECT_EQ(windowIn(plan, n).logicalFrame.x, 0);
        EXPECT_EQ(windowIn(plan, n).logicalFrame.y, 30);
    }
    EXPECT_EQ(windowIn(plan, 1).logicalFrame.height, 800);
    EXPECT_EQ(windowIn(plan, 3).logicalFrame.height, 600);

    for (const std::uint32_t n : {1, 3, 5, 6, 7}) EXPECT_FALSE(windowIn(plan, n).isTabFront) << n;
    EXPECT_TRUE(windowIn(plan, 2).isTabFront);
    EXPECT_TRUE(windowIn(plan, 4).isTabFront);
}

// Each row spoils one thing, so the error can be traced to it. A foreign schema version has its
// own error, distinct from a state that breaks the rules.
TEST(StripLayoutTest, RefusesBadInput) {
    const StripState good = stateOf({column(1, {1}, WidthPreference::points(300))});
    StripState future = good;
    future.schemaVersion = 2;
    StripState broken = good;
    broken.columns[0].heightWeights = {0};
    // The fraction itself is finite; multiplying it by the viewport width of 1000 overflows.
    StripState hugeFraction = stateOf({column(1, {1}, WidthPreference::fraction(huge))});
    // Half the maximum is a usable width, but added to an x of 0.6 times the maximum it pushes the
    // right edge past the finite range.
    StripState hugeColumn = stateOf({column(1, {1}, WidthPreference::points(huge * 0.5))});
    // Either column is finite alone, and only their sum overflows.
    StripState hugeColumns =
        stateOf({column(1, {1}, WidthPreference::points(huge)), column(2, {2}, WidthPreference::points(huge))});
    // Windows whose remaining share drops below 0.0001 keep no height, and their frame is refused.
    StripState starved = stateOf({column(1, {1, 2})});
    // The minimums add up to 399.99996, so the column passes as fitting into 400. Once window 1
    // holds its minimum, 0.00005 is left for window 2, which is below the threshold.
    starved.metrics[token(1)] = sizable(100, 399.99995);
    starved.metrics[token(2)] = sizable(100, 0.00001);

    const struct {
        const char* name;
        const StripState& state;
        StripRect viewport;
        double gap;
        double offset;
        StripError error;
    } cases[] = {
        {"state of another version", future, viewport, 0, 0, StripError::unsupportedVersion},
        {"invalid state", broken, viewport, 0, 0, StripError::invalidState},
        {"zero-width viewport", good, StripRect{0, 0, 0, 800}, 0, 0, StripError::invalidValue},
        {"NaN viewport", good, StripRect{nan, 0, 1000, 800}, 0, 0, StripError::invalidValue},
        {"negative gap", good, viewport, -1, 0, StripError::invalidValue},
        {"infinite gap", good, viewport, inf, 0, StripError::invalidValue},
        {"NaN offset", good, viewport, 0, nan, StripError::invalidValue},
        {"infinite offset", good, viewport, 0, -inf, StripError::invalidValue},
        {"preferred width overflows", hugeFraction, viewport, 0, 0, StripError::invalidValue},
        {"total width overflows", hugeColumns, viewport, 0, 0, StripError::invalidValue},
        {"frame edge overflows", hugeColumn, StripRect{huge * 0.6, 0, 1000, 800}, 0, 0, StripError::invalidValue},
        {"starved window", starved, StripRect{0, 0, 1000, 400}, 0, 0, StripError::invalidValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = StripLayout::plan(c.state, c.viewport, c.gap, c.offset, CentreMode::never, false);
        // Must stop the test here, because the next line reads an error that exists only when
        // planning failed.
        ASSERT_FALSE(plan.has_value());
        EXPECT_EQ(plan.error(), c.error);
    }
    EXPECT_TRUE(StripLayout::plan(good, viewport, -0.0, 0, CentreMode::never, false));  // negative zero gap is fine
}

TEST(StripLayoutTest, PlanJson) {
    StripState state =
        stateOf({column(1, {1, 2}, WidthPreference::points(300), ColumnPresentation::tabs), column(2, {3})});
    // A minimum of 900 in a height of 800 makes column 2 unresolved, so its id appears in the JSON
    // and window 3 does not. Its width of 500 still counts: 300 + 12.5 + 500 = 812.5.
    state.metrics[token(3)] = sizable(100, 900);
    const auto plan = planned(state, StripRect{0, 0, 1000, 800}, 12.5, 0);
    const Json json = toJson(plan);
    // Numbers compare by value, so this pins the shape and not how a double is spelt.
    EXPECT_EQ(json, Json::parse(R"({"windows":[
        {"id":{"rawValue":"70000000-0000-0000-0000-000000000001"},
         "logicalFrame":{"x":0,"y":0,"width":300,"height":800},"isTabFront":true},
        {"id":{"rawValue":"70000000-0000-0000-0000-000000000002"},
         "logicalFrame":{"x":0,"y":0,"width":300,"height":800},"isTabFront":false}],
        "totalWidth":812.5,"offset":0,"unresolvedColumns":["C0000000-0000-0000-0000-000000000002"]})"));
    // Checks the order in which the keys are written, separately from their values.
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"windows", "totalWidth", "offset", "unresolvedColumns"}));
    EXPECT_EQ(stripLayoutPlanFromJson(json), plan);

    Json extra = json;
    extra["note"] = "ignored";
    EXPECT_EQ(stripLayoutPlanFromJson(extra), plan);

    // Each top-level key is removed from a fresh copy, so every pass tests one missing key alone.
    for (const char* key : {"windows", "totalWidth", "offset", "unresolvedColumns"}) {
        SCOPED_TRACE(key);
        Json missing = json;
        missing.erase(key);
        EXPECT_FALSE(stripLayoutPlanFromJson(missing).has_value());
    }
    Json badWindow = json;
    // A defect inside one window refuses the whole plan instead of dropping that window.
    badWindow["windows"][0].erase("isTabFront");
    EXPECT_FALSE(stripLayoutPlanFromJson(badWindow).has_value());
}

}  // namespace
}  // namespace zorlan
