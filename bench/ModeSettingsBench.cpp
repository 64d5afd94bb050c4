// The strip settings page "Общие" follows every publication of the mode coordinator, and the strip's controls publish
// while it scrolls: building its items must stay under 200 µs. Drawing a publication that changes only texts and
// states (the widgets kept) is timed too, for regressions.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Zorlan/Modes/ModeSettings.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Settings/ModeSettingsView.hpp"

namespace {

constexpr double goalMicroseconds = 200;

QApplication& modeSettingsApplication() {
    static int argc = 1;
    static char name[] = "ModeSettingsBench";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own clean-up must not run after the statics it uses are gone.
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A strip on the second of three screens, 40 windows, three Mac-check warnings.
zorlan::ModeSettings::Facts busyStrip(int tick) {
    zorlan::ModeSettings::Facts facts;
    facts.mode = zorlan::WorkspaceMode::strip;
    facts.running = facts.stripRunning = true;
    facts.stripDisplayID = 2;
    facts.stripScopeDescription = "Монитор DELL U2720Q · рабочий стол 2";
    facts.stripSessionCount = 3;
    facts.status = "Окно " + std::to_string(tick % 40 + 1) + " выбрано";
    facts.controls.windowCount = 40;
    facts.controls.selectedIndex = tick % 40;
    facts.controls.arrangementAvailable = true;
    facts.controls.selection = zorlan::StripWidthSelection{zorlan::WindowToken{zorlan::Uuid::random()},
                                                           800.0 + tick % 7, true};
    facts.screens = {{"Встроенный дисплей Retina", 1}, {"DELL U2720Q", 2}, {"LG UltraFine", 3}};
    return facts;
}

const std::optional<std::vector<zorlan::StripMacSetup::Issue>> benchIssues{std::vector<zorlan::StripMacSetup::Issue>{
    {"com.amethyst.Amethyst", "Amethyst тоже управляет окнами."},
    {"stage-manager", "Stage Manager раскладывает окна сам."},
    {"spans-displays", "Мониторы с общими рабочими столами мешают Ленте."},
}};

void BM_GeneralItemsPerPublication(benchmark::State& state) {
    const auto target = zorlan::ModeSettings::Target::of({});
    int tick = 0;
    const auto facts = busyStrip(tick);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto items = zorlan::ModeSettings::general(facts, benchIssues, target);
        benchmark::DoNotOptimize(items);
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        total += spent.count();
        ++tick;
    }
    const double mean = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
    state.counters["build_us"] = mean;
    state.counters["goal_us"] = goalMicroseconds;
    if (state.iterations() >= 5 && mean >= goalMicroseconds)
        state.SkipWithError(("over the goal: " + std::to_string(mean) + " µs").c_str());
}
BENCHMARK(BM_GeneralItemsPerPublication)->Unit(benchmark::kMicrosecond);

// The same publications drawn: only texts and states change, so the widgets are kept.
void BM_GeneralViewPerPublication(benchmark::State& state) {
    modeSettingsApplication();
    zorlan::ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed(sim);
    zorlan::ui::ModeSettingsGeneralView view(nullptr);
    view.setFixedWidth(450);
    auto facts = busyStrip(0);
    view.present(facts, benchIssues);
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        facts.status = "Окно " + std::to_string(tick % 40 + 1) + " выбрано";
        facts.controls.selectedIndex = tick % 40;
        view.present(facts, benchIssues);
    }
    state.counters["builds"] = view.builds();
}
BENCHMARK(BM_GeneralViewPerPublication)->Unit(benchmark::kMicrosecond);

}  // namespace
