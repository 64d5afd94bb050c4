#pragma once

// What a panel instance in a benchmark works with: executors, a simulated Mac, and its stores and services in a
// temporary folder of their own (removed when they go).
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Zorlan/Automation/ExtensionSettings.hpp"
#include "Zorlan/Automation/SublimeBridge.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Opening/ApplicationCatalog.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "Zorlan/Windows/ApplicationWindowDiscovery.hpp"
#include "Zorlan/Windows/KnownDocumentWindows.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"

namespace zorlan::bench {

// The process's CPU time in milliseconds: the goals are of CPU time, which other load on the machine leaves alone.
inline double cpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Remembered files' ids have the top bit set.
inline constexpr std::uint64_t rememberedBit = std::uint64_t{1} << 63;
// The five document kinds remembered files cycle through: stored name, kind and extension.
inline constexpr const char* rememberedKindNames[] = {"word", "excel", "powerPoint", "pdf", "text"};
inline constexpr OfficeKind rememberedKinds[] = {OfficeKind::word, OfficeKind::excel, OfficeKind::powerPoint,
                                                 OfficeKind::pdf, OfficeKind::text};
inline constexpr const char* rememberedExtensions[] = {"docx", "xlsx", "pptx", "pdf", "txt"};

// Remembered file `n`: "~/Documents/file-<n>.<extension>", of the kind `n % kindCount` (1: all Word documents).
inline SavedFileReference rememberedFile(std::uint64_t n, std::uint64_t kindCount = 5) {
    SavedFileReference made;
    made.id = rememberedBit | n;
    made.bookmark = {1};
    made.lastPath = "/Users/me/Documents/file-" + std::to_string(n) + "." + rememberedExtensions[n % kindCount];
    made.name = made.lastPath.substr(made.lastPath.rfind('/') + 1);
    made.kind = rememberedKindNames[n % kindCount];
    made.identity.device = 1;
    made.identity.inode = n + 1;
    return made;
}

// An editor bridge that never connects.
class IdleBridge final : public SublimeBridge {
public:
    IdleBridge() : SublimeBridge(Environment{}) {}
    void start() override {}
    void stop() override {}
};

class PanelBenchStores {
public:
    ManualExecutor executor;
    InlineBackgroundExecutor background;
    ScopedBackgroundExecutor installedBackground{background};
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    std::filesystem::path folder;
    std::shared_ptr<UserDefaults> standard = UserDefaults::inMemory();
    IdleBridge bridge;
    ExtensionSettings extensions{*standard, false,
                                 ExtensionSettings::Runtime{.adaptersChanged = [] {}, .bridge = &bridge}};
    std::unique_ptr<ApplicationGroupStore> groups;
    ApplicationCatalog catalog{false};
    ApplicationWindowDiscovery discovery{ApplicationWindowDiscovery::Sources{
        .activeProviders = [] { return OfficeDocumentProvider::supported(); },
        .rules = [] { return ApplicationGroupRules{}; },
    }};
    KnownDocumentWindows knownWindows;
    std::shared_ptr<SavedSetsStore> store;

    explicit PanelBenchStores(const std::string& name)
        : folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder);
        groups = std::make_unique<ApplicationGroupStore>(folder / "ApplicationGroups.json");
        store = SavedSetsStore::make(folder / "SavedSets.json");
    }
    ~PanelBenchStores() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    PanelBenchStores(const PanelBenchStores&) = delete;
    PanelBenchStores& operator=(const PanelBenchStores&) = delete;

    WorkspaceController::Collaborators collaborators() {
        return {
            .openingApplications = &catalog,
            .applicationGroups = groups.get(),
            .savedSets = store.get(),
            .extensionSettings = &extensions,
            .discovery = &discovery,
            .office = {.activeProviders = [] { return OfficeDocumentProvider::supported(); },
                       .discovery = &discovery,
                       .bridge = &bridge,
                       .knownWindows = &knownWindows},
            .standardDefaults = standard.get(),
        };
    }
};

}  // namespace zorlan::bench
