// Every display frame of a scroll publishes the strip's minimap, and the overlay takes it: passing one publication
// on to a panel that is already up in the right place, painting excluded, must stay under 20 µs.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Strip/StripMinimapOverlay.hpp"

namespace {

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

zorlan::StripMinimap relayedMinimap() {
    zorlan::StripMinimap minimap;
    minimap.displayID = 1;
    double x = 0;
    for (int i = 0; i < 12; ++i) {
        zorlan::StripMinimap::Tile tile;
        tile.id = zorlan::Uuid::random();
        tile.token = zorlan::WindowToken{zorlan::Uuid::random()};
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

void BM_RelayOneMinimapPublicationToAShownPanel(benchmark::State& state) {
    relayApplication();
    zorlan::ManualExecutor executor;
    mac::SimulatedMac sim;
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
    mac::ScopedSystem installed(sim);
    zorlan::ui::StripMinimapOverlay overlay;
    zorlan::StripMinimap minimap = relayedMinimap();
    overlay.show(minimap);  // the panel is made and placed once; later frames find it in place
    executor.runUntilIdle();
    int frame = 0;
    for (auto _ : state) {
        // What the coordinator does per publication: the desktop's setting, then the new snapshot.
        minimap.visibleX = frame++ % 600;
        overlay.setAlwaysVisible(false);
        overlay.show(minimap);
        benchmark::DoNotOptimize(overlay.visible());
    }
    overlay.hide(false);
    executor.runUntilIdle();
}
BENCHMARK(BM_RelayOneMinimapPublicationToAShownPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
