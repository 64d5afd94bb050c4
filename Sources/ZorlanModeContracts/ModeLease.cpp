#include "ZorlanModeContracts/ModeLease.hpp"

#include <cmath>
#include <string>

namespace zorlan {

namespace {

// An unsigned 64-bit integer: the full range is needed, since generations run up to the largest value before they
// wrap. An integral floating-point value in range is accepted as well, like the other integer readers do.
Decoded<std::uint64_t> requireUInt64(const Json& object, std::string_view key) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    const Json& value = **member;
    const std::string quoted = "\"" + std::string(key) + "\"";
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto signedValue = value.get<std::int64_t>();
        if (signedValue < 0) return decodeFailure("key " + quoted + " is negative");
        return static_cast<std::uint64_t>(signedValue);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^64 itself is out of range; every double below it converts exactly when it is integral.
        if (std::isfinite(number) && number >= 0 && number < 18446744073709551616.0 && std::trunc(number) == number)
            return static_cast<std::uint64_t>(number);
        return decodeFailure("key " + quoted + " is not an unsigned integer in range");
    }
    return decodeFailure("key " + quoted + " is not a number");
}

}  // namespace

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
    auto mode = workspaceModeFromJson(**modeMember);
    if (!mode) return std::unexpected(mode.error());
    auto issuedAtUptime = requireDouble(value, "issuedAtUptime");
    if (!issuedAtUptime) return std::unexpected(issuedAtUptime.error());
    auto deadlineUptime = requireDouble(value, "deadlineUptime");
    if (!deadlineUptime) return std::unexpected(deadlineUptime.error());
    return ModeLease{*runtimeEpoch, *generation, *nonce, *mode, *issuedAtUptime, *deadlineUptime};
}

}  // namespace zorlan
