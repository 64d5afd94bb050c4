/*
 * Makes a lasting record of a file, folder or application, and later finds the item again from it.
 * make() checks the type and place of the item, then stores a bookmark, the path and the physical
 * identity. resolve() follows the bookmark, repeats the checks on what it finds and compares
 * identities before accepting it. When an accepted item has moved or changed identity, or its
 * bookmark is stale, resolve() calls make() again under the old id. It alters only a copy, so a
 * caller must keep the returned reference for its updates to count next time.
 */
#include "ZorlanCore/SavedFileReference.hpp"

#include <cerrno>

#include "ZorlanFoundation/PropertyList.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

namespace {

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

// A uniformly random id below 2^63 with the top bit then set. The bytes come from the foundation's one secure
// random source; a version 4 UUID fixes bits only in its bytes 6 and 8, which are left out.
std::uint64_t newFileID() {
    const auto bytes = Uuid::random().bytes();
    constexpr int take[] = {0, 1, 2, 3, 4, 5, 7, 9};
    std::uint64_t value = 0;
    // Each byte pushes the earlier ones up by eight bits, so the eight chosen bytes fill the 64
    // bits exactly.
    for (const int index : take) value = (value << 8) | bytes[static_cast<std::size_t>(index)];
    // The result lies between 2^63 and 2^64 - 1, so a new id is never 0.
    return (value & ~kTopBit) | kTopBit;
}

// Compares whole path components: "/a/.Trash/b" is in the Trash, "/a/.Trashed/b" is not.
bool isInTrash(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto part = path.substr(start, end - start);
        if (part == ".Trash" || part == ".Trashes") return true;  // exact: ".trash" is an ordinary folder
        start = end + 1;
    }
    return false;
}

// Information files are outside input; one larger than this is no application of ours to trust.
constexpr std::size_t kMaxInfoFileBytes = 1024 * 1024;

SavedFileResolution failure(const SavedFileReference& reference, SavedFileStatus status) {
    SavedFileResolution result;
    result.reference = reference;
    // Missing, replaced and trashed items leave this mark, which stops resolve() from later
    // accepting a file merely because it has the old path or creation date. An unavailable item
    // leaves no new mark, because being out of reach says nothing about whether it still exists.
    if (status != SavedFileStatus::unavailable) result.reference.observedMissing = true;
    result.status = status;
    return result;
}

}  // namespace

// Refused access and an absent device mean the item may still be there. Every other error,
// including one from an unknown domain, counts as missing, and through failure() that marks the
// reference.
SavedFileStatus savedFileStatus(const FileServiceError& error) {
    if (error.domain == kCocoaErrorDomain && error.code == kFileReadNoPermissionError) return SavedFileStatus::unavailable;
    if (error.domain == kPOSIXErrorDomain && (error.code == EPERM || error.code == EACCES || error.code == ENODEV))
        return SavedFileStatus::unavailable;
    return SavedFileStatus::missing;
}

std::optional<std::string> SavedFileReference::applicationBundleIdentifier(const std::string& path) {
    if (asciiLowercased(pathExtension(path)) != "app") return std::nullopt;
    const FileServices& files = FileServices::current();
    const std::string base = path == "/" ? std::string() : path;
    // The same limit goes to the read and to the parser below.
    const auto bytes = files.readFile(base + "/Contents/Info.plist", kMaxInfoFileBytes);
    if (!bytes) return std::nullopt;
    PropertyListLimits limits;
    limits.maxBytes = kMaxInfoFileBytes;
    const auto info = parsePropertyList(*bytes, limits);
    if (!info || info->dictionary() == nullptr) return std::nullopt;
    // Gives null for an absent key, so each result is tested before it is read.
    const auto text = [&](std::string_view key) -> const std::string* {
        const PropertyList* value = info->member(key);
        return value == nullptr ? nullptr : value->string();
    };
    const std::string* packageType = text("CFBundlePackageType");
    if (packageType == nullptr || *packageType != "APPL") return std::nullopt;
    const std::string* identifier = text("CFBundleIdentifier");
    if (identifier == nullptr || identifier->empty()) return std::nullopt;
    const std::string* executable = text("CFBundleExecutable");
    // The name is joined to a path below and must stay a single component: "../x" would lead out
    // of Contents/MacOS, and a NUL would cut the path short in a C file call.
    if (executable == nullptr || executable->empty() || executable->find('/') != std::string::npos ||
        *executable == "." || *executable == ".." || executable->find('\0') != std::string::npos)
        return std::nullopt;
    if (!files.isExecutableFile(base + "/Contents/MacOS/" + *executable)) return std::nullopt;
    return *identifier;
}

