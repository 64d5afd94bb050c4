#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ZorlanFoundation/FileServices.hpp"

namespace zorlan {

// An in-memory disk for tests, installed with ScopedFileServices: volumes that may have no UUID, lack document
// identifiers or be unmounted, files, folders, links and application bundles, moves that keep an item's inode and
// document identifier, safe saves that keep only the document identifier, stale bookmarks on demand and any
// (domain, code) error for any request.
class ScriptedFileServices final : public FileServices {
public:
    struct Volume {
        std::string mountPath;
        std::optional<std::string> uuid;
        std::uint64_t device = 0;
        bool documentIdentifiers = true;
    };

    // Anything left out is made up: the next free inode, a fresh document identifier on volumes that keep them, a
    // creation date of its own.
    struct ItemOptions {
        std::optional<std::uint64_t> inode;
        std::optional<std::int64_t> documentIdentifier;
        std::optional<double> creationDate;
        double modificationDate = 1'700'000'000;
        std::string contents;
        bool executable = false;
    };

    enum class Operation { resourceValues, systemNumbers, makeBookmark, resolveBookmark };

    static constexpr const char* kRootVolumeUUID = "5B1C0F2A-7D3E-4C89-9A61-2F0E8D4B7C13";

    // One volume, "/", device 1, with UUID kRootVolumeUUID and document identifiers.
    ScriptedFileServices();

    void addVolume(Volume volume);  // its mount point becomes a folder
    // An unmounted volume hides everything under its mount point, the mount point included.
    void setMounted(const std::string& mountPath, bool mounted);

    // Missing parent folders are made on the way. Each returns the new item's inode.
    std::uint64_t addFile(const std::string& path) { return addFile(path, ItemOptions()); }
    std::uint64_t addFile(const std::string& path, ItemOptions options);
    std::uint64_t addDirectory(const std::string& path) { return addDirectory(path, ItemOptions()); }
    std::uint64_t addDirectory(const std::string& path, ItemOptions options);
    std::uint64_t addFile(const std::string& path, std::string contents, bool executable = false);
    void addSymlink(const std::string& path, std::string target);
    // A bundle with "Contents/Info.plist" of the given text and, when `executable` names one, an executable
    // "Contents/MacOS/<executable>".
    void addBundle(const std::string& path, const std::string& infoPlist, const std::string& executable = {});
    // A valid application: package type "APPL", the bundle identifier and an executable named "App".
    void addApplication(const std::string& path, const std::string& bundleID);

    // Moves an item with everything inside it; inodes and document identifiers go with it.
    void move(const std::string& from, const std::string& to);
    void remove(const std::string& path);  // with everything inside it
    // A new file with a new inode takes the old one's place and keeps its document identifier.
    void safeSave(const std::string& path);

    // Every later `operation` on `path` (an empty path: on any path; a bookmark's path for resolution) fails so.
    void fail(Operation operation, const std::string& path, FileServiceError error);
    // The item may not be read by the current user (it is still reported as there).
    void setReadable(const std::string& path, bool readable);
    // The item is kept in iCloud, with that downloading status (none: the system reports none).
    void setUbiquitous(const std::string& path, std::optional<FileResourceValues::DownloadingStatus> status);
    // Bookmarks report themselves stale even when found at their own path.
    void setBookmarksStale(bool stale) { bookmarksStale_ = stale; }
    std::size_t calls(Operation operation) const;

    FileResult<FileResourceValues> resourceValues(const std::string& path) const override;
    FileResult<FileSystemNumbers> systemNumbers(const std::string& path) const override;
    FileResult<std::vector<std::uint8_t>> makeBookmark(const std::string& path) const override;
    FileResult<BookmarkResolution> resolveBookmark(const std::vector<std::uint8_t>& bookmark) const override;
    bool fileExists(const std::string& path) const override;
    bool isExecutableFile(const std::string& path) const override;
    std::string resolvingSymlinks(const std::string& path) const override;
    std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::size_t maxBytes) const override;

private:
    enum class Type { file, directory, symlink };
    struct Item {
        Type type = Type::file;
        std::string target;  // of a link
        std::uint64_t inode = 0;
        std::optional<std::int64_t> documentIdentifier;
        double creationDate = 0;
        double modificationDate = 0;
        std::string contents;
        bool executable = false;
        std::uint64_t serial = 0;  // what a bookmark follows
        bool readable = true;
        bool ubiquitous = false;
        std::optional<FileResourceValues::DownloadingStatus> downloadingStatus;
    };
    struct MountedVolume {
        Volume volume;
        bool mounted = true;
    };

    std::uint64_t add(const std::string& path, Type type, ItemOptions options);
    void makeParents(const std::string& path);
    const MountedVolume* volumeOf(const std::string& path) const;
    const Item* item(const std::string& path) const;  // nothing when hidden by an unmounted volume
    std::optional<FileServiceError> scriptedFailure(Operation operation, const std::string& path) const;

    std::vector<MountedVolume> volumes_;
    std::map<std::string, Item> items_;
    std::map<std::pair<Operation, std::string>, FileServiceError> failures_;
    mutable std::map<Operation, std::size_t> calls_;
    std::uint64_t nextInode_ = 1000;
    std::int64_t nextDocument_ = 500;
    std::uint64_t nextSerial_ = 1;
    bool bookmarksStale_ = false;
};

}  // namespace zorlan
