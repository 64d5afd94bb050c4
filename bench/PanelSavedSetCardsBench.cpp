// The card lists a panel rebuilds whenever it draws a tab: «Все» over 200 windows with 50 pins, and a folder of 500
// references bound to those windows. Each must stay under 1 ms of CPU time per call (`cpu_ms`); nothing is cached
// between calls, so this is the cost of every redraw. Each reports an error when it misses its goal.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "PanelBenchStores.hpp"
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

namespace {

using namespace zorlan;

constexpr double goalMilliseconds = 1;
constexpr std::uint64_t windowCount = 200;
constexpr std::uint64_t pinCount = 50;
constexpr std::uint64_t folderSize = 500;

SavedFileReference reference(std::uint64_t n) {
    SavedFileReference made = bench::rememberedFile(n);
    if (n % 10 == 9) {  // every tenth an application
        made.lastPath = "/Applications/App" + std::to_string(n) + ".app";
        made.name = "App" + std::to_string(n) + ".app";
        made.kind = "applications";
        made.applicationBundleID = "com.example.app" + std::to_string(n);
    }
    return made;
}

// A panel instance with 200 document and application windows and a store holding 50 pins and one folder of 500
// references; the first half of the remembered files is open and resolved.
class World : public bench::PanelBenchStores {
public:
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("com.varnel.app.workspace.2");
    std::shared_ptr<WorkspaceController> instance;
    Uuid savedSet;

    World() : PanelBenchStores("zorlan-cards-bench") {
        instance = WorkspaceController::make(2, defaults, {}, true, collaborators(), WorkspaceEnvironment{});

        std::vector<SavedFileReference> files;
        for (std::uint64_t n = 0; n < folderSize; ++n) files.push_back(reference(n));
        savedSet = *store->repository().create("Большая", files, {});
        for (std::uint64_t n = 0; n < pinCount; ++n) (void)store->repository().pin(files[n * 3], std::nullopt);
        store->publish();
        std::map<std::uint64_t, SavedFileResolution> resolutions;
        for (std::uint64_t n = 0; n < folderSize; n += 2) {
            SavedFileResolution resolution;
            resolution.reference = files[n];
            resolution.url = FileUrl::fromPath(files[n].lastPath);
            resolution.status = SavedFileStatus::available;
            resolutions.emplace(files[n].id, resolution);
        }
        store->resolutions = std::move(resolutions);

        std::vector<OfficeDocument> cards;
        for (std::uint64_t id = 1; id <= windowCount; ++id) {
            OfficeDocument card;
            card.id = id;
            card.windowID = static_cast<std::uint32_t>(1000 + id);
            const std::uint64_t n = (id - 1) * 2;  // windows show the resolved files
            const auto file = reference(n);
            if (file.kind == "applications") {
                card.kind = OfficeKind::applications;
                card.applicationBundleID = file.applicationBundleID;
            } else {
                card.kind = bench::rememberedKinds[n % 5];
            }
            card.fileURL = FileUrl::fromPath(file.lastPath);
            card.title = file.name;
            cards.push_back(card);
        }
        instance->documents = std::move(cards);
    }

    ~World() { instance.reset(); }
};

void measure(benchmark::State& state, const std::optional<Uuid>& tab, std::size_t atLeast) {
    World world;
    double total = 0;
    std::size_t cards = 0;
    for (auto _ : state) {
        const double started = bench::cpuMilliseconds();
        const auto built = world.instance->documentsInSavedSet(tab ? std::optional<Uuid>(world.savedSet) : tab);
        total += bench::cpuMilliseconds() - started;
        cards = built.size();
        benchmark::DoNotOptimize(built);
    }
    const double perCall = total / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = perCall;
    state.counters["goal_ms"] = goalMilliseconds;
    state.counters["cards"] = static_cast<double>(cards);
    if (cards < atLeast)
        state.SkipWithError("fewer cards than the world holds");
    else if (state.iterations() >= 5 && perCall >= goalMilliseconds)
        state.SkipWithError("building the cards takes 1 ms of CPU or more");
}

void BM_AllWithPins(benchmark::State& state) {
    measure(state, std::nullopt, windowCount);
}
BENCHMARK(BM_AllWithPins)->Unit(benchmark::kMicrosecond);

void BM_FolderOf500(benchmark::State& state) {
    measure(state, Uuid::random(), folderSize);
}
BENCHMARK(BM_FolderOf500)->Unit(benchmark::kMicrosecond);

}  // namespace
