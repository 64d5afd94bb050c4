#include "ZorlanModeContracts/ModeAuthority.hpp"

#include <cmath>
#include <limits>

namespace zorlan {

std::string_view toString(ModeAuthorityError error) {
    switch (error) {
        case ModeAuthorityError::busy:
            return "busy";
        case ModeAuthorityError::invalidTime:
            return "invalidTime";
        case ModeAuthorityError::staleLease:
            return "staleLease";
        case ModeAuthorityError::expired:
            return "expired";
    }
    return "busy";
}

std::optional<ModeLease> ModeAuthority::activeLease() const {
    if (const auto& strip = leases_[slot(WorkspaceMode::strip)]) return strip;
    return leases_[slot(WorkspaceMode::panel)];
}

std::optional<ModeLease> ModeAuthority::lease(WorkspaceMode mode) const {
    return leases_[slot(mode)];
}

std::expected<ModeLease, ModeAuthorityError> ModeAuthority::grant(WorkspaceMode mode, double now, double deadline) {
    if (leases_[slot(mode)]) return std::unexpected(ModeAuthorityError::busy);  // an expired lease still counts
    if (!std::isfinite(now) || !std::isfinite(deadline) || now < 0 || !(now < deadline))
        return std::unexpected(ModeAuthorityError::invalidTime);
    advanceGeneration();
    recordGeneration(mode);
    // The epoch is read after the advance, so a wrap hands out the new one.
    ModeLease lease{runtimeEpoch_, generation_, Uuid::random(), mode, now, deadline};
    leases_[slot(mode)] = lease;
    return lease;
}

std::expected<void, ModeAuthorityError> ModeAuthority::validate(const ModeLease& lease, WorkspaceMode mode,
                                                                double now) const {
    // Written so that a NaN `now` or grant time fails here.
    if (!std::isfinite(now) || !(now >= lease.issuedAtUptime)) return std::unexpected(ModeAuthorityError::invalidTime);
    const auto& stored = leases_[slot(mode)];
    if (!stored || !(*stored == lease)) return std::unexpected(ModeAuthorityError::staleLease);
    if (lease.runtimeEpoch != runtimeEpoch_) return std::unexpected(ModeAuthorityError::staleLease);
    const auto& recorded = generations_[slot(mode)];
    if (!recorded || *recorded != lease.generation) return std::unexpected(ModeAuthorityError::staleLease);
    if (lease.mode != mode) return std::unexpected(ModeAuthorityError::staleLease);
    if (!(now < lease.deadlineUptime)) return std::unexpected(ModeAuthorityError::expired);  // also a NaN deadline
    return {};
}

bool ModeAuthority::release(const ModeLease& lease) {
    auto& stored = leases_[slot(lease.mode)];
    if (!stored || !(*stored == lease)) return false;
    stored.reset();
    advanceGeneration();
    recordGeneration(lease.mode);
    return true;
}

void ModeAuthority::revoke(WorkspaceMode mode) {
    leases_[slot(mode)].reset();
    advanceGeneration();
    recordGeneration(mode);
}

void ModeAuthority::revoke() {
    for (const auto mode : allWorkspaceModes) revoke(mode);
}

// A generation must never repeat within an epoch; at the end of the counter the epoch changes instead, which makes
// every lease issued so far stale, and counting starts again at 1 (0 is the untouched authority's alone).
void ModeAuthority::advanceGeneration() {
    if (generation_ == std::numeric_limits<std::uint64_t>::max()) {
        runtimeEpoch_ = Uuid::random();
        generation_ = 1;
    } else {
        ++generation_;
    }
}

}  // namespace zorlan
