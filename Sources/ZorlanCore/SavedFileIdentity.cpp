/*
 * Reads what identifies an item on disk and compares two such readings. A reading needs two file
 * service queries and fails if either does; a comparison settles the volume first, since the other
 * numbers mean something only within one volume.
 */
#include "ZorlanCore/SavedFileIdentity.hpp"

namespace zorlan {

FileResult<SavedFileIdentity> SavedFileIdentity::read(const std::string& path) {
    const FileServices& files = FileServices::current();
    const auto values = files.resourceValues(path);
    if (!values) return std::unexpected(values.error());
    const auto numbers = files.systemNumbers(path);
    if (!numbers) return std::unexpected(numbers.error());
    SavedFileIdentity identity;
    identity.volume = values->volumeUUID;
    if (values->documentIdentifier && *values->documentIdentifier != 0) identity.document = values->documentIdentifier;
    identity.device = numbers->device.value_or(0);
    identity.inode = numbers->inode.value_or(0);
    identity.creationDate = values->creationDate;
    return identity;
}

bool SavedFileIdentity::sameVolume(const SavedFileIdentity& other) const {
    if (volume && other.volume) return *volume == *other.volume;
    return device == other.device;
}

bool SavedFileIdentity::matches(const SavedFileIdentity& current) const {
    if (!sameVolume(current)) return false;
    // Two known identifiers decide alone: 5 and 5 match despite different inodes, 5 and 6 differ
    // despite equal ones.
    if (document && current.document) return *document == *current.document;
    return inode != 0 && inode == current.inode;
}

}  // namespace zorlan
