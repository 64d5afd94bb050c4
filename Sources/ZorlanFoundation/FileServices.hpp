#pragma once

#include <functional>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan {

// A failed file-system request, as the platform reports it: an error domain and a code in it. Callers decide by the
// pair (a refused read is "out of reach", anything else "not there"), so both backends answer with the same pairs.
struct FileServiceError {
    std::string domain;
    std::int64_t code = 0;

    friend bool operator==(const FileServiceError&, const FileServiceError&) = default;
};

// What a person is told of the failure, as the system's localised description of such an error reads: the codes
// the backends answer with have their own sentence, any other one the system's general one with its domain and code.
std::string localizedDescription(const FileServiceError& error);

inline constexpr std::string_view kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr std::string_view kPOSIXErrorDomain = "NSPOSIXErrorDomain";

// The Cocoa codes the backends answer with.
inline constexpr std::int64_t kFileNoSuchFileError = 4;        // a bookmark whose item is nowhere to be found
inline constexpr std::int64_t kFileReadNoPermissionError = 257;
inline constexpr std::int64_t kFileReadCorruptFileError = 259;  // a bookmark token that is not one of ours
inline constexpr std::int64_t kFileReadNoSuchFileError = 260;

template <typename T>
using FileResult = std::expected<T, FileServiceError>;

// What the system reports about one item; a value it does not report stays absent. Dates are seconds since 1970.
struct FileResourceValues {
    std::optional<bool> isRegularFile;
    std::optional<bool> isDirectory;
    // A directory shown as one item: a bundle extension ("app", "key", …) or a "Contents/Info.plist" inside.
    std::optional<bool> isPackage;
    std::optional<std::string> volumePath;  // the mount point of the item's volume
    std::optional<double> contentModificationDate;
    std::optional<std::int64_t> fileSize;  // regular files only
    std::optional<std::string> volumeUUID;
    std::optional<std::int64_t> documentIdentifier;  // never on Linux; the fake can give them
    std::optional<double> creationDate;
    // Whether the current user may read the item.
    std::optional<bool> isReadable;
    // An item kept in iCloud, and how much of it is on this Mac; never on Linux.
    std::optional<bool> isUbiquitousItem;
    enum class DownloadingStatus { notDownloaded, downloaded, current };
    std::optional<DownloadingStatus> downloadingStatus;

    friend bool operator==(const FileResourceValues&, const FileResourceValues&) = default;
};

// The file attributes naming an item physically: its volume's device number and its file number on that volume.
struct FileSystemNumbers {
    std::optional<std::uint64_t> device;
    std::optional<std::uint64_t> inode;

    friend bool operator==(const FileSystemNumbers&, const FileSystemNumbers&) = default;
};

// Where a bookmark led, and whether it ought to be made anew (the item was found somewhere else).
struct BookmarkResolution {
    std::string path;
    bool isStale = false;

    friend bool operator==(const BookmarkResolution&, const BookmarkResolution&) = default;
};

// The file services the saved-file references and the application catalog read the disk through. Paths are
// absolute POSIX paths. Nothing here asks the user anything, mounts a volume or writes to the disk.
class FileServices {
public:
    virtual ~FileServices() = default;

    // The item itself, not what a final symbolic link points to.
    virtual FileResult<FileResourceValues> resourceValues(const std::string& path) const = 0;
    virtual FileResult<FileSystemNumbers> systemNumbers(const std::string& path) const = 0;

    // An opaque, non-empty token that finds the item again after a rename or a move on its volume.
    virtual FileResult<std::vector<std::uint8_t>> makeBookmark(const std::string& path) const = 0;
    // Never asks and never mounts; a volume that is not mounted answers POSIX 19 (ENODEV).
    virtual FileResult<BookmarkResolution> resolveBookmark(const std::vector<std::uint8_t>& bookmark) const = 0;

    // Follows symbolic links.
    virtual bool fileExists(const std::string& path) const = 0;
    // A regular file the current user may run.
    virtual bool isExecutableFile(const std::string& path) const = 0;
    // Every symbolic link on the way replaced by its target, as far as the path exists; the rest is kept as it
    // stands. The result is standardised.
    virtual std::string resolvingSymlinks(const std::string& path) const = 0;
    // The bytes of a regular file of at most `maxBytes`; nothing for anything else (a larger file included).
    virtual std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::size_t maxBytes) const = 0;

    // The process-wide services: the Linux backend unless a test installed others with ScopedFileServices.
    static const FileServices& current();
};

// Installs `services` as FileServices::current() while it lives (nesting restores the previous one).
class ScopedFileServices {
public:
    explicit ScopedFileServices(const FileServices& services);
    ~ScopedFileServices();
    ScopedFileServices(const ScopedFileServices&) = delete;
    ScopedFileServices& operator=(const ScopedFileServices&) = delete;

private:
    const FileServices* previous_;
};

// The bundle rule both backends share: a directory is a package when its extension names a bundle type or it
// holds "Contents/Info.plist".
bool hasPackageExtension(std::string_view path);

// Path text helpers both backends share. `folder` + "/" + `name`; the folder holding `path` ("/" for the root and
// its children); whether `path` is `folder` or lies under it.
std::string joinedPath(const std::string& folder, std::string_view name);
std::string parentPath(const std::string& path);
bool isWithinFolder(const std::string& path, const std::string& folder);

// What one path on a disk is, as far as resolving links needs: nothing, something that is not a link, or a link
// with its target (empty when it cannot be read).
struct PathEntry {
    enum class Kind { missing, other, link };
    Kind kind = Kind::missing;
    std::string target;
};

// Resolves every symbolic link along an absolute standardized path, asking `lookup` about each prefix. What does
// not exist is kept as it stands; a loop of links (more than 40) or an unreadable link leaves the path as given.
std::string resolvingSymlinksAlong(const std::string& standardized,
                                   const std::function<PathEntry(const std::string&)>& lookup);

}  // namespace zorlan
