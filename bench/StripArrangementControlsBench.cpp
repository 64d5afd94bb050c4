// The arrangement section follows every publication of the strip's controls: building its model for 20 columns of
// 5 windows must stay under 200 µs. The widgets drawn from it are timed too, for regressions.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Zorlan/Modes/StripArrangementControls.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Settings/StripArrangementView.hpp"

namespace {

constexpr double goalMicroseconds = 200;

QApplication& application() {
    static int argc = 1;
    static char name[] = "StripArrangementControlsBench";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own clean-up must not run after the statics it uses are gone.
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// 20 columns of 5 windows, stacks and tabs by turns, one window selected.
zorlan::StripArrangementControls::Facts twentyColumns() {
    zorlan::StripArrangementControls::Facts facts;
    facts.controls.arrangementAvailable = true;
    facts.status = "Раскладка обновлена. Колонок: 20, окон: 100.";
    for (int i = 0; i < 20; ++i) {
        zorlan::StripColumnControl column;
        column.id = zorlan::Uuid::random();
        column.presentation = i % 2 == 0 ? zorlan::ColumnPresentation::stack : zorlan::ColumnPresentation::tabs;
        for (int j = 0; j < 5; ++j)
            column.windows.push_back({zorlan::WindowToken{zorlan::Uuid::random()},
                                      "Документ " + std::to_string(i * 5 + j) + ".docx", 1.0 + j * 0.25});
        column.selected = column.windows.front().token;
        facts.controls.columns.push_back(std::move(column));
    }
    facts.controls.selection = zorlan::StripWidthSelection{facts.controls.columns[7].windows[2].token, 900, true};
    return facts;
}

zorlan::StripArrangementControls::Target nowhere() {
    return {
        .arrange = [](const zorlan::StripArrangementAction&) {},
        .select = [](const zorlan::WindowToken&) {},
        .group = [](const zorlan::WindowToken&, int, zorlan::ColumnPresentation) {},
    };
}

void BM_ArrangementSectionOfTwentyColumns(benchmark::State& state) {
    const auto facts = twentyColumns();
    const auto target = nowhere();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto section = zorlan::StripArrangementControls::build(facts, target);
        benchmark::DoNotOptimize(section);
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        total += spent.count();
    }
    const double mean = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
    state.counters["build_us"] = mean;
    state.counters["goal_us"] = goalMicroseconds;
    if (state.iterations() >= 5 && mean >= goalMicroseconds) state.SkipWithError("over the goal");
}
BENCHMARK(BM_ArrangementSectionOfTwentyColumns)->Unit(benchmark::kMicrosecond);

// The same publication drawn: the section's widgets made again from scratch.
void BM_ArrangementViewOfTwentyColumns(benchmark::State& state) {
    application();
    zorlan::ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed(sim);
    const auto facts = twentyColumns();
    const auto target = nowhere();
    zorlan::ui::StripArrangementView view;
    view.setFixedWidth(380);
    for (auto _ : state) {
        view.present(facts, target);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_ArrangementViewOfTwentyColumns)->Unit(benchmark::kMillisecond);

}  // namespace
