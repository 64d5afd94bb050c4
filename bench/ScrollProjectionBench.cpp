// The scroll projection runs for every strip window on every step of a scroll animation, and the frame writer has
// 1–16 ms per frame for up to 64 windows; these measure one window's projection and a full step of 64 windows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ZorlanModeContracts/NativePlacementPolicy.hpp"
#include "ZorlanModeContracts/NativeScrollProjection.hpp"

namespace {

using namespace zorlan;

NativePlacementContext threeDisplays() {
    return NativePlacementContext{
        1,
        7,
        {0, 25, 1440, 875},
        {
            NativeDisplay{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7},
            NativeDisplay{2, {1440, 0, 1920, 1080}, {1440, 25, 1920, 1055}, 9},
            NativeDisplay{3, {-1920, 0, 1920, 1080}, {-1920, 25, 1920, 1055}, 4},
        },
    };
}

void BM_PlacementPolicyAllows(benchmark::State& state) {
    const auto context = threeDisplays();
    const StripRect frame{100, 25, 800, 875};
    for (auto _ : state) benchmark::DoNotOptimize(NativePlacementPolicy::allows(frame, context));
}
BENCHMARK(BM_PlacementPolicyAllows);

void BM_ScrollProjectionOneWindow(benchmark::State& state) {
    const auto context = threeDisplays();
    const StripRect wanted{-1000.4, 25, 800, 875};
    for (auto _ : state) benchmark::DoNotOptimize(NativeScrollProjection::frame(wanted, context, false));
}
BENCHMARK(BM_ScrollProjectionOneWindow);

void BM_ScrollProjectionStepOf64Windows(benchmark::State& state) {
    const auto context = threeDisplays();
    std::vector<StripRect> wanted;
    for (int index = 0; index < 64; ++index) wanted.push_back({-5000.0 + 180.3 * index, 25, 700, 875});
    double offset = 0;
    for (auto _ : state) {
        offset += 0.7;
        for (const auto& frame : wanted) {
            benchmark::DoNotOptimize(
                NativeScrollProjection::frame({frame.x + offset, frame.y, frame.width, frame.height}, context, false));
        }
    }
}
BENCHMARK(BM_ScrollProjectionStepOf64Windows);

}  // namespace
