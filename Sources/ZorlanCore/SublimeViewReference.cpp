/*
 * Converts a tab reference to and from JSON under the same key names, so that what was read from
 * the plug-in can be sent back unchanged. The two functions must be kept in step: a required key
 * left out by toJson would make its own output unreadable here.
 */
#include "ZorlanCore/SublimeViewReference.hpp"

namespace zorlan {

Json toJson(const SublimeViewReference& view) {
    Json json = Json::object();
    json["session"] = view.session;
    json["windowID"] = view.windowID;
    json["viewID"] = view.viewID;
    json["bufferID"] = view.bufferID;
    if (view.path) json["path"] = *view.path;
    json["title"] = view.title;
    json["revision"] = view.revision;
    json["active"] = view.active;
    json["dirty"] = view.dirty;
    json["readOnly"] = view.readOnly;
    return json;
}

Decoded<SublimeViewReference> sublimeViewReferenceFromJson(const Json& json) {
    if (!json.is_object()) return decodeFailure("expected an object");
    SublimeViewReference view;
    auto session = requireString(json, "session");
    if (!session) return std::unexpected(session.error());
    view.session = std::move(*session);
    // Each key is paired with the address of the field it fills. The keys are tried in this order
    // and the first failure is returned, so if both viewID and revision are wrong, the error is
    // the one for viewID.
    for (const auto& [key, field] : {std::pair{"windowID", &view.windowID}, std::pair{"viewID", &view.viewID},
                                     std::pair{"bufferID", &view.bufferID}, std::pair{"revision", &view.revision}}) {
        const auto value = requireInt(json, key);
        if (!value) return std::unexpected(value.error());
        *field = *value;
    }
    auto path = optionalString(json, "path");
    if (!path) return std::unexpected(path.error());
    view.path = std::move(*path);
    auto title = requireString(json, "title");
    if (!title) return std::unexpected(title.error());
    view.title = std::move(*title);
    for (const auto& [key, field] :
         {std::pair{"active", &view.active}, std::pair{"dirty", &view.dirty}, std::pair{"readOnly", &view.readOnly}}) {
        const auto value = requireBool(json, key);
        if (!value) return std::unexpected(value.error());
        *field = *value;
    }
    return view;
}

}  // namespace zorlan
