// The strip input router's decision inside the event tap callback: the system switches off a tap whose callback is
// slow, so a key chord must be decided in under 1 µs and a four-finger touch packet, with the swipe recogniser's
// sampling, in under 5 µs. Events go through the simulated Mac's injection; each iteration times a batch through
// the router's taps and the same batch through a tap that only swallows, and reports the difference (the sim's own
// delivery costs the same on both paths). Each reports an error when it misses its goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Zorlan/Modes/StripInputRouter.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

constexpr int batch = 256;

mac::InputEvent keyChord() {
    mac::InputEvent event;
    event.type = mac::InputEventType::keyDown;
    event.keyCode = mac::kVK_RightArrow;
    event.modifierFlags = mac::NSEventModifierFlagControl | mac::NSEventModifierFlagCommand |
                          mac::NSEventModifierFlagFunction | mac::NSEventModifierFlagNumericPad;
    return event;
}

mac::InputEvent fourFingers(double x, std::uint32_t touchPhase, std::uint32_t phase) {
    mac::InputEvent event;
    event.type = mac::InputEventType::gesture;
    event.phase = phase;
    for (std::uint64_t finger = 0; finger < 4; ++finger)
        event.touches.push_back({finger + 1, touchPhase, mac::Point{x + 0.1 * static_cast<double>(finger), 0.5}});
    return event;
}

template <typename Next>
void measure(benchmark::State& state, mac::EventTapLocation location, StripSwipeFingers fingers, double goal,
             Next next) {
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed(sim);
    sim.setAccessibilityTrusted(true);
    StripInputRouter router;
    router.start(
        fingers, StripNavigationShortcut::controlCommand, [] { return true; }, [](const auto&) {});
    auto& monitors = sim.inputMonitors();
    int step = 0;
    const auto timeBatch = [&] {
        const auto begun = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) benchmark::DoNotOptimize(sim.injectEvent(next(step++)));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    };
    double routerSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        const double withRouter = timeBatch();
        executor.runUntilIdle();
        // The router's taps off, one that only swallows in their place.
        router.stop();
        auto swallowing =
            monitors.createEventTap(location, mac::EventTapPlacement::headInsert, mac::EventTapOptions::active,
                                    mac::anyEventMask, [](const mac::InputEvent&) { return std::nullopt; });
        const double baseline = timeBatch();
        (*swallowing)->invalidate();
        router.start(
            fingers, StripNavigationShortcut::controlCommand, [] { return true; }, [](const auto&) {});
        routerSeconds += withRouter;
        baselineSeconds += baseline;
        state.SetIterationTime(std::max(withRouter - baseline, 0.0) / batch);
    }
    const double perEvent = (routerSeconds - baselineSeconds) / (static_cast<double>(state.iterations()) * batch) * 1e6;
    state.counters["decision_us"] = perEvent;
    state.counters["goal_us"] = goal;
    if (state.iterations() >= 5 && perEvent >= goal) state.SkipWithError("over the goal");
}

void BM_KeyChordDecision(benchmark::State& state) {
    const mac::InputEvent chord = keyChord();
    measure(state, mac::EventTapLocation::session, StripSwipeFingers::four, 1.0, [&](int) { return chord; });
}
BENCHMARK(BM_KeyChordDecision)->UseManualTime();

// Four fingers that landed together and sweep back and forth across the trackpad: every packet is sampled by the
// recogniser of a swipe the strip owns.
void BM_FourFingerPacketDecision(benchmark::State& state) {
    measure(state, mac::EventTapLocation::hid, StripSwipeFingers::four, 5.0, [&](int step) {
        // Each batch starts on freshly started taps, so the fingers land again.
        if (step % batch == 0) return fourFingers(0.3, mac::NSTouchPhaseBegan, mac::NSEventPhaseBegan);
        const int phase = step % 40;
        const double x = 0.3 + 0.005 * (phase < 20 ? phase : 40 - phase);
        return fourFingers(x, mac::NSTouchPhaseMoved, mac::NSEventPhaseChanged);
    });
}
BENCHMARK(BM_FourFingerPacketDecision)->UseManualTime();

}  // namespace
}  // namespace zorlan
