// The saved-layout work that runs while strips are restored and scrolled. Matching 512 saved windows against 512
// live ones must stay under 10 ms in its worst case (`match_ms`): every saved window bound in the first pass, or
// every one bound by a document 8,192 bytes long that differs from the others only at its end. `permits` runs before
// every window write of a strip, each scrolling frame included, and must stay under 1 µs (`permits_us`) with 512
// windows claimed. Each reports an error when it misses its goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ZorlanStripCore/StripLayoutMatching.hpp"
#include "ZorlanStripRuntime/StripWorkspaceClaims.hpp"

namespace {

using namespace zorlan;

constexpr double matchGoalMilliseconds = 10;
constexpr double permitsGoalMicroseconds = 1;
constexpr std::uint32_t count = 512;

Uuid numbered(std::uint8_t family, std::uint32_t n) {
    Uuid::Bytes bytes{};
    bytes[0] = family;
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    bytes[15] = static_cast<std::uint8_t>(n);
    return Uuid(bytes);
}

// Window n of one application; `longDocument` gives every window a document of 8,192 bytes that differs from the
// others only in its last characters.
StripWindowHint hint(std::uint32_t n, bool longDocument, std::int32_t process) {
    std::string document = "file:///Users/me/Documents/" + std::to_string(n) + ".txt";
    if (longDocument) {
        document = "file:///Users/me/" + std::string(8192 - 17 - 8, 'a') + std::to_string(100'000'000 + n).substr(1);
    }
    return StripWindowHint{"file:///Applications/TextEdit.app/",
                           "com.apple.TextEdit",
                           document,
                           "window",
                           numbered(0xB0, 1),
                           process,
                           1'700'000'000.5 + process,
                           1000 + n};
}

// Pass 1: the windows stayed open. Pass 2: the application restarted, so only the documents are left to match.
void BM_MatchingWorstCase(benchmark::State& state) {
    const bool byDocument = state.range(0) == 1;
    std::vector<StripSavedWindow> saved;
    std::unordered_map<WindowToken, StripWindowHint> live;
    for (std::uint32_t n = 0; n < count; ++n) {
        saved.push_back({numbered(0x5A, n), hint(n, byDocument, 500), 800, 600, 800, 600, 1, 0, 0});
        live.emplace(WindowToken{numbered(0x70, n)}, hint(n, byDocument, byDocument ? 600 : 500));
    }
    double total = 0;
    std::size_t bound = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const auto bindings = StripLayoutMatching::matches(saved, live);
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - started;
        total += spent.count();
        bound = bindings.size();
        benchmark::DoNotOptimize(bindings);
    }
    const double perMatch = total / static_cast<double>(state.iterations());
    state.counters["match_ms"] = perMatch;
    state.counters["goal_ms"] = matchGoalMilliseconds;
    if (bound != count) state.SkipWithError("not every window was bound");
    // The library's first probe runs a single match; the goal is judged on the real run.
    else if (state.iterations() >= 5 && perMatch >= matchGoalMilliseconds)
        state.SkipWithError("matching 512 against 512 windows takes 10 ms or more");
}
BENCHMARK(BM_MatchingWorstCase)->ArgName("byDocument")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ClaimsPermits(benchmark::State& state) {
    const NativeDisplay display{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
    const NativeDisplay other{2, {1440, 0, 1920, 1080}, {1440, 25, 1920, 1055}, 9};
    const NativePlacementContext context{1, 7, display.usable, {display, other}};
    StripWorkspaceClaims claims;
    std::vector<NativeWindowSnapshot> windows;
    for (std::uint32_t n = 1; n <= count; ++n) {
        windows.push_back({{WindowToken{numbered(0x70, n)}, 42, n, 1'700'000'000},
                           {100, 100, 700, 600},
                           7,
                           true,
                           true,
                           std::nullopt,
                           true});
        claims.admits(windows.back(), context);
    }
    std::size_t index = 0;
    bool permitted = true;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        permitted = claims.permits(windows[index], context) && permitted;
        index = (index + 1) % count;
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - started;
    const double perCall = spent.count() / static_cast<double>(state.iterations());
    state.counters["permits_us"] = perCall;
    state.counters["goal_us"] = permitsGoalMicroseconds;
    if (!permitted)
        state.SkipWithError("a claimed window was not permitted");
    else if (state.iterations() >= 100 && perCall >= permitsGoalMicroseconds)
        state.SkipWithError("permits takes 1 µs or more");
}
BENCHMARK(BM_ClaimsPermits);

}  // namespace
