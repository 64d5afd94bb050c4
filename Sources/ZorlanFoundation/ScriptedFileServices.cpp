/*
 * Simulates a disk in memory as one map from full path to item plus a list of volumes. The adding,
 * moving and saving methods edit that map directly, whatever is mounted, while queries look items
 * up through item(), which hides whatever lies on an unmounted volume. The four requests that
 * return a FileResult first pass through scriptedFailure(), which counts the call and may replace
 * the answer with a scripted error. Serial numbers tie bookmarks to items: a move keeps the
 * serial, a safe save or a second add at the same path changes it.
 */
#include "ZorlanFoundation/ScriptedFileServices.hpp"

#include <cerrno>
#include <charconv>
#include <deque>
#include <string_view>

#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/PropertyList.hpp"

namespace zorlan {

namespace {

constexpr std::string_view kBookmarkPrefix = "scripted-bookmark:";

FileServiceError noSuchFile() { return {std::string(kCocoaErrorDomain), kFileReadNoSuchFileError}; }

}  // namespace

// The root is written straight into the map, not through add(), so it has no document identifier
// and leaves the inode counter at 1000. It takes serial 1, so the next item made gets serial 2.
ScriptedFileServices::ScriptedFileServices() {
    volumes_.push_back({Volume{"/", kRootVolumeUUID, 1, true}, true});
    Item root;
    root.type = Type::directory;
    root.inode = 2;
    root.serial = nextSerial_++;
    items_["/"] = root;
}

void ScriptedFileServices::addVolume(Volume volume) {
    const std::string mountPath = volume.mountPath;
    // The volume is listed before its mount folder is made, so add() finds this volume for the
    // folder and follows its document identifier setting. The mount path was copied first because
    // the volume is moved from here.
    volumes_.push_back({std::move(volume), true});
    makeParents(mountPath);
    ItemOptions root;
    root.inode = 2;
    // A folder already at the mount point stays as it is, with its old inode instead of 2.
    if (!items_.contains(mountPath)) add(mountPath, Type::directory, root);
}

void ScriptedFileServices::setMounted(const std::string& mountPath, bool mounted) {
    for (auto& volume : volumes_)
        if (volume.volume.mountPath == mountPath) volume.mounted = mounted;
}

std::uint64_t ScriptedFileServices::addFile(const std::string& path, ItemOptions options) {
    return add(path, Type::file, std::move(options));
}

std::uint64_t ScriptedFileServices::addFile(const std::string& path, std::string contents, bool executable) {
    ItemOptions options;
    options.contents = std::move(contents);
    options.executable = executable;
    return add(path, Type::file, std::move(options));
}

std::uint64_t ScriptedFileServices::addDirectory(const std::string& path, ItemOptions options) {
    return add(path, Type::directory, std::move(options));
}

void ScriptedFileServices::addSymlink(const std::string& path, std::string target) {
    // The link's target is stored exactly as given; it is only interpreted when
    // resolvingSymlinks() follows it.
    add(path, Type::symlink, ItemOptions());
    items_[path].target = std::move(target);
}

void ScriptedFileServices::addBundle(const std::string& path, const std::string& infoPlist,
                                     const std::string& executable) {
    addDirectory(path);
    addFile(path + "/Contents/Info.plist", infoPlist);
    if (!executable.empty()) addFile(path + "/Contents/MacOS/" + executable, std::string(), true);
}

void ScriptedFileServices::addApplication(const std::string& path, const std::string& bundleID) {
    // CFBundleExecutable has to name the same file that addBundle() is told to create below, "App"
    // in both places.
    const PropertyList info(PropertyList::Dictionary{
        {"CFBundleExecutable", PropertyList(std::string("App"))},
        {"CFBundleIdentifier", PropertyList(bundleID)},
        {"CFBundlePackageType", PropertyList(std::string("APPL"))},
    });
    addBundle(path, xmlPropertyList(info), "App");
}

// Creates the item after its parents, so parents get the lower numbers. On a new disk, adding
// "/a/b" first makes "/a" with inode 1000, document identifier 500 and serial 2, then "/a/b" with
// 1001, 501 and 3. An item already at the path is replaced whole, including its readable and
// iCloud state, but entries below it stay.
std::uint64_t ScriptedFileServices::add(const std::string& path, Type type, ItemOptions options) {
    makeParents(path);
    const MountedVolume* volume = volumeOf(path);
    Item item;
    item.type = type;
    item.inode = options.inode ? *options.inode : nextInode_++;
    // An identifier given explicitly is stored even on a volume without them; resourceValues()
    // then leaves it out.
    if (options.documentIdentifier)
        item.documentIdentifier = options.documentIdentifier;
    else if (volume != nullptr && volume->volume.documentIdentifiers)
        item.documentIdentifier = nextDocument_++;
    item.serial = nextSerial_++;
    // Adding the serial gives each item made without a date a different one: serial 3 yields
    // 1600000003.
    item.creationDate = options.creationDate ? *options.creationDate : 1'600'000'000.0 + static_cast<double>(item.serial);
    item.modificationDate = options.modificationDate;
    item.contents = std::move(options.contents);
    item.executable = options.executable;
    items_[path] = std::move(item);
    return items_[path].inode;
}

// Recurses through add(), which calls this again for the next folder up, until a parent exists or
// a path is its own parent.
void ScriptedFileServices::makeParents(const std::string& path) {
    const std::string parent = parentPath(path);
    if (parent == path || items_.contains(parent)) return;
    add(parent, Type::directory, ItemOptions());
}

void ScriptedFileServices::move(const std::string& from, const std::string& to) {
    makeParents(to);
    // Entries are collected apart and put back after the loop, since inserting while iterating
    // could make the loop meet an entry it has already moved. Moving "/a" to "/b" turns "/a/x"
    // into "/b" plus "/x".
    std::map<std::string, Item> moved;
    for (auto it = items_.begin(); it != items_.end();) {
        if (isWithinFolder(it->first, from)) {
            moved[to + it->first.substr(from.size())] = std::move(it->second);
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    // An item already at a destination path is overwritten; others under the destination remain.
    for (auto& [path, item] : moved) items_[path] = std::move(item);
}

void ScriptedFileServices::remove(const std::string& path) {
    std::erase_if(items_, [&](const auto& entry) { return isWithinFolder(entry.first, path); });
}

void ScriptedFileServices::safeSave(const std::string& path) {
    const auto found = items_.find(path);
    if (found == items_.end()) return;
    // Inode, serial and creation date change while the document identifier and contents stay. With
    // the new serial, an older bookmark finds this item only at its recorded path, no longer after
    // a move.
    found->second.inode = nextInode_++;
    found->second.serial = nextSerial_++;
    found->second.creationDate += 1;
}

void ScriptedFileServices::fail(Operation operation, const std::string& path, FileServiceError error) {
    // A second error for the same operation and path replaces the first, and it stays in force for
    // all later calls.
    failures_[{operation, path}] = std::move(error);
}

std::size_t ScriptedFileServices::calls(Operation operation) const {
    const auto found = calls_.find(operation);
    return found == calls_.end() ? 0 : found->second;
}

// Picks the longest matching mount path, since "/" also contains what lies on other volumes:
// "/Volumes/X/a" belongs to "/Volumes/X", not "/". Mounted or not makes no difference here, so
// files of an unmounted volume are not mistaken for files of the root volume.
const ScriptedFileServices::MountedVolume* ScriptedFileServices::volumeOf(const std::string& path) const {
    const MountedVolume* best = nullptr;
    for (const auto& volume : volumes_)
        if (isWithinFolder(path, volume.volume.mountPath) &&
            (best == nullptr || volume.volume.mountPath.size() > best->volume.mountPath.size()))
            best = &volume;
    return best;
}

const ScriptedFileServices::Item* ScriptedFileServices::item(const std::string& path) const {
    const MountedVolume* volume = volumeOf(path);
    if (volume == nullptr || !volume->mounted) return nullptr;
    const auto found = items_.find(path);
    return found == items_.end() ? nullptr : &found->second;
}

std::optional<FileServiceError> ScriptedFileServices::scriptedFailure(Operation operation, const std::string& path) const {
    // Counted before any failure is looked up, so calls() includes failed requests. The counter is
    // mutable because the requests are const.
    ++calls_[operation];
    // An error for the exact path wins over one set for any path, which is stored under the empty
    // path.
    for (const auto& key : {std::pair{operation, path}, std::pair{operation, std::string()}}) {
        const auto found = failures_.find(key);
        if (found != failures_.end()) return found->second;
    }
    return std::nullopt;
}

FileResult<FileResourceValues> ScriptedFileServices::resourceValues(const std::string& path) const {
    if (auto failure = scriptedFailure(Operation::resourceValues, path)) return std::unexpected(*failure);
    const Item* found = item(path);
    if (found == nullptr) return std::unexpected(noSuchFile());
    // Cannot be null here: item() only returns an entry whose volume was found and is mounted. The
    // path is used without following links, so a link is reported as neither file nor directory.
    const MountedVolume* volume = volumeOf(path);
    FileResourceValues values;
    values.isRegularFile = found->type == Type::file;
    values.isDirectory = found->type == Type::directory;
    const Item* info = item(path + "/Contents/Info.plist");
    // A directory counts as a package by its extension or by holding an Info.plist that is a
    // regular file.
    values.isPackage = found->type == Type::directory &&
                       (hasPackageExtension(path) || (info != nullptr && info->type == Type::file));
    values.volumePath = volume->volume.mountPath;
    values.volumeUUID = volume->volume.uuid;
    if (volume->volume.documentIdentifiers) values.documentIdentifier = found->documentIdentifier;
    values.creationDate = found->creationDate;
    values.contentModificationDate = found->modificationDate;
    if (found->type == Type::file) values.fileSize = static_cast<std::int64_t>(found->contents.size());
    values.isReadable = found->readable;
    values.isUbiquitousItem = found->ubiquitous;
    if (found->ubiquitous) values.downloadingStatus = found->downloadingStatus;
    return values;
}

void ScriptedFileServices::setReadable(const std::string& path, bool readable) {
    if (auto found = items_.find(path); found != items_.end()) found->second.readable = readable;
}

void ScriptedFileServices::setUbiquitous(const std::string& path,
                                         std::optional<FileResourceValues::DownloadingStatus> status) {
    if (auto found = items_.find(path); found != items_.end()) {
        found->second.ubiquitous = true;
        found->second.downloadingStatus = status;
    }
}

FileResult<FileSystemNumbers> ScriptedFileServices::systemNumbers(const std::string& path) const {
    if (auto failure = scriptedFailure(Operation::systemNumbers, path)) return std::unexpected(*failure);
    const Item* found = item(path);
    if (found == nullptr) return std::unexpected(noSuchFile());
    return FileSystemNumbers{volumeOf(path)->volume.device, found->inode};
}

FileResult<std::vector<std::uint8_t>> ScriptedFileServices::makeBookmark(const std::string& path) const {
    if (auto failure = scriptedFailure(Operation::makeBookmark, path)) return std::unexpected(*failure);
    const Item* found = item(path);
    if (found == nullptr) return std::unexpected(noSuchFile());
    // The text holds serial, then path: an item with serial 3 at "/a/b" gives
    // "scripted-bookmark:3:/a/b".
    const std::string text = std::string(kBookmarkPrefix) + std::to_string(found->serial) + ":" + path;
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

FileResult<BookmarkResolution> ScriptedFileServices::resolveBookmark(const std::vector<std::uint8_t>& bookmark) const {
    // Parsing comes before the failure lookup because failures are keyed by the bookmark's path.
    // Text that doesn't parse leaves the path empty, so only an error set for any path applies to
    // it, and otherwise it is reported as corrupt.
    const std::string_view text(reinterpret_cast<const char*>(bookmark.data()), bookmark.size());
    std::uint64_t serial = 0;
    std::string path;
    if (text.starts_with(kBookmarkPrefix)) {
        const auto rest = text.substr(kBookmarkPrefix.size());
        // Only the first colon separates, so the path may itself contain colons.
        const auto colon = rest.find(':');
        if (colon != std::string_view::npos) {
            const auto [end, ec] = std::from_chars(rest.data(), rest.data() + colon, serial);
            // The number must fill everything before the colon; "3x" or a value too large for 64
            // bits leaves the path empty.
            if (ec == std::errc() && end == rest.data() + colon) path = std::string(rest.substr(colon + 1));
        }
    }
    if (auto failure = scriptedFailure(Operation::resolveBookmark, path)) return std::unexpected(*failure);
    if (path.empty() || path.front() != '/')
        return std::unexpected(FileServiceError{std::string(kCocoaErrorDomain), kFileReadCorruptFileError});
    const MountedVolume* volume = volumeOf(path);
    if (volume == nullptr || !volume->mounted) return std::unexpected(FileServiceError{std::string(kPOSIXErrorDomain), ENODEV});
    // Whatever now stands at the recorded path is accepted without comparing serials, so a
    // bookmark survives a safe save.
    if (item(path) != nullptr) return BookmarkResolution{path, bookmarksStale_};
    // Otherwise the item is sought by serial, which finds it after a move, but only within the
    // same volume. Such a result is always stale because the path differs.
    for (const auto& [candidate, entry] : items_)
        if (entry.serial == serial && volumeOf(candidate) == volume) return BookmarkResolution{candidate, true};
    return std::unexpected(FileServiceError{std::string(kCocoaErrorDomain), kFileNoSuchFileError});
}

bool ScriptedFileServices::fileExists(const std::string& path) const {
    return item(resolvingSymlinks(path)) != nullptr;
}

bool ScriptedFileServices::isExecutableFile(const std::string& path) const {
    const Item* found = item(resolvingSymlinks(path));
    return found != nullptr && found->type == Type::file && found->executable;
}

std::string ScriptedFileServices::resolvingSymlinks(const std::string& path) const {
    // The lookup goes through item(), so links and folders on an unmounted volume appear missing
    // to the path walk.
    return resolvingSymlinksAlong(standardizedPath(path), [this](const std::string& candidate) {
        const Item* found = item(candidate);
        if (found == nullptr) return PathEntry{};
        if (found->type != Type::symlink) return PathEntry{PathEntry::Kind::other, {}};
        return PathEntry{PathEntry::Kind::link, found->target};
    });
}

std::optional<std::vector<std::uint8_t>> ScriptedFileServices::readFile(const std::string& path,
                                                                        std::size_t maxBytes) const {
    const Item* found = item(resolvingSymlinks(path));
    // A file of exactly maxBytes is still read; a larger one gives nothing instead of a shortened
    // copy.
    if (found == nullptr || found->type != Type::file || found->contents.size() > maxBytes) return std::nullopt;
    return std::vector<std::uint8_t>(found->contents.begin(), found->contents.end());
}

}  // namespace zorlan
