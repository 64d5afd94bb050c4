// What the companion is shown is rebuilt at the start and end of every publish cycle and around every command: an
// icons panel of 500 cards in 10 folders, with every icon already drawn, must rebuild in under 5 ms of CPU time
// (`cpu_ms`). It reports an error when it misses its goal.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PanelBenchStores.hpp"
#include "Zorlan/Companion/RemoteWorkspacePublisher.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"

namespace {

using namespace zorlan;

constexpr double goalMilliseconds = 5;
constexpr std::uint64_t cardCount = 500;
constexpr std::uint64_t folderCount = 10;

// One panel instance of a workspace manager: 500 remembered files in 10 folders of 50, half of them open in
// windows, and a publisher over no relay (a rebuild needs none).
class RebuildWorld : public bench::PanelBenchStores {
public:
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("com.varnel.app.workspace.1");
    std::shared_ptr<WorkspaceManager> manager;
    std::shared_ptr<RemoteWorkspacePublisher> publisher;

    RebuildWorld() : PanelBenchStores("zorlan-companion-rebuild-bench") {
        manager = WorkspaceManager::make({
            .collaborators = [this] { return collaborators(); },
            .instanceEnvironment = [] { return WorkspaceEnvironment{}; },
            .makeFinderRouter = {},
        });
        auto instance = WorkspaceController::make(1, defaults, {}, true, collaborators(), WorkspaceEnvironment{});
        manager->controllers[1] = instance;

        std::vector<SavedFileReference> files;
        for (std::uint64_t n = 0; n < cardCount; ++n) files.push_back(bench::rememberedFile(n));
        for (std::uint64_t folder = 0; folder < folderCount; ++folder) {
            const std::vector<SavedFileReference> members(files.begin() + folder * 50, files.begin() + folder * 50 + 50);
            (void)store->repository().create("Папка " + std::to_string(folder), members, {});
        }
        store->publish();
        std::map<std::uint64_t, SavedFileResolution> resolutions;
        for (const auto& file : files) {
            SavedFileResolution resolution;
            resolution.reference = file;
            resolution.url = FileUrl::fromPath(file.lastPath);
            resolution.status = SavedFileStatus::available;
            resolutions.emplace(file.id, resolution);
        }
        store->resolutions = std::move(resolutions);
        std::vector<OfficeDocument> cards;
        for (std::uint64_t n = 0; n < cardCount; n += 2) {
            OfficeDocument card;
            card.id = n + 1;
            card.windowID = static_cast<std::uint32_t>(1000 + n);
            card.kind = bench::rememberedKinds[n % 5];
            card.fileURL = FileUrl::fromPath(files[n].lastPath);
            card.title = files[n].name;
            cards.push_back(card);
        }
        instance->documents = std::move(cards);

        publisher = RemoteWorkspacePublisher::make({
            .manager = manager,
            .installationID = Uuid::random(),
            .relay = nullptr,
            .accessHint = {},
            .statusChanged = {},
            .iconRenderer = [](const mac::Image& image) -> std::optional<std::string> {
                return "png " + image.iconName + image.iconFile;
            },
        });
        publisher->start();
        publisher->rebuild();  // draws every icon once
    }

    ~RebuildWorld() {
        publisher->stop();
        manager->controllers.clear();
    }
};

void BM_RebuildIconsPanelOf500Cards(benchmark::State& state) {
    RebuildWorld world;
    double total = 0;
    bool rebuilt = true;
    for (auto _ : state) {
        const double started = bench::cpuMilliseconds();
        rebuilt = world.publisher->rebuild() && rebuilt;
        total += bench::cpuMilliseconds() - started;
    }
    const double perCall = total / static_cast<double>(state.iterations());
    const auto& device = world.publisher->state().device();
    const std::size_t items = device && !device->panels.empty() ? device->panels[0].items.size() : 0;
    state.counters["cpu_ms"] = perCall;
    state.counters["goal_ms"] = goalMilliseconds;
    state.counters["cards"] = static_cast<double>(items);
    if (!rebuilt || items < cardCount)
        state.SkipWithError("the rebuild failed or published fewer cards than the panel holds");
    // Judged on a run long enough to count: the library ends its search for the iteration count at the first
    // error, so a short trial run on a busy machine would otherwise decide alone.
    else if (state.iterations() >= 50 && perCall >= goalMilliseconds)
        state.SkipWithError(("a rebuild takes " + std::to_string(perCall) + " ms of CPU, 5 ms or more").c_str());
}
BENCHMARK(BM_RebuildIconsPanelOf500Cards)->Unit(benchmark::kMillisecond);

}  // namespace