std::expected<SavedFileReference, SavedFileReferenceError> SavedFileReference::make(std::string_view url,
                                                                                    std::string_view kind,
                                                                                    std::optional<std::uint64_t> id,
                                                                                    bool directory) {
    const auto parsed = FileUrl::parse(url);
    if (!parsed) return std::unexpected(SavedSetsError::invalidFile);
    return make(*parsed, kind, id, directory);
}

std::expected<SavedFileReference, SavedFileReferenceError> SavedFileReference::make(const FileUrl& url,
                                                                                    std::string_view kind,
                                                                                    std::optional<std::uint64_t> id,
                                                                                    bool directory) {
    const FileServices& files = FileServices::current();
    if (url.path().empty() || url.path().front() != '/') return std::unexpected(SavedSetsError::invalidFile);
    // Everything stored below describes this resolved path, so a reference made through a link
    // remembers the target and not the link.
    const std::string path = files.resolvingSymlinks(url.standardized().path());

    const auto values = files.resourceValues(path);
    if (!values) return std::unexpected(values.error());
    const bool isDirectory = values->isDirectory.value_or(false);
    const bool isPackage = values->isPackage.value_or(false);
    // A package counts as a file although it is a directory on disk. An application bundle
    // therefore needs `directory` false, and asking for a package as a folder is refused.
    const bool typeFits =
        directory ? isDirectory && !isPackage : values->isRegularFile.value_or(false) || isPackage;
    if (!typeFits) return std::unexpected(SavedSetsError::invalidFile);
    // Tested on the resolved path, so a link elsewhere that points into the Trash is refused as
    // well.
    if (isInTrash(path)) return std::unexpected(SavedSetsError::invalidFile);

    std::optional<std::string> bundleID;
    if (kind == "applications") {
        if (directory) return std::unexpected(SavedSetsError::invalidFile);
        bundleID = applicationBundleIdentifier(path);
        if (!bundleID) return std::unexpected(SavedSetsError::invalidFile);
    }

    SavedFileReference reference;
    // A given id is kept as it is, which lets resolve() remake a reference without changing the id
    // it is known by.
    reference.id = id ? *id : newFileID();
    auto bookmark = files.makeBookmark(path);
    if (!bookmark) return std::unexpected(bookmark.error());
    reference.bookmark = std::move(*bookmark);
    reference.lastPath = path;
    reference.name = lastPathComponent(path);
    reference.kind = std::string(kind);
    auto identity = SavedFileIdentity::read(path);
    if (!identity) return std::unexpected(identity.error());
    reference.identity = std::move(*identity);
    reference.volumePath = values->volumePath;
    // Left unset for files and packages; resolve() reads an absent value as false.
    if (directory) reference.isDirectory = true;
    reference.applicationBundleID = std::move(bundleID);
    return reference;
}

