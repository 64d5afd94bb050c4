// Cost of planning a strip, which happens on every animation frame while the strip scrolls. A 120 Hz display
// leaves 8.3 ms per frame for everything; planning 100 windows should take under 1% of that (83 µs), and the cost
// should grow linearly with the number of windows (the "windows" counter; the complexity line fits against it).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ZorlanStripCore/StripLayout.hpp"
#include "ZorlanStripCore/StripState.hpp"

namespace {

using namespace zorlan;

WindowToken numberedToken(std::uint32_t n) {
    Uuid::Bytes bytes{};
    bytes[0] = 0x70;
    bytes[12] = static_cast<std::uint8_t>(n >> 24);
    bytes[13] = static_cast<std::uint8_t>(n >> 16);
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    bytes[15] = static_cast<std::uint8_t>(n);
    return WindowToken{Uuid(bytes)};
}

// A strip of `columnCount` columns cycling through: a single window at half width, a two-window stack at 640
// points with uneven weights and one window capped in height, three tabs at a third, a window wider than its
// column asks, and a three-window stack with one pinned to its minimum height: 2 windows per column on average,
// so 50 columns are the 100 windows of the goal.
StripState mixedStrip(std::size_t columnCount) {
    StripState state;
    std::uint32_t next = 1;
    auto window = [&](WindowMetrics metrics) {
        const WindowToken token = numberedToken(next++);
        state.metrics[token] = metrics;
        return token;
    };
    const WindowMetrics plain{200, 100, std::nullopt, std::nullopt, true};
    for (std::size_t c = 0; c < columnCount; ++c) {
        StripColumn column;
        column.id = Uuid::random();
        switch (c % 5) {
            case 0:
                column.windows = {window(plain)};
                column.width = WidthPreference::fraction(0.5);
                break;
            case 1:
                column.windows = {window(plain), window(WindowMetrics{200, 100, std::nullopt, 250.0, true})};
                column.heightWeights = {1.0, 3.0};
                column.width = WidthPreference::points(640);
                break;
            case 2:
                column.windows = {window(plain), window(plain), window(WindowMetrics{200, 100, 500.0, 600.0, true})};
                column.width = WidthPreference::fraction(1.0 / 3.0);
                column.presentation = ColumnPresentation::tabs;
                break;
            case 3:
                column.windows = {window(WindowMetrics{900, 100, std::nullopt, std::nullopt, true})};
                column.width = WidthPreference::points(400);
                break;
            default:
                column.windows = {window(WindowMetrics{200, 500, std::nullopt, std::nullopt, true}), window(plain),
                                  window(plain)};
                column.heightWeights = {1.0, 1.0, 2.0};
                column.width = WidthPreference::fraction(0.75);
                break;
        }
        if (column.heightWeights.empty()) column.heightWeights.assign(column.windows.size(), 1.0);
        column.selected = column.windows.back();
        state.columns.push_back(std::move(column));
    }
    state.focused = state.columns[columnCount / 2].windows.front();
    return state;
}

void BM_StripLayoutPlan(benchmark::State& bench) {
    const StripState strip = mixedStrip(static_cast<std::size_t>(bench.range(0)));
    const StripRect viewport{0, 25, 1512, 919};
    std::int64_t windows = 0;
    for (const auto& column : strip.columns) windows += static_cast<std::int64_t>(column.windows.size());
    double offset = 0;
    for (auto _ : bench) {
        // A scrolling strip asks for a slightly different offset every frame.
        offset += 7.5;
        auto plan = StripLayout::plan(strip, viewport, 12, offset, CentreMode::overflow, true);
        if (!plan) bench.SkipWithError("plan failed");
        benchmark::DoNotOptimize(plan);
    }
    bench.counters["windows"] = static_cast<double>(windows);
    bench.SetItemsProcessed(bench.iterations() * windows);
    bench.SetComplexityN(windows);
}

BENCHMARK(BM_StripLayoutPlan)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Arg(1000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
