// «Собрать все окна» on the demo's two displays: where the virtual seconds of one collection go. The simulated Mac
// answers at once and lands a desktop move after `move_ms`, so every second counted here is a pause of the
// collection itself. Each window that has to come over from another desktop costs, by the collection's own rules,
// the polls until it arrives, a pause of 0.4 s for its application to settle there, and five looks 50 ms apart at
// the frame (after the pause that follows the write); a window already here costs the looks only. `asked_s` sums
// those; `other_s` is the rest of `virtual_s`, time no rule asks for: the goal is 0, and the label says whether a
// run meets it. The phases: `prepare_s` (the press to the first window), `arrive_s` (each move request to
// the window seen on the panel's desktop), `settle_s` (arrival to the frame written), `looks_s` (the frame written
// to the window done), `between_s` (a window's turn to its move or write) and `finish_s` (the last window to the
// report). `cpu_ms` is the CPU time of one collection, which the running program adds to its virtual seconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "PanelBenchStores.hpp"
#include "Support/RecordingPanelSeams.hpp"
#include "Support/SimulatedWorkspacePanel.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Windows/OfficeWindowCollectionService.hpp"
#include "ZorlanCore/PanelGeometry.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Resources.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"

namespace {

using namespace zorlan;
using Service = OfficeWindowCollectionService;

constexpr std::uint64_t kPanelDesktop = 101;

std::string demoScenario() {
    std::ifstream file(resourceFolder() / "Scenarios" / "demo.json", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Five: the demo as it starts, with Word and Preview here beside the panel, and Word on the second display, Excel on
// another desktop and a minimised PDF on the second display's other desktop to bring over. Seven: every window comes
// from elsewhere, the demo's two from the other desktops of the first display, with a Word document more on its
// third desktop and an Excel one more on the second display.
struct CollectionWorld : bench::PanelBenchStores {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("com.zorlan.app.workspace.collection-bench");
    std::shared_ptr<testing::RecordingWorkspaceOwner> owner = std::make_shared<testing::RecordingWorkspaceOwner>();
    std::shared_ptr<WorkspaceController> instance;
    std::vector<std::uint32_t> windows;

    CollectionWorld(int count, double moveDelay) : PanelBenchStores("zorlan-collection-bench") {
        if (!mac::loadScenario(sim, demoScenario(), {}, "/Users/demo")) return;  // no instance: reported below
        windows = {1001, 1002, 1101, 1201, 1202};
        if (count > 5) {
            addDocument(1003, 501, "Письмо.docx", 103, {150, 100, 900, 700});
            addDocument(1103, 502, "Смета.xlsx", 202, {1700, 200, 1100, 750});
            windows.push_back(1003);
            windows.push_back(1103);
            sim.window(1001).spaces = {103};
            sim.window(1201).spaces = {102};
        }
        for (const std::uint32_t window : windows) sim.window(window).moveDelay = moveDelay;
        WorkspaceEnvironment environment;
        environment.makePanel = [this]() -> std::shared_ptr<WorkspacePanel> {
            return std::make_shared<testing::SimulatedWorkspacePanel>(sim);
        };
        instance = WorkspaceController::make(1, defaults, owner, true, collaborators(), std::move(environment));
        instance->start(nullptr, std::nullopt);
        executor.advance(3.0);  // past the first settle period: the panel shows and lays out what is here
    }
    ~CollectionWorld() {
        if (!instance) return;
        instance->stop();
        instance.reset();
    }

    void addDocument(std::uint32_t number, std::int32_t pid, std::string title, std::uint64_t desktop,
                     mac::Rect frame) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = pid;
        window.title = title;
        window.spaces = {desktop};
        window.frame = frame;
        window.document = mac::Value(mac::Url{"file:///Users/demo/Documents/" + title});
        sim.addWindow(std::move(window));
    }
};

// What one collection took, in virtual seconds.
struct Timeline {
    double virtualSeconds = 0, asked = 0, prepare = 0, arrive = 0, settle = 0, looks = 0, between = 0, finish = 0;
    int collected = -1;
    std::string failure;
};

Timeline collectOnce(CollectionWorld& world, double moveDelay) {
    Timeline timeline;
    if (!world.instance) {
        timeline.failure = "the demo scenario did not load";
        return timeline;
    }
    WorkspaceController& instance = *world.instance;
    ManualExecutor& executor = world.executor;
    const auto now = [&] { return executor.virtualClock().uptime(); };
    if (!instance.layout) {
        timeline.failure = "the panel has no layout";
        return timeline;
    }
    const mac::Rect target =
        WorkspaceLayout::quartzFrame(instance.layout->workArea, WorkspaceController::primaryScreenTop());

    struct Watch {
        bool moved = false;
        bool atFrameFirst = false;
        std::optional<double> arrived, framed;
    };
    std::map<std::uint32_t, Watch> watches;
    for (const std::uint32_t window : world.windows) {
        const mac::SimWindow& found = world.sim.window(window);
        watches[window] = {.moved = found.spaces != std::vector<std::uint64_t>{kPanelDesktop},
                           .atFrameFirst = found.frame == target && !found.minimized,
                           .arrived = std::nullopt,
                           .framed = std::nullopt};
    }
    std::vector<double> progress;
    const auto subscription = instance.collectionProgress.onChange([&](const std::string& text) {
        if (text.rfind("Сбор окон", 0) == 0) progress.push_back(now());
    });
    const auto look = [&] {
        for (auto& [window, watch] : watches) {
            const mac::SimWindow& found = world.sim.window(window);
            const bool here = found.spaces == std::vector<std::uint64_t>{kPanelDesktop};
            if (here && !watch.arrived) watch.arrived = now();
            if (here && found.frame == target && !found.minimized && !watch.framed) watch.framed = now();
        }
    };

    const double pressed = now();
    instance.collectAllWindows();
    executor.runUntilIdle();
    look();
    for (int step = 0; step < 100'000 && *instance.collectingWindows; ++step) {
        if (!executor.runNextTimer()) break;
        look();
    }
    if (*instance.collectingWindows) {
        timeline.failure = "the collection did not end";
        return timeline;
    }
    const double ended = now();
    timeline.virtualSeconds = ended - pressed;
    if (progress.size() != world.windows.size() + 1) {
        timeline.failure = "the collection reported " + std::to_string(progress.size()) + " progress steps for " +
                           std::to_string(world.windows.size()) + " windows";
        return timeline;
    }
    timeline.prepare = progress.front() - pressed;
    timeline.finish = ended - progress.back();

    // Windows are handled one at a time, each turn ending with a progress step. A window that moves or is written
    // shows when its turn ran; the turns left over are those of windows already in place, which only look.
    const auto requests = world.sim.moveRequests();
    const double polls = std::ceil(moveDelay / Service::pause - 1e-9) * Service::pause;
    const double looks = Service::settledObservations * Service::pause;
    std::vector<bool> seen(progress.size(), false);
    timeline.collected = 0;
    for (const auto& [window, watch] : watches) {
        if (!watch.framed) continue;
        ++timeline.collected;
        if (!watch.moved && watch.atFrameFirst) continue;
        double requested = *watch.framed;
        for (const auto& request : requests)
            if (request.window == window) {
                requested = request.at;
                break;
            }
        const double first = watch.moved ? requested : *watch.framed;
        std::size_t turn = 1;
        while (turn + 1 < progress.size() && progress[turn] <= first) ++turn;
        seen[turn] = true;
        timeline.between += first - progress[turn - 1];
        if (watch.moved) {
            timeline.arrive += watch.arrived.value_or(requested) - requested;
            timeline.settle += *watch.framed - watch.arrived.value_or(requested);
            timeline.asked += polls + Service::settleAfterMove + looks;
        } else {
            timeline.asked += looks;  // the first look follows the write's pause
        }
        timeline.looks += progress[turn] - *watch.framed;
    }
    for (std::size_t turn = 1; turn < progress.size(); ++turn) {
        if (seen[turn]) continue;
        timeline.looks += progress[turn] - progress[turn - 1];
        timeline.asked += looks - Service::pause;  // already at its frame, the first look counts
    }
    return timeline;
}

void collectAllWindows(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const double moveDelay = static_cast<double>(state.range(1)) / 1000;
    const auto previous = Logger::setSink({});
    Timeline timeline;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<CollectionWorld>(count, moveDelay);
        state.ResumeTiming();
        const double before = bench::cpuMilliseconds();
        timeline = collectOnce(*world, moveDelay);
        cpu += bench::cpuMilliseconds() - before;
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
        if (!timeline.failure.empty()) break;
    }
    Logger::setSink(previous);
    if (!timeline.failure.empty()) {
        state.SkipWithError(timeline.failure.c_str());
        return;
    }
    if (timeline.collected != count) {
        state.SkipWithError(("collected " + std::to_string(timeline.collected) + " windows").c_str());
        return;
    }
    // Virtual time is kept in whole nanoseconds; sums of it are shown to the microsecond.
    const auto seconds = [](double value) { return std::round(value * 1e6) / 1e6 + 0.0; };  // no "-0"
    state.counters["virtual_s"] = seconds(timeline.virtualSeconds);
    state.counters["asked_s"] = seconds(timeline.asked);
    state.counters["other_s"] = seconds(timeline.virtualSeconds - timeline.asked);
    state.counters["prepare_s"] = seconds(timeline.prepare);
    state.counters["arrive_s"] = seconds(timeline.arrive);
    state.counters["settle_s"] = seconds(timeline.settle);
    state.counters["looks_s"] = seconds(timeline.looks);
    state.counters["between_s"] = seconds(timeline.between);
    state.counters["finish_s"] = seconds(timeline.finish);
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.SetLabel(seconds(timeline.virtualSeconds - timeline.asked) <= 0 ? "only the asked waits"
                                                                          : "time beyond the asked waits");
}

}  // namespace

BENCHMARK(collectAllWindows)
    ->ArgNames({"windows", "move_ms"})
    ->Args({5, 0})
    ->Args({7, 0})
    ->Args({7, 120})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
