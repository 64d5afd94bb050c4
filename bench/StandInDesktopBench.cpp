// The stand-in desktop's cost: one frame of a display with 50 windows drawn offscreen, a window's thumbnail taken
// through the simulated screen capture, and whether it keeps up with a strip scrolling 20 windows at 60 Hz (20 frame
// writes through the simulated Mac per tick).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"
#include "StandInDesktop/DesktopScene.hpp"
#include "StandInDesktop/StandInDesktop.hpp"
#include "ZorlanApp/QtMainExecutor.hpp"

namespace {

using namespace zorlan::standin;

// The run's application lives in main(), so it goes before the statics Qt and the drawing keep (a function-local
// static would be destroyed after them, at exit); set it up with the tests' font.
void setUpApplication() {
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    QApplication::setFont(font);
}

// A 2560 × 1440 display with a menu bar and a Dock, `count` windows of ten applications cascading over it.
void buildWorld(mac::SimulatedMac& mac, int count) {
    mac::SimDisplay display;
    display.id = 1;
    display.frame = {0, 0, 2560, 1440};
    display.visibleFrame = {0, 70, 2560, 1345};
    display.name = "Studio Display";
    mac.addDisplay(display).addSpace(101).addSpace(102);
    for (int app = 0; app < 10; ++app)
        mac.addApplication(500 + app, "com.example.App" + std::to_string(app), "Application " + std::to_string(app));
    for (int i = 0; i < count; ++i) {
        mac::SimWindow window;
        window.number = static_cast<std::uint32_t>(1000 + i);
        window.ownerPID = 500 + i % 10;
        window.spaces = {101};
        window.title = "Document " + std::to_string(i) + ".docx";
        window.frame = {40.0 + (i % 10) * 180, 60.0 + (i / 10) * 150, 900, 700};
        mac.addWindow(window);
    }
}

class NoActions final : public DesktopActions {
public:
    void windowPressed(std::uint32_t) override {}
    void titleBarDragStarted(std::uint32_t, QPointF) override {}
    void titleBarDragged(QPointF) override {}
    void titleBarDragEnded() override {}
    void windowButtonClicked(std::uint32_t, WindowButton) override {}
    void dockTileClicked(const DockTile&, Qt::MouseButton, QPoint) override {}
};

// A 2560 × 1440 display with 50 windows in the scene at the zoom the argument gives in hundredths, and the picture
// of the display at that zoom; each frame one window moves.
struct DisplayWith50Windows {
    explicit DisplayWith50Windows(std::int64_t zoomPercent) : zoom(static_cast<double>(zoomPercent) / 100) {
        buildWorld(mac, 50);
        scene.setZoom(zoom);
        scene.present(mac.worldSnapshot());
    }
    // Moves the next window and brings the scene in line with the world.
    void moveAWindow() {
        ++frame;
        mac.setWindowFrame(1000 + frame % 50, {40.0 + frame % 200, 60, 900, 700});
        scene.present(mac.worldSnapshot());
    }

