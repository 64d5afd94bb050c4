/*
 * Converts a mode lease to a JSON object and back. Writing sends both identifiers through the
 * shared UUID helper and the mode through its own converter. Reading takes the members in the same
 * order and returns the error of the first one that fails, so the caller gets a whole lease or
 * none.
 */
#include "ZorlanModeContracts/ModeLease.hpp"

namespace zorlan {

Json toJson(const ModeLease& lease) {
    Json object = Json::object();
    object["runtimeEpoch"] = uuidToJson(lease.runtimeEpoch);
    object["generation"] = lease.generation;
    object["nonce"] = uuidToJson(lease.nonce);
    object["mode"] = toJson(lease.mode);
    object["issuedAtUptime"] = lease.issuedAtUptime;
    object["deadlineUptime"] = lease.deadlineUptime;
    return object;
}

Decoded<ModeLease> modeLeaseFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("ModeLease: expected an object");
    auto runtimeEpoch = requireUuid(value, "runtimeEpoch");
    if (!runtimeEpoch) return std::unexpected(runtimeEpoch.error());
    auto generation = requireUInt64(value, "generation");
    if (!generation) return std::unexpected(generation.error());
    auto nonce = requireUuid(value, "nonce");
    if (!nonce) return std::unexpected(nonce.error());
    auto modeMember = requireMember(value, "mode");
    if (!modeMember) return std::unexpected(modeMember.error());
    // The first star opens the checked result, the second reaches the JSON member it refers to.
    auto mode = workspaceModeFromJson(**modeMember);
    if (!mode) return std::unexpected(mode.error());
    auto issuedAtUptime = requireDouble(value, "issuedAtUptime");
    if (!issuedAtUptime) return std::unexpected(issuedAtUptime.error());
    auto deadlineUptime = requireDouble(value, "deadlineUptime");
    if (!deadlineUptime) return std::unexpected(deadlineUptime.error());
    // Filled by position, so this order must follow the field order of ModeLease. The two times
    // are both doubles, and swapping them would still compile.
    return ModeLease{*runtimeEpoch, *generation, *nonce, *mode, *issuedAtUptime, *deadlineUptime};
}

}  // namespace zorlan
