/*
 * Feeds a schedule of per-window metadata re-reads with hand-picked times instead of a clock, so
 * each result can be stated exactly. Opening an episode for a window starts its pauses; every pass
 * gets the present time and the set of eligible windows, and returns the windows to re-read now.
 * An episode that ends leaves its window marked as seen, and that mark blocks a second episode
 * until the window is forgotten.
 */
#include "ZorlanStripRuntime/StripMetadataRecovery.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using fixtures::token;
using RecoveryTokens = std::unordered_set<WindowToken>;

// The text must be a well-formed UUID, since the parse result is dereferenced directly.
WindowToken named(const char* text) {
    return WindowToken{*Uuid::parse(text)};
}

TEST(StripMetadataRecoveryTest, ReReadsOnAGrowingBackOffAndNeverReopens) {
    StripMetadataRecovery recovery;
    const RecoveryTokens eligible{token(1)};
    recovery.begin(token(1), 100);

    // Re-reads fall at the first ticks 0.25, 0.75, 1.75 and 3.75 s after opening.
    const struct {
        double at;
        bool due;
    } ticks[] = {{100.2, false}, {100.25, true}, {100.7, false}, {100.75, true}, {101.7, false},
                 {101.75, true}, {103.7, false}, {103.75, true}, {104.8, false}, {105.2, false}};
    // The pauses are 0.25, 0.5, 1 and 2 s, so the fourth re-read at 103.75 is the last one.
    for (const auto& t : ticks) {
        SCOPED_TRACE(t.at);
        EXPECT_EQ(recovery.due(t.at, eligible), t.due ? std::vector{token(1)} : std::vector<WindowToken>{});
    }
    EXPECT_FALSE(recovery.hasEpisode(token(1)));
    // The window is still marked as seen, so this opens nothing; a new episode would be due by
    // 106.5.
    recovery.begin(token(1), 106);
    EXPECT_FALSE(recovery.hasEpisode(token(1)));
    EXPECT_TRUE(recovery.due(106.5, eligible).empty());
}

TEST(StripMetadataRecoveryTest, ALateTickCountsItsPauseFromThatTick) {
    StripMetadataRecovery recovery;
    recovery.begin(token(1), 0);
    EXPECT_EQ(recovery.due(0.4, {token(1)}), std::vector{token(1)});
    // The 0.5 s pause runs from the late tick: 0.4 + 0.5 = 0.9, not 0.25 + 0.5 = 0.75.
    EXPECT_TRUE(recovery.due(0.85, {token(1)}).empty());
    EXPECT_EQ(recovery.due(0.9, {token(1)}), std::vector{token(1)});
}

TEST(StripMetadataRecoveryTest, TakesTwoWindowsAPassByTheirUuidText) {
    StripMetadataRecovery recovery;
    const auto c = named("c0000000-0000-4000-8000-000000000001");
    const auto a = named("A0000000-0000-4000-8000-000000000002");
    const auto b = named("0B000000-0000-4000-8000-000000000003");
    for (const auto& t : {c, a, b}) recovery.begin(t, 0);
    const RecoveryTokens eligible{a, b, c};
    // All three are due, but a pass returns two: 0B, then A0, whatever the order of opening. The
    // third waits for the next pass.
    EXPECT_EQ(recovery.due(0.3, eligible), (std::vector{b, a}));
    EXPECT_EQ(recovery.due(0.4, eligible), std::vector{c});
}

TEST(StripMetadataRecoveryTest, EndsTheEpisodesOfWindowsNoLongerEligible) {
    StripMetadataRecovery recovery;
    recovery.begin(token(1), 0);
    recovery.begin(token(2), 0);
    // Window 1 found its document.
    EXPECT_EQ(recovery.due(0.3, {token(2)}), std::vector{token(2)});
    EXPECT_FALSE(recovery.hasEpisode(token(1)));
    // A strip without windows ends every episode.
    EXPECT_TRUE(recovery.due(1, {}).empty());
    EXPECT_EQ(recovery.episodeCount(), 0u);
    // Becoming eligible again does not revive an ended episode.
    EXPECT_TRUE(recovery.due(2, {token(1), token(2)}).empty());
}

TEST(StripMetadataRecoveryTest, AForgottenWindowLosesItsEpisodeAndMayStartAgain) {
    StripMetadataRecovery recovery;
    recovery.begin(token(1), 0);
    // Removes the seen mark along with the episode, which lets the later call open a new one.
    recovery.forget({token(1)});
    EXPECT_FALSE(recovery.hasEpisode(token(1)));
    EXPECT_FALSE(recovery.wasSeen(token(1)));
    EXPECT_TRUE(recovery.due(0.3, {token(1)}).empty());
    recovery.begin(token(1), 1);
    EXPECT_EQ(recovery.due(1.25, {token(1)}), std::vector{token(1)});
}

TEST(StripMetadataRecoveryTest, OpensNoEpisodeAfterFiveHundredTwelveWindows) {
    StripMetadataRecovery recovery;
    for (std::uint32_t n = 1; n <= 512; ++n) recovery.begin(token(n), 0);
    EXPECT_EQ(recovery.seenCount(), 512u);
    recovery.begin(token(513), 0);
    EXPECT_FALSE(recovery.hasEpisode(token(513)));
    // A window turned away at the limit is not marked as seen either.
    EXPECT_FALSE(recovery.wasSeen(token(513)));
}

TEST(StripMetadataRecoveryTest, IgnoresANonFiniteTime) {
    const double times[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (const double t : times) {
        SCOPED_TRACE(t);
        StripMetadataRecovery recovery;
        recovery.begin(token(1), t);
        EXPECT_FALSE(recovery.wasSeen(token(1)));
        recovery.begin(token(2), 0);
        EXPECT_TRUE(recovery.due(t, {token(2)}).empty());
        // The bad time neither used up nor ended the episode.
        EXPECT_EQ(recovery.due(0.25, {token(2)}), std::vector{token(2)});
    }
}

}  // namespace
}  // namespace zorlan
