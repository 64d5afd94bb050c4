/*
 * Turns the plug-in's JSON text into a SublimeSnapshot, going down from the document to its
 * windows and their views. The first value that does not decode ends the whole reading with an
 * error, so a partly filled snapshot is never returned. Decoding does not judge version, process
 * or age; that is left to isUsable.
 */
#include "ZorlanCore/SublimeSnapshot.hpp"

#include <cmath>

namespace zorlan {

namespace {

Decoded<SublimeSnapshot::Window> windowFromJson(const Json& json) {
    if (!json.is_object()) return decodeFailure("expected an object");
    SublimeSnapshot::Window window;
    const auto id = requireInt(json, "id");
    if (!id) return std::unexpected(id.error());
    window.id = *id;
    auto activePath = optionalString(json, "activePath");
    if (!activePath) return std::unexpected(activePath.error());
    window.activePath = std::move(*activePath);
    auto activeName = optionalString(json, "activeName");
    if (!activeName) return std::unexpected(activeName.error());
    window.activeName = std::move(*activeName);
    const auto views = requireMember(json, "views");
    if (!views) return std::unexpected(views.error());
    if (!(*views)->is_array()) return decodeFailureAt("views", "expected an array");
    for (std::size_t i = 0; i < (*views)->size(); ++i) {
        auto view = sublimeViewReferenceFromJson((**views)[i]);
        // The index is added to the error on the way up: a bad third view is placed under "views"
        // at index 2 here, and the caller then adds the window's own index.
        if (!view) return std::unexpected(underPath(view.error(), pathWithIndex("views", i)));
        window.views.push_back(std::move(*view));
    }
    return window;
}

}  // namespace

bool SublimeSnapshot::isUsable(std::int32_t forPID, double now) const {
    // The bound is strict and works both ways: at now = 100, timestamps 97.5 and 102.5 pass, while
    // 97 gives exactly 3 and fails. A NaN timestamp fails too, as its comparison is false.
    return version == supportedVersion && pid == forPID && std::abs(now - timestamp) < freshness;
}

Decoded<SublimeSnapshot> sublimeSnapshotFromJson(const Json& json) {
    if (!json.is_object()) return decodeFailure("expected an object");
    SublimeSnapshot snapshot;
    const auto version = requireInt(json, "version");
    if (!version) return std::unexpected(version.error());
    // Any integer is accepted here, so a snapshot of another version can decode and is then turned
    // down by isUsable.
    snapshot.version = *version;
    auto session = requireString(json, "session");
    if (!session) return std::unexpected(session.error());
    snapshot.session = std::move(*session);
    const auto pid = requireMember(json, "pid");
    if (!pid) return std::unexpected(pid.error());
    const auto pidValue = integerFromJson<std::int32_t>(**pid);
    if (!pidValue) return std::unexpected(underPath(pidValue.error(), "pid"));
    snapshot.pid = *pidValue;
    const auto timestamp = requireMember(json, "timestamp");
    if (!timestamp) return std::unexpected(timestamp.error());
    const auto timestampValue = numberFromJson(**timestamp);
    if (!timestampValue) return std::unexpected(underPath(timestampValue.error(), "timestamp"));
    snapshot.timestamp = *timestampValue;
    const auto activeWindowID = optionalInt(json, "activeWindowID");
    if (!activeWindowID) return std::unexpected(activeWindowID.error());
    // The id is not checked against the windows read below, so it may name a window that the list
    // does not hold.
    snapshot.activeWindowID = *activeWindowID;
    const auto windows = requireMember(json, "windows");
    if (!windows) return std::unexpected(windows.error());
    if (!(*windows)->is_array()) return decodeFailureAt("windows", "expected an array");
    for (std::size_t i = 0; i < (*windows)->size(); ++i) {
        auto window = windowFromJson((**windows)[i]);
        if (!window) return std::unexpected(underPath(window.error(), pathWithIndex("windows", i)));
        snapshot.windows.push_back(std::move(*window));
    }
    return snapshot;
}

Decoded<SublimeSnapshot> decodeSublimeSnapshot(std::string_view text) {
    const auto json = parseJson(text, JsonLimits{.maxBytes = SublimeSnapshot::maxBytes});
    if (!json) return std::unexpected(json.error());
    return sublimeSnapshotFromJson(*json);
}

}  // namespace zorlan
