#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ZorlanCore/SavedFileIdentity.hpp"
#include "ZorlanCore/SavedFileStatus.hpp"
#include "ZorlanCore/SavedSetsError.hpp"
#include "ZorlanFoundation/FileServices.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan {

struct SavedFileResolution;

// Why a reference could not be made: the item cannot be remembered (`SavedSetsError::invalidFile`), or the file
// services failed to read it, with their error unchanged.
using SavedFileReferenceError = std::variant<SavedSetsError, FileServiceError>;

// One remembered file, document folder or application, kept well enough to find it again after a move or a
// rename, and to tell an item that went away from one replaced by something else at its place.
struct SavedFileReference {
    std::uint64_t id = 0;                // 2^63 … 2^64 − 1 when drawn here
    std::vector<std::uint8_t> bookmark;  // the file services' opaque bookmark
    std::string lastPath;                // standardised, links resolved
    std::string name;                    // last component of lastPath
    std::string kind;                    // a document kind's text; only "applications" matters here
    SavedFileIdentity identity;
    std::optional<std::string> volumePath;  // mount point of the item's volume
    std::optional<bool> observedMissing;    // true once a lookup missed the item; never false
    std::optional<bool> isDirectory;        // true for a document folder; never false
    std::optional<std::string> applicationBundleID;  // for "applications" only

    // Remembers the item at `url`. `directory` is true for a document folder. Without `id` a new one is drawn from
    // the system's secure random source. Reads the disk, never changes it.
    static std::expected<SavedFileReference, SavedFileReferenceError> make(const FileUrl& url, std::string_view kind,
                                                                           std::optional<std::uint64_t> id,
                                                                           bool directory);
    // The same from URL text; anything but a file URL is `invalidFile`.
    static std::expected<SavedFileReference, SavedFileReferenceError> make(std::string_view url, std::string_view kind,
                                                                           std::optional<std::uint64_t> id,
                                                                           bool directory);

    // Finds the item again and says what was found, with the reference as it should now be stored. Never fails and
    // never writes; it may block on the disk.
    SavedFileResolution resolve() const;

    // The bundle identifier of a real application bundle at `path` ("app" extension in any letter case, an
    // information file naming package type "APPL", an identifier and an executable that the user may run), or none.
    static std::optional<std::string> applicationBundleIdentifier(const std::string& path);

    friend bool operator==(const SavedFileReference&, const SavedFileReference&) = default;
};

// The outcome of one lookup. The location, modification date and size are there only when the item is available.
struct SavedFileResolution {
    SavedFileReference reference;
    std::optional<FileUrl> url;
    SavedFileStatus status = SavedFileStatus::missing;
    std::optional<double> modificationDate;  // seconds since 1970
    std::optional<std::int64_t> size;

    friend bool operator==(const SavedFileResolution&, const SavedFileResolution&) = default;
};

// The status a failed file-system request stands for: a refused read (Cocoa 257; POSIX 1, 13, 19) is out of reach
// for now, anything else is missing.
SavedFileStatus savedFileStatus(const FileServiceError& error);

}  // namespace zorlan
