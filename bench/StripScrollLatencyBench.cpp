// A strip of one-window columns scrolled on a Mac whose applications take 0.8 ms to answer each Accessibility call,
// as real applications do (the simulated Mac's answer latency, on virtual time, so the run itself is quick). The
// strip is collected, then scrolled one column at a time from the first column to the last and brought back to the
// first in one long jump, each scroll left to settle and hand over the focus. Reported per strip size, for the scrolls
// alone:
//   frames            display frames the scrolls took (`frames_at_no_latency`: the same with answers at once)
//   writes            position and size writes; `target_changes` is how often a window's frame changed between
//                     frames (what a strip that never lagged would write), `redundant_writes` writes that left the
//                     window where it stood, `size_writes` size writes
//   reads             full readings of a window; `reads_unmoved` those of a window that had not moved since its
//                     previous reading
//   worst_lag         the most frames in a row a window in view stood away from its frame; `lag_window_frames` the
//                     (window, frame) pairs in which a window in view stood away from it
// The goals: a worst lag of at most 1 frame, no redundant and no size writes, and no more frames than at no latency
// plus the settle (`extra_frames_per_scroll` at most 3: the settling writes and their confirmations, which read each
// window that moved), printed beside the figures as `goal_*`.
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

struct Figures {
    testing::CountingAccessibility::Counts counts;
    int frames = 0;
    int targetChanges = 0;
    int worstLag = 0;
    int lagWindowFrames = 0;
    bool settled = true;
};

Figures scroll(int columns, double latency) {
    ManualExecutor executor;
    mac::SimulatedMac sim;
    testing::CountingMac counted{sim};
    mac::ScopedSystem installed{counted};
    NativeProcessIdentity::ScopedProcessInfoQuery processes{platformProcessInfoQuery()};
    ModeAuthority authority{Uuid::random()};
    StripModeRuntime runtime{authority};

    addStripTestDisplay(sim);
    for (int app = 0; app < applications; ++app)
        sim.addApplication(40 + app, "com.example.app" + std::to_string(app), "App " + std::to_string(app));
    sim.setFrontmostApplication(40);
    sim.setMouseLocation({700, 450});
    std::vector<std::uint32_t> numbers;
    for (int n = 0; n < columns; ++n) {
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
    if (runtime.windowCount() != columns) {
        figures.settled = false;
        return figures;
    }
    for (int app = 0; app < applications; ++app) sim.application(40 + app).answerLatency = latency;

    auto& animator = Access::animator(runtime);
    counted.front().watch(sim, numbers, [&] { return animator.isRunning(); });
    testing::StripScrollWatch watch{runtime, sim};
    const auto settle = [&](int by) {
        watch.command([&] { runtime.navigate(by); });
        for (int step = 0; step < 600 && animator.isRunning(); ++step) executor.advance(1.0 / 120);
        if (animator.isRunning()) figures.settled = false;
        // The focus handed over and the reconciliation after the settle.
        executor.advance(0.5);
    };
    for (int column = 1; column < columns; ++column) settle(1);
    settle(-(columns - 1));
    if (runtime.selectedIndex() != 0) figures.settled = false;
    runtime.stop();
    figures.counts = counted.front().total();
    figures.frames = watch.frames;
    figures.targetChanges = watch.targetChanges;
    figures.worstLag = watch.worstLag;
    figures.lagWindowFrames = watch.lagWindowFrames;
    return figures;
}

void BM_StripScrollAtAnswerLatency(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    Figures figures;
    Figures immediate;
    for (auto _ : state) {
        figures = scroll(columns, answerLatency);
        immediate = scroll(columns, 0);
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
    const double scrolls = columns;  // one column at a time to the last, then one jump back
    const double extra = (figures.frames - immediate.frames) / scrolls;
    state.counters["extra_frames_per_scroll"] = extra;
    state.counters["goal_worst_lag"] = 1;
    state.counters["goal_extra_frames_per_scroll"] = 3;
}
BENCHMARK(BM_StripScrollAtAnswerLatency)->Arg(20)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
