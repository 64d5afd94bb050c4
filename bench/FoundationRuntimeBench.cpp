// The cost of the runtime every timed flow runs on: one 120 Hz frame of virtual time with many sleeping flows, and
// publishing a value to its subscribers.
#include <benchmark/benchmark.h>

#include <vector>

#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Published.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {
namespace {

// N flows, each sleeping for its own period (between 50 ms and about 2 s) and waking again; one iteration advances
// the clock by one frame, so it runs the timers that fall due in it and looks at the rest.
void BM_FrameWithSleepingFlows(benchmark::State& state) {
    ManualExecutor executor;
    const auto flowCount = static_cast<int>(state.range(0));
    auto flow = [](double period) -> Task<> {
        for (;;) {
            const bool slept = co_await sleepFor(period);
            if (!slept) co_return;
        }
    };
    std::vector<ScopedTask> flows;
    flows.reserve(static_cast<std::size_t>(flowCount));
    for (int i = 0; i < flowCount; ++i) flows.emplace_back(spawn(flow(0.05 + 0.01 * i)));
    executor.runUntilIdle();
    for (auto _ : state) benchmark::DoNotOptimize(executor.advance(1.0 / 120));
    state.counters["flows"] = flowCount;
}
BENCHMARK(BM_FrameWithSleepingFlows)->Arg(200);

void BM_PublishedUpdate(benchmark::State& state) {
    Published<double> value(0, "offset");
    const auto subscriberCount = static_cast<int>(state.range(0));
    std::vector<double> seen(static_cast<std::size_t>(subscriberCount));
    std::vector<Subscription> subscriptions;
    for (int i = 0; i < subscriberCount; ++i)
        subscriptions.push_back(value.onChange([&seen, i](const double& v) { seen[static_cast<std::size_t>(i)] = v; }));
    double next = 0;
    for (auto _ : state) {
        value.set(next += 1);
        benchmark::DoNotOptimize(seen.data());
    }
}
BENCHMARK(BM_PublishedUpdate)->Arg(10);

}  // namespace
}  // namespace zorlan
