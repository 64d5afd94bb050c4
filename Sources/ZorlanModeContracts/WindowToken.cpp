/*
 * Writes a window token as a one-key JSON object and reads it back, refusing anything that is not
 * an object or whose UUID cannot be read.
 */
#include "ZorlanModeContracts/WindowToken.hpp"

namespace zorlan {

Json toJson(const WindowToken& token) {
    Json object = Json::object();
    object["rawValue"] = uuidToJson(token.rawValue);
    return object;
}

Decoded<WindowToken> windowTokenFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("WindowToken: expected an object with the key \"rawValue\"");
    auto rawValue = requireUuid(value, "rawValue");
    if (!rawValue) return std::unexpected(rawValue.error());
    return WindowToken{*rawValue};
}

}  // namespace zorlan
