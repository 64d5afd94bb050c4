/*
 * Pins down the value types that describe native windows, displays and write results: when they
 * are valid, when two of them are equal and what they carry. Identities are checked for validity,
 * equality and hashing, and placement contexts are compared with a current display list. The block
 * reasons are converted to text and back, then used as the payload of the status and result types.
 * Most checks build two values that differ in a single field, so a failure points at that field.
 */
#include "ZorlanModeContracts/NativeWindowModels.hpp"

#include <limits>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "ZorlanModeContracts/WindowBlockReason.hpp"
#include "ZorlanModeContracts/WindowWriteOutcomes.hpp"

namespace zorlan {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One token serves the whole file, so identities built from it can differ only in process id,
// window number or start time.
const WindowToken token{Uuid::random()};

TEST(NativeWindowIdentityTest, ValidNeedsAProcessAWindowNumberAndAStartTime) {
    const struct {
        const char* name;
        std::int32_t processID;
        std::uint32_t windowID;
        double startedAt;
        bool valid;
    } cases[] = {
        {"ordinary", 501, 42, 1'700'000'000.25, true},
        {"process id 0", 0, 42, 1'700'000'000, false},
        {"negative process id", -1, 42, 1'700'000'000, false},
        {"window number 0", 501, 0, 1'700'000'000, false},
        {"start time 0", 501, 42, 0, false},
        {"negative start time", 501, 42, -1, false},
        {"infinite start time", 501, 42, inf, false},
        {"NaN start time", 501, 42, nan, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parentheses around the braced value are needed: without them the preprocessor would
        // split the macro argument at the commas inside the braces.
        EXPECT_EQ((NativeWindowIdentity{token, c.processID, c.windowID, c.startedAt}).isValid(), c.valid);
    }
}

TEST(NativeWindowIdentityTest, AReusedProcessIdIsAnotherIdentity) {
    // Token, process id and window number agree; only the start time differs, by 900. That field
    // alone has to keep a restarted process from being taken for the earlier one.
    const NativeWindowIdentity first{token, 501, 42, 1'700'000'000.5};
    const NativeWindowIdentity restarted{token, 501, 42, 1'700'000'900.5};
    EXPECT_NE(first, restarted);
    std::unordered_set<NativeWindowIdentity> set{first, restarted, first};
    // Three insertions leave two elements, because the repeated first identity is recognised as a
    // duplicate.
    EXPECT_EQ(set.size(), 2u);

    // 0.0 and -0.0 compare equal but have different bit patterns. A hash over the raw bits would
    // give equal keys different hashes and break unordered containers. Neither identity is valid
    // with this start time, yet equality and hash must still agree.
    const NativeWindowIdentity zero{token, 1, 1, 0.0};
    const NativeWindowIdentity negativeZero{token, 1, 1, -0.0};
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<NativeWindowIdentity>{}(zero), std::hash<NativeWindowIdentity>{}(negativeZero));
}

NativeDisplay display(std::uint32_t id, StripRect frame, StripRect usable, std::optional<std::uint64_t> space) {
    return NativeDisplay{id, frame, usable, space};
}

TEST(NativePlacementContextTest, TopologyComparesIdsFramesAndUsableAreasInOrder) {
    const auto main = display(1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7);
    const auto side = display(2, {1440, 0, 1920, 1080}, {1440, 25, 1920, 1055}, 9);
    const NativePlacementContext context{1, 7, {0, 25, 1440, 875}, {main, side}};

    // The variants below each change one aspect of a display, so the table can tell a changed
    // arrangement from a changed desktop.
    auto otherDesktop = main;
    otherDesktop.activeSpaceID = 8;
    auto noDesktop = main;
    noDesktop.activeSpaceID.reset();
    auto movedDock = main;
    movedDock.usable = {0, 25, 1440, 800};
    auto sideElsewhere = side;
    // Frame and usable area move together, so the display stays consistent in itself and differs
    // only in its place.
    sideElsewhere.frame.x = -1920;
    sideElsewhere.usable.x = -1920;

    // Matching ignores the desktops shown; being active needs a match and also desktop 7 on
    // display 1, the context's own display. Showing desktop 8 there, or none, gives true and
    // false, while display 2 going from 9 to 3 leaves both true. Where the topology differs,
    // active is false as well, even though display 1 may still show desktop 7.
    const struct {
        const char* name;
        std::vector<NativeDisplay> current;
        bool matches;
        bool active;
    } cases[] = {
        {"same displays", {main, side}, true, true},
        {"other order", {side, main}, false, false},
        {"one display fewer", {main}, false, false},
        {"another desktop shown", {otherDesktop, side}, true, false},
        {"no user desktop shown", {noDesktop, side}, true, false},
        {"other display changed desktop", {main, display(2, side.frame, side.usable, 3)}, true, true},
        {"usable area changed", {movedDock, side}, false, false},
        {"display rearranged", {main, sideElsewhere}, false, false},
        {"display id changed", {main, display(3, side.frame, side.usable, 9)}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(context.matchesPhysicalTopology(c.current), c.matches);
        EXPECT_EQ(context.isActive(c.current), c.active);
    }
}

TEST(WindowBlockReasonTest, RawValuesAreTheCaseNamesExactly) {
    for (const auto reason : allWindowBlockReasons) {
        SCOPED_TRACE(std::string(toString(reason)));
        EXPECT_EQ(windowBlockReasonFromString(toString(reason)), reason);
    }
    // The round trip above would also pass if both directions shared a wrong spelling, so two
    // names are fixed as literals.
    EXPECT_EQ(toString(WindowBlockReason::staleLease), "staleLease");
    EXPECT_EQ(toString(WindowBlockReason::notConfirmed), "notConfirmed");
    // Lookup is exact: a different case or a trailing space gives no reason instead of a near
    // match.
    for (const char* text : {"StaleLease", "stalelease", "EXPIRED", "", "expired "}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(windowBlockReasonFromString(text));
    }
}

TEST(WindowWriteOutcomesTest, StatusesCompareCaseAndCarriedReason) {
    using Submission = WindowFrameSubmissionStatus;
    using Mutation = WindowMutationStatus;
    EXPECT_EQ(Submission::rejected(WindowBlockReason::hidden), Submission::rejected(WindowBlockReason::hidden));
    EXPECT_NE(Submission::rejected(WindowBlockReason::hidden), Submission::rejected(WindowBlockReason::modal));
    EXPECT_NE(Submission::submitted(), Submission::unchanged());
    // A submission of unknown outcome has no reason to report, unlike the mutation status of the
    // same name further down, which is built with one.
    EXPECT_EQ(Submission::unknown().reason(), std::nullopt);

    EXPECT_EQ(Mutation::partial(WindowBlockReason::notConfirmed), Mutation::partial(WindowBlockReason::notConfirmed));
    // Both sides carry the same reason, so only the case can make them differ.
    EXPECT_NE(Mutation::partial(WindowBlockReason::notConfirmed), Mutation::unknown(WindowBlockReason::notConfirmed));
    EXPECT_NE(Mutation::rejected(WindowBlockReason::locked), Mutation::rejected(WindowBlockReason::cancelled));
    EXPECT_EQ(Mutation::completed(), Mutation::completed());
    EXPECT_EQ(Mutation::unknown(WindowBlockReason::nativeUnknown).reason(), WindowBlockReason::nativeUnknown);

    // The comparisons below change one field at a time: first the frame is absent, then the number
    // is 1 instead of 2.
    const WindowMutationResult result{Mutation::completed(), 2, StripRect{0, 25, 800, 875}};
    EXPECT_EQ(result, (WindowMutationResult{Mutation::completed(), 2, StripRect{0, 25, 800, 875}}));
    EXPECT_NE(result, (WindowMutationResult{Mutation::completed(), 2, std::nullopt}));
    EXPECT_NE(result, (WindowMutationResult{Mutation::completed(), 1, StripRect{0, 25, 800, 875}}));

    const WindowFrameSubmission submission{Submission::submitted(), 1, StripRect{1, 2, 3, 4}};
    EXPECT_NE(submission, (WindowFrameSubmission{Submission::submitted(), 1, std::nullopt}));
}

TEST(WindowWriteOutcomesTest, PositionResultsCarryTheirSnapshotOrReason) {
    // The inner braces fill the window identity and the frame; the values after them belong to the
    // snapshot itself.
    const NativeWindowSnapshot snapshot{
        {token, 501, 42, 1'700'000'000}, {0, 25, 800, 875}, 7, true, true, std::nullopt, true};
    const auto submitted = NativePositionResult::submitted(snapshot);
    EXPECT_EQ(submitted.kind(), NativePositionResult::Kind::submitted);
    EXPECT_EQ(submitted.snapshot(), snapshot);
    // Snapshot and reason exclude each other here: a submitted result has no reason, and a blocked
    // one has no snapshot.
    EXPECT_FALSE(submitted.reason());

    const auto blocked = NativePositionResult::blocked(WindowBlockReason::minimized);
    EXPECT_EQ(blocked.kind(), NativePositionResult::Kind::blocked);
    EXPECT_FALSE(blocked.snapshot());
    EXPECT_EQ(blocked.reason(), WindowBlockReason::minimized);
}

}  // namespace
}  // namespace zorlan
