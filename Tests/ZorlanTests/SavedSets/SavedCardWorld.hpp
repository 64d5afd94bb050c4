#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCore/SavedSetsLibrary.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {

// A panel instance (made, not started) over a saved-sets store in a temporary folder; cards of open windows are
// given directly, references are written through the store's repository.
class SavedCardWorld : public PanelWorld {
public:
    std::shared_ptr<WorkspaceController> instance = make();

    static constexpr std::uint64_t topBit = std::uint64_t{1} << 63;
    static std::uint64_t fileID(std::uint64_t n) { return topBit | n; }

    // A remembered item; its id is fileID(n).
    static SavedFileReference reference(std::uint64_t n, const std::string& path, const std::string& kind = "word",
                                        std::optional<std::string> application = std::nullopt) {
        SavedFileReference made;
        made.id = fileID(n);
        made.bookmark = {1};
        made.lastPath = path;
        made.name = path.substr(path.rfind('/') + 1);
        made.kind = kind;
        made.identity.device = 1;
        made.identity.inode = n;
        made.applicationBundleID = std::move(application);
        return made;
    }

    // An open window's card.
    static OfficeDocument window(std::uint64_t id, OfficeKind kind, std::optional<std::string> path,
                                 std::optional<std::uint32_t> windowID = std::nullopt) {
        OfficeDocument card;
        card.id = id;
        card.windowID = windowID.value_or(static_cast<std::uint32_t>(100 + id));
        card.kind = kind;
        card.title = "window " + std::to_string(id);
        if (path) card.fileURL = FileUrl::fromPath(*path);
        return card;
    }

    // An ordinary application's window, with its application's icon as the panel's pass names it.
    static OfficeDocument applicationWindow(std::uint64_t id, const std::string& bundle, bool active = false) {
        OfficeDocument card = window(id, OfficeKind::applications, std::nullopt);
        card.applicationBundleID = bundle;
        card.openingIcon = CardIconSource::runningApplication(bundle);
        card.active = active;
        return card;
    }


    void pin(const SavedFileReference& file, std::optional<SavedOpeningRule> rule = std::nullopt) {
        EXPECT_TRUE(store->repository().pin(file, rule).has_value());
        store->publish();
    }

    // The store has found the item where it was remembered.
    void resolve(const SavedFileReference& file, SavedFileStatus status = SavedFileStatus::available) {
        auto resolutions = *store->resolutions;
        SavedFileResolution resolution;
        resolution.reference = file;
        resolution.url = FileUrl::fromPath(file.lastPath);
        resolution.status = status;
        resolutions.insert_or_assign(file.id, resolution);
        store->resolutions = std::move(resolutions);
    }

    static std::vector<std::uint64_t> ids(const std::vector<OfficeDocument>& cards) {
        std::vector<std::uint64_t> result;
        for (const auto& card : cards) result.push_back(card.id);
        return result;
    }

    // A copy of the store file that a newer program wrote: the store opens read-only.
    void makeStoreReadOnly() {
        const auto path = folder.path() / "SavedSets.json";
        std::ofstream(path) << R"({"schemaVersion": 99, "revision": 0, "folders": [], "files": []})";
        store = SavedSetsStore::make(path);
        instance = make();
        ASSERT_FALSE(store->repository().writable());
    }
};

}  // namespace zorlan
