// A strip scrolled on a Mac whose applications take 0.8 ms to answer each Accessibility call, as real applications
// do (the simulated Mac's answer latency, on virtual time, so the run itself is quick). The strip is collected, then
// scrolled one column at a time from the first column to the last and brought back to the first in one long jump,
// each scroll left to settle and hand over the focus. Three setups, each over 20 and 64 columns:
//   60 Hz             one-window columns on a 1440-point display (two windows in view)
//   120 Hz            the same at the frame clock's fastest rate: a frame of 8.33 ms, with the same 6-ms pump budget
//   8 in view         four two-window columns in view on a 2880-point display, at 60 Hz
// Reported per run, for the scrolls alone:
//   frames            display frames the scrolls took (`frames_at_no_latency`: the same with answers at once)
//   writes            position and size writes; `target_changes` is how often a window's frame changed between
//                     frames (what a strip that never lagged would write), `redundant_writes` writes that left the
//                     window where it stood, `size_writes` size writes
//   reads             full readings of a window; `reads_unmoved` those of a window that had not moved since its
//                     previous reading
//   worst_lag         the most frames in a row a window in view stood away from its frame; `lag_window_frames` the
//                     (window, frame) pairs in which a window in view stood away from it; `worst_lag_out_of_view`
//                     the most frames in a row a window out of view (held at an edge) stood away from its frame
// The goals: a worst lag of at most 1 frame, no redundant and no size writes, and no more frames than at no latency
// plus the settle (`extra_frames_per_scroll` at most 3: the settling writes and their confirmations, which read each
// window that moved); each run's label says "goals met" or names the goals it missed. Windows out of view have no goal beyond
// staying bounded: they are written in the time the windows in view leave over.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "Support/StripScrollWatch.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntimeTests/StripTestDisplay.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace {

using namespace zorlan;
using Access = StripModeRuntimeTestAccess;

constexpr double answerLatency = 0.0008;
constexpr int applications = 4;

struct Setup {
    int columns = 0;
    double framesPerSecond = 60;
    int windowsPerColumn = 1;  // two: stacked columns on a display twice as wide
};

struct Figures {
    testing::CountingAccessibility::Counts counts;
    int frames = 0;
    int targetChanges = 0;
    int worstLag = 0;
    int lagWindowFrames = 0;
    int worstLagOutOfView = 0;
    bool settled = true;
};

