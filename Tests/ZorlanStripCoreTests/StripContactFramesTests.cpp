#include "ZorlanStripCore/StripContactFrames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace zorlan {
namespace {

using Frame = StripContactFrames::Frame;
using Result = StripSwipeRecognizer::Result;
using Axis = StripSwipeRecognizer::Axis;
using Fingers = StripSwipeFingers;

std::vector<StripTouchPoint> touches(std::initializer_list<std::uint64_t> ids, double x = 0.5, double y = 0.5) {
    std::vector<StripTouchPoint> points;
    for (const auto id : ids) points.push_back({id, x, y});
    return points;
}

const Frame fullLift{{}, false, true};

TEST(StripContactFramesTest, AssemblesSessionsAndLifts) {
    StripContactFrames frames;
    const auto begin = frames.accept(touches({9, 2, 5}), {2, 5, 9}, {});
    ASSERT_TRUE(begin.has_value());
    EXPECT_TRUE(begin->beginsSession);
    EXPECT_FALSE(begin->fullLift);
    EXPECT_EQ(begin->points, touches({2, 5, 9}));

    // A packet reporting one finger keeps the others; a new finger is not a new session.
    const auto moved = frames.accept(std::vector<StripTouchPoint>{{5, 0.4, 0.5}, {11, 0.1, 0.1}}, {11}, {});
    ASSERT_TRUE(moved.has_value());
    EXPECT_FALSE(moved->beginsSession);
    EXPECT_EQ(moved->points, (std::vector<StripTouchPoint>{{2, 0.5, 0.5}, {5, 0.4, 0.5}, {9, 0.5, 0.5}, {11, 0.1, 0.1}}));

    EXPECT_EQ(frames.accept({}, {}, {}), std::nullopt) << "an empty packet changes nothing";
    EXPECT_EQ(frames.accept({}, {}, {2, 11}), std::nullopt) << "fingers remain down";
    EXPECT_EQ(frames.active().size(), 2u);
    EXPECT_EQ(frames.accept({}, {}, {5, 9}), fullLift);
    EXPECT_EQ(frames.accept({}, {}, {5, 9}), std::nullopt) << "nothing was active";

    // A packet of only new touches starts over, dropping stale fingers.
    frames.accept(touches({1}), {1}, {});
    const auto fresh = frames.accept(touches({7, 8}), {7, 8}, {});
    ASSERT_TRUE(fresh.has_value());
    EXPECT_TRUE(fresh->beginsSession);
    EXPECT_EQ(fresh->points, touches({7, 8}));
}

TEST(StripContactFramesTest, InconsistentPacketsLiftEverything) {
    std::vector<StripTouchPoint> seventeen;
    for (std::uint64_t id = 1; id <= 17; ++id) seventeen.push_back({id, 0.5, 0.5});
    std::vector<StripTouchPoint> nine;
    for (std::uint64_t id = 20; id <= 28; ++id) nine.push_back({id, 0.5, 0.5});

    const struct {
        const char* name;
        std::vector<StripTouchPoint> points;
        std::set<std::uint64_t> began, finished;
    } cases[] = {
        {"17 touches", seventeen, {}, {}},
        {"id both touching and finished", touches({1, 2}), {}, {2}},
        {"began id not among touches", touches({1, 2}), {3}, {}},
        {"repeated id", touches({1, 1}), {}, {}},
        {"more than 16 once merged", nine, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripContactFrames frames;
        frames.accept(touches({1, 2, 3, 4, 5, 6, 7, 8}), {1, 2, 3, 4, 5, 6, 7, 8}, {});
        EXPECT_EQ(frames.accept(c.points, c.began, c.finished), fullLift);
        EXPECT_TRUE(frames.active().empty());
    }
}

// Drives a recogniser through samples of three fingers moving by `dx`/`dy` per sample.
struct Swipe {
    StripSwipeRecognizer recognizer;
    Fingers fingers = Fingers::three;
    std::vector<std::uint64_t> ids{1, 2, 3};
    double x = 0.5, y = 0.5;
    bool first = true;

    Result step(double dx, double dy = 0, double age = 0.01, bool eligible = true) {
        x += dx;
        y += dy;
        std::vector<StripTouchPoint> points;
        for (const auto id : ids) points.push_back({id, x, y});
        const bool starts = first;
        first = false;
        return recognizer.sample(points, fingers, eligible, false, starts, age);
    }
    Result lift(bool eligible = true) { return recognizer.sample({}, fingers, eligible, false, false, 1); }
};

TEST(StripSwipeRecognizerTest, ClaimsAHorizontalThreeFingerSwipe) {
    Swipe swipe;
    const Result expected[] = {{false, 0, false}, {false, 0, false}, {false, 0, false}};
    for (const auto& e : expected) EXPECT_EQ(swipe.step(-0.003), e);
    const auto claim = swipe.step(-0.003);
    EXPECT_TRUE(claim.consume);
    EXPECT_NEAR(claim.delta, 0.009, 1e-12);
    EXPECT_FALSE(claim.ended);
    EXPECT_EQ(swipe.recognizer.axis(), Axis::horizontal);
    EXPECT_TRUE(swipe.recognizer.ownsGesture());

    const auto next = swipe.step(-0.003);
    EXPECT_TRUE(next.consume);
    EXPECT_NEAR(next.delta, 0.003, 1e-12);

    // One finger lifts: the rest is still swallowed, without motion; lifting all ends the swipe.
    swipe.ids = {1, 2};
    EXPECT_EQ(swipe.step(-0.01), (Result{true, 0, false}));
    EXPECT_EQ(swipe.step(-0.01), (Result{true, 0, false}));
    EXPECT_EQ(swipe.lift(), (Result{true, 0, true}));
    EXPECT_EQ(swipe.recognizer.axis(), Axis::pending);
    EXPECT_FALSE(swipe.recognizer.isTrackingContacts());
}

TEST(StripSwipeRecognizerTest, PassesVerticalMotionAndMoreFingers) {
    Swipe vertical;
    vertical.step(0);
    vertical.step(0.006, 0.008);
    EXPECT_EQ(vertical.recognizer.axis(), Axis::passed);
    EXPECT_EQ(vertical.step(-0.05), (Result{false, 0, false}));
    EXPECT_EQ(vertical.lift(), (Result{false, 0, false}));

    // A fourth finger during an owned swipe: the session passes and the swipe ends.
    Swipe owned;
    for (int i = 0; i < 4; ++i) owned.step(-0.003);
    ASSERT_TRUE(owned.recognizer.ownsGesture());
    owned.ids = {1, 2, 3, 4};
    EXPECT_EQ(owned.step(-0.003), (Result{true, 0, true}));
    EXPECT_EQ(owned.recognizer.maximumFingers(), 4u);
    EXPECT_EQ(owned.recognizer.axis(), Axis::passed);
    EXPECT_EQ(owned.step(-0.003), (Result{true, 0, false})) << "the owned session's touches stay swallowed";
    EXPECT_EQ(owned.lift(), (Result{true, 0, false}));
}

TEST(StripSwipeRecognizerTest, SlowlyAssemblingFingers) {
    const struct {
        const char* name;
        double thirdLandsAt;
        Axis axisAfterThird;
    } cases[] = {
        {"third finger at 0.05 s", 0.05, Axis::pending},
        {"third finger at 0.07 s", 0.07, Axis::passed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Swipe swipe;
        swipe.ids = {1, 2};
        swipe.step(0, 0, 0.0);
        EXPECT_EQ(swipe.step(-0.01, 0, 0.03), (Result{false, 0, false}));
        EXPECT_EQ(swipe.recognizer.axis(), Axis::pending) << "motion while landing is tolerated";
        swipe.ids = {1, 2, 3};
        swipe.step(0, 0, c.thirdLandsAt);
        EXPECT_EQ(swipe.recognizer.axis(), c.axisAfterThird);
        if (c.axisAfterThird == Axis::pending) {
            swipe.step(-0.004, 0, c.thirdLandsAt + 0.01);
            EXPECT_TRUE(swipe.step(-0.004, 0, c.thirdLandsAt + 0.02).consume) << "can still be claimed";
        }
    }

    // Without a known contact age, motion before all fingers are down passes at once.
    Swipe unknownAge;
    unknownAge.ids = {1, 2};
    const double infinity = std::numeric_limits<double>::infinity();
    unknownAge.step(0, 0, infinity);
    unknownAge.step(-0.01, 0, infinity);
    EXPECT_EQ(unknownAge.recognizer.axis(), Axis::passed);
}

TEST(StripSwipeRecognizerTest, SessionsItMayNotJudge) {
    const struct {
        const char* name;
        Fingers fingers;
        bool eligible;
        bool startsSession;
        std::vector<StripTouchPoint> points;
    } cases[] = {
        {"system swipes", Fingers::system, true, true, touches({1, 2, 3})},
        {"not eligible", Fingers::three, false, true, touches({1, 2, 3})},
        {"no session start", Fingers::three, true, false, touches({1, 2, 3})},
        {"position outside the trackpad", Fingers::three, true, true, touches({1, 2, 3}, 1.5)},
        {"NaN position", Fingers::three, true, true, touches({1, 2, 3}, std::nan(""))},
        {"repeated id", Fingers::three, true, true, touches({1, 1, 3})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripSwipeRecognizer recognizer;
        EXPECT_EQ(recognizer.sample(c.points, c.fingers, c.eligible, false, c.startsSession, 0),
                  (Result{false, 0, false}));
        EXPECT_EQ(recognizer.axis(), Axis::passed);
        // Even clear horizontal motion is not claimed afterwards.
        for (double x = 0.5; x > 0.3; x -= 0.02)
            EXPECT_FALSE(recognizer.sample(touches({1, 2, 3}, x), Fingers::three, true, false, false, 0).consume);
    }

    // The setting changes from three to four fingers during a session.
    Swipe changed;
    changed.step(0);
    changed.fingers = Fingers::four;
    changed.ids = {1, 2, 3, 4};
    changed.step(-0.003);
    EXPECT_EQ(changed.recognizer.axis(), Axis::passed);
}

TEST(StripSwipeRecognizerTest, EndedAndCancelledSessions) {
    Swipe swipe;
    for (int i = 0; i < 4; ++i) swipe.step(-0.003);
    ASSERT_TRUE(swipe.recognizer.ownsGesture());
    std::vector<StripTouchPoint> points = touches({1, 2, 3}, swipe.x);
    EXPECT_EQ(swipe.recognizer.sample(points, Fingers::three, true, true, false, 0.2), (Result{true, 0, true}));
    EXPECT_FALSE(swipe.recognizer.ownsGesture());
    EXPECT_TRUE(swipe.recognizer.ownsContactSession());
    EXPECT_EQ(swipe.step(-0.003), (Result{true, 0, false}));

    swipe.recognizer.cancelUntilLift();
    EXPECT_EQ(swipe.recognizer.axis(), Axis::passed);
    EXPECT_FALSE(swipe.recognizer.ownsContactSession());
    EXPECT_EQ(swipe.step(-0.003), (Result{false, 0, false}));

    StripSwipeRecognizer idle;
    idle.cancelUntilLift();
    EXPECT_EQ(idle.axis(), Axis::pending) << "no contacts: a plain reset";
}

TEST(StripSwipeRecognizerTest, ScopeChecksAndClaimsFromTheSystem) {
    StripSwipeRecognizer recognizer;
    EXPECT_FALSE(recognizer.requiresScopeCheck(3, Fingers::system));
    EXPECT_FALSE(recognizer.requiresScopeCheck(0, Fingers::three));
    EXPECT_TRUE(recognizer.requiresScopeCheck(2, Fingers::three)) << "no session yet";
    EXPECT_FALSE(recognizer.canClaimHorizontalFromSystem());
    EXPECT_FALSE(recognizer.claimHorizontalFromSystem());

    recognizer.sample(touches({1, 2, 3}), Fingers::three, true, false, true, 0);
    EXPECT_TRUE(recognizer.requiresScopeCheck(3, Fingers::three));
    EXPECT_FALSE(recognizer.requiresScopeCheck(2, Fingers::three));
    ASSERT_TRUE(recognizer.canClaimHorizontalFromSystem());
    EXPECT_TRUE(recognizer.claimHorizontalFromSystem());
    EXPECT_EQ(recognizer.axis(), Axis::horizontal);
    EXPECT_TRUE(recognizer.ownsContactSession());
    EXPECT_TRUE(recognizer.requiresScopeCheck(0, Fingers::three)) << "an owned session is always checked";
    EXPECT_EQ(recognizer.sample(touches({1, 2, 3}, 0.49), Fingers::three, true, false, false, 0).consume, true);

    StripSwipeRecognizer passed;
    passed.sample(touches({1, 2, 3, 4}), Fingers::three, true, false, true, 0);
    EXPECT_FALSE(passed.canClaimHorizontalFromSystem());
    EXPECT_FALSE(passed.requiresScopeCheck(3, Fingers::three));
}

}  // namespace
}  // namespace zorlan
