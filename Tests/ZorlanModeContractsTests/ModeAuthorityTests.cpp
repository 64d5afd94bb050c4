/*
 * Exercises the authority that hands out one lease per workspace mode and later judges copies of
 * it. A grant stores a lease stamped with the runtime epoch, the next generation and a fresh
 * nonce; validate and release then compare a presented copy with the stored one. Grants, releases
 * and revocations all advance one shared generation counter, while refused calls and validation
 * leave it alone. When the counter wraps, the authority takes a new epoch, so an old generation
 * number cannot be mistaken for a new one.
 */
#include "ZorlanModeContracts/ModeAuthority.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "ZorlanModeContracts/ModeLease.hpp"

namespace zorlan {

// Puts the counter where a test needs it; reaching the end of a 64-bit counter by granting is not practical.
struct ModeAuthorityTestAccess {
    // Changes the counter alone. The epoch and the stored leases stay as they were, which lets a
    // test hold a lease from before the wrap.
    static void setGeneration(ModeAuthority& authority, std::uint64_t generation) {
        authority.generation_ = generation;
    }
};

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double largestFinite = std::numeric_limits<double>::max();
constexpr std::uint64_t largestGeneration = std::numeric_limits<std::uint64_t>::max();

// A fixed starting epoch lets the tests tell whether the authority still uses it or has replaced
// it.
const Uuid startEpoch = *Uuid::parse("11111111-2222-4333-8444-555555555555");

using Result = std::expected<void, ModeAuthorityError>;
const Result ok{};
// Wraps the error in the return type of validate, so that successes and failures can stand in the
// same table and be compared with EXPECT_EQ.
Result fails(ModeAuthorityError error) {
    return std::unexpected(error);
}

class ModeAuthorityTest : public ::testing::Test {
protected:
    // For tests that need a lease as a starting point. It uses EXPECT because the ASSERT macros
    // work only in functions returning void; if the grant fails, the test is marked as failed and
    // carries on with a default lease. Each successful call advances the generation by one, which
    // the expected counts below include.
    ModeLease grant(WorkspaceMode mode, double now = 0, double deadline = 100) {
        auto lease = authority.grant(mode, now, deadline);
        EXPECT_TRUE(lease.has_value());
        return lease.value_or(ModeLease{});
    }

