// The minimap repaints on every display frame of a scroll: drawing a 40-tile minimap at scale 2 must stay well
// under a millisecond.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Zorlan/Modes/MinimapGeometry.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Strip/MinimapView.hpp"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "StripMinimapDrawBench";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own clean-up must not run after the statics it uses are gone.
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

zorlan::StripMinimap fortyTiles() {
    zorlan::StripMinimap minimap;
    minimap.displayID = 1;
    minimap.grouped = true;
    double x = 0;
    for (int i = 0; i < 40; ++i) {
        zorlan::StripMinimap::Tile tile;
        tile.id = zorlan::Uuid::random();
        tile.token = zorlan::WindowToken{zorlan::Uuid::random()};
        tile.group = i < 15 ? "word" : i < 30 ? "tables" : "pdf";
        tile.title = "Окно " + std::to_string(i);
        tile.x = x;
        tile.width = 700 + (i % 3) * 150;
        tile.processID = 100 + i % 5;  // five applications, their icons cached after the first frame
        tile.selected = i == 12;
        tile.count = 1 + i % 4;
        x += tile.width;
        minimap.tiles.push_back(tile);
    }
    minimap.rowWidth = x;
    minimap.visibleX = 8000;
    minimap.visibleWidth = 1440;
    return minimap;
}

void BM_DrawFortyTileMinimapAtScaleTwo(benchmark::State& state) {
    application();
    zorlan::ManualExecutor executor;
    mac::SimulatedMac sim;
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
    for (int pid = 100; pid < 105; ++pid) {
        mac::SimApplication application;
        application.pid = pid;
        application.bundleIdentifier = "com.example.app" + std::to_string(pid);
        application.bundleURL = "file:///Applications/App" + std::to_string(pid) + ".app/";
        application.name = "App";
        sim.addApplication(application);
    }
    mac::ScopedSystem installed(sim);
    const zorlan::StripMinimap model = fortyTiles();
    const zorlan::Rect frame = zorlan::MinimapGeometry::panelFrame(model.tiles.size(), {0, 0, 1440, 900});
    zorlan::ui::MinimapView view;
    view.resize(static_cast<int>(frame.width), static_cast<int>(frame.height));
    view.setModel(model);
    QImage image(static_cast<int>(frame.width * 2), static_cast<int>(frame.height * 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // Each frame is a frame of a scroll: the visible part moves on, the tiles stay.
    zorlan::StripMinimap scrolled = model;
    int frameCount = 0;
    for (auto _ : state) {
        scrolled.visibleX = model.visibleX + (frameCount++ % 600);
        view.setModel(scrolled);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.draw(painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawFortyTileMinimapAtScaleTwo)->Unit(benchmark::kMicrosecond);

}  // namespace
