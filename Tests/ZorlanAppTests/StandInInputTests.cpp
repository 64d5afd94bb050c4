/*
 * Sends swipes through the simulated Mac's input sink and checks which events reach an event tap
 * and whether the sink reports the swipe as taken. The fixture's tap notes each event and then
 * passes it on or swallows it, so a test steers the sink's answer through the tap and reads the
 * outcome from the recorded list.
 */
#include "ZorlanApp/StandInInput.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "MacPlatform/InputMonitors.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

// The simulated Mac with one active session tap that records what it sees and swallows what `swallows` says.
class StandInInputTest : public ::testing::Test {
protected:
    StandInInputTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        tap = *sim.inputMonitors().createEventTap(
            mac::EventTapLocation::session, mac::EventTapPlacement::headInsert, mac::EventTapOptions::active,
            mac::anyEventMask, [this](const mac::InputEvent& event) -> std::optional<mac::InputEvent> {
                // Recorded before the decision, so swallowed events are in the list too.
                seen.push_back(event);
                // An empty function swallows nothing; it is tested first because calling an empty
                // std::function throws.
                if (swallows && swallows(event)) return std::nullopt;
                return event;
            });
    }

    std::vector<mac::InputEventType> types() const {
        std::vector<mac::InputEventType> result;
        for (const auto& event : seen) result.push_back(event.type);
        return result;
    }

    ManualExecutor executor;
    mac::SimulatedMac sim;
    SimulatedMacInputSink sink{sim};
    std::vector<mac::InputEvent> seen;
    std::function<bool(const mac::InputEvent&)> swallows;
    mac::EventTapRef tap;
};

TEST_F(StandInInputTest, ASwipeIsThreeFingersAndTheDocksSwipeTakenWhenATapSwallowsEitherPart) {
    using Type = mac::InputEventType;
    using standin::SwipePhase;
    const auto phase = [](SwipePhase phase, double progress) {
        return standin::Swipe{1, standin::SwipeDirection::left, progress, phase};
    };
    EXPECT_FALSE(sink.swipe(phase(SwipePhase::began, 0)));
    EXPECT_FALSE(sink.swipe(phase(SwipePhase::changed, 0.3)));
    EXPECT_FALSE(sink.swipe(phase(SwipePhase::ended, 0.5)));
    // Each phase gives a gesture event and then a dock swipe, so gestures stand at 0, 2 and 4 and
    // dock swipes at 1, 3 and 5.
    EXPECT_EQ(types(), (std::vector<Type>{Type::gesture, Type::dockSwipe, Type::gesture, Type::dockSwipe,
                                          Type::gesture, Type::dockSwipe}));
    ASSERT_EQ(seen[2].touches.size(), 3u);
    EXPECT_EQ(seen[0].touches[0].identity, seen[4].touches[0].identity) << "the same fingers throughout";
    EXPECT_LT(seen[2].touches[0].normalizedPosition.x, seen[0].touches[0].normalizedPosition.x)
        << "to the left";
    EXPECT_EQ(seen[5].dockSwipePhase, mac::dockSwipePhaseEnded);

    // Swallowing the dock swipe alone, with the gesture let through, is enough for the swipe to
    // count as taken.
    swallows = [](const mac::InputEvent& event) { return event.type == mac::InputEventType::dockSwipe; };
    EXPECT_TRUE(sink.swipe(phase(SwipePhase::began, 0)));
    // Cleared so that the front event below is the cancelled phase's own.
    seen.clear();
    swallows = nullptr;
    EXPECT_FALSE(sink.swipe(phase(SwipePhase::cancelled, 0)));
    EXPECT_NE(seen.front().touches.at(0).identity, std::nullopt);
}

}  // namespace
}  // namespace zorlan
