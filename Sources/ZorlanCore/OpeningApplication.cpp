/*
 * Checks the form of an opening application and carries it to and from JSON; decoding stops at the
 * first key that fails and returns that key's error.
 */
#include "ZorlanCore/OpeningApplication.hpp"

namespace zorlan {

bool OpeningApplication::isValid() const {
    return !bundleID.empty() && !name.empty() && (!path || (!path->empty() && path->front() == '/'));
}

Json toJson(const OpeningApplication& application) {
    Json object = Json::object();
    object["bundleID"] = application.bundleID;
    object["name"] = application.name;
    putOptional(object, "path", application.path);
    return object;
}

Decoded<OpeningApplication> openingApplicationFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("an opening application must be an object");
    auto bundleID = requireString(value, "bundleID");
    if (!bundleID) return std::unexpected(bundleID.error());
    auto name = requireString(value, "name");
    if (!name) return std::unexpected(name.error());
    // The test below catches a decoding error, not a missing path: a missing one passes it and is
    // moved out as an empty optional.
    auto path = optionalString(value, "path");
    if (!path) return std::unexpected(path.error());
    return OpeningApplication{std::move(*bundleID), std::move(*name), std::move(*path)};
}

}  // namespace zorlan