    // GoogleTest builds a new fixture for each test, so every test starts at generation 0 with
    // both modes free.
    ModeAuthority authority{startEpoch};
};

TEST_F(ModeAuthorityTest, AFreshAuthorityHoldsNothing) {
    EXPECT_EQ(authority.runtimeEpoch(), startEpoch);
    EXPECT_EQ(authority.generation(), 0u);
    EXPECT_FALSE(authority.activeLease());
    EXPECT_FALSE(authority.lease(WorkspaceMode::panel));
    EXPECT_FALSE(authority.lease(WorkspaceMode::strip));

    // Even a lease that names this epoch and generation 0 is not one it issued.
    const ModeLease forged{startEpoch, 0, Uuid::random(), WorkspaceMode::strip, 5, 10};
    EXPECT_EQ(authority.validate(forged, WorkspaceMode::strip, 6), fails(ModeAuthorityError::staleLease));
    // Nothing is stored here, so the invalidTime can come only from the presented lease's own
    // grant time: 4 is before 5. At 6 the time is fine, and the missing stored lease makes it
    // stale.
    EXPECT_EQ(authority.validate(forged, WorkspaceMode::strip, 4), fails(ModeAuthorityError::invalidTime));
}

TEST_F(ModeAuthorityTest, GrantIssuesALeaseUnderTheCurrentEpochAndTheNextGeneration) {
    const auto lease = authority.grant(WorkspaceMode::strip, 0, 1);
    ASSERT_TRUE(lease.has_value());
    EXPECT_EQ(lease->runtimeEpoch, startEpoch);
    EXPECT_EQ(lease->generation, 1u);
    EXPECT_FALSE(lease->nonce.isNil());
    EXPECT_EQ(lease->mode, WorkspaceMode::strip);
    EXPECT_EQ(lease->issuedAtUptime, 0);
    EXPECT_EQ(lease->deadlineUptime, 1);
    EXPECT_EQ(authority.generation(), 1u);
    EXPECT_EQ(authority.lease(WorkspaceMode::strip), *lease);

    // The mode is already held. The refusal must change neither the counter nor the stored lease,
    // or the present holder would be affected by someone else's failed request.
    EXPECT_EQ(authority.grant(WorkspaceMode::strip, 0, 1), std::unexpected(ModeAuthorityError::busy));
    EXPECT_EQ(authority.generation(), 1u);
    EXPECT_EQ(authority.lease(WorkspaceMode::strip), *lease);
}

// A usable grant needs a finite now of at least 0 and a finite deadline strictly after it, so now
// 5 with deadline 5 is refused.
TEST_F(ModeAuthorityTest, GrantRefusesUnusableTimesButReportsBusyFirst) {
    const struct {
        const char* name;
        double now, deadline;
    } cases[] = {
        {"negative now", -1, 10},   {"now at the deadline", 5, 5}, {"now after the deadline", 6, 5},
        {"infinite now", inf, inf}, {"infinite deadline", 0, inf}, {"NaN now", nan, 10},
        {"NaN deadline", 0, nan},
    };
    // This second authority already holds a panel lease. Each bad pair of times goes to both: the
    // free one answers invalidTime, the occupied one busy, which shows that occupancy is checked
    // before the times.
    ModeAuthority other{startEpoch};
    const auto held = other.grant(WorkspaceMode::panel, 0, 1);
    ASSERT_TRUE(held.has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(authority.grant(WorkspaceMode::panel, c.now, c.deadline),
                  std::unexpected(ModeAuthorityError::invalidTime));
        EXPECT_EQ(authority.generation(), 0u);
        EXPECT_FALSE(authority.lease(WorkspaceMode::panel));

        EXPECT_EQ(other.grant(WorkspaceMode::panel, c.now, c.deadline), std::unexpected(ModeAuthorityError::busy));
        EXPECT_EQ(other.generation(), 1u);
        EXPECT_EQ(other.lease(WorkspaceMode::panel), *held);
    }
}

TEST_F(ModeAuthorityTest, TheLargestFiniteDeadlineIsAccepted) {
    const auto lease = authority.grant(WorkspaceMode::panel, 1234.5, largestFinite);
    ASSERT_TRUE(lease.has_value());
    // 1e300 is huge but still below the largest double, about 1.8e308, so the lease has not
    // expired.
    EXPECT_EQ(authority.validate(*lease, WorkspaceMode::panel, 1e300), ok);
}

TEST_F(ModeAuthorityTest, TheActiveLeaseIsTheStripsWhileItHoldsOne) {
    const auto panel = grant(WorkspaceMode::panel);
    EXPECT_EQ(authority.activeLease(), panel);
    // The panel's lease remains stored beside the strip's. It is only hidden from activeLease, and
    // shows again once the strip is released.
    const auto strip = grant(WorkspaceMode::strip);
    EXPECT_EQ(authority.lease(WorkspaceMode::panel), panel);
    EXPECT_EQ(authority.lease(WorkspaceMode::strip), strip);
    EXPECT_EQ(authority.activeLease(), strip);

    EXPECT_TRUE(authority.release(strip));
    EXPECT_EQ(authority.activeLease(), panel);
    EXPECT_TRUE(authority.release(panel));
    EXPECT_FALSE(authority.activeLease());
}

TEST_F(ModeAuthorityTest, ValidateChecksTimeThenStalenessThenExpiry) {
    // Both leases run from 10 to 20, with the grant time included and the deadline excluded. They
    // have generations 1 and 2, so the strip's lease validates although the counter has already
    // moved past it.
    const auto lease = grant(WorkspaceMode::strip, 10, 20);
    const auto panel = grant(WorkspaceMode::panel, 10, 20);
    // Each copy below differs from the stored lease in a single field, so a staleLease result
    // shows that this very field is compared.
    auto withNonce = lease;
    withNonce.nonce = Uuid::random();
    auto withGeneration = lease;
    withGeneration.generation += 5;
    // A holder cannot prolong its lease by editing its copy: with the deadline moved from 20 to 30
    // it no longer matches what is stored.
    auto withDeadline = lease;
    withDeadline.deadlineUptime = 30;
    auto withEpoch = lease;
    withEpoch.runtimeEpoch = Uuid::random();

    // The last two rows fix the order of the checks. The copy with another nonce is stale at 25,
    // though 25 is also past the deadline of 20; at 5, before the grant at 10, the same copy gives
    // invalidTime instead.
    const struct {
        const char* name;
        ModeLease lease;
        WorkspaceMode mode;
        double now;
        Result expected;
    } cases[] = {
        {"at the grant time", lease, WorkspaceMode::strip, 10, ok},
        {"just before the deadline", lease, WorkspaceMode::strip, 19.999999, ok},
        {"exactly at the deadline", lease, WorkspaceMode::strip, 20, fails(ModeAuthorityError::expired)},
        {"after the deadline", lease, WorkspaceMode::strip, 1e9, fails(ModeAuthorityError::expired)},
        {"before the grant time", lease, WorkspaceMode::strip, 9.5, fails(ModeAuthorityError::invalidTime)},
        {"NaN now", lease, WorkspaceMode::strip, nan, fails(ModeAuthorityError::invalidTime)},
        {"infinite now", lease, WorkspaceMode::strip, inf, fails(ModeAuthorityError::invalidTime)},
        {"panel lease for the strip", panel, WorkspaceMode::strip, 15, fails(ModeAuthorityError::staleLease)},
        {"strip lease for the panel", lease, WorkspaceMode::panel, 15, fails(ModeAuthorityError::staleLease)},
        {"another nonce", withNonce, WorkspaceMode::strip, 15, fails(ModeAuthorityError::staleLease)},
        {"another generation", withGeneration, WorkspaceMode::strip, 15, fails(ModeAuthorityError::staleLease)},
        {"another deadline", withDeadline, WorkspaceMode::strip, 15, fails(ModeAuthorityError::staleLease)},
        {"another epoch", withEpoch, WorkspaceMode::strip, 15, fails(ModeAuthorityError::staleLease)},
        {"stale and past its deadline", withNonce, WorkspaceMode::strip, 25, fails(ModeAuthorityError::staleLease)},
        {"stale and before its grant", withNonce, WorkspaceMode::strip, 5, fails(ModeAuthorityError::invalidTime)},
    };
    const auto generation = authority.generation();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(authority.validate(c.lease, c.mode, c.now), c.expected);
    }
    // Validation only reads. Even the rows that ended in expired have not removed the lease or
    // moved the counter.
    EXPECT_EQ(authority.generation(), generation);
    EXPECT_EQ(authority.lease(WorkspaceMode::strip), lease);
}