    const double zoom;
    mac::SimulatedMac mac;
    NoActions actions;
    DesktopScene scene{actions};
    const QRectF display{0, 0, 2560, 1440};
    QImage image{(display.size() * zoom).toSize(), QImage::Format_ARGB32_Premultiplied};
    int frame = 0;
};

// One frame as the stand-in's view draws it: a window moved, the world looked at, the scene brought in line, and
// what the scene reports changed drawn again over the last frame's picture of the display, at the zoom the argument
// gives in hundredths (the stand-in's window shows a 2560-point display at about 0.5 beside another display, at 1
// alone). The view repaints just those areas the same way; the picture here leaves out the host window's own costs.
void FrameOfADisplayWith50Windows(benchmark::State& state) {
    DisplayWith50Windows world(state.range(0));
    const double zoom = world.zoom;
    DesktopScene& scene = world.scene;
    const QRectF& display = world.display;
    QImage& image = world.image;
    QList<QRectF> changed;
    QObject::connect(&scene, &QGraphicsScene::changed, [&](const QList<QRectF>& rects) { changed += rects; });
    const auto draw = [&](const QList<QRectF>& areas) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        for (const QRectF& area : areas) {
            const QRectF source = area.intersected(display);
            if (source.isEmpty()) continue;
            const QRectF target(source.topLeft() * zoom, source.size() * zoom);
            painter.setClipRect(target);
            scene.render(&painter, target, source);
        }
    };
    draw({display});
    double area = 0;
    const auto drawFrame = [&] {
        world.moveAWindow();
        // The scene reports what changed on its next turn.
        changed.clear();
        QCoreApplication::sendPostedEvents(&scene, QEvent::MetaCall);
        // The view joins the areas into one region of whole pixels and repaints that.
        QRegion region;
        for (const QRectF& rect : changed) region += QRectF(rect.topLeft() * zoom, rect.size() * zoom).toAlignedRect();
        QList<QRectF> areas;
        for (const QRect& rect : region) {
            areas.append(QRectF(QPointF(rect.topLeft()) / zoom, QSizeF(rect.size()) / zoom));
            area += static_cast<double>(rect.width()) * rect.height() / (zoom * zoom);
        }
        draw(areas);
    };
    // The first frames lay out every title and make every window's picture.
    for (int warmUp = 0; warmUp < 5; ++warmUp) drawFrame();
    area = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        drawFrame();
        benchmark::DoNotOptimize(image.constBits());
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
    const auto frames = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = elapsed.count() / frames;
    state.counters["redrawn_share"] = area / frames / (display.width() * display.height());
    state.counters["goal_ms"] = 4;
}
BENCHMARK(FrameOfADisplayWith50Windows)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The whole display drawn into a picture after a window moved: what a frame costs when everything must be drawn (the
// first frame, a desktop switch, a change of zoom).
void WholeDisplayWith50Windows(benchmark::State& state) {
    DisplayWith50Windows world(state.range(0));
    QImage& image = world.image;
    const auto drawFrame = [&] {
        world.moveAWindow();
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        world.scene.render(&painter, QRectF(QPointF(), image.size()), world.display);
    };
    for (int warmUp = 0; warmUp < 5; ++warmUp) drawFrame();
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        drawFrame();
        benchmark::DoNotOptimize(image.constBits());
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
    state.counters["frame_ms"] = elapsed.count() / static_cast<double>(state.iterations());
}
BENCHMARK(WholeDisplayWith50Windows)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// A thumbnail of a window that changed since its last one, as the panel asks for it (480 pixels wide, the window's
// proportion high) through the simulated Mac's screen capture, the picture showing 50 windows at actual size. With
// the argument 1 the screen drew the window first, and the thumbnail is scaled down from the picture it keeps; with
// 0 it has not yet (as for a covered window), and the thumbnail is drawn afresh at its own size. A panel takes at
// most three a pass; the answer's wait for the next turn is left out.
void ThumbnailOfAChangedWindow(benchmark::State& state) {
    zorlan::QtMainExecutor executor;
    mac::SimulatedMac mac;
    buildWorld(mac, 50);
    const mac::ScopedSystem installed(mac);
    mac.clickWindow(1049);
    StandInDesktop desktop(mac);
    desktop.resize(1600, 900);
    desktop.view().setFit(ViewFit::actualSize);
    desktop.show();
    QApplication::processEvents();
    const bool drawnFirst = state.range(0) != 0;
    int frame = 0;
    const mac::StreamConfiguration configuration{.width = 480, .height = 373};
    mac::ScreenCapture& capture = mac.screenCapture();
    for (auto _ : state) {
        // The front window, in the middle of the view, gets a new title.
        state.PauseTiming();
        ++frame;
        mac.window(1049).title = "Document " + std::to_string(frame) + ".docx";
        mac.setWindowFrame(1049, {1000.0 + frame % 2, 400, 900, 700});
        desktop.presentNow();
        if (drawnFirst) desktop.view().viewport()->repaint();
        state.ResumeTiming();
        bool answered = false;
        capture.captureImage({1049}, configuration, [&](std::expected<mac::Image, mac::CaptureError> image) {
            answered = image.has_value();
        });
        state.PauseTiming();
        while (!answered) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.ResumeTiming();
    }
    state.counters["goal_ms"] = 4;
}
BENCHMARK(ThumbnailOfAChangedWindow)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Two seconds of a strip scrolling 20 windows: each 60 Hz tick writes all 20 frames through the simulated Mac, and
// the stand-in, shown offscreen, repaints from the changes. It keeps up when it paints once per tick.
void StripOf20WindowsScrollingAt60Hz(benchmark::State& state) {
    for (auto _ : state) {
        zorlan::QtMainExecutor executor;
        mac::SimulatedMac mac;
        buildWorld(mac, 20);
        const mac::ScopedSystem installed(mac);
        StandInDesktop desktop(mac);
        desktop.resize(1600, 900);
        desktop.show();
        QApplication::processEvents();
        const int paintsBefore = desktop.view().paintCount();
        int ticks = 0;
        constexpr int duration = 120;
        constexpr double period = 1000.0 / 60;  // milliseconds
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setSingleShot(true);
        QElapsedTimer elapsed;
        // Each tick is armed for its own due time, so the ticks keep to 60 Hz on average with whole milliseconds.
        const auto arm = [&] {
            const double due = period * (ticks + 1) - static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
            tick.start(std::max(0, static_cast<int>(std::ceil(due))));
        };
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            for (int i = 0; i < 20; ++i) mac.setWindowFrame(1000 + i, {40.0 + i * 220 - ticks * 8.0, 100, 900, 700});
            if (ticks == duration)
                loop.quit();
            else
                arm();
        });
        elapsed.start();
        arm();
        loop.exec();
        // The last tick's frame.
        QTimer::singleShot(40, &loop, &QEventLoop::quit);
        loop.exec();
        const double painted = desktop.view().paintCount() - paintsBefore;
        state.counters["ticks"] = ticks;
        state.counters["painted"] = painted;
        state.counters["painted_per_tick"] = painted / ticks;
        state.counters["seconds"] = static_cast<double>(elapsed.elapsed()) / 1000;
    }
    state.SetLabel("keeps up: painted_per_tick near 1, never above");
}
BENCHMARK(StripOf20WindowsScrollingAt60Hz)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_SCALE_FACTOR", "1", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    setUpApplication();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
