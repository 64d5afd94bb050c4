/*
 * Checks what is learnt about a window's size limits by comparing the size asked for with the size
 * obtained. A repeated mismatch in one dimension becomes a minimum or maximum, and repeated
 * differences between two frames of the same window become insets that convert one into the other.
 * The combined constraint holds width, height and insets, caps frames, and lowers a resize request
 * after a small overshoot. Times are passed in as plain seconds, so no clock is involved, and the
 * order of the readings matters because a differing one restarts the count.
 */
#include "ZorlanCore/WindowSizeConstraint.hpp"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Field order follows the arguments of observe: {700, 800, 0.5} means 700 was obtained for a
// request of 800, half a second in.
struct Observation {
    double actual, requested, at;
};

WindowDimensionConstraint observed(const std::vector<Observation>& observations) {
    WindowDimensionConstraint dimension;
    for (const auto& o : observations) dimension.observe(o.actual, o.requested, o.at);
    return dimension;
}

TEST(WindowDimensionConstraintTest, LearnsALimitOnlyFromTheSameUnmetRequestSeenFourTimesOverAtLeast1_2s) {
    // Obtaining less than requested points to a maximum, obtaining more to a minimum. A limit
    // needs both four counted readings and 1.2 s between the first and the last: four within 1.19
    // s teach nothing, but a fifth at 1.6 s completes the span.
    const struct {
        const char* name;
        // Readings that follow too closely are skipped: of 0, 0.2, 0.4, 0.6, 1.2 and 1.4 at most
        // 0, 0.4 and 1.2 count, one too few. Invalid values are skipped too, without restarting
        // the count.
        std::vector<Observation> observations;
        // The limit is the latest reading, 700.2 in the row of nearly equal values. Those are
        // compared with the first one: 699.6 is 0.8 from the 700.4 before it but only 0.4 from
        // 700, so the count goes on.
        std::optional<double> minimum, maximum;
    } cases[] = {
        {"met within 0.5 learns nothing",
         {{800.4, 800, 0}, {800.4, 800, 0.5}, {800.4, 800, 1}, {800.4, 800, 1.5}},
         std::nullopt,
         std::nullopt},
        {"700 for 800 at 0, 0.5, 1.0, 1.5: maximum",
         {{700, 800, 0}, {700, 800, 0.5}, {700, 800, 1}, {700, 800, 1.5}},
         std::nullopt,
         700},
        {"readings at 0, 0.4, 0.8 and 1.1 s are not enough",
         {{700, 800, 0}, {700, 800, 0.4}, {700, 800, 0.8}, {700, 800, 1.1}},
         std::nullopt,
         std::nullopt},
        {"four counted readings within 1.19 s are not enough",
         {{700, 800, 0}, {700, 800, 0.4}, {700, 800, 0.8}, {700, 800, 1.19}},
         std::nullopt,
         std::nullopt},
        {"four counted readings over exactly 1.2 s are",
         {{700, 800, 0}, {700, 800, 0.4}, {700, 800, 0.8}, {700, 800, 1.2}},
         std::nullopt,
         700},
        {"a fifth reading after 1.2 s is",
         {{700, 800, 0}, {700, 800, 0.4}, {700, 800, 0.8}, {700, 800, 1.19}, {700, 800, 1.6}},
         std::nullopt,
         700},
        {"readings 0.2 s apart are not counted",
         {{700, 800, 0}, {700, 800, 0.2}, {700, 800, 0.4}, {700, 800, 0.6}, {700, 800, 1.2}, {700, 800, 1.4}},
         std::nullopt,
         std::nullopt},
        {"a different obtained value restarts the count",
         {{700, 800, 0}, {700, 800, 0.5}, {690, 800, 1}, {690, 800, 1.5}, {690, 800, 2}},
         std::nullopt,
         std::nullopt},
        {"obtained values within 0.5 count as the same",
         {{700, 800, 0}, {700.4, 800, 0.5}, {699.6, 800, 1}, {700.2, 800, 1.5}},
         std::nullopt,
         700.2},
        {"a different request restarts the count",
         {{700, 800, 0}, {700, 800, 0.5}, {700, 900, 1}, {700, 900, 1.5}, {700, 900, 2}},
         std::nullopt,
         std::nullopt},
        {"a met request in between restarts the count",
         {{700, 800, 0}, {700, 800, 0.5}, {800, 800, 1}, {700, 800, 1.5}, {700, 800, 2}, {700, 800, 2.5}},
         std::nullopt,
         std::nullopt},
        {"larger than requested: minimum",
         {{500, 400, 0}, {500, 400, 0.5}, {500, 400, 1}, {500, 400, 1.5}},
         500,
         std::nullopt},
        {"values that are not positive and finite are ignored",
         {{700, 800, 0},
          {0, 800, 0.5},
          {nan, 800, 0.6},
          {700, -1, 0.7},
          {inf, 800, 0.8},
          {700, 800, 0.5},
          {700, 800, 1},
          {700, 800, 1.5}},
         std::nullopt,
         700},
        {"a window seen 1 point larger than its maximum loses it",
         {{700, 800, 0}, {700, 800, 0.5}, {700, 800, 1}, {700, 800, 1.5}, {701, 600, 2}},
         std::nullopt,
         std::nullopt},
        {"0.5 above the maximum keeps it",
         {{700, 800, 0}, {700, 800, 0.5}, {700, 800, 1}, {700, 800, 1.5}, {700.5, 600, 2}},
         std::nullopt,
         700},
        {"a window seen 1 point smaller than its minimum loses it",
         {{500, 400, 0}, {500, 400, 0.5}, {500, 400, 1}, {500, 400, 1.5}, {499, 600, 2}},
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dimension = observed(c.observations);
        EXPECT_EQ(dimension.minimumValue(), c.minimum);
        EXPECT_EQ(dimension.maximumValue(), c.maximum);
    }
}

TEST(WindowDimensionConstraintTest, ASmallShortfallAppliesOnlyToItsOwnRequest) {
    const auto large = observed({{700, 800, 0}, {700, 800, 0.5}, {700, 800, 1}, {700, 800, 1.5}});
    const auto small = observed({{790, 800, 0}, {790, 800, 0.5}, {790, 800, 1}, {790, 800, 1.5}});
    const auto edge = observed({{784, 800, 0}, {784, 800, 0.5}, {784, 800, 1}, {784, 800, 1.5}});  // exactly 16
    const WindowDimensionConstraint none;
    // A shortfall of 100 is taken as a real limit and applies to any request, even a smaller one,
    // where 700 is returned for 600. A shortfall of up to 16 is tied to the request that produced
    // it, give or take 0.5, so 790 says nothing about a request of 900.
    const struct {
        const char* name;
        const WindowDimensionConstraint& dimension;
        double request;
        std::optional<double> maximum;
    } cases[] = {
        {"nothing learnt", none, 800, std::nullopt},
        {"large shortfall, other request", large, 900, 700},
        {"large shortfall, smaller request", large, 600, 700},
        {"small shortfall, its own request", small, 800, 790},
        {"small shortfall, within 0.5 of its request", small, 800.5, 790},
        {"small shortfall, 0.6 away", small, 800.6, std::nullopt},
        {"small shortfall, other request", small, 900, std::nullopt},
        {"a shortfall of exactly 16 is small", edge, 900, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.dimension.maximum(c.request), c.maximum);
    }
}

TEST(WindowDimensionConstraintTest, InvalidationForgetsWhatItSays) {
    // One object can hold both limits. The later readings of 700 lie above the minimum of 500 and
    // therefore leave it in place while they build up the maximum.
    auto both = observed({{500, 400, 0},
                          {500, 400, 0.5},
                          {500, 400, 1},
                          {500, 400, 1.5},  // minimum 500
                          {700, 800, 2},
                          {700, 800, 2.5},
                          {700, 800, 3},
                          {700, 800, 3.5}});  // maximum 700
    ASSERT_EQ(both.minimumValue(), 500);
    ASSERT_EQ(both.maximumValue(), 700);

    // Each invalidation works on its own copy, so that both start with the two limits learnt.
    auto probe = both;
    probe.observe(600, 650, 4);  // starts a new watched pair
    probe.invalidateProbe();
    EXPECT_EQ(probe.minimumValue(), 500);
    EXPECT_EQ(probe.maximumValue(), 700);
    // The watched pair is gone: three more readings are not enough.
    for (double t : {4.5, 5.0, 5.5}) probe.observe(600, 650, t);
    EXPECT_EQ(probe.maximumValue(), 700);

    auto maximum = both;
    maximum.invalidateMaximum();
    EXPECT_EQ(maximum.minimumValue(), 500);
    EXPECT_EQ(maximum.maximumValue(), std::nullopt);
    // The lookup by request must forget the maximum as well, even for the request of 800 that
    // taught it.
    EXPECT_EQ(maximum.maximum(800), std::nullopt);
}

TEST(WindowFrameInsetsTest, AdoptsInsetsSeenThreeTimesAtLeast0_35sApart) {
    // Spans x 100 to 700 and y 100 to 500. The inset frame ends at x 698 and y 498, which gives
    // the 2 on the right and the 2 at the bottom.
    const Rect server{100, 100, 600, 400};
    // Accessibility frame for insets (left 2, top 0, right 2, bottom 2).
    const Rect inset{102, 100, 596, 398};
    const Rect tooFar{105, 100, 593, 400};  // left 5
    const Rect outside{98, 100, 602, 400};  // left −2
    const struct {
        // Adoption takes three counted samples with the same insets, each between 0 and 4. A frame
        // outside that range drops the samples collected so far, but not insets already adopted:
        // after the one at 0.6 s, the sample at 0.8 s is the first again. Frames that are equal
        // reset the insets to zero with a single sample.
        const char* name;
        std::vector<std::pair<Rect, double>> samples;
        Rect expected;  // accessibilityFrame(for: server) afterwards
    } cases[] = {
        {"nothing learnt", {}, server},
        {"three samples 0.4 s apart", {{inset, 0}, {inset, 0.4}, {inset, 0.8}}, inset},
        {"two samples are not enough", {{inset, 0}, {inset, 0.4}}, server},
        {"samples 0.2 s apart are not counted", {{inset, 0}, {inset, 0.2}, {inset, 0.4}}, server},
        {"an inset over 4 clears the candidate", {{inset, 0}, {inset, 0.4}, {tooFar, 0.6}, {inset, 0.8}}, server},
        {"a negative inset clears the candidate", {{inset, 0}, {inset, 0.4}, {outside, 0.6}, {inset, 0.8}}, server},
        {"an inset over 4 keeps adopted insets", {{inset, 0}, {inset, 0.4}, {inset, 0.8}, {tooFar, 1.2}}, inset},
        {"zero insets are adopted at once", {{inset, 0}, {inset, 0.4}, {inset, 0.8}, {server, 1.0}}, server},
        {"a different candidate restarts the count",
         {{inset, 0}, {inset, 0.4}, {Rect{101, 100, 598, 400}, 0.8}, {inset, 1.2}, {inset, 1.6}},
         server},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFrameInsets insets;
        for (const auto& [accessibility, at] : c.samples) insets.observe(accessibility, server, at);
        // Until something is adopted the insets are zero, so the server frame comes back
        // unchanged.
        EXPECT_EQ(insets.accessibilityFrame(server), c.expected);
    }
}

TEST(WindowFrameInsetsTest, ConvertsAndComparesFramesWithTheAdoptedInsets) {
    WindowFrameInsets insets;
    for (double t : {0.0, 0.4, 0.8}) insets.observe({102, 100, 596, 398}, {100, 100, 600, 400}, t);

    EXPECT_EQ(insets.accessibilityFrame({0, 0, 3, 10}), (Rect{2, 0, 1, 8}));  // width 3 − 2 − 2 → at least 1
    EXPECT_EQ(insets.accessibilityFrame({0, 0, 10, 1}), (Rect{2, 0, 6, 1}));  // height 1 − 0 − 2 → at least 1
    EXPECT_EQ(insets.accessibilityFrame({0, 0, nan, 10}).width, 1);           // not a number → 1

    const Rect server{0, 0, 600, 400};  // converts to (2, 0, 596, 398)
    // The server size is converted before the comparison, so 596 by 398 is the exact match, not
    // 600 by 400. Width may differ by 0.5 and height by 1; the origin is left out.
    const struct {
        const char* name;
        Rect accessibility;
        bool agree;
    } cases[] = {
        {"exact", {2, 0, 596, 398}, true},
        {"width 0.5 off", {2, 0, 596.5, 398}, true},
        {"width 0.6 off", {2, 0, 596.6, 398}, false},
        {"height 1 off", {2, 0, 596, 399}, true},
        {"height 1.1 off", {2, 0, 596, 396.9}, false},
        {"origin does not matter", {50, 50, 596, 398}, true},
        {"NaN width", {2, 0, nan, 398}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(insets.sizesAgree(c.accessibility, server), c.agree);
    }
}

WindowSizeConstraint learntWidth(double actual, double requested) {
    WindowSizeConstraint constraint;
    // Four readings over 1.5 s are enough for a limit. The height is met each time, so only the
    // width learns something: a maximum for (700, 800), a minimum for (500, 400).
    for (double t : {0.0, 0.5, 1.0, 1.5}) constraint.observe({actual, 600}, {requested, 600}, t);
    return constraint;
}

TEST(WindowSizeConstraintTest, CapsFramesAtTheMaximaThatApply) {
    const auto large = learntWidth(700, 800);
    EXPECT_EQ(large.maximumWidth(), 700);
    // The cap only shrinks: 900 becomes 700, while 600 stays as it is. Origin and height are
    // untouched.
    EXPECT_EQ(large.frame({10, 20, 900, 500}), (Rect{10, 20, 700, 500}));
    EXPECT_EQ(large.frame({10, 20, 600, 500}), (Rect{10, 20, 600, 500}));

    const auto small = learntWidth(790, 800);
    // The shortfall of 10 is a small one, so it caps the request of 800 that produced it but not
    // one of 900.
    EXPECT_EQ(small.frame({10, 20, 900, 500}), (Rect{10, 20, 900, 500}));
    EXPECT_EQ(small.frame({10, 20, 800, 500}), (Rect{10, 20, 790, 500}));

    const auto minimum = learntWidth(500, 400);
    EXPECT_EQ(minimum.minimumWidth(), 500);
    EXPECT_EQ(minimum.maximumWidth(), std::nullopt);
}

TEST(WindowSizeConstraintTest, AHeightOnePointOffCountsAsMet) {
    WindowSizeConstraint constraint;
    // Height is allowed a full point where width is allowed 0.5, so five readings of 599 for 600
    // teach nothing.
    for (double t : {0.0, 0.5, 1.0, 1.5, 2.0}) constraint.observe({800, 599}, {800, 600}, t);
    EXPECT_EQ(constraint.maximumHeight(), std::nullopt);

    // 598.9 is 1.1 short and no longer counts as met. The earlier readings left nothing to build
    // on, so four new ones are needed.
    for (double t : {3.0, 3.5, 4.0, 4.5}) constraint.observe({800, 598.9}, {800, 600}, t);
    EXPECT_EQ(constraint.maximumHeight(), 598.9);
    EXPECT_EQ(constraint.maximumWidth(), std::nullopt);
}

TEST(WindowSizeConstraintTest, ResizeRequestsAskForLessAfterASmallOvershoot) {
    const Rect target{50, 60, 600, 500};
    // The reduction is twice the overshoot but at least 8: an overshoot of 10 takes off 20, one of
    // 3 or 4 takes off 8. It applies to overshoots above the tolerance and up to 16. The origin
    // comes from the target, not from the observed frame. For an unchanged target the request does
    // not grow back, so 580 stays although an overshoot of 4 alone would give 592.
    const struct {
        const char* name;
        std::vector<std::pair<Rect, Rect>> calls;  // (target, observed)
        Rect last;
    } cases[] = {
        {"overshoot 4: reduction 8", {{target, {0, 0, 604, 500}}}, {50, 60, 592, 500}},
        {"overshoot 10: reduction 20", {{target, {0, 0, 610, 500}}}, {50, 60, 580, 500}},
        {"overshoot 16: reduction 32", {{target, {0, 0, 616, 500}}}, {50, 60, 568, 500}},
        {"overshoot 20: too large to be rounding", {{target, {0, 0, 620, 500}}}, target},
        {"overshoot 0.5: met", {{target, {0, 0, 600.5, 500}}}, target},
        {"undershoot: unchanged", {{target, {0, 0, 590, 500}}}, target},
        {"height too", {{target, {0, 0, 600, 503}}}, {50, 60, 600, 492}},
        {"never more than before for the same target",
         {{target, {0, 0, 610, 500}}, {target, {0, 0, 604, 500}}},
         {50, 60, 580, 500}},
        {"a new target starts afresh",
         {{target, {0, 0, 610, 500}}, {Rect{50, 60, 601, 500}, {0, 0, 605, 500}}},
         {50, 60, 593, 500}},
        {"at least 1", {{Rect{0, 0, 5, 500}, {0, 0, 9, 500}}}, {0, 0, 1, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The constraint remembers the last target and request, so each row needs a new one.
        WindowSizeConstraint constraint;
        Rect last;
        for (const auto& [t, o] : c.calls) last = constraint.resizeRequest(t, o);
        EXPECT_EQ(last, c.last);
    }
}

TEST(WindowSizeConstraintTest, InvalidationKeepsWhatItShould) {
    auto constraint = learntWidth(500, 400);                                              // minimum width 500
    // The width of 800 is met and lies above the minimum, so only the height learns here. Times
    // continue after the 1.5 s used by learntWidth.
    for (double t : {2.0, 2.5, 3.0, 3.5}) constraint.observe({800, 700}, {800, 800}, t);  // maximum height 700
    for (double t : {4.0, 4.4, 4.8}) constraint.frameInsets.observe({2, 0, 596, 400}, {0, 0, 600, 400}, t);
    constraint.resizeRequest({0, 0, 600, 400}, {0, 0, 610, 400});  // adjusted to 580

    auto probe = constraint;
    probe.invalidateProbe();
    EXPECT_EQ(probe.minimumWidth(), 500);
    EXPECT_EQ(probe.maximumHeight(), 700);
    EXPECT_EQ(probe.frameInsets.accessibilityFrame({0, 0, 600, 400}), (Rect{2, 0, 596, 400}));
    // The overshoot of 4 gives 600 - 8 = 592. With the earlier request still remembered, the
    // result would have stayed at 580.
    EXPECT_EQ(probe.resizeRequest({0, 0, 600, 400}, {0, 0, 604, 400}), (Rect{0, 0, 592, 400}));  // no cap at 580

    auto maximums = constraint;
    maximums.invalidateMaximums();
    EXPECT_EQ(maximums.minimumWidth(), 500);
    EXPECT_EQ(maximums.maximumHeight(), std::nullopt);
    EXPECT_EQ(maximums.frameInsets.accessibilityFrame({0, 0, 600, 400}), (Rect{2, 0, 596, 400}));
    // Dropping the maxima also forgets the earlier resize request, while the minimum and the
    // insets stay.
    EXPECT_EQ(maximums.resizeRequest({0, 0, 600, 400}, {0, 0, 604, 400}), (Rect{0, 0, 592, 400}));
}

}  // namespace
}  // namespace zorlan