TEST_F(ModeAuthorityTest, ReleaseTakesOnlyTheStoredLease) {
    const auto lease = grant(WorkspaceMode::strip, 10, 20);
    auto withNonce = lease;
    withNonce.nonce = Uuid::random();
    auto withGeneration = lease;
    withGeneration.generation += 1;
    auto withDeadline = lease;
    withDeadline.deadlineUptime = 21;
    // A release with a copy that does not match must fail without side effects; otherwise an
    // outdated holder could free a mode that now belongs to another lease.
    for (const auto& copy : {withNonce, withGeneration, withDeadline}) {
        EXPECT_FALSE(authority.release(copy));
        EXPECT_EQ(authority.generation(), 1u);
        EXPECT_EQ(authority.lease(WorkspaceMode::strip), lease);
    }

    EXPECT_TRUE(authority.release(lease));
    // A successful release counts as a change too: the grant took the counter to 1 and the release
    // takes it to 2.
    EXPECT_EQ(authority.generation(), 2u);
    EXPECT_FALSE(authority.lease(WorkspaceMode::strip));
    EXPECT_EQ(authority.validate(lease, WorkspaceMode::strip, 15), fails(ModeAuthorityError::staleLease));

    EXPECT_FALSE(authority.release(lease));  // once only
    EXPECT_EQ(authority.generation(), 2u);
}

// Passing the deadline does not free the mode. Someone has to release or revoke the lease before
// the mode can be granted again, even though validate already rejects it.
TEST_F(ModeAuthorityTest, AnExpiredLeaseStaysBusyUntilReleased) {
    const auto lease = grant(WorkspaceMode::panel, 0, 1);
    EXPECT_EQ(authority.validate(lease, WorkspaceMode::panel, 5), fails(ModeAuthorityError::expired));
    EXPECT_EQ(authority.lease(WorkspaceMode::panel), lease);
    EXPECT_EQ(authority.activeLease(), lease);
    EXPECT_EQ(authority.grant(WorkspaceMode::panel, 5, 10), std::unexpected(ModeAuthorityError::busy));

    EXPECT_TRUE(authority.release(lease));
    const auto renewed = authority.grant(WorkspaceMode::panel, 5, 10);
    ASSERT_TRUE(renewed.has_value());
    // The grant made generation 1, the release 2 and the renewal 3. The busy refusal in between
    // did not count.
    EXPECT_EQ(renewed->generation, 3u);
    EXPECT_NE(renewed->nonce, lease.nonce);
}

TEST_F(ModeAuthorityTest, RevokeMakesEveryCopyStaleAndANewGrantIsHigher) {
    const auto lease = grant(WorkspaceMode::strip, 0, 10);
    authority.revoke(WorkspaceMode::strip);
    EXPECT_FALSE(authority.lease(WorkspaceMode::strip));
    EXPECT_EQ(authority.validate(lease, WorkspaceMode::strip, 5), fails(ModeAuthorityError::staleLease));
    // At 50 the deadline of 10 has passed as well, but a revoked lease is reported as stale, not
    // as expired.
    EXPECT_EQ(authority.validate(lease, WorkspaceMode::strip, 50), fails(ModeAuthorityError::staleLease));
    EXPECT_FALSE(authority.release(lease));

    const auto next = authority.grant(WorkspaceMode::strip, 0, 10);
    ASSERT_TRUE(next.has_value());
    // Revoking advances the counter once and the new grant once more, so a first lease of
    // generation 1 is followed by at least 3.
    EXPECT_GE(next->generation, lease.generation + 2);
    EXPECT_EQ(authority.validate(*next, WorkspaceMode::strip, 5), ok);
}

