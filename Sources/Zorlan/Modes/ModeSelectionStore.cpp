/*
 * Keeps one workspace mode in a small JSON file and holds the loaded value in memory. Construction
 * clears leftover temporary files and then loads through decode; when nothing is loaded, the
 * default panel mode stays. A commit goes the other way: it encodes the mode, hands the old bytes
 * to the write as the backup, and changes the in-memory value last. The writable_ flag links the
 * two paths, being passed to the load and checked first by commit.
 */
#include "Zorlan/Modes/ModeSelectionStore.hpp"

#include <optional>
#include <utility>

namespace zorlan {

namespace {

constexpr std::int64_t modeSelectionSchemaVersion = 1;

}  // namespace

ModeSelectionStore::ModeSelectionStore(std::filesystem::path url) : url_(std::move(url)) {
    removeLeftoverTemporaryFiles(url_);
    // One byte past the limit is read, so a larger file is told from one exactly at it.
    if (const auto loaded = StripPreferenceFile::load(url_, maximumBytes + 1, &decode, writable_)) mode_ = *loaded;
}

std::filesystem::path ModeSelectionStore::defaultURL() {
    return StripPreferenceFile::defaultFolder() / "ModeSelection.json";
}

Decoded<WorkspaceMode> ModeSelectionStore::decode(std::string_view bytes) {
    if (bytes.size() > maximumBytes) return decodeFailure("larger than " + std::to_string(maximumBytes) + " bytes");
    auto root = parseJson(bytes, JsonLimits{maximumBytes, 16});
    if (!root) return std::unexpected(root.error());
    if (!root->is_object()) return decodeFailure("expected an object at the top level");
    auto version = requireInt(*root, "schemaVersion");
    if (!version) return std::unexpected(version.error());
    auto mode = requireMember(*root, "mode");
    if (!mode) return std::unexpected(mode.error());
    auto decoded = workspaceModeFromJson(**mode);
    if (!decoded) return std::unexpected(underPath(decoded.error(), "mode"));
    // The version is compared only after the mode has decoded, so {"schemaVersion":2,"mode":"x"}
    // is reported as a bad mode, not as an unsupported version.
    if (*version != modeSelectionSchemaVersion)
        return decodeFailureAt("schemaVersion", "version " + std::to_string(*version) + " is not supported");
    return *decoded;
}

std::string ModeSelectionStore::encode(WorkspaceMode mode) {
    Json root = Json::object();
    root["schemaVersion"] = modeSelectionSchemaVersion;
    root["mode"] = toJson(mode);
    return encodeJson(root);
}

std::expected<void, StripPreferenceFileError> ModeSelectionStore::commit(WorkspaceMode mode) {
    if (!writable_) return std::unexpected(StripPreferenceFileError::of(StripPreferenceFileError::Code::fileWriteNoPermission));
    // The file is not watched: whatever is there now becomes the backup, byte for byte.
    std::optional<std::string> previous;
    if (StripPreferenceFile::exists(url_)) {
        auto bytes = readFile(url_);
        // A file that exists but cannot be read ends the commit before the write, so it is not
        // replaced without a backup.
        if (!bytes) return std::unexpected(StripPreferenceFileError::of(std::move(bytes.error())));
        previous = std::move(*bytes);
    }
    if (auto written = StripPreferenceFile::write(url_, previous, encode(mode)); !written)
        return std::unexpected(StripPreferenceFileError::of(std::move(written.error())));
    mode_ = mode;
    return {};
}

}  // namespace zorlan
