/*
 * Handles the file side of the strip preferences: probing, bounded reading, first-stage JSON
 * decoding and backed-up writing. A writer takes the bytes on disk from previous and hands them to
 * write, which saves them as the backup before replacing the file. versionedList checks only the
 * outer shape and leaves the version and the entries to its caller.
 */
#include "Zorlan/Modes/StripPreferenceFile.hpp"

#include <system_error>
#include <utility>

namespace zorlan {

namespace fs = std::filesystem;

bool StripWorkspaceKeyOrder::operator()(const StripWorkspaceKey& a, const StripWorkspaceKey& b) const {
    if (a.display != b.display) return a.display.uuidString() < b.display.uuidString();
    return a.space.uuidString() < b.space.uuidString();
}

fs::path StripPreferenceFile::defaultFolder() {
    return applicationSupportDirectory() / "Modes";
}

bool StripPreferenceFile::exists(const fs::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is missing still counts as
    // something at the path.
    const fs::file_status status = fs::symlink_status(path, error);
    // Tested before the error code, because a missing path may set that code as well.
    if (status.type() == fs::file_type::not_found) return false;
    // Any other failure, such as a folder that may not be searched, counts as present.
    if (error) return !(error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory);
    return true;
}

std::expected<std::string, FileError> StripPreferenceFile::read(const fs::path& path, std::size_t maxBytes) {
    return readFile(path, maxBytes);
}

std::expected<std::optional<std::string>, FileError> StripPreferenceFile::previous(const fs::path& path,
                                                                                 std::size_t maxBytes) {
    // Qualified because argument-dependent lookup on the path would also find
    // std::filesystem::exists and make the call ambiguous. The check comes first since read
    // reports a missing file as an error.
    if (!StripPreferenceFile::exists(path)) return std::optional<std::string>();
    auto bytes = read(path, maxBytes);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return std::optional<std::string>(std::move(*bytes));
}

Decoded<StripPreferenceFile::VersionedList> StripPreferenceFile::versionedList(std::string_view bytes,
                                                                               std::size_t maxBytes,
                                                                               std::string_view listKey) {
    if (bytes.size() > maxBytes) return decodeFailure("larger than " + std::to_string(maxBytes) + " bytes");
    auto root = parseJson(bytes, JsonLimits{maxBytes, 64});
    if (!root) return std::unexpected(root.error());
    if (!root->is_object()) return decodeFailure("expected an object at the top level");
    auto version = requireInt(*root, "schemaVersion");
    if (!version) return std::unexpected(version.error());
    auto list = requireMember(*root, listKey);
    if (!list) return std::unexpected(list.error());
    if (!(*list)->is_array()) return decodeFailureAt(std::string(listKey), "expected an array");
    // The list is moved out of root, which is discarded here, so a long array is not copied.
    return VersionedList{*version, std::move((*root)[std::string(listKey)])};
}

std::expected<void, FileError> StripPreferenceFile::write(const fs::path& path,
                                                          const std::optional<std::string>& previous,
                                                          std::string_view contents) {
    AtomicWriteOptions ownerOnly;
    ownerOnly.fileMode = fs::perms::owner_read | fs::perms::owner_write;
    if (path.has_parent_path()) {
        std::error_code folderError;
        fs::create_directories(path.parent_path(), folderError);
        // A folder that already exists sets no error.
        if (folderError)
            return std::unexpected(errorFromErrno(folderError.value(), path.parent_path(), "cannot create folder"));
    }
    if (previous) {
        // Returning here leaves the main file untouched when its backup could not be written.
        if (auto written = writeFileAtomically(backupPath(path), *previous, ownerOnly); !written) return written;
    }
    return writeFileAtomically(path, contents, ownerOnly);
}

Decoded<CentreMode> StripPreferenceFile::centreModeFromJson(const Json& value) {
    if (!value.is_string()) return decodeFailure("expected a string");
    const auto mode = centreModeFromString(value.get_ref<const std::string&>());
    if (!mode) return decodeFailure("unknown centring mode " + value.dump());
    return *mode;
}

}  // namespace zorlan
