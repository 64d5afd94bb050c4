/*
 * Answers questions about files on Linux and makes bookmarks that can find an item again after a
 * rename or a move. An item's values come from statx, and its volume from matching its path and
 * device number against the mount table, then against the disk links by UUID. Making a bookmark
 * packs the path and these identifying numbers into a token. Resolving one settles the volume
 * first, tries the old path next, and only then searches the volume for the inode. The mount table
 * is read afresh for each such request; the one thing an object keeps is its search limits.
 */
#include "ZorlanFoundation/LinuxFileServices.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <fstream>
#include <sstream>
#include <utility>

#include "ZorlanFoundation/BookmarkToken.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan {

namespace {

// The pairs the rest of the system tells apart: a refused read is out of reach for now, a missing item is gone;
// anything else keeps its POSIX code.
FileServiceError errorFor(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return {std::string(kCocoaErrorDomain), kFileReadNoSuchFileError};
        case EACCES:
        case EPERM:
            return {std::string(kCocoaErrorDomain), kFileReadNoPermissionError};
        default:
            return {std::string(kPOSIXErrorDomain), error};
    }
}

// A NUL inside the string would end it early at c_str(), so the system would act on a shorter path
// than the caller gave.
bool usablePath(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

// Describes the item itself: for a symbolic link these are the link's own inode and times, not its
// target's. The birth time is only requested; callers must test STATX_BTIME in stx_mask before
// using it, as not every file system supplies one.
FileResult<struct statx> statItem(const std::string& path) {
    if (!usablePath(path)) return std::unexpected(errorFor(ENOENT));
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                &info) != 0)
        return std::unexpected(errorFor(errno));
    return info;
}

// statx reports major and minor apart; joined by makedev they compare directly with st_dev,
// st_rdev and the numbers in the mount table.
std::uint64_t deviceOf(const struct statx& info) { return makedev(info.stx_dev_major, info.stx_dev_minor); }

