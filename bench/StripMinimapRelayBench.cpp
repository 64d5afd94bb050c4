// Every display frame of a scroll publishes the strip's minimap, and the mode coordinator relays it to the overlay:
// one publication, from the workspace runtime's callback through the coordinator to a panel already up in the right
// place, painting excluded, must stay under 20 µs.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <fstream>
#include <memory>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "PanelBenchStores.hpp"
#include "Support/SimulatedWorkspacePanel.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanModeContracts/WindowDiagnosticLog.hpp"
#include "ZorlanUI/Strip/StripOverlayFactory.hpp"

namespace {

using namespace zorlan;

QApplication& relayApplication() {
    static int argc = 1;
    static char name[] = "StripMinimapRelayBench";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own clean-up must not run after the statics it uses are gone.
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

StripMinimap relayedMinimap() {
    StripMinimap minimap;
    minimap.displayID = 1;
    double x = 0;
    for (int i = 0; i < 12; ++i) {
        StripMinimap::Tile tile;
        tile.id = Uuid::random();
        tile.token = WindowToken{Uuid::random()};
        tile.group = "applications";
        tile.title = "Окно " + std::to_string(i);
        tile.x = x;
        tile.width = 800;
        tile.processID = 100;
        tile.selected = i == 4;
        tile.count = 1;
        x += tile.width;
        minimap.tiles.push_back(tile);
    }
    minimap.rowWidth = x;
    minimap.visibleWidth = 1440;
    return minimap;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A strip session on desktop 101, running in a coordinator over the real workspace manager with the program's own
// overlays, TextEdit's window in the strip.
struct RelayWorld : bench::PanelBenchStores {
    std::shared_ptr<WorkspaceManager> manager;
    std::shared_ptr<ModeCoordinator> coordinator;

    RelayWorld() : PanelBenchStores("zorlan-minimap-relay-bench") {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        sim.display(1).uuid = Uuid::random();
        sim.addApplication(999, "com.zorlan.app", "Zorlan");
        sim.setFrontmostApplication(999);
        sim.addApplication(42, "com.apple.TextEdit", "TextEdit");
        sim.addWindow(7, 42, {101});
        sim.setWindowFrame(7, {100, 100, 500, 500});
        sim.window(7).title = "Документ";
        sim.setMouseLocation({700, 450});
        sim.setReduceMotion(true);

        const std::filesystem::path modes = folder / "Modes";
        writeFile(modes / "StripHome.json",
                  StripHomePreferences::encode({StripWorkspaceKey{*sim.display(1).uuid, sim.space(101).uuid}}));
        StripInputSettings input;
        input.perDesktopModes = true;
        input.onboarded = true;
        writeFile(modes / "StripInput.json", StripInputPreferences::encode(input));

        manager = WorkspaceManager::make({
            .collaborators = [this] { return collaborators(); },
            .instanceEnvironment =
                [this] {
                    WorkspaceEnvironment environment;
                    environment.makePanel = [this]() -> std::shared_ptr<WorkspacePanel> {
                        return std::make_shared<testing::SimulatedWorkspacePanel>(sim);
                    };
                    return environment;
                },
            .makeFinderRouter = {},
        });
        coordinator = ModeCoordinator::make({
            .manager = manager,
            .account = nullptr,
            .overlays = std::make_shared<ui::QtStripOverlayFactory>(),
            .store = std::make_unique<ModeSelectionStore>(modes / "ModeSelection.json"),
            .inputPreferences = std::make_unique<StripInputPreferences>(modes / "StripInput.json"),
            .rulePreferences = std::make_unique<StripRulePreferences>(modes / "StripRules.json"),
            .layoutStore = nullptr,
            .editorBridge = &bridge,
        });
        WindowDiagnosticLog::setSink(nullptr);
        coordinator->start();
        executor.advance(3.0);  // the session started and the automatic placement gathered the window
    }
    ~RelayWorld() {
        coordinator->finish();
        coordinator.reset();
        executor.runUntilIdle();
        manager.reset();
    }
};

void BM_RelayOneMinimapPublicationThroughTheCoordinator(benchmark::State& state) {
    relayApplication();
    const auto previous = Logger::setSink({});
    {
        RelayWorld world;
        StripWorkspaceRuntime& workspaces = world.coordinator->workspaces();
        StripModeRuntime* strip = workspaces.selected();
        if (!*world.coordinator->stripRunning || !strip || !workspaces.onMinimap) {
            Logger::setSink(previous);
            state.SkipWithError("no strip session");
            return;
        }
        StripMinimap minimap = relayedMinimap();
        workspaces.onMinimap(*strip, minimap);  // the panel is made and placed once; later frames find it in place
        world.executor.runUntilIdle();
        int frame = 0;
        for (auto _ : state) {
            minimap.visibleX = frame++ % 600;
            workspaces.onMinimap(*strip, minimap);
        }
        world.executor.runUntilIdle();
    }
    Logger::setSink(previous);
}
BENCHMARK(BM_RelayOneMinimapPublicationThroughTheCoordinator)->Unit(benchmark::kMicrosecond);

}  // namespace
