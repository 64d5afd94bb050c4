// One display frame of a scrolling strip: the frame pump admits the targets of 64 windows and writes them in one
// tick. The platform closures do nothing, so this is the pump's own cost; the goal is under 50 µs per frame, well
// inside the 1 ms its smallest budget allows.
#include <benchmark/benchmark.h>

#include "StripPumpBenchSupport.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

#include "ZorlanStripRuntime/StripFramePump.hpp"

namespace {

using namespace zorlan;

constexpr double goalMicroseconds = 50;

using bench::noOpClosures;
using bench::oneDisplay;

void BM_FramePumpFrameOf64Windows(benchmark::State& state) {
    const auto context = oneDisplay();
    StripFramePump pump(noOpClosures(), 0.016);
    const ModeLease lease{Uuid::random(), 1, Uuid::random(), WorkspaceMode::strip, 0, 1e9};
    if (!pump.begin(lease)) state.SkipWithError("the pump refused its lease");

    std::vector<StripFrameTarget> targets;
    for (std::uint8_t n = 1; n <= 64; ++n) {
        Uuid::Bytes bytes{};
        bytes[15] = n;
        targets.push_back({{WindowToken{Uuid(bytes)}, 100 + n, n, 1'700'000'000}, {-600.0 + 25 * n, 25, 700, 875}});
    }

    // Every frame moves each window by a point, as a scroll does, so that every window is written every frame; all
    // stay partly in view.
    double shift = 0;
    const auto frame = [&] {
        shift = shift >= 100 ? 0 : shift + 1;
        for (auto& target : targets) target.frame.x = -600.0 + 25 * target.identity.windowID + shift;
        pump.submit(targets, context, false);
        return pump.tick().requests;
    };
    // The pump's tables reach their working size in the first frames.
    for (int warmUp = 0; warmUp < 100; ++warmUp) frame();

    int written = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) written += frame();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - started;
    const double perFrame = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["frame_us"] = perFrame;
    state.counters["goal_us"] = goalMicroseconds;
    if (written != 64 * static_cast<int>(state.iterations())) state.SkipWithError("a frame did not write 64 windows");
    // The library's first probe runs a handful of frames; the goal is judged on the real run.
    else if (state.iterations() >= 100 && perFrame >= goalMicroseconds)
        state.SkipWithError("one frame takes 50 µs or more");
}
BENCHMARK(BM_FramePumpFrameOf64Windows);

}  // namespace