// 5 seconds and 500000000 nanoseconds give 5.5. A double cannot hold present-day times to the
// nanosecond, so bookmarks compare the integer parts instead.
double seconds(const struct statx_timestamp& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// ---- The mount table ----

struct Mount {
    std::uint64_t device = 0;
    std::string mountPoint;
    std::string source;
};

// Mount points and sources escape space, tab, newline and backslash as three octal digits.
std::string unescapedMountField(std::string_view field) {
    std::string out;
    const auto digit = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound on i + 3 must come first, since digit() does not check its index. The field
        // text \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space; a backslash without three octal digits
        // after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && digit(i + 1) && digit(i + 2) && digit(i + 3)) {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

// Lists the mounts as this process sees them. No result means the table could not be opened, which
// resolveBookmark treats differently from a table without a matching mount.
std::optional<std::vector<Mount>> readMounts() {
    std::ifstream file("/proc/self/mountinfo");
    if (!file) return std::nullopt;
    std::vector<Mount> mounts;
    std::string line;
    while (std::getline(file, line)) {
        // id parent major:minor root mount-point options [optional fields…] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, numbers, root, mountPoint;
        if (!(fields >> id >> parent >> numbers >> root >> mountPoint)) continue;
        std::string field, source;
        // The number of optional fields varies from line to line, so type and source can be
        // located only after the lone dash.
        while (fields >> field && field != "-") {
        }
        std::string type;
        fields >> type >> source;
        unsigned major = 0, minor = 0;
        if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2) continue;
        // Unescaping has to follow the split into fields: a space decoded earlier would cut a
        // mount point in two.
        mounts.push_back({makedev(major, minor), unescapedMountField(mountPoint), unescapedMountField(source)});
    }
    return mounts;
}

// The innermost mount holding `path`, preferring those of the item's own device (bind mounts repeat a device).
const Mount* mountHolding(const std::vector<Mount>& mounts, const std::string& path, std::uint64_t device) {
    const Mount* best = nullptr;
    bool bestMatchesDevice = false;
    for (const auto& mount : mounts) {
        if (!isWithinFolder(path, mount.mountPoint)) continue;
        const bool matches = mount.device == device;
        // A device match outranks length; among equals the longer mount point wins, so for /home/a
        // the mount /home beats /. With >= the later line wins a tie, which picks the newer of two
        // mounts stacked on one folder.
        if (best == nullptr || (matches && !bestMatchesDevice) ||
            (matches == bestMatchesDevice && mount.mountPoint.size() >= best->mountPoint.size())) {
            best = &mount;
            bestMatchesDevice = matches;
        }
    }
    return best;
}

std::string realPath(const std::string& path) {
    char buffer[PATH_MAX];
    // Failure becomes an empty string, so callers must rule out empty results before comparing two
    // of them.
    if (::realpath(path.c_str(), buffer) == nullptr) return {};
    return buffer;
}

constexpr const char* kUUIDLinks = "/dev/disk/by-uuid";

// The UUID of the disk behind a mount: the link in /dev/disk/by-uuid naming its block device. File systems that
// give their files another device number than the disk's (btrfs) are matched by the mount's source instead.
std::optional<std::string> volumeUUID(const Mount& mount) {
    DIR* folder = ::opendir(kUUIDLinks);
    if (folder == nullptr) return std::nullopt;
    // Sources such as "tmpfs" are plain labels, not paths; they leave this empty and only the
    // device number can match.
    const std::string source = mount.source.starts_with("/") ? realPath(mount.source) : std::string();
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string link = joinedPath(kUUIDLinks, name);
        struct stat info {};
        if (::stat(link.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) continue;
        // st_rdev is the disk that the node stands for; st_dev would be the file system holding
        // the /dev entry.
        if (info.st_rdev == mount.device || (!source.empty() && realPath(link) == source)) {
            found = name;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

// The mount of the disk with `uuid`, or nothing when no such disk is attached or it is not mounted.
const Mount* mountWithUUID(const std::vector<Mount>& mounts, const std::string& uuid) {
    // The UUID is joined to a folder path, so a value that could lead out of that folder is turned
    // away.
    if (uuid.find('/') != std::string::npos || uuid == "." || uuid == "..") return nullptr;
    const std::string link = joinedPath(kUUIDLinks, uuid);
    struct stat info {};
    if (::stat(link.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return nullptr;
    const std::string disk = realPath(link);
    const Mount* best = nullptr;
    for (const auto& mount : mounts) {
        if (mount.device != info.st_rdev && (disk.empty() || realPath(mount.source) != disk)) continue;
        // The shortest mount point wins, and the first of equals, unlike mountHolding, which wants
        // the innermost one.
        if (best == nullptr || mount.mountPoint.size() < best->mountPoint.size()) best = &mount;
    }
    return best;
}

// A birth time missing on either side counts as a match, which leaves the inode and device to
// decide alone.
bool sameBirthTime(const BookmarkToken& token, const struct statx& info) {
    if (!token.birthTime || !(info.stx_mask & STATX_BTIME)) return true;  // nothing to tell them apart by
    return token.birthTime->seconds == info.stx_btime.tv_sec && token.birthTime->nanoseconds == info.stx_btime.tv_nsec;
}

}  // namespace

FileResult<FileResourceValues> LinuxFileServices::resourceValues(const std::string& path) const {
    const auto info = statItem(path);
    if (!info) return std::unexpected(info.error());
    FileResourceValues values;
    const bool regular = S_ISREG(info->stx_mode);
    const bool directory = S_ISDIR(info->stx_mode);
    values.isRegularFile = regular;
    values.isDirectory = directory;
    if (directory) {
        struct stat plist {};
        const std::string infoFile = joinedPath(joinedPath(path, "Contents"), "Info.plist");
        // A folder is a package by its extension or, failing that, by a regular file at
        // Contents/Info.plist; the disk is asked only when the extension does not settle it.
        values.isPackage = hasPackageExtension(path) || (::stat(infoFile.c_str(), &plist) == 0 && S_ISREG(plist.st_mode));
    } else {
        values.isPackage = false;
    }
    // Without a readable mount table or a matching mount, the volume values stay unset and the
    // call still succeeds.
    if (const auto mounts = readMounts()) {
        if (const Mount* mount = mountHolding(*mounts, path, deviceOf(*info))) {
            values.volumePath = mount->mountPoint;
            values.volumeUUID = volumeUUID(*mount);
        }
    }
    values.contentModificationDate = seconds(info->stx_mtime);
    if (regular) values.fileSize = static_cast<std::int64_t>(info->stx_size);
    if (info->stx_mask & STATX_BTIME) values.creationDate = seconds(info->stx_btime);
    // access follows symbolic links, so for a link this tells whether the target can be read,
    // while the values above describe the link.
    values.isReadable = ::access(path.c_str(), R_OK) == 0;
    values.isUbiquitousItem = false;  // nothing here lives in iCloud
    return values;
}

FileResult<FileSystemNumbers> LinuxFileServices::systemNumbers(const std::string& path) const {
    const auto info = statItem(path);
    if (!info) return std::unexpected(info.error());
    return FileSystemNumbers{deviceOf(*info), info->stx_ino};
}

FileResult<std::vector<std::uint8_t>> LinuxFileServices::makeBookmark(const std::string& path) const {
    // Only absolute paths are accepted, as a relative one would change meaning with the working
    // directory. The test for empty must precede front().
    if (path.empty() || path.front() != '/' || path.size() > BookmarkToken::maxPathBytes)
        return std::unexpected(errorFor(ENOENT));
    const auto info = statItem(path);
    if (!info) return std::unexpected(info.error());
    BookmarkToken token;
    token.path = path;
    token.device = deviceOf(*info);
    token.inode = info->stx_ino;
    if (info->stx_mask & STATX_BTIME)
        token.birthTime = BookmarkToken::Timestamp{info->stx_btime.tv_sec, info->stx_btime.tv_nsec};
    if (const auto mounts = readMounts())
        if (const Mount* mount = mountHolding(*mounts, path, token.device)) {
            auto uuid = volumeUUID(*mount);
            // A UUID over the token's limit is left out rather than failing the bookmark;
            // resolving then falls back on the device number.
            if (uuid && uuid->size() <= BookmarkToken::maxVolumeUUIDBytes) token.volumeUUID = std::move(uuid);
        }
    return token.encode();
}

FileResult<BookmarkResolution> LinuxFileServices::resolveBookmark(const std::vector<std::uint8_t>& bookmark) const {
    const auto token = BookmarkToken::decode(bookmark);
    if (!token) return std::unexpected(FileServiceError{std::string(kCocoaErrorDomain), kFileReadCorruptFileError});

    // The volume first: a disk that is not attached or not mounted is never waited for and never mounted.
    const auto mounts = readMounts();
    // Stays empty when the mount table cannot be read. The old path is still tried then, but no
    // search can follow.
    std::optional<Mount> volume;
    if (mounts) {
        const Mount* mount = nullptr;
        if (token->volumeUUID) {
            mount = mountWithUUID(*mounts, *token->volumeUUID);
        } else {
            // Takes the first mount of the device, then lets any later one that holds the old path
            // replace it.
            for (const auto& candidate : *mounts)
                if (candidate.device == token->device && (mount == nullptr || isWithinFolder(token->path, candidate.mountPoint)))
                    mount = &candidate;
        }
        if (mount == nullptr) return std::unexpected(FileServiceError{std::string(kPOSIXErrorDomain), ENODEV});
        volume = *mount;
    }

    struct stat info {};
    // Whatever stands at the old path is accepted without comparing inodes, so a file saved by
    // replacement still resolves. lstat lets a link with a missing target count as present.
    if (::lstat(token->path.c_str(), &info) == 0) return BookmarkResolution{token->path, false};
    if (errno == EACCES || errno == EPERM) return std::unexpected(errorFor(errno));
    // Only a missing item leads to the search; any other failure says nothing about a move and is
    // returned at once.
    if (errno != ENOENT && errno != ENOTDIR) return std::unexpected(errorFor(errno));
    if (!volume) return std::unexpected(FileServiceError{std::string(kCocoaErrorDomain), kFileNoSuchFileError});

    // Search outwards from the old folder: a rename or a move nearby is found after looking at few entries.
    std::string start = parentPath(token->path);
    // Climbs to the nearest folder that still exists on the volume. If /mnt/d/a/b/f was bookmarked
    // and b is gone, the start becomes /mnt/d/a.
    while (start != volume->mountPoint && start != "/") {
        struct stat folder {};
        if (isWithinFolder(start, volume->mountPoint) && ::stat(start.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
            folder.st_dev == volume->device)
            break;
        start = parentPath(start);
    }
    // The disk may now be mounted elsewhere, leaving the old path outside it; the search then
    // begins at the mount point.
    if (!isWithinFolder(start, volume->mountPoint)) start = volume->mountPoint;

    // One budget covers all the widening rounds together, not each round anew.
    std::size_t budget = limits_.maxEntries;
    std::string searched;  // the subtree already looked through
    // Each round searches breadth first below root, then moves to its parent and skips the subtree
    // just finished.
    for (std::string root = start;; root = parentPath(root)) {
        std::deque<std::pair<std::string, std::size_t>> pending{{root, 0}};
        while (!pending.empty()) {
            // The pair must be moved out before pop_front destroys it.
            auto [folderPath, depth] = std::move(pending.front());
            pending.pop_front();
            // O_NOFOLLOW refuses a folder that was swapped for a link after it was queued.
            const int descriptor = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (descriptor < 0) continue;
            struct stat folderInfo {};
            if (::fstat(descriptor, &folderInfo) != 0 || folderInfo.st_dev != volume->device) {
                ::close(descriptor);  // another volume mounted inside this one
                continue;
            }
            // From here the stream owns the descriptor and closedir closes it; only a failed
            // fdopendir leaves it to be closed by hand.
            DIR* folder = ::fdopendir(descriptor);
            if (folder == nullptr) {
                ::close(descriptor);
                continue;
            }
            while (const dirent* entry = ::readdir(folder)) {
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                if (budget == 0) break;
                --budget;
                struct statx item {};
                if (::statx(::dirfd(folder), entry->d_name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                            STATX_BASIC_STATS | STATX_BTIME, &item) != 0)
                    continue;
                const std::string itemPath = joinedPath(folderPath, name);
                // Compares with the volume's present device number, not the token's, because a
                // disk can get another number when attached again.
                if (item.stx_ino == token->inode && deviceOf(item) == volume->device && sameBirthTime(*token, item)) {
                    ::closedir(folder);
                    return BookmarkResolution{itemPath, true};
                }
                // Entries directly under root have depth 0 as their folder, so folders are opened
                // down to maxDepth levels below it. Links are not entered, as the item was
                // examined without following them.
                if (S_ISDIR(item.stx_mode) && depth < limits_.maxDepth && itemPath != searched)
                    pending.emplace_back(itemPath, depth + 1);
            }
            ::closedir(folder);
            if (budget == 0) break;
        }
        if (budget == 0 || root == volume->mountPoint || root == "/") break;
        searched = root;
    }
    return std::unexpected(FileServiceError{std::string(kCocoaErrorDomain), kFileNoSuchFileError});
}

// stat follows links, so a link whose target is missing does not exist here, although
// resourceValues can describe it.
bool LinuxFileServices::fileExists(const std::string& path) const {
    struct stat info {};
    return usablePath(path) && ::stat(path.c_str(), &info) == 0;
}

bool LinuxFileServices::isExecutableFile(const std::string& path) const {
    struct stat info {};
    return usablePath(path) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string LinuxFileServices::resolvingSymlinks(const std::string& path) const {
    const std::string standardized = standardizedPath(path);
    if (!usablePath(path)) return standardized;
    return resolvingSymlinksAlong(standardized, [](const std::string& candidate) {
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0) return PathEntry{};
        if (!S_ISLNK(info.st_mode)) return PathEntry{PathEntry::Kind::other, {}};
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(candidate.c_str(), target.data(), target.size());
        // readlink adds no terminator, so the buffer is cut to the length returned; a failed read
        // gives an empty target.
        target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        return PathEntry{PathEntry::Kind::link, std::move(target)};
    });
}

std::optional<std::vector<std::uint8_t>> LinuxFileServices::readFile(const std::string& path,
                                                                      std::size_t maxBytes) const {
    if (!usablePath(path)) return std::nullopt;
    // Non-blocking, so a named pipe put where a file was expected cannot hold the caller.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::vector<std::uint8_t>> result;
    // Checking the open descriptor rather than the path ensures that the file tested is the one
    // read.
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= maxBytes) {
        std::vector<std::uint8_t> bytes;
        std::uint8_t buffer[16384];
        for (;;) {
            const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            // Only reaching the end sets the result, so an empty file gives an empty vector, while
            // a read error or too many bytes gives nothing.
            if (got == 0) {
                result = std::move(bytes);
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + got);
            if (bytes.size() > maxBytes) break;  // it grew while being read
        }
    }
    ::close(descriptor);
    return result;
}

const LinuxFileServices& LinuxFileServices::shared() {
    static const LinuxFileServices services;
    return services;
}

}  // namespace zorlan
