// The window catalog's per-frame work: `flushMotionEvents` runs on every animation frame and must cost next to
// nothing when nothing is pending (goal: under 1 µs with 512 windows); a burst of 10,000 geometry events of one
// process, as a long scroll raises, must be ingested in under 5 ms. The platform closures are scripted, so this is
// the catalog's own cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "ZorlanStripRuntime/StripWindowCatalog.hpp"

namespace {

using namespace zorlan;

constexpr double flushGoalMicroseconds = 1;
constexpr double burstGoalMilliseconds = 5;
constexpr double startedAt = 1'700'000'000;

// One process with `count` windows; the event callback the catalog hands its source is kept in `callback`.
struct World {
    std::vector<NativeWindowSnapshot> windows;
    StripWindowCatalog::EventCallback callback;
    Uuid observation = Uuid::random();
    StripWindowCatalog catalog;

    explicit World(int count) : catalog(closures()) {
        for (int n = 1; n <= count; ++n) {
            Uuid::Bytes bytes{};
            bytes[14] = static_cast<std::uint8_t>(n >> 8);
            bytes[15] = static_cast<std::uint8_t>(n);
            windows.push_back({{WindowToken{Uuid(bytes)}, 42, static_cast<std::uint32_t>(n), startedAt},
                               {25.0 * n, 25, 700, 875},
                               101,
                               true,
                               true,
                               std::nullopt,
                               true});
        }
        catalog.onInvalidation = [](const std::optional<WindowToken>&) {};
        const StripCatalogProcess process{42, *FileUrl::parse("file:///Applications/App.app/"), startedAt,
                                          "com.example.app", "App"};
        catalog.start({process}, 1000, false);
        catalog.reconcile(1000, 1, false);
    }

    StripWindowCatalog::Closures closures() {
        return {
            [this](const StripCatalogProcess&) -> StripWindowCatalog::Discovery { return windows; },
            [](const NativeWindowIdentity&) { return std::optional<NativeWindowSnapshot>(); },
            [this](const StripCatalogProcess&,
                   StripWindowCatalog::EventCallback handler) -> StripWindowCatalog::Observation {
                callback = std::move(handler);
                return WindowObserverCoverage{observation, 3, 0, 0};
            },
            [this](std::int32_t) {
                return std::optional<WindowObserverCoverage>({observation, 3, 0, 0});
            },
            [] {},
            [](std::int32_t) {},
            [] { return 1000.0; },
        };
    }
};

void BM_CatalogFlushWithNothingPending(benchmark::State& state) {
    World world(512);
    if (world.catalog.snapshots().size() != 512) state.SkipWithError("the windows were not read");
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) world.catalog.flushMotionEvents();
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - started;
    const double perFlush = spent.count() / static_cast<double>(state.iterations());
    state.counters["flush_us"] = perFlush;
    state.counters["goal_us"] = flushGoalMicroseconds;
    // The library's first probe runs a handful of flushes; the goal is judged on the real run.
    if (state.iterations() >= 100 && perFlush >= flushGoalMicroseconds)
        state.SkipWithError("flushing with nothing pending takes 1 µs or more");
}
BENCHMARK(BM_CatalogFlushWithNothingPending);

void BM_CatalogIngests10000GeometryEvents(benchmark::State& state) {
    World world(512);
    std::vector<NativeWindowEvent> events;
    for (int n = 0; n < 10'000; ++n)
        events.push_back(
            {world.observation, 42, world.windows[n % 512].identity.token, NativeWindowEventKind::geometry});
    double total = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        for (const auto& event : events) world.callback(event);
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - started;
        total += spent.count();
        state.PauseTiming();
        world.catalog.flushMotionEvents();
        world.catalog.reconcile(1000.5, 1, false);
        state.ResumeTiming();
    }
    const double perBurst = total / static_cast<double>(state.iterations());
    state.counters["burst_ms"] = perBurst;
    state.counters["goal_ms"] = burstGoalMilliseconds;
    if (world.catalog.receivedEvents() < 10'000)
        state.SkipWithError("the events were not taken");
    else if (state.iterations() >= 5 && perBurst >= burstGoalMilliseconds)
        state.SkipWithError("a burst of 10,000 events takes 5 ms or more");
}
BENCHMARK(BM_CatalogIngests10000GeometryEvents)->Unit(benchmark::kMillisecond);

}  // namespace
