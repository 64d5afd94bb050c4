/*
 * Feeds scripted scroll events to the two gesture recognisers and compares the answer to each
 * event. FolderSwipeGesture adds up sideways movement, decides whether it is a swipe, and reports
 * the direction when the gesture ends. SearchPullGesture adds up a downward pull that starts at
 * the top of a list and reports an intent at most once per gesture. Both keep state between calls,
 * so the order of events within a case is part of the test and each case starts with a new
 * recogniser.
 */
#include "ZorlanCore/PanelGestures.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace zorlan {

// Lets GoogleTest print a readable Result when a comparison fails. It has to stay in namespace
// zorlan itself, because argument-dependent lookup from GoogleTest would not find it inside the
// unnamed namespace below.
std::ostream& operator<<(std::ostream& stream, const FolderSwipeGesture::Result& result) {
    stream << "{consumes " << result.consumesScroll << ", direction ";
    if (result.direction) {
        stream << (*result.direction == FolderSwipeGesture::Direction::next ? "next" : "previous");
    } else {
        stream << "none";
    }
    stream << ", translation ";
    if (result.translation) {
        stream << *result.translation;
    } else {
        stream << "none";
    }
    return stream << "}";
}

namespace {

using Phase = SearchPullGesture::Phase;
using Direction = FolderSwipeGesture::Direction;
using Result = FolderSwipeGesture::Result;
using Intent = SearchPullGesture::Intent;

// One scroll event together with the answer expected from that very call. Because expected comes
// last, rows that give it by position must also spell out precise and momentum despite their
// defaults.
struct SwipeEvent {
    double horizontal, vertical;
    Phase phase;
    bool precise = true;
    bool momentum = false;
    Result expected;
};

// The answer for an event the gesture does not claim, so the scroll is left for the list.
const Result nothing{};

// A claimed event. An empty translation means the scroll is swallowed without moving anything, as
// for momentum or a cancelled swipe.
Result consumed(std::optional<double> translation, std::optional<Direction> direction = std::nullopt) {
    return {true, direction, translation};
}

// Translation is the running sum, not the last step: -10, -40 and -11 report -10, -50 and -61. A
// swipe commits once it reaches 8 points and is more than 1.5 times as long sideways as
// vertically, so 9 against 6 is not enough. On ended, a sum of at least 60 either way switches
// folder, negative for next and positive for previous; 59 is still consumed but gives no
// direction. After a reset, events are ignored until the next began.
TEST(FolderSwipeGestureTest, GestureSequences) {
    const struct {
        const char* name;
        std::vector<SwipeEvent> events;
    } cases[] = {
        {"commits horizontal at 8 points",
         {{5, 0, Phase::began, true, false, nothing}, {4, 0, Phase::changed, true, false, consumed(9)}}},
        {"not more than 1.5 times sideways: vertical, then nothing",
         {{6, 5, Phase::began, true, false, nothing},
          {3, 1, Phase::changed, true, false, nothing},
          {-80, 0, Phase::changed, true, false, nothing},
          {0, 0, Phase::ended, true, false, nothing},
          {-5, 0, Phase::changed, true, true, nothing}}},
        {"swipe to the left completes as next; its momentum is swallowed",
         {{-10, 0, Phase::began, true, false, consumed(-10)},
          {-40, 1, Phase::changed, true, false, consumed(-50)},
          {-11, 0, Phase::ended, true, false, consumed(-61, Direction::next)},
          {-20, 0, Phase::changed, true, true, consumed(std::nullopt)},
          {-5, 0, Phase::ended, true, true, consumed(std::nullopt)}}},
        {"a swipe short of 60 points switches nothing",
         {{20, 0, Phase::began, true, false, consumed(20)}, {39, 0, Phase::ended, true, false, consumed(59)}}},
        {"exactly 60 to the right is previous",
         {{30, 0, Phase::began, true, false, consumed(30)},
          {30, 0, Phase::ended, true, false, consumed(60, Direction::previous)}}},
        {"commits and completes on the ended event itself",
         {{2, 0, Phase::began, true, false, nothing},
          {-70, 3, Phase::ended, true, false, consumed(-68, Direction::next)},
          {-1, 0, Phase::changed, true, true, consumed(std::nullopt)}}},
        {"never reaches 8 points: its momentum scrolls the list",
         {{3, 0, Phase::began, true, false, nothing},
          {3, 1, Phase::changed, true, false, nothing},
          {1, 0, Phase::ended, true, false, nothing},
          {30, 0, Phase::changed, true, true, nothing}}},
        {"cancelled after committing horizontally consumes and resets",
         {{-30, 0, Phase::began, true, false, consumed(-30)},
          {-40, 0, Phase::cancelled, true, false, consumed(std::nullopt)},
          {-40, 0, Phase::changed, true, false, nothing}}},
        {"cancelled while undecided consumes nothing",
         {{2, 0, Phase::began, true, false, nothing}, {0, 0, Phase::cancelled, true, false, nothing}}},
        {"events without a began are ignored",
         {{-30, 0, Phase::changed, true, false, nothing}, {-40, 0, Phase::ended, true, false, nothing}}},
        {"a mouse wheel resets a running swipe",
         {{-30, 0, Phase::began, true, false, consumed(-30)},
          {-30, 0, Phase::changed, false, false, nothing},
          {-40, 0, Phase::ended, true, false, nothing}}},
        {"phase none resets",
         {{-30, 0, Phase::began, true, false, consumed(-30)},
          {-1, 0, Phase::none, true, false, nothing},
          {-40, 0, Phase::changed, true, false, nothing}}},
        {"a new began starts afresh",
         {{-30, 0, Phase::began, true, false, consumed(-30)},
          {0, 10, Phase::began, true, false, nothing},
          {0, 10, Phase::changed, true, false, nothing}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per case, so state from one sequence cannot leak into the next.
        FolderSwipeGesture gesture;
        for (std::size_t index = 0; index < c.events.size(); ++index) {
            const SwipeEvent& e = c.events[index];
            // The index is added to the message because many events in a case share the same
            // expected value.
            EXPECT_EQ(gesture.receive(e.horizontal, e.vertical, e.phase, e.precise, e.momentum), e.expected)
                << "event " << index;
        }
    }
}

// Momentum arriving in the middle of a swipe must not be added to the sum: the final translation
// is -30 - 40 = -70, without the -500.
TEST(FolderSwipeGestureTest, MomentumLeavesTheStateAlone) {
    FolderSwipeGesture gesture;
    gesture.receive(-30, 0, Phase::began, true, false);
    // A copy taken for comparison, so that a change in any state covered by operator== is noticed.
    const FolderSwipeGesture before = gesture;
    // Momentum is swallowed only after a committed horizontal swipe has ended.
    EXPECT_EQ(gesture.receive(-500, 0, Phase::changed, true, true), nothing);
    EXPECT_EQ(gesture, before);
    EXPECT_EQ(gesture.receive(-40, 0, Phase::ended, true, false), consumed(-70, Direction::next));
}

// One event for the pull recogniser. momentum stands last so that most rows can leave it out.
struct PullEvent {
    double vertical, horizontal;
    bool atTop;
    Phase phase;
    // In seconds. It matters for wheel events, whose phase is none and which therefore have no
    // began or ended to separate gestures.
    double timestamp;
    std::optional<Intent> expected;
    bool momentum = false;
};

// The threshold is 36 points and reaching it exactly is enough: after the list leaves the top the
// earlier 30 points are dropped, and 30 + 6 then reveals. Whether a gesture may reveal is settled
// at its start, so one that began below the top gives nothing even after the top is reached. Wheel
// events 0.2 s apart continue one gesture, while gaps of 0.4 s and 0.5 s start a new one with an
// empty sum, which allows a second reveal.
TEST(SearchPullGestureTest, GestureSequences) {
    const struct {
        const char* name;
        std::vector<PullEvent> events;
    } cases[] = {
        {"a pull of 36 points at the top reveals once",
         {{0, 0, true, Phase::began, 0.0, std::nullopt},
          {20, 0, true, Phase::changed, 0.1, std::nullopt},
          {20, 0, true, Phase::changed, 0.2, Intent::reveal},
          {20, 0, true, Phase::changed, 0.3, std::nullopt},
          {-5, 0, true, Phase::changed, 0.4, std::nullopt}}},
        {"a pull that began away from the top never reveals",
         {{5, 0, false, Phase::began, 0.0, std::nullopt},
          {30, 0, true, Phase::changed, 0.1, std::nullopt},
          {30, 0, true, Phase::changed, 0.2, std::nullopt},
          {0, 0, true, Phase::ended, 0.3, std::nullopt},
          {20, 0, true, Phase::began, 1.0, std::nullopt},
          {20, 0, true, Phase::changed, 1.1, Intent::reveal}}},
        {"scrolling up gives scrollUp once per gesture",
         {{-1, 0, true, Phase::began, 0.0, Intent::scrollUp},
          {-1, 0, true, Phase::changed, 0.1, std::nullopt},
          {40, 0, true, Phase::changed, 0.2, std::nullopt},
          {0, 0, true, Phase::ended, 0.3, std::nullopt},
          {-1, 0, true, Phase::began, 0.4, Intent::scrollUp}}},
        {"a sideways movement ends eligibility",
         {{10, 0, true, Phase::began, 0.0, std::nullopt},
          {2, 5, true, Phase::changed, 0.1, std::nullopt},
          {40, 0, true, Phase::changed, 0.2, std::nullopt}}},
        {"leaving the top mid-gesture drops the distance",
         {{30, 0, true, Phase::began, 0.0, std::nullopt},
          {5, 0, false, Phase::changed, 0.1, std::nullopt},
          {30, 0, true, Phase::changed, 0.2, std::nullopt},
          {6, 0, true, Phase::changed, 0.3, Intent::reveal}}},
        {"ending resets the distance",
         {{30, 0, true, Phase::began, 0.0, std::nullopt},
          {0, 0, true, Phase::ended, 0.1, std::nullopt},
          {30, 0, true, Phase::changed, 0.2, std::nullopt}}},
        {"momentum neither counts nor changes anything",
         {{30, 0, true, Phase::began, 0.0, std::nullopt},
          {100, 0, true, Phase::changed, 0.1, std::nullopt, true},
          {6, 0, true, Phase::changed, 0.2, Intent::reveal}}},
        {"wheel events 0.2 s apart form one gesture",
         {{20, 0, true, Phase::none, 1.0, std::nullopt},
          {20, 0, true, Phase::none, 1.2, Intent::reveal},
          {20, 0, true, Phase::none, 1.4, std::nullopt}}},
        {"a wheel event 0.5 s later starts a new gesture",
         {{20, 0, true, Phase::none, 1.0, std::nullopt},
          {20, 0, true, Phase::none, 1.5, std::nullopt},
          {20, 0, true, Phase::none, 1.7, Intent::reveal},
          {20, 0, true, Phase::none, 2.1, std::nullopt},
          {20, 0, true, Phase::none, 2.2, Intent::reveal}}},
        {"a wheel gesture started below the top stays ineligible",
         {{20, 0, false, Phase::none, 1.0, std::nullopt},
          {20, 0, true, Phase::none, 1.1, std::nullopt},
          {20, 0, true, Phase::none, 1.2, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchPullGesture gesture;
        for (std::size_t index = 0; index < c.events.size(); ++index) {
            const PullEvent& e = c.events[index];
            // The vertical value comes first here, the reverse of FolderSwipeGesture::receive.
            // Both are doubles, so swapping them would compile without complaint.
            EXPECT_EQ(gesture.receive(e.vertical, e.horizontal, e.atTop, e.phase, e.momentum, e.timestamp), e.expected)
                << "event " << index;
        }
    }
}

}  // namespace
}  // namespace zorlan
