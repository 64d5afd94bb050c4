// One display frame of a scrolling strip's on-screen aids: the minimap published from its cached tiles and the focus
// frame recomputed for the selected window. Both run on every frame of a scroll animation, so with 512 windows they
// must stay under 50 µs together (`frame_us`).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanWindowPlatform/Strip/MacWindowBackend.hpp"

namespace {

using namespace zorlan;
using Access = StripModeRuntimeTestAccess;

// Spreads n over the last four bytes, high byte first, so n = 258 ends in 1, 2. The same n yields
// the same token each time, which lets the windows, items, titles and types built separately below
// refer to one another.
WindowToken numbered(std::uint32_t n) {
    Uuid::Bytes bytes{};
    bytes[12] = static_cast<std::uint8_t>(n >> 24);
    bytes[13] = static_cast<std::uint8_t>(n >> 16);
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    bytes[15] = static_cast<std::uint8_t>(n);
    return WindowToken{Uuid(bytes)};
}

// Builds the strip state by hand through the test access instead of collecting windows, then times
// just the two publications with its own clock.
void BM_MinimapAndFocusFrame(benchmark::State& state) {
    const auto count = static_cast<std::uint32_t>(state.range(0));
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
    ModeAuthority authority{Uuid::random()};
    const ModeLease lease = *authority.grant(WorkspaceMode::strip, 1, 1e9);
    // The display must be added before this point, since at(0) below throws on an empty list.
    const auto displays = MacWindowBackend().displays();
    const NativePlacementContext context{1, 101, displays.at(0).usable, displays};

    StripModeRuntime runtime{authority};
    Access::arm(runtime, lease, context, sim.screens().screens().front());
    std::vector<StripScrollWindow> windows;
    std::vector<StripArrangementItem> items;
    std::unordered_map<WindowToken, std::string> titles;
    std::unordered_map<WindowToken, std::string> types;
    for (std::uint32_t n = 1; n <= count; ++n) {
        // Frames are 600 wide with a gap of 12: window 1 starts at 0, window 2 at 612, window 512
        // at 312,732.
        const StripRect frame{(n - 1) * 612.0, 0, 600, 800};
        windows.push_back({{numbered(n), static_cast<std::int32_t>(100 + n % 16), n, 1.7e9}, frame});
        items.push_back({numbered(n), frame, true});
        titles[numbered(n)] = "Документ " + std::to_string(n) + ".docx";
        types[numbered(n)] = n % 3 == 0 ? "pdf" : "word";
    }
    StripArrangement arrangement;
    if (!arrangement.synchronize(items, {}, std::nullopt)) {
        state.SkipWithError("the arrangement refused the windows");
        return;
    }
    // The selection is an index in the middle of the row, 256 for 512 windows. The vector is moved
    // from here and must not be read afterwards.
    Access::setWindows(runtime, std::move(windows), static_cast<int>(count / 2));
    Access::setArrangement(runtime, std::move(arrangement));
    Access::setTitles(runtime, std::move(titles));
    Access::setTypes(runtime, std::move(types));
    std::size_t tiles = 0;
    // Set before the refresh below, because the check after it relies on the count this callback
    // stores.
    runtime.onMinimap = [&](const StripMinimap& minimap) { tiles = minimap.tiles.size(); };
    runtime.onFocusFrame = [](const std::optional<StripFocusFrame>& frame) { benchmark::DoNotOptimize(&frame); };
    runtime.refreshMinimap();  // the tiles are built once; every frame after reuses them
    // A minimap with fewer tiles would make the frame look cheaper than it is.
    if (tiles != count) {
        state.SkipWithError("the minimap lacks tiles");
        return;
    }

    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Access::publishMinimap(runtime);
        Access::publishFocus(runtime);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Mean microseconds per frame: 0.02 s over 1000 iterations gives 20.
    state.counters["frame_us"] = benchmark::Counter(seconds * 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MinimapAndFocusFrame)->Arg(64)->Arg(512);

}  // namespace
