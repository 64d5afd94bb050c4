// One refresh pass of a panel over 200 windows, 100 of them on the panel's desktop: the timer runs it every second
// for every panel, so without platform latency it must stay under 2 ms of CPU (`pass`).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/RecordingPanelSeams.hpp"
#include "Support/SimulatedWorkspacePanel.hpp"
#include "PanelBenchStores.hpp"
#include "Zorlan/Automation/ExtensionSettings.hpp"
#include "Zorlan/Automation/SublimeBridge.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Opening/ApplicationCatalog.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Windows/ApplicationWindowDiscovery.hpp"
#include "Zorlan/Windows/KnownDocumentWindows.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"

namespace {

using namespace zorlan;

// A controller started on a simulated Mac, with its stores in the base class. The constructor does
// all the set-up, so a benchmark can call the controller straight away. The controller gets raw
// pointers to members of the base, which therefore have to outlive it.
struct PanelWorld : bench::PanelBenchStores {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("com.zorlan.app.workspace.bench");
    std::shared_ptr<testing::RecordingWorkspaceOwner> owner = std::make_shared<testing::RecordingWorkspaceOwner>();
    std::shared_ptr<WorkspaceController> instance;

    PanelWorld() : PanelBenchStores("zorlan-panel-bench") {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        sim.addApplication(999, "com.zorlan.app", "Zorlan");
        sim.setFrontmostApplication(999);
        // Four document applications with 50 windows each, half of them on the panel's desktop.
        const char* bundles[] = {"com.microsoft.Word", "com.microsoft.Excel", "com.microsoft.Powerpoint",
                                 "com.apple.TextEdit"};
        // Numbers run on across the applications, so no two windows share one: pid 10 owns 1 to
        // 50, pid 13 owns 151 to 200.
        std::uint32_t number = 1;
        for (std::int32_t app = 0; app < 4; ++app) {
            const std::int32_t pid = 10 + app;
            sim.addApplication(pid, bundles[app], bundles[app]);
            sim.application(pid).listsWindowsOnAllDesktops = true;
            for (int i = 0; i < 50; ++i, ++number) {
                mac::SimWindow window;
                window.number = number;
                window.ownerPID = pid;
                // Even `i` goes to desktop 101 and odd to 102, which gives each application 25
                // windows on either one and each desktop 4 × 25 = 100.
                window.spaces = {i % 2 == 0 ? 101u : 102u};
                window.title = "Документ " + std::to_string(number);
                window.frame = {0, 0, 1224, 900};
                sim.addWindow(window);
            }
        }
        WorkspaceEnvironment environment{
            .makePanel = [this]() -> std::shared_ptr<WorkspacePanel> {
                // The panel works on this world's own `sim` through the captured `this`, so the
                // world must stay where it was built.
                return std::make_shared<testing::SimulatedWorkspacePanel>(sim);
            },
            .installContent = {},
            .dockRouter = {},
            .sharing = {},
            .application = {},
            .makeSettingsWindow = {},
            .alerts = {},
            .makeSaveCloseDriver = {},
            .sublimeRequest = {},
        };
        instance = WorkspaceController::make(2, defaults, owner, true, collaborators(), std::move(environment));
        instance->start(nullptr, std::nullopt);
        executor.advance(3.0);  // past the first settle period; every window read and placed
    }
    ~PanelWorld() {
        // Stopped and released here, while the executors, the simulated Mac and the stores still
        // exist: the base class destroys them only after this body.
        instance->stop();
        instance.reset();
    }
};

void pass(benchmark::State& state) {
    // Swapped before the world is built, so that both the set-up and the timed passes run with the
    // empty sink.
    const auto previous = Logger::setSink({});
    PanelWorld world;
    // A different count would mean a pass over another amount of work; after the error the loop
    // below runs no iterations.
    if (world.instance->documents->size() != 100) state.SkipWithError("the panel does not show 100 cards");
    // One world serves all iterations and its virtual clock stands still: passes are called
    // directly, not by the timer.
    for (auto _ : state) world.instance->refresh();
    state.counters["cards"] = static_cast<double>(world.instance->documents->size());
    Logger::setSink(previous);
}

}  // namespace

// In this unit the goal of 2 ms reads as 2000.
BENCHMARK(pass)->Unit(benchmark::kMicrosecond);
