#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ZorlanFoundation/FileServices.hpp"

namespace zorlan {

// The physical identity of a remembered item: what tells the item apart from another one put at its place.
struct SavedFileIdentity {
    std::optional<std::string> volume;    // the volume's UUID, when the system reports one
    std::optional<std::int64_t> document;  // survives renames and safe saves; a reported 0 is kept as none
    std::uint64_t device = 0;             // 0 when not reported
    std::uint64_t inode = 0;              // 0 when not reported
    std::optional<double> creationDate;   // seconds since 1970

    // The identity of the item at `path` (not of what a final link there points to).
    static FileResult<SavedFileIdentity> read(const std::string& path);

    // Whether `current` is the item this identity was read from: on the same volume, then the same document
    // identifier when both have one, else the same non-zero inode. The creation date plays no part.
    bool matches(const SavedFileIdentity& current) const;
    // Equal volume UUIDs when both are known, else equal device numbers.
    bool sameVolume(const SavedFileIdentity& other) const;

    friend bool operator==(const SavedFileIdentity&, const SavedFileIdentity&) = default;
};

}  // namespace zorlan
