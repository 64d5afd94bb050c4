#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/ScreenCapture.hpp"
#include "Zorlan/SavedSets/ThumbnailKey.hpp"
#include "Zorlan/Windows/AXWindowRecord.hpp"
#include "ZorlanCore/SavedFileReference.hpp"
#include "ZorlanCore/SavedSetsRepository.hpp"
#include "ZorlanFoundation/Published.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// The one application-wide view of the saved-sets library: the library, the latest resolution of every remembered
// file, an image per file (an application's icon or a document's thumbnail) and a notice for the panel. Callers edit
// through `repository()`, report a failed edit themselves and call `publish()` after a successful one. The store
// re-resolves every file in the background (at most once every 3 s of uptime unless forced), writes refreshed
// references back, loads application icons, renders thumbnails three at a time and remembers the windows that show
// an imported copy of a remembered file. Main thread only; background work takes and returns copied values.
class SavedSetsStore : public std::enable_shared_from_this<SavedSetsStore> {
public:
    struct ImportedWindow {
        std::uint64_t fileID = 0;
        AXWindowRecord record;  // as it was when bound
    };

    static constexpr double refreshInterval = 3;
    static constexpr std::size_t importedWindowLimit = 256;
    static constexpr std::size_t renderingLimit = 3;
    static constexpr double thumbnailWidth = 180;
    static constexpr double thumbnailHeight = 110;
    static constexpr double thumbnailScale = 2;

    // Reads the repository of `url`; no refresh starts here. Made through `make` only: tasks hold it weakly.
    explicit SavedSetsStore(std::filesystem::path url);
    ~SavedSetsStore();
    SavedSetsStore(const SavedSetsStore&) = delete;
    SavedSetsStore& operator=(const SavedSetsStore&) = delete;

    static std::shared_ptr<SavedSetsStore> make(std::filesystem::path url);
    // The store of "SavedSets.json" in the Application Support folder, made on first use.
    static SavedSetsStore& shared();

    Published<SavedSetsLibrary> library;
    Published<std::map<std::uint64_t, SavedFileResolution>> resolutions;  // ids of `library.files` only
    Published<std::map<std::uint64_t, mac::Image>> images;                // ids of `library.files` only
    Published<std::optional<std::string>> notice;                         // never cleared here

    SavedSetsRepository& repository() { return *repository_; }

    // Takes over the repository's library after an edit, drops the entries of files that went and forces a refresh
    // when the file list changed.
    void publish();
    // Starts a background re-resolution unless one runs or, unforced, one started less than 3 s ago.
    void refreshIfNeeded(bool force);

    // Remembers that window `windowID` shows an imported copy of `fileID`; over 256 the oldest binding goes.
    void bindImportedWindow(const AXWindowRecord& record, std::uint32_t windowID, std::uint64_t fileID);
    // The file a Numbers or Keynote window was bound to while it still is that window, untitled-as-bound and without
    // a document path; a binding that stopped matching is removed for good.
    std::optional<std::uint64_t> importedFileID(const AXWindowRecord& record);

    // Requests thumbnails for the files in card order, at most three in flight; results arrive in `images`.
    void prepareThumbnails(const std::vector<std::uint64_t>& fileIDs);

    // "path:seconds" of the resolution's modification date (0 without one): a changed key means a new icon.
    static std::string iconKey(const SavedFileResolution& resolution);

    // For tests and diagnostics.
    bool isRefreshing() const { return !refreshTask_.isEmpty(); }
    const std::map<std::uint64_t, ThumbnailKey>& thumbnailKeys() const { return thumbnailKeys_; }
    const std::map<std::uint64_t, ThumbnailKey>& requestedKeys() const { return requestedKeys_; }
    const std::map<std::uint64_t, std::string>& applicationIconKeys() const { return applicationIconKeys_; }
    std::size_t importedWindowCount() const { return importedWindows_.size(); }

private:
    struct ApplicationImage {
        std::uint64_t id = 0;
        mac::Image image;
    };
    struct Binding {
        ImportedWindow window;
        std::uint64_t sequence = 0;  // binding order, so that the oldest goes first
    };

    static Task<void> refresh(std::weak_ptr<SavedSetsStore> weak, SavedSetsLibrary captured);
    bool filesChangedSince(const SavedSetsLibrary& captured) const;
    // Ends the run and starts it again over the current file list.
    void restartRefresh();
    void applyIcons(const std::vector<ApplicationImage>& icons,
                    const std::map<std::uint64_t, SavedFileResolution>& fresh, const SavedSetsLibrary& captured);
    void writeBack(const std::vector<SavedFileResolution>& results);
    void thumbnailCompleted(std::uint64_t id, const ThumbnailKey& key, std::optional<mac::Image> image,
                            const std::vector<std::uint64_t>& fileIDs);

    std::unique_ptr<SavedSetsRepository> repository_;
    ScopedTask refreshTask_;
    std::optional<double> lastRefresh_;  // uptime of the last request let through; none: the distant past
    std::map<std::uint32_t, Binding> importedWindows_;
    std::uint64_t nextBinding_ = 1;
    std::map<std::uint64_t, ThumbnailKey> thumbnailKeys_;
    std::map<std::uint64_t, ThumbnailKey> requestedKeys_;
    std::map<std::uint64_t, std::string> applicationIconKeys_;
};

}  // namespace zorlan