Figures scroll(const Setup& setup, double latency) {
    ManualExecutor executor;
    mac::SimulatedMac sim;
    testing::CountingMac counted{sim};
    mac::ScopedSystem installed{counted};
    NativeProcessIdentity::ScopedProcessInfoQuery processes{platformProcessInfoQuery()};
    ModeAuthority authority{Uuid::random()};
    StripModeRuntime runtime{authority};

    if (setup.windowsPerColumn == 1) {
        addStripTestDisplay(sim);
    } else {
        // Room for four 700-point columns side by side.
        mac::SimDisplay display;
        display.id = 1;
        display.frame = {0, 0, 2880, 900};
        display.visibleFrame = {0, 0, 2880, 875};
        display.name = "Wide display";
        display.screenNumber = mac::Value(1);
        sim.addDisplay(display).addSpace(101).addSpace(102);
    }
    sim.setDisplayRefreshRate(1, setup.framesPerSecond);
    for (int app = 0; app < applications; ++app)
        sim.addApplication(40 + app, "com.example.app" + std::to_string(app), "App " + std::to_string(app));
    sim.setFrontmostApplication(40);
    sim.setMouseLocation({700, 450});
    const int windows = setup.columns * setup.windowsPerColumn;
    std::vector<std::uint32_t> numbers;
    for (int n = 0; n < windows; ++n) {
        const auto number = static_cast<std::uint32_t>(100 + n);
        sim.addWindow(number, 40 + n % applications, {101});
        sim.setWindowFrame(number, {100.0 + 5 * n, 100, 700, 700});
        sim.window(number).title = "Window " + std::to_string(n);
        numbers.push_back(number);
    }
    executor.runUntilIdle();
    const ModeLease lease = *authority.grant(WorkspaceMode::strip, 1, 1e9);
    Figures figures;
    if (!runtime.start(lease, sim.screens().screens().front(), std::nullopt, nullptr, StripWindowPolicy())) {
        figures.settled = false;
        return figures;
    }
    runtime.collect(false);
    executor.runUntilIdle();
    executor.advance(2);
    if (runtime.windowCount() != windows) {
        figures.settled = false;
        return figures;
    }
    if (setup.windowsPerColumn == 2) {
        // Each odd window joins the column of the window before it, stacked beneath it.
        std::vector<WindowToken> tokens;
        for (const auto& window : Access::windows(runtime)) tokens.push_back(window.identity.token);
        for (std::size_t n = 0; n + 1 < tokens.size(); n += 2) {
            runtime.editArrangement(StripArrangementAction::group(tokens[n + 1], tokens[n], ColumnPresentation::stack),
                                    std::nullopt);
            executor.runUntilIdle();
            executor.advance(2);
        }
        if (Access::arrangement(runtime).columns().size() != static_cast<std::size_t>(setup.columns)) {
            figures.settled = false;
            return figures;
        }
        runtime.navigate(-windows);
        executor.advance(2);
    }
    for (int app = 0; app < applications; ++app) sim.application(40 + app).answerLatency = latency;

    auto& animator = Access::animator(runtime);
    counted.front().watch(sim, numbers, [&] { return animator.isRunning(); });
    testing::StripScrollWatch watch{runtime, sim};
    const auto settle = [&](int by) {
        watch.command([&] { runtime.navigate(by); });
        for (int step = 0; step < 1200 && animator.isRunning(); ++step) executor.advance(1.0 / 240);
        if (animator.isRunning()) figures.settled = false;
        // The focus handed over and the reconciliation after the settle.
        executor.advance(0.5);
    };
    for (int column = 1; column < setup.columns; ++column) settle(1);
    settle(-(setup.columns - 1));
    // Back in the first column, on either of its windows.
    if (runtime.selectedIndex() < 0 || runtime.selectedIndex() >= setup.windowsPerColumn) figures.settled = false;
    runtime.stop();
    figures.counts = counted.front().total();
    figures.frames = watch.frames;
    figures.targetChanges = watch.targetChanges;
    figures.worstLag = watch.worstLag;
    figures.lagWindowFrames = watch.lagWindowFrames;
    figures.worstLagOutOfView = watch.worstLagOutOfView;
    return figures;
}

void BM_StripScrollAtAnswerLatency(benchmark::State& state) {
    const Setup setup{static_cast<int>(state.range(0)), static_cast<double>(state.range(1)),
                      static_cast<int>(state.range(2))};
    Figures figures;
    Figures immediate;
    for (auto _ : state) {
        figures = scroll(setup, answerLatency);
        immediate = scroll(setup, 0);
    }
    if (!figures.settled || !immediate.settled) {
        state.SkipWithError("a scroll did not settle where it should");
        return;
    }
    state.counters["frames"] = figures.frames;
    state.counters["frames_at_no_latency"] = immediate.frames;
    state.counters["writes"] = figures.counts.writes;
    state.counters["target_changes"] = figures.targetChanges;
    state.counters["redundant_writes"] = figures.counts.redundantWrites;
    state.counters["size_writes"] = figures.counts.sizeWrites;
    state.counters["reads"] = figures.counts.reads;
    state.counters["reads_unmoved"] = figures.counts.readsUnmoved;
    state.counters["worst_lag"] = figures.worstLag;
    state.counters["lag_window_frames"] = figures.lagWindowFrames;
    state.counters["worst_lag_out_of_view"] = figures.worstLagOutOfView;
    const double scrolls = setup.columns;  // one column at a time to the last, then one jump back
    const double extra = (figures.frames - immediate.frames) / scrolls;
    state.counters["extra_frames_per_scroll"] = extra;
    // A missed goal is named beside the figures rather than hiding them.
    std::string missed;
    if (figures.worstLag > 1) missed += " lag";
    if (figures.counts.redundantWrites > 0 || figures.counts.sizeWrites > 0) missed += " writes";
    if (extra > 3) missed += " frames";
    state.SetLabel(missed.empty() ? "goals met" : "goals missed:" + missed);
}
BENCHMARK(BM_StripScrollAtAnswerLatency)
    ->ArgNames({"columns", "hz", "per_column"})
    ->ArgsProduct({{20, 64}, {60, 120}, {1}})
    ->ArgsProduct({{20, 64}, {60}, {2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
