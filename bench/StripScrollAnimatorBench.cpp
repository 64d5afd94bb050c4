// One display frame of a scrolling strip through its scroll animator: a spring sample, one projection per window,
// one pump submission and one pump tick, over platform closures that do nothing. The goal for 512 windows is under
// 150 µs per frame, and the cost grows linearly with the number of windows.
#include <benchmark/benchmark.h>

#include "StripPumpBenchSupport.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

#include "ZorlanStripRuntime/StripScrollAnimator.hpp"

namespace {

using namespace zorlan;

constexpr double goalMicroseconds = 150;

using bench::noOpClosures;
using bench::oneDisplay;

void BM_ScrollAnimatorTick(benchmark::State& state) {
    const auto count = static_cast<std::uint32_t>(state.range(0));
    StripFramePump pump(noOpClosures(), 0.016);
    StripScrollAnimator animator(pump);
    const ModeLease lease{Uuid::random(), 1, Uuid::random(), WorkspaceMode::strip, 0, 1e9};

    // Columns of 600 points, 100 apart; most lie off the display and are held at its edges by the projection.
    std::vector<StripScrollWindow> windows;
    for (std::uint32_t n = 0; n < count; ++n) {
        Uuid::Bytes bytes{};
        bytes[14] = static_cast<std::uint8_t>(n >> 8);
        bytes[15] = static_cast<std::uint8_t>(n);
        windows.push_back({{WindowToken{Uuid(bytes)}, 100, n + 1, 1'700'000'000}, {40.0 + 700 * n, 25, 600, 875}});
    }
    double now = 1000;
    if (!animator.start(0, 400, now, windows, oneDisplay(), lease, false, false, false)) {
        state.SkipWithError("the animator refused to start");
        return;
    }

    // Each frame the target flips between two offsets, so the spring never settles and every frame is sampled,
    // projected and submitted; the retarget itself costs one spring evaluation.
    bool far = false;
    int failures = 0;
    const auto frame = [&] {
        now += 1.0 / 120;
        far = !far;
        if (!animator.retarget(far ? 400 : 0, now, false)) ++failures;
        if (!animator.tick(now)) ++failures;
    };
    for (int warmUp = 0; warmUp < 100; ++warmUp) frame();

    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) frame();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - started;
    const double perFrame = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["frame_us"] = perFrame;
    state.counters["goal_us"] = goalMicroseconds;
    state.SetComplexityN(state.range(0));
    if (failures > 0) state.SkipWithError("a frame was refused");
    // The library's first probe runs a handful of frames; the goal is judged on the real run.
    else if (count == 512 && state.iterations() >= 100 && perFrame >= goalMicroseconds)
        state.SkipWithError("one frame over 512 windows takes 150 µs or more");
}
BENCHMARK(BM_ScrollAnimatorTick)->RangeMultiplier(2)->Range(64, 512)->Complexity(benchmark::oN);

}  // namespace
