#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/ModeLease.hpp"
#include "ZorlanModeContracts/WorkspaceMode.hpp"

namespace zorlan {

// Why a grant or a validation failed. Hashing is std::hash of the enumeration.
enum class ModeAuthorityError {
    busy,         // grant: the mode already holds a lease, expired or not
    invalidTime,  // a time is unusable: not finite, negative, not before the deadline, or before the grant time
    staleLease,   // validate: not the mode's current lease of the current epoch and generation
    expired,      // validate: current, but the time is not before its deadline
};

std::string_view toString(ModeAuthorityError error);

// Hands control of other applications' windows to one mode at a time through leases, so that the panel and the
// strip never move windows together and work started under an older arrangement of modes cannot keep writing.
// One instance lives as long as the application and is shared by reference. It never reads a clock: every time is
// an argument, in seconds of system uptime. Main thread only; it has no lock.
class ModeAuthority {
public:
    explicit ModeAuthority(Uuid runtimeEpoch) : runtimeEpoch_(runtimeEpoch) {}
    ModeAuthority(const ModeAuthority&) = delete;
    ModeAuthority& operator=(const ModeAuthority&) = delete;

    const Uuid& runtimeEpoch() const { return runtimeEpoch_; }
    std::uint64_t generation() const { return generation_; }

    // The strip lease when the strip holds one, else the panel lease, else none.
    std::optional<ModeLease> activeLease() const;
    // The mode's current lease, expired or not.
    std::optional<ModeLease> lease(WorkspaceMode mode) const;

    // Fails with `busy` while the mode holds any lease, then with `invalidTime` unless 0 ≤ now < deadline, both
    // finite. A failure changes nothing.
    std::expected<ModeLease, ModeAuthorityError> grant(WorkspaceMode mode, double now, double deadline);
    // Only checks; staleness is judged before expiry.
    std::expected<void, ModeAuthorityError> validate(const ModeLease& lease, WorkspaceMode mode, double now) const;
    // True when `lease` was its mode's stored lease and is now removed. Epoch and time are not consulted, so an
    // expired lease, or one from an epoch replaced by a wrap, can still be released.
    bool release(const ModeLease& lease);
    // Ends the mode's lease if any and advances the generation even when there was none, so every earlier copy of
    // that mode's leases is stale from then on.
    void revoke(WorkspaceMode mode);
    // Panel, then strip.
    void revoke();

private:
    friend struct ModeAuthorityTestAccess;

    static std::size_t slot(WorkspaceMode mode) { return mode == WorkspaceMode::strip ? 1 : 0; }
    void advanceGeneration();
    void recordGeneration(WorkspaceMode mode) { generations_[slot(mode)] = generation_; }

    Uuid runtimeEpoch_;
    std::uint64_t generation_ = 0;
    // Indexed by slot(mode); two modes, so a fixed array instead of a map.
    std::array<std::optional<std::uint64_t>, 2> generations_{};
    std::array<std::optional<ModeLease>, 2> leases_{};
};

}  // namespace zorlan
