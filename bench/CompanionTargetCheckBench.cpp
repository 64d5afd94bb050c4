// Before a companion command touches anything, every card it names is checked against the panel as it is now. The
// largest command (64 cards) on the largest panel (1,024 cards) must get through those 64 checks in under 50 ms of
// CPU time (`cpu_ms`). The last card named is no longer published, so the command ends right after the checks.
// It reports an error when it misses its goal.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PanelBenchStores.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"

namespace {

using namespace zorlan;

constexpr double checkGoalMilliseconds = 50;
constexpr std::uint64_t checkCardCount = 1024;
constexpr std::size_t checkTargetCount = 64;

// One panel instance whose folder holds 1,024 remembered files, none of them open.
class TargetCheckWorld : public bench::PanelBenchStores {
public:
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("com.varnel.app.workspace.1");
    std::shared_ptr<WorkspaceController> instance;
    std::vector<WorkspaceController::RemoteTarget> targets;

    TargetCheckWorld() : PanelBenchStores("zorlan-companion-target-check-bench") {
        instance = WorkspaceController::make(1, defaults, {}, true, collaborators(), WorkspaceEnvironment{});
        std::vector<SavedFileReference> files;
        for (std::uint64_t n = 0; n < checkCardCount; ++n) files.push_back(bench::rememberedFile(n, 1));
        (void)store->repository().create("Папка", files, {});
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
        const auto catalog = instance->remoteCatalog();
        for (std::size_t index = 0; index < checkTargetCount && index < catalog.size(); ++index)
            targets.emplace_back("item" + std::to_string(index), catalog[index * (catalog.size() / checkTargetCount)].target);
        // The last one is gone from the panel.
        if (!targets.empty()) targets.back().second.card.savedFileID = bench::rememberedBit | (checkCardCount + 1);
    }

    RemoteCommand command() {
        RemoteCommand made;
        made.commandID = Uuid::random();
        for (const auto& target : targets) made.itemIDs.push_back(target.first);
        made.action = RemoteAction::pin;
        made.expiresAt = static_cast<std::int64_t>(executor.virtualClock().wallClock()) + 60;
        return made;
    }
};

void BM_CheckSixtyFourTargetsOnAPanelOf1024Cards(benchmark::State& state) {
    TargetCheckWorld world;
    world.executor.runUntilIdle();  // what the world's making left to do is not part of the checks
    double total = 0;
    bool refused = true;
    for (auto _ : state) {
        const RemoteCommand made = world.command();
        const double started = bench::cpuMilliseconds();
        auto task = spawn(world.instance->performRemote(made, world.targets, std::nullopt, [] { return true; },
                                                        [](const CommandResult&) {}));
        world.executor.runUntilIdle();
        total += bench::cpuMilliseconds() - started;
        refused = refused && task.result() && task.result()->code == "target_changed";
    }
    const double perCall = total / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = perCall;
    state.counters["goal_ms"] = checkGoalMilliseconds;
    state.counters["targets"] = static_cast<double>(world.targets.size());
    if (!refused || world.targets.size() != checkTargetCount)
        state.SkipWithError("the command did not end at its checks");
    else if (state.iterations() >= 3 && perCall >= checkGoalMilliseconds)
        state.SkipWithError("64 target checks take 50 ms of CPU or more");
}
BENCHMARK(BM_CheckSixtyFourTargetsOnAPanelOf1024Cards)->Unit(benchmark::kMillisecond);

}  // namespace