TEST_F(ModeAuthorityTest, RevokingWithoutALeaseStillAdvances) {
    authority.revoke(WorkspaceMode::panel);
    EXPECT_EQ(authority.generation(), 1u);
    authority.revoke();
    // Without an argument, revoke covers both modes and advances once for each, held or not: 1 + 2
    // = 3.
    EXPECT_EQ(authority.generation(), 3u);

    const auto panel = grant(WorkspaceMode::panel);
    const auto strip = grant(WorkspaceMode::strip);
    authority.revoke();
    // The two grants bring the counter from 3 to 5, and revoking both modes brings it to 7.
    EXPECT_EQ(authority.generation(), 7u);
    EXPECT_FALSE(authority.activeLease());
    EXPECT_EQ(authority.validate(panel, WorkspaceMode::panel, 1), fails(ModeAuthorityError::staleLease));
    EXPECT_EQ(authority.validate(strip, WorkspaceMode::strip, 1), fails(ModeAuthorityError::staleLease));
}

TEST_F(ModeAuthorityTest, AWrapOfTheGenerationChangesTheEpoch) {
    const auto panel = grant(WorkspaceMode::panel);
    ModeAuthorityTestAccess::setGeneration(authority, largestGeneration);

    const auto strip = authority.grant(WorkspaceMode::strip, 0, 10);
    ASSERT_TRUE(strip.has_value());
    // The counter stood at its largest value, so the next step would be 0. That value is skipped:
    // the grant gets generation 1 under a new epoch.
    EXPECT_EQ(strip->generation, 1u);
    EXPECT_NE(strip->runtimeEpoch, startEpoch);
    EXPECT_EQ(strip->runtimeEpoch, authority.runtimeEpoch());
    EXPECT_EQ(authority.validate(*strip, WorkspaceMode::strip, 5), ok);

    // The panel's lease belongs to the replaced epoch: stale, yet still its mode's stored lease to release.
    EXPECT_EQ(authority.validate(panel, WorkspaceMode::panel, 5), fails(ModeAuthorityError::staleLease));
    EXPECT_EQ(authority.lease(WorkspaceMode::panel), panel);
    EXPECT_TRUE(authority.release(panel));
    // The release advances the counter of the new epoch from 1 to 2. The strip's lease keeps
    // generation 1 and stays valid, because it is compared with the stored lease and not with the
    // current counter.
    EXPECT_EQ(authority.generation(), 2u);
    EXPECT_EQ(authority.validate(*strip, WorkspaceMode::strip, 5), ok);
}

TEST_F(ModeAuthorityTest, ReleaseAndRevokeWrapTooAndNeverReachZero) {
    const auto lease = grant(WorkspaceMode::strip);
    ModeAuthorityTestAccess::setGeneration(authority, largestGeneration);
    ASSERT_TRUE(authority.release(lease));
    EXPECT_EQ(authority.generation(), 1u);
    const auto afterRelease = authority.runtimeEpoch();
    EXPECT_NE(afterRelease, startEpoch);

    ModeAuthorityTestAccess::setGeneration(authority, largestGeneration);
    // The panel holds nothing here, yet revoking it advances the counter and so wraps it. The
    // epoch must differ from the one made by the first wrap, not just from the starting one.
    authority.revoke(WorkspaceMode::panel);
    EXPECT_EQ(authority.generation(), 1u);
    EXPECT_NE(authority.runtimeEpoch(), afterRelease);
}

TEST_F(ModeAuthorityTest, ALeaseReadBackFromItsSerialisedFormStillValidates) {
    const auto lease = grant(WorkspaceMode::strip, 1234.5, largestFinite);
    // Leases are matched by exact value, so the text form has to give back both doubles unchanged.
    // A copy rebuilt from JSON then works like the original, for release as well as for validate.
    const auto parsed = parseJson(encodeJson(toJson(lease)));
    ASSERT_TRUE(parsed.has_value());
    const auto decoded = modeLeaseFromJson(*parsed);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(authority.validate(*decoded, WorkspaceMode::strip, 2000), ok);
    EXPECT_TRUE(authority.release(*decoded));
}

}  // namespace
}  // namespace zorlan