SavedFileResolution SavedFileReference::resolve() const {
    const FileServices& files = FileServices::current();

    // An unmounted volume costs one existence test and is never waited for.
    if (volumePath && volumePath->starts_with("/Volumes/") && !files.fileExists(*volumePath))
        return failure(*this, SavedFileStatus::unavailable);

    const auto found = files.resolveBookmark(bookmark);
    if (!found) return failure(*this, savedFileStatus(found.error()));
    if (found->path.empty() || found->path.front() != '/') return failure(*this, SavedFileStatus::missing);
    const std::string path = files.resolvingSymlinks(found->path);
    // A bookmark can follow an item into the Trash, so this comes before the identity check, which
    // such an item could still pass.
    if (isInTrash(path)) return failure(*this, SavedFileStatus::inTrash);

    const auto values = files.resourceValues(path);
    if (!values) return failure(*this, savedFileStatus(values.error()));
    const bool folderReference = isDirectory.value_or(false);
    const bool isPackage = values->isPackage.value_or(false);
    // The same rule as in make(): a regular file that has since given way to a plain folder is
    // reported as replaced, whatever its identity.
    const bool typeFits = folderReference ? values->isDirectory.value_or(false) && !isPackage
                                          : values->isRegularFile.value_or(false) || isPackage;
    if (!typeFits) return failure(*this, SavedFileStatus::replaced);

    if (kind == "applications") {
        // Both identifiers must be known and equal. This runs before the identity check because an
        // application may later be accepted by its path alone.
        const auto currentBundleID = applicationBundleIdentifier(path);
        if (!applicationBundleID || !currentBundleID || *currentBundleID != *applicationBundleID)
            return failure(*this, SavedFileStatus::replaced);
    }

    const auto current = SavedFileIdentity::read(path);
    if (!current) return failure(*this, savedFileStatus(current.error()));

    bool accepted = false;
    if (folderReference) {
        // A folder made anew at the same place can get the old inode back; its creation date tells them apart.
        accepted = identity.matches(*current) && (!identity.creationDate || current->creationDate == identity.creationDate);
    } else {
        accepted = identity.matches(*current);
        // Without document identifiers a safe save changes the inode: the path stands in for it, but only while
        // the item was never seen missing (else a new file at the old path would pass for the old one).
        if (!accepted && !identity.document && !current->document && identity.sameVolume(*current) &&
            !observedMissing.value_or(false) &&
            (lastPath == path || (identity.creationDate && current->creationDate == identity.creationDate)))
            accepted = true;
    }
    // An update can put a new bundle in place of the old one, with another inode and document
    // identifier. The bundle identifier was found equal above, so the unchanged path is enough
    // here, even if the item was once seen missing.
    if (!accepted && kind == "applications" && lastPath == path) accepted = true;  // an updated application
    if (!accepted) return failure(*this, SavedFileStatus::replaced);

    SavedFileReference refreshed = *this;
    // A file renamed from "/a/x.txt" to "/a/y.txt" still matches by identity but differs in
    // `lastPath`, so it gets a fresh bookmark and identity under its old id. When nothing differs,
    // the cost of a new bookmark is spared.
    if (found->isStale || lastPath != path || identity != *current) {
        const auto url = FileUrl::fromPath(path, folderReference);
        if (url) {
            auto remade = make(*url, kind, id, folderReference);
            if (remade) refreshed = std::move(*remade);  // otherwise the old bookmark is kept and tried next time
        }
    }
    // Set after a failed remake too, so the path and name are current even when the bookmark and
    // identity are still the old ones.
    refreshed.lastPath = path;
    refreshed.name = lastPathComponent(path);
    // The item has been found again, so its path may once more stand in for the identity after a
    // safe save.
    refreshed.observedMissing.reset();

    SavedFileResolution result;
    result.reference = std::move(refreshed);
    // The directory flag comes from the disk and not from the reference, so it can be true for a
    // package whose reference has `isDirectory` unset.
    result.url = FileUrl::fromPath(path, values->isDirectory.value_or(false));
    result.status = SavedFileStatus::available;
    result.modificationDate = values->contentModificationDate;
    result.size = values->fileSize;
    return result;
}

}  // namespace zorlan
