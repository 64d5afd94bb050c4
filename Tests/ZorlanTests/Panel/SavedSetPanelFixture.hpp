#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentWindowsFixture.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"

namespace zorlan {

// The document-window world with a disk the saved references resolve on, and helpers to remember items in folders
// and pins and to install applications that open them.
class SavedSetPanelWorld : public DocumentWindowsWorld {
public:
    ScriptedFileServices files;
    ScopedFileServices installedFiles{files};

    static constexpr std::uint64_t topBit = std::uint64_t{1} << 63;
    static std::uint64_t fileID(std::uint64_t n) { return topBit | n; }

    // A reference to `path` (which must exist on the disk) under fileID(n).
    SavedFileReference reference(const std::string& path, std::string_view kind, std::uint64_t n,
                                 bool directory = false) {
        auto made = SavedFileReference::make(*FileUrl::fromPath(path, directory), kind, fileID(n), directory);
        EXPECT_TRUE(made.has_value()) << path;
        return made.value_or(SavedFileReference{});
    }

    // An application bundle on the disk and in Launch Services, launching as `behaviour` says.
    SavedFileReference application(const std::string& path, const std::string& bundleID, std::uint64_t n,
                                   const mac::SimLaunchBehaviour& behaviour = {}) {
        sim.simulatedLaunchServices()
            .installBundle({path, bundleID, "App", {}, {}})
            .setLaunchBehaviour(path, behaviour);
        files.addApplication(path, bundleID);
        return reference(path, "applications", n);
    }

    std::size_t raisedCount() const { return const_cast<mac::SimulatedMac&>(sim).raisedWindows().size(); }

    void pin(const SavedFileReference& reference) {
        EXPECT_TRUE(store->repository().pin(reference, std::nullopt).has_value());
        store->publish();
    }
};

}  // namespace zorlan
