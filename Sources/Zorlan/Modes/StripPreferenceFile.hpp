#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanStripCore/StripSavedLayout.hpp"
#include "ZorlanStripCore/StripState.hpp"

namespace zorlan {

// Why a strip preference file was not written. The codes are those a caller already knows from the file system's
// vocabulary (as the layout store's); `fileSystem` carries the file system's own error.
struct StripPreferenceFileError {
    enum class Code {
        fileWriteNoPermission = 513,  // the store is read-only
        fileWriteFileExists = 516,    // the file on disk is no longer the one the store read or wrote
        fileWriteOutOfSpace = 640,    // the encoded file would be larger than the limit
        fileSystem = -1,              // reading, creating the folder or writing failed: see `fileError`
    };
    Code code = Code::fileSystem;
    std::optional<FileError> fileError;

    static StripPreferenceFileError of(Code code) { return {code, std::nullopt}; }
    static StripPreferenceFileError of(FileError error) { return {Code::fileSystem, std::move(error)}; }

    friend bool operator==(const StripPreferenceFileError&, const StripPreferenceFileError&) = default;
};

// Orders desktop keys as the strip preference files list them: by the display UUID's upper-case text, then by the
// Space's (the same as their bytes' order, since the texts have one length).
struct StripWorkspaceKeyOrder {
    bool operator()(const StripWorkspaceKey& a, const StripWorkspaceKey& b) const;
};
using StripWorkspaceKeySet = std::set<StripWorkspaceKey, StripWorkspaceKeyOrder>;

// What the four strip preference stores share about their files. They are outside input: a file is read only up to
// its limit plus one byte, and only when it is a regular file; a file a store refused is never written, moved or
// copied. Writes are the owner's only, the previous bytes going to ".backup" first, each write atomic.
namespace StripPreferenceFile {

// The folder the mode selection file and the strip preference files share.
std::filesystem::path defaultFolder();

// Whether anything is at `path` (a file the system cannot tell about counts as there, so it is not written over).
bool exists(const std::filesystem::path& path);

// The whole file when it is a regular file of at most `maxBytes`; an error otherwise, a missing file included.
std::expected<std::string, FileError> read(const std::filesystem::path& path, std::size_t maxBytes);

// A store's file as the store starts: nothing when there is none, else the file read up to `readBytes` and decoded
// by `decode` (a static `Decoded<T>(std::string_view)`). A file that cannot be read or decoded is refused: nothing,
// and `writable` turns false so that the store never writes over it.
template <typename T>
std::optional<T> load(const std::filesystem::path& path, std::size_t readBytes, Decoded<T> (*decode)(std::string_view),
                      bool& writable) {
    if (!StripPreferenceFile::exists(path)) return std::nullopt;
    auto bytes = read(path, readBytes);
    auto decoded = bytes ? decode(*bytes) : Decoded<T>(decodeFailure(bytes.error().message));
    if (!decoded) {
        writable = false;
        return std::nullopt;
    }
    return std::move(*decoded);
}

// What the file holds now, to keep as the backup of a write: nothing when there is no file, an error when it is not
// a regular file of at most `maxBytes`.
std::expected<std::optional<std::string>, FileError> previous(const std::filesystem::path& path, std::size_t maxBytes);

// The folder is made when missing; `previous` (the bytes the file held, when there was one) goes to the backup,
// then `contents` to the file, both written atomically and for the owner only. A failed backup stops the write.
std::expected<void, FileError> write(const std::filesystem::path& path, const std::optional<std::string>& previous,
                                     std::string_view contents);

// Member `key` decoded by `decode` when present and not null; a present member of the wrong type refuses the file,
// as a missing optional one never does.
template <typename T, typename Decode>
Decoded<std::optional<T>> optionalMember(const Json& object, std::string_view key, Decode&& decode) {
    const auto found = object.find(std::string(key));
    if (found == object.end() || found->is_null()) return std::optional<T>();
    auto decoded = decode(*found);
    if (!decoded) return std::unexpected(underPath(decoded.error(), key));
    return std::optional<T>(std::move(*decoded));
}

// The start of a file that holds one list beside its "schemaVersion": at most `maxBytes` of a JSON object whose
// `listKey` member is an array. The caller checks the version, after the entries.
struct VersionedList {
    std::int64_t version = 0;
    Json list;
};
Decoded<VersionedList> versionedList(std::string_view bytes, std::size_t maxBytes, std::string_view listKey);

// A centring mode by its stored name.
Decoded<CentreMode> centreModeFromJson(const Json& value);

}  // namespace StripPreferenceFile

}  // namespace zorlan
