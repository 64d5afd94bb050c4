/*
 * Tests a gate that decides whether a fresh reading of a set of ids may replace the displayed one.
 * While nothing has disturbed it, a reading that only adds ids passes at once. One that drops ids
 * needs each departure confirmed and the same set read again at least 0.15 s later. invalidate()
 * marks a desktop change, after which additions must wait as well and an empty set is held back
 * longer. The gate keeps the waiting set and its times between calls, so the order of calls
 * matters.
 */
#include "ZorlanCore/MembershipSnapshotGate.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

using GateIDs = MembershipSnapshotGate::IDs;

// One reading handed to the gate, or (with `invalidate`) a desktop change at that time.
struct Step {
    // In seconds, on the same clock for readings and desktop changes.
    double at;
    GateIDs ids;
    // Not looked at in a step that invalidates.
    bool accepted = false;
    bool invalidate = false;
};

Step changeDesktop(double at) {
    return {at, {}, false, true};
}

struct Timeline {
    const char* name;
    GateIDs displayed;
    // The ids whose departure is confirmed, not those known to be present: with {2}, a reading may
    // drop 2 but not 1.
    GateIDs confirmed;
    std::vector<Step> steps;
};

// The displayed set stays fixed through a timeline, as it does for a panel whose readings keep being refused; an
// accepted reading is checked and the timeline goes on against the same displayed set.
void runGate(const Timeline& timeline) {
    SCOPED_TRACE(timeline.name);
    // A new gate for each timeline, so that no waiting set or desktop change carries over from the
    // one before.
    MembershipSnapshotGate gate;
    for (std::size_t i = 0; i < timeline.steps.size(); ++i) {
        const auto& step = timeline.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(step.at));
        if (step.invalidate)
            gate.invalidate(step.at);
        else
            EXPECT_EQ(gate.accepts(step.ids, timeline.displayed, timeline.confirmed, step.at), step.accepted);
    }
}

TEST(MembershipSnapshotGateTest, Timelines) {
    // After a restart at 1.0 the reading at 1.125 is too early, and 1.25 passes. In the row about
    // the clock, the empty set starts waiting anew at 101.375, so 101.5 is only 0.125 s later.
    // 101.625 meets both limits, being 0.25 s after that start and 1.625 s after the change at
    // 100. Had the change's clock restarted too, the wait would go on until 102.875.
    const Timeline timelines[] = {
        {"the displayed set itself is accepted at once", {1, 2}, {}, {{10, {1, 2}, true}}},
        {"pure additions are accepted at once while settled", {1, 2}, {}, {{10, {1, 2, 3}, true}}},
        {"from nothing, additions are accepted at once", {}, {}, {{10, {1}, true}}},
        {"an unconfirmed departure is refused however often it is read",
         {1, 2},
         {},
         {{10, {1}}, {10.5, {1}}, {11, {1}}, {20, {1}}, {20, {1, 3}}}},
        {"a confirmed drop is refused, then accepted 0.15 s after its first reading",
         {1, 2},
         {2},
         {{0.5, {1}}, {0.6, {1}}, {0.65, {1}, true}}},
        {"the first reading alone is never enough, however late", {1, 2}, {2}, {{0.5, {1}}}},
        {"two readings less than 0.15 s apart are not enough", {1, 2}, {2}, {{0.5, {1}}, {0.625, {1}}}},
        {"a different set read in between restarts the count",
         {1, 2, 3},
         {2, 3},
         {{0.5, {1}}, {0.75, {1, 2}}, {1.0, {1}}, {1.125, {1}}, {1.25, {1}, true}}},
        {"an unconfirmed reading in between restarts the count",
         {1, 2},
         {2},
         {{0.5, {1}}, {0.75, {}}, {1.0, {1}}, {1.125, {1}}, {1.25, {1}, true}}},
        {"reading the displayed set in between clears the waiting set",
         {1, 2},
         {2},
         {{0.5, {1}}, {0.75, {1, 2}, true}, {1.0, {1}}, {1.125, {1}}, {1.25, {1}, true}}},
        {"after a desktop change additions wait for confirmation too",
         {1},
         {},
         {changeDesktop(5), {5.25, {1, 2}}, {5.5, {1, 2}, true}, {6, {1, 2, 3}, true}}},
        {"a desktop change ends when the displayed set is read again",
         {1},
         {},
         {changeDesktop(5), {5.25, {1}, true}, {5.5, {1, 2}, true}}},
        {"after a desktop change an empty set waits 1.5 s even when confirmed twice",
         {1, 2},
         {1, 2},
         {changeDesktop(100), {100.25, {}}, {100.5, {}}, {101, {}}, {101.25, {}}, {101.5, {}, true}}},
        {"the desktop change's clock keeps running while the waiting set restarts",
         {1, 2},
         {1, 2},
         {changeDesktop(100), {100.25, {}}, {101.25, {1}}, {101.375, {}}, {101.5, {}}, {101.625, {}, true}}},
        {"an empty set long after any desktop change needs only the usual confirmation",
         {1, 2},
         {1, 2},
         {{100, {}}, {100.25, {}, true}}},
        {"a set dropping confirmed records and adding others waits for confirmation",
         {1, 2},
         {2},
         {{0.5, {1, 3}}, {0.75, {1, 3}, true}}},
    };
    for (const auto& timeline : timelines) runGate(timeline);
}

// Comparisons with NaN are false, so the wait must be tested as "long enough" and not as the
// negation of "too short", which would let the reading through.
TEST(MembershipSnapshotGateTest, ATimeThatIsNotANumberNeverEndsAWait) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    MembershipSnapshotGate gate;
    EXPECT_FALSE(gate.accepts({1}, {1, 2}, {2}, 0.5));
    EXPECT_FALSE(gate.accepts({1}, {1, 2}, {2}, nan));
    // Asked again in case the NaN was stored as the start of the wait by the call before.
    EXPECT_FALSE(gate.accepts({1}, {1, 2}, {2}, nan));
}

}  // namespace
}  // namespace zorlan
