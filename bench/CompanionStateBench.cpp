// The companion link's work on every publish cycle. With four panels of 1,024 cards each (the most cards a panel
// publishes), `update` after one card's title changed must stay under 5 ms (`update_ms`), and encoding one panel of
// 1,024 cards under 5 ms (`encode_ms`); the encoded panel's size is printed (`panel_bytes`) beside the 2,097,152-byte
// cap on a payload. Each reports an error when it misses its goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ZorlanCore/RemoteWorkspaceModels.hpp"
#include "ZorlanCore/RemoteWorkspaceState.hpp"

namespace {

using namespace zorlan;

constexpr double goalMilliseconds = 5;
constexpr std::size_t panelCount = 4;

std::string wireID(std::size_t family, std::size_t n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08zx-0000-4000-8000-%012zx", family, n);
    return text;
}

// A panel at its limits of cards, with a realistic card: a long title, two folders, four actions.
RemotePanel fullPanel(std::size_t index) {
    RemotePanel panel;
    panel.id = wireID(0xA0 + index, 0);
    panel.name = "Панель " + std::to_string(index + 1);
    for (std::size_t f = 0; f < 8; ++f)
        panel.folders.push_back({wireID(0xF0 + index, f), "Папка проекта " + std::to_string(f)});
    for (std::size_t n = 0; n < RemoteLimits::cardsPerPanel; ++n) {
        RemoteItem item;
        item.id = wireID(0xC0 + index, n);
        item.title = "Квартальный отчёт отдела продаж, версия " + std::to_string(n) + ".docx";
        item.applicationName = "Microsoft Word";
        item.iconID = std::string(64, 'e');
        item.folderIDs = {panel.folders[n % 8].id, panel.folders[(n + 3) % 8].id};
        item.isActive = n == 0;
        item.isOpen = n % 3 != 0;
        item.actions = {RemoteAction::activate, RemoteAction::pin, RemoteAction::saveAndClose,
                        RemoteAction::closeWithoutSaving};
        panel.items.push_back(std::move(item));
    }
    return panel;
}

std::vector<RemotePanel> fullPanels() {
    std::vector<RemotePanel> panels;
    for (std::size_t index = 0; index < panelCount; ++index) panels.push_back(fullPanel(index));
    return panels;
}

void BM_UpdateAfterOneTitle(benchmark::State& state) {
    RemoteWorkspaceState published(Uuid::random());
    auto panels = fullPanels();
    (void)published.update("device", "Mac", panels);
    double total = 0;
    std::size_t deltas = 0;
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        panels[2].items[500].title = "Переименованный документ " + std::to_string(++round);
        auto input = panels;  // update takes its panels by value; the copy is the caller's, not the measure
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        const auto publications = published.update("device", "Mac", std::move(input));
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - started;
        total += spent.count();
        deltas = publications.size();
        benchmark::DoNotOptimize(publications);
    }
    const double perUpdate = total / static_cast<double>(state.iterations());
    state.counters["update_ms"] = perUpdate;
    state.counters["goal_ms"] = goalMilliseconds;
    if (deltas != 1)
        state.SkipWithError("one changed title did not give one delta");
    else if (state.iterations() >= 5 && perUpdate >= goalMilliseconds)
        state.SkipWithError("updating four panels of 1,024 cards takes 5 ms or more");
}
BENCHMARK(BM_UpdateAfterOneTitle)->Unit(benchmark::kMillisecond);

void BM_EncodeFullPanel(benchmark::State& state) {
    const RemotePanel panel = fullPanel(0);
    double total = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const std::string text = RemoteJSON::encode(panel);
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - started;
        total += spent.count();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    const double perEncode = total / static_cast<double>(state.iterations());
    state.counters["encode_ms"] = perEncode;
    state.counters["goal_ms"] = goalMilliseconds;
    state.counters["panel_bytes"] = static_cast<double>(bytes);
    state.counters["payload_cap_bytes"] = static_cast<double>(RemoteLimits::payloadBytes);
    if (bytes > RemoteLimits::payloadBytes)
        state.SkipWithError("one full panel is over the payload cap");
    else if (state.iterations() >= 5 && perEncode >= goalMilliseconds)
        state.SkipWithError("encoding a panel of 1,024 cards takes 5 ms or more");
}
BENCHMARK(BM_EncodeFullPanel)->Unit(benchmark::kMillisecond);

}  // namespace
