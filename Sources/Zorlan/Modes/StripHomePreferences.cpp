/*
 * Keeps a set of desktops in memory and in a small versioned JSON file. The constructor loads the
 * file once; after that commit is the only way to change the set, and it replaces the copy in
 * memory last. decode and encode are two halves of one format and have to change together.
 */
#include "Zorlan/Modes/StripHomePreferences.hpp"

#include <utility>
#include <vector>

namespace zorlan {

namespace {

// encode writes this number and decode accepts no other, so raising it makes decode refuse files
// written before.
constexpr std::int64_t homeSchemaVersion = 1;

}  // namespace

StripHomePreferences::StripHomePreferences(std::filesystem::path url) : url_(std::move(url)) {
    removeLeftoverTemporaryFiles(url_);
    if (auto loaded = StripPreferenceFile::load(url_, maximumBytes, &decode, writable_)) workspaces_ = std::move(*loaded);
}

std::filesystem::path StripHomePreferences::urlBeside(const std::filesystem::path& modeSelectionFile) {
    const std::string name = modeSelectionFile.filename().string();
    // The full name is kept, extension included: "Other.json" gives "Other.json.home.json".
    return modeSelectionFile.parent_path() /
           (name == "ModeSelection.json" ? std::string("StripHome.json") : name + ".home.json");
}

Decoded<StripWorkspaceKeySet> StripHomePreferences::decode(std::string_view bytes) {
    auto file = StripPreferenceFile::versionedList(bytes, maximumBytes, "workspaces");
    if (!file) return std::unexpected(file.error());
    const Json& entries = file->list;
    StripWorkspaceKeySet keys;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        auto key = stripWorkspaceKeyFromJson(entries[index]);
        if (!key) return std::unexpected(underPath(key.error(), pathWithIndex("workspaces", index)));
        keys.insert(*key);
    }
    // Checked after the entries, so a file with both a bad entry and another version is reported
    // for the entry.
    if (file->version != homeSchemaVersion)
        return decodeFailureAt("schemaVersion", "version " + std::to_string(file->version) + " is not supported");
    // Repeated entries count: the limit is on what the file holds, not on what it collapses to.
    if (entries.size() > maximumWorkspaces) return decodeFailureAt("workspaces", "more than 256 entries");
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
    const auto previous = StripPreferenceFile::previous(url_, maximumBytes);
    // Without a readable previous state there is nothing to back up, and the short circuit then
    // skips the write.
    if (!previous || !StripPreferenceFile::write(url_, *previous, encode(keys))) return false;
    workspaces_ = keys;
    return true;
}

}  // namespace zorlan
