#pragma once

#include <cstddef>

#include "ZorlanFoundation/FileServices.hpp"

namespace zorlan {

// The file services on Linux: statx for the item's values (its birth time included), the mount table and the
// disks' UUID links for its volume, no document identifiers. A bookmark is a BookmarkToken: found again by its
// path, else by a bounded search of its volume for the same inode (and birth time, where the file system keeps
// one), and then reported stale.
class LinuxFileServices final : public FileServices {
public:
    // The bounded search: entries looked at in all, and folders below the one it starts from. It starts in the
    // item's old folder and widens one parent at a time up to the volume's mount point.
    struct SearchLimits {
        std::size_t maxEntries = 100'000;
        std::size_t maxDepth = 32;
    };

    LinuxFileServices() = default;
    explicit LinuxFileServices(SearchLimits limits) : limits_(limits) {}

    FileResult<FileResourceValues> resourceValues(const std::string& path) const override;
    FileResult<FileSystemNumbers> systemNumbers(const std::string& path) const override;
    FileResult<std::vector<std::uint8_t>> makeBookmark(const std::string& path) const override;
    FileResult<BookmarkResolution> resolveBookmark(const std::vector<std::uint8_t>& bookmark) const override;
    bool fileExists(const std::string& path) const override;
    bool isExecutableFile(const std::string& path) const override;
    std::string resolvingSymlinks(const std::string& path) const override;
    std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::size_t maxBytes) const override;

    static const LinuxFileServices& shared();

private:
    SearchLimits limits_;
};

}  // namespace zorlan
