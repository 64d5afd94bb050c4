/*
 * Feeds StripTopologyRecovery a series of display readings with made-up times and checks the
 * action it returns for each. A reading that differs from the accepted set suspends; the new set
 * then becomes a candidate that has to hold for 0.75 s before recover is returned and it becomes
 * the accepted one. Since the state carries over from one reading to the next, the order and the
 * times of the steps matter. The last test covers the separate gate that remembers which scopes
 * were already collected.
 */
#include "ZorlanStripRuntime/StripTopologyRecovery.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zorlan {
namespace {

using Action = StripTopologyRecovery::Action;

const NativeDisplay laptop{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
const NativeDisplay monitor{2, {1440, 0, 1920, 1080}, {1440, 25, 1920, 1055}, 9};

// Recovery that has accepted the laptop alone, as the workspace runtime sets it on start.
StripTopologyRecovery topologyStarted() {
    // Writes the accepted signature directly, which skips the suspend that a first reading would
    // otherwise cause. The dereference relies on the laptop alone being a usable set.
    StripTopologyRecovery recovery;
    recovery.accepted = *StripTopologyRecovery::signature(std::vector{laptop});
    return recovery;
}

struct Step {
    double at;
    std::vector<NativeDisplay> displays;
    Action expected;
};

// Changes the recovery it is given, so a test can check its fields between two runs and then carry
// on from the same state.
void run(StripTopologyRecovery& recovery, const std::vector<Step>& steps) {
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        EXPECT_EQ(recovery.observe(step.displays, step.at), step.expected);
    }
}

TEST(StripTopologyRecoveryTest, TheFirstUsableReadingFromTheInitialValueSuspends) {
    StripTopologyRecovery recovery;
    // Nothing has been accepted yet, so even an ordinary set of displays counts as a change.
    EXPECT_EQ(recovery.observe(std::vector{laptop}, 1), Action::suspend);
    EXPECT_TRUE(recovery.isSuspended);
}

TEST(StripTopologyRecoveryTest, RecoversOnlyAfterTheNewSetHeldForThreeQuartersOfASecond) {
    const std::vector both{laptop, monitor};
    StripTopologyRecovery recovery = topologyStarted();
    // The wait counts from the reading at 0.0 and its end is inclusive: 0.6 s is too short,
    // exactly 0.75 s is enough.
    run(recovery, {{0.0, both, Action::suspend},
                   {0.2, both, Action::settling},
                   {0.4, both, Action::settling},
                   {0.6, both, Action::settling},
                   {0.75, both, Action::recover},
                   {0.8, both, Action::steady}});
    EXPECT_FALSE(recovery.isSuspended);
    EXPECT_EQ(recovery.accepted, StripTopologyRecovery::signature(both));
    EXPECT_FALSE(recovery.candidate.has_value());
}

TEST(StripTopologyRecoveryTest, EveryChangeOfTheCandidateStartsTheWaitAgain) {
    const std::vector both{laptop, monitor};
    NativeDisplay moved = monitor;
    moved.frame.y = -200;
    const std::vector rearranged{laptop, moved};
    StripTopologyRecovery recovery = topologyStarted();
    // The wait restarts at 0.4, so 1.1 gives 0.7 s and 1.16 gives 0.76 s. A step at 1.15 would not
    // do: in doubles, 1.15 - 0.4 falls just below 0.75.
    run(recovery, {{0.0, both, Action::suspend},
                   {0.2, both, Action::settling},
                   {0.4, rearranged, Action::settling},
                   {1.1, rearranged, Action::settling},  // 0.75 s after the first change, not after this one
                   {1.16, rearranged, Action::recover}});
}

TEST(StripTopologyRecoveryTest, UnusableReadingsChangeAndNeverSettle) {
    std::vector<NativeDisplay> many;
    for (std::uint32_t id = 1; id <= 33; ++id)
        many.push_back({id, {1440.0 * id, 0, 1440, 900}, {1440.0 * id, 25, 1440, 875}, {}});
    // The first 32 of the same displays, so that the count alone separates the largest usable set
    // from the refused one.
    std::vector<NativeDisplay> thirtyTwo(many.begin(), many.begin() + 32);
    NativeDisplay zero = monitor;
    zero.id = 0;
    NativeDisplay twin = monitor;
    // Takes the laptop's id but keeps the monitor's frame, so it is refused for the id and not for
    // being an identical display.
    twin.id = 1;
    NativeDisplay flat = monitor;
    flat.usable.height = 0;
    NativeDisplay endless = monitor;
    endless.frame.x = INFINITY;
    const struct {
        const char* name;
        std::vector<NativeDisplay> displays;
        bool usable;
    } cases[] = {
        {"no displays", {}, false},
        {"33 displays", many, false},
        {"32 displays", thirtyTwo, true},
        {"an id twice", {laptop, twin}, false},
        {"id 0", {laptop, zero}, false},
        {"an empty usable area", {laptop, flat}, false},
        {"a non-finite frame", {laptop, endless}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripTopologyRecovery::signature(c.displays).has_value(), c.usable);
        StripTopologyRecovery recovery = topologyStarted();
        EXPECT_EQ(recovery.observe(c.displays, 0), Action::suspend);
        // One second is longer than the wait, so a usable set recovers here, while an unusable one
        // goes on settling however long it lasts.
        EXPECT_EQ(recovery.observe(c.displays, 1), c.usable ? Action::recover : Action::settling);
        EXPECT_EQ(recovery.observe(c.displays, 2), c.usable ? Action::steady : Action::settling);
    }
}

TEST(StripTopologyRecoveryTest, OnlyIdsFramesAndUsableAreasMakeTheSignature) {
    NativeDisplay smaller = laptop;
    // A single point is enough; differences in size are not tolerated.
    smaller.usable.height -= 1;
    NativeDisplay otherSpace = laptop;
    otherSpace.activeSpaceID = 8;
    NativeDisplay noSpace = laptop;
    noSpace.activeSpaceID.reset();
    const struct {
        const char* name;
        std::vector<NativeDisplay> displays;
        Action expected;
    } cases[] = {
        {"the same", {laptop, monitor}, Action::steady},
        {"1 pt less usable area", {smaller, monitor}, Action::suspend},
        {"another active Space", {otherSpace, monitor}, Action::steady},
        {"no active Space", {noSpace, monitor}, Action::steady},
        {"listed in another order", {monitor, laptop}, Action::steady},
        {"a display less", {laptop}, Action::suspend},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts afresh from both displays and makes one reading, so its time of 5 plays
        // no part.
        StripTopologyRecovery recovery;
        recovery.accepted = *StripTopologyRecovery::signature(std::vector{laptop, monitor});
        EXPECT_EQ(recovery.observe(c.displays, 5), c.expected);
    }
}

TEST(StripTopologyRecoveryTest, AnUntrustworthyClockRestartsTheWait) {
    const std::vector both{laptop, monitor};
    StripTopologyRecovery recovery = topologyStarted();
    // The step at NAN drops the candidate, so the half second already waited is lost.
    run(recovery, {{0.0, both, Action::suspend}, {0.5, both, Action::settling}, {NAN, both, Action::settling}});
    EXPECT_FALSE(recovery.candidate.has_value());
    run(recovery, {{1.0, both, Action::settling},  // a finite time takes the candidate again and starts over
                   {1.7, both, Action::settling},
                   {1.75, both, Action::recover}});

    recovery = topologyStarted();
    // After the clock steps back to 4.0 the wait runs from there: 4.7 gives 0.7 s, and 4.75 gives
    // the full 0.75 s.
    run(recovery, {{5.0, both, Action::suspend},
                   {5.5, both, Action::settling},
                   {4.0, both, Action::settling},  // earlier than `since`: counted from 4.0 now
                   {4.7, both, Action::settling},
                   {4.75, both, Action::recover}});
}

TEST(StripTopologyRecoveryTest, ReturningToTheAcceptedSetStillEndsWithRecover) {
    StripTopologyRecovery recovery = topologyStarted();
    // The laptop is the accepted set all along, but after a suspend it has to hold like any other:
    // 0.9 - 0.1 = 0.8 s. Only then does recover end the suspension, and steady follows.
    run(recovery, {{0.0, {}, Action::suspend},
                   {0.1, {laptop}, Action::settling},
                   {0.9, {laptop}, Action::recover},
                   {1.0, {laptop}, Action::steady}});
}

TEST(StripWorkspaceCollectionGateTest, CollectsAScopeOnceUntilItIsRemoved) {
    StripWorkspaceCollectionGate gate;
    const StripRuntimeScope scope{1, 7};
    // `second` is true only when the scope was not in the set yet, which is the sign to collect
    // it. The scope {1, 8} below differs in one number and counts separately.
    EXPECT_TRUE(gate.attempted.insert(scope).second);
    EXPECT_FALSE(gate.attempted.insert(scope).second);
    EXPECT_TRUE(gate.attempted.insert({1, 8}).second);
    gate.attempted.erase(scope);  // its strip was retired
    EXPECT_TRUE(gate.attempted.insert(scope).second);
}

}  // namespace
}  // namespace zorlan
