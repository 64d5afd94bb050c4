#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanFoundation/AtomicFile.hpp"

namespace zorlan {

// The folder and file operations of services that arrange whole folders (installing, moving, archiving). Each
// answers the system's reason on failure. Virtual so a test can wrap the standard one and fail one chosen step.
class FileManager {
public:
    virtual ~FileManager() = default;

    // Whether anything (a file, a folder, a link) is at `path`; links are not followed. Only a missing item (or a
    // file where a folder should be on the way) is absence: a path the system cannot look at (a folder that may not be
    // searched, a loop of links) answers the error, since something may well be there.
    virtual std::expected<bool, FileError> exists(const std::filesystem::path& path) const;
    // Whether an item is reachable at `path`, links followed: a dangling link, a loop of links or a place that cannot
    // be looked at is not there. For steps that only act on what is there to be found; `exists` for those that
    // must not take anything for absent.
    virtual bool isReachable(const std::filesystem::path& path) const;
    // The names of a folder's entries, sorted.
    virtual std::expected<std::vector<std::string>, FileError> contentsOfFolder(
        const std::filesystem::path& folder) const;
    virtual std::expected<std::string, FileError> read(const std::filesystem::path& file,
                                                       std::size_t maxBytes = 64 * 1024 * 1024) const;
    // Makes the folder and its missing parents, new ones with `permissions`; an existing folder is left as it is.
    virtual std::expected<void, FileError> createFolder(const std::filesystem::path& folder,
                                                        std::filesystem::perms permissions);
    virtual std::expected<void, FileError> setPermissions(const std::filesystem::path& path,
                                                          std::filesystem::perms permissions);
    // writeFileAtomically, the file readable and writable by its owner only.
    virtual std::expected<void, FileError> write(const std::filesystem::path& file, std::string_view contents);
    // Renames `from` to `to`, which must not exist yet.
    virtual std::expected<void, FileError> move(const std::filesystem::path& from, const std::filesystem::path& to);
    // Removes a file or a folder with everything in it; a missing item is an error.
    virtual std::expected<void, FileError> remove(const std::filesystem::path& path);

    static FileManager& standard();
};

}  // namespace zorlan
