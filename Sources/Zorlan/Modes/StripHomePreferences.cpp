#include "Zorlan/Modes/StripHomePreferences.hpp"

#include <utility>
#include <vector>

namespace zorlan {

namespace {

constexpr std::int64_t homeSchemaVersion = 1;

}  // namespace

StripHomePreferences::StripHomePreferences(std::filesystem::path url) : url_(std::move(url)) {
    removeLeftoverTemporaryFiles(url_);
    if (!StripPreferenceFile::exists(url_)) return;
    auto bytes = StripPreferenceFile::read(url_, maximumBytes);
    auto decoded = bytes ? decode(*bytes) : Decoded<StripWorkspaceKeySet>(decodeFailure(bytes.error().message));
    if (!decoded) {
        writable_ = false;
        return;
    }
    workspaces_ = std::move(*decoded);
}

std::filesystem::path StripHomePreferences::urlBeside(const std::filesystem::path& modeSelectionFile) {
    const std::string name = modeSelectionFile.filename().string();
    return modeSelectionFile.parent_path() /
           (name == "ModeSelection.json" ? std::string("StripHome.json") : name + ".home.json");
}

Decoded<StripWorkspaceKeySet> StripHomePreferences::decode(std::string_view bytes) {
    if (bytes.size() > maximumBytes) return decodeFailure("larger than " + std::to_string(maximumBytes) + " bytes");
    auto root = parseJson(bytes, JsonLimits{maximumBytes, 64});
    if (!root) return std::unexpected(root.error());
    if (!root->is_object()) return decodeFailure("expected an object at the top level");
    auto version = requireInt(*root, "schemaVersion");
    if (!version) return std::unexpected(version.error());
    auto entries = requireMember(*root, "workspaces");
    if (!entries) return std::unexpected(entries.error());
    if (!(*entries)->is_array()) return decodeFailureAt("workspaces", "expected an array");
    StripWorkspaceKeySet keys;
    for (std::size_t index = 0; index < (*entries)->size(); ++index) {
        auto key = stripWorkspaceKeyFromJson((**entries)[index]);
        if (!key) return std::unexpected(underPath(key.error(), pathWithIndex("workspaces", index)));
        keys.insert(*key);
    }
    if (*version != homeSchemaVersion)
        return decodeFailureAt("schemaVersion", "version " + std::to_string(*version) + " is not supported");
    // Repeated entries count: the limit is on what the file holds, not on what it collapses to.
    if ((*entries)->size() > maximumWorkspaces) return decodeFailureAt("workspaces", "more than 256 entries");
    return keys;
}

std::string StripHomePreferences::encode(const StripWorkspaceKeySet& keys) {
    Json entries = Json::array();
    for (const auto& key : keys) entries.push_back(toJson(key));
    Json root = Json::object();
    root["schemaVersion"] = homeSchemaVersion;
    root["workspaces"] = std::move(entries);
    return encodeJson(root);
}

bool StripHomePreferences::commit(const StripWorkspaceKeySet& keys) {
    if (!writable_ || keys.size() > maximumWorkspaces) return false;
    // The file is not watched: whatever is there now (within the limit, and a regular file) is kept as the backup.
    std::optional<std::string> previous;
    if (StripPreferenceFile::exists(url_)) {
        auto bytes = StripPreferenceFile::read(url_, maximumBytes);
        if (!bytes) return false;
        previous = std::move(*bytes);
    }
    if (!StripPreferenceFile::write(url_, previous, encode(keys))) return false;
    workspaces_ = keys;
    return true;
}

}  // namespace zorlan
