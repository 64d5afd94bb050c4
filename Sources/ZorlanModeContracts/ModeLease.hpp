#pragma once

#include <cstdint>

#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/WorkspaceMode.hpp"

namespace zorlan {

// Proof that one mode was granted control of other applications' windows at a moment and until a deadline. Every
// strip-side window write carries the lease it was started under and is checked against the authority just before
// it is made. Times are seconds of system uptime.
struct ModeLease {
    Uuid runtimeEpoch;             // the authority's epoch at the grant
    std::uint64_t generation = 0;  // the authority's counter right after it advanced for this grant
    Uuid nonce;                    // drawn for this grant alone
    WorkspaceMode mode = WorkspaceMode::panel;
    double issuedAtUptime = 0;
    double deadlineUptime = 0;  // valid strictly before this time

    // Floating-point equality for the times: a lease holding a NaN equals nothing, not even itself.
    friend bool operator==(const ModeLease&, const ModeLease&) = default;
};

// Keys "runtimeEpoch", "generation", "nonce", "mode", "issuedAtUptime", "deadlineUptime", in this order. Reading
// requires all six with their types and a known mode, and checks nothing else: a decoded lease is judged only by
// ModeAuthority::validate.
Json toJson(const ModeLease& lease);
Decoded<ModeLease> modeLeaseFromJson(const Json& value);

}  // namespace zorlan
