/*
 * Tests the command that gathers document windows from other desktops onto the panel's own. The
 * tests place Word documents on numbered desktops, start one or two instances through the manager,
 * call collectAllWindows and step the simulated clock until collectingWindows falls. They then
 * compare the final desktops of the windows with the report in the instance's message. Refusals
 * before the start, progress, interruption by a moved panel or display, windows held by another
 * instance and cancellation are all covered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "WorkspaceManagerFixture.hpp"

namespace zorlan {
namespace {

// Searched for inside the report instead of compared with it, so whatever else the report says
// does not matter.
constexpr const char* interruptedSentence = "Сбор остановлен. Уже перенесённые окна остаются здесь.";

// Word runs with documents that tests place on desktops; instances come from the manager.
class CollectionWorld : public ManagerWorld {
public:
    CollectionWorld() { sim.addApplication(10, "com.microsoft.Word", "Microsoft Word"); }

    // Returns the window held by the simulation, not a copy, so a test can still change it, for
    // example by giving it a moveDelay.
    mac::SimWindow& addDocument(std::uint32_t number, std::vector<std::uint64_t> spaces) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = 10;
        window.title = "Doc" + std::to_string(number) + ".docx";
        window.spaces = std::move(spaces);
        window.document = mac::Value(mac::Url{"file:///Users/anna/Doc" + std::to_string(number) + ".docx"});
        sim.addWindow(std::move(window));
        return sim.window(number);
    }

    // Runs the clock in small steps until the instance is idle again.
    void finish(WorkspaceController& instance) {
        // At most 4000 steps of 0.01 seconds, or 40 simulated seconds, so a run that never ends
        // fails the check below instead of hanging the test.
        for (int step = 0; step < 4000 && *instance.collectingWindows; ++step) executor.advance(0.01);
        ASSERT_FALSE(*instance.collectingWindows);
    }
};

using CollectionCommandTest = CollectionWorld;

// A fixture is abstract until it has a TestBody. The empty one lets a test create whole worlds as
// local objects, a fresh one per table row, so no desktop, display or permission changed by one
// row reaches the next.
class SeparateCollectionWorld final : public CollectionWorld {
    void TestBody() override {}
};

// A refused collection gives its reason at once and leaves no task behind, and the window stays on
// desktop 102.
TEST_F(CollectionCommandTest, ACollectionThatCannotRunSaysWhy) {
    const auto allGroupsOff = [](CollectionWorld& world) {
        world.at(1).preferences.modify([&](WorkspacePreferences& p) {
            for (const auto& group : world.at(1).configurableGroups()) p.setEnabled(false, group);
        });
    };
    const struct {
        const char* name;
        std::function<void(CollectionWorld&)> arrange;
        const char* message;
    } cases[] = {
        {"no kinds, before any other check",
         [&](CollectionWorld& world) {
             // Both obstacles are set together. The message about document types wins, which shows
             // that this check comes before the one for Accessibility.
             allGroupsOff(world);
             world.sim.setAccessibilityTrusted(false);
         },
         "Выберите типы документов в настройках Zorlan."},
        {"no Accessibility", [](CollectionWorld& world) { world.sim.setAccessibilityTrusted(false); },
         "Разрешите управление окнами, чтобы собрать окна."},
        {"another panel on its way back",
         [](CollectionWorld& world) {
             world.manager->openAnotherInstance();
             world.executor.runUntilIdle();
             // Moves of this panel are stopped from arriving before it is put on desktop 101, so
             // its return is still unfinished when the collection is asked for.
             world.sim.window(world.panelNumber(2)).movesArrive = false;
             world.putPanel(2, {101});
         },
         "Дождитесь завершения переноса панелей Zorlan и повторите сбор."},
        {"its desktop not shown", [](CollectionWorld& world) { world.sim.setCurrentSpace(1, 102); },
         "Откройте рабочий стол с панелью Zorlan и повторите сбор."},
        {"desktops cannot be moved between",
         [](CollectionWorld& world) {
             world.sim.setOperatingSystemVersion({14, 5, 0}).setBridgedMoveClass(std::nullopt);
         },
         "На этой версии macOS перенос между рабочими столами недоступен. Перенесите окна через Mission Control."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparateCollectionWorld world;
        world.addDocument(7, {102});
        world.manager->start(nullptr, std::nullopt);
        world.executor.runUntilIdle();
        // The arrangement follows the start, so the instance comes up normally and meets the
        // obstacle only when the command is given.
        c.arrange(world);
        auto& instance = world.at(1);
        instance.collectAllWindows();
        EXPECT_EQ(instance.message.get(), c.message);
        EXPECT_FALSE(*instance.collectingWindows);
        EXPECT_TRUE(instance.collectionTask.isEmpty());
        // Two more seconds show that nothing was merely put off: the window has not moved later
        // either.
        world.executor.advance(2);
        EXPECT_EQ(world.sim.spacesOf(7), std::vector<std::uint64_t>{102});
    }
}

// Follows one whole run over three windows, one of them already on desktop 101. That one is
// counted too, so the progress goes up to 3 of 3 and the report says 3.
TEST_F(CollectionCommandTest, GathersTheWindowsWithProgressAndLeavesTheReport) {
    addDocument(7, {102});
    addDocument(8, {102});
    addDocument(9, {101});
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    auto& instance = at(1);
    executor.cancel(*instance.timer);  // passes below come from the collection alone
    instance.message = "earlier";
    std::vector<std::string> progress;
    const auto subscription =
        instance.collectionProgress.onChange([&](const std::string& text) { progress.push_back(text); });

    // The checks after this call run before the clock moves: the busy flag, the cleared message,
    // the search text and the disabled close button must all be in place when the call returns.
    instance.collectAllWindows();
    EXPECT_TRUE(*instance.collectingWindows);
    EXPECT_FALSE(instance.message.get());
    EXPECT_FALSE(instance.showingCollectionReport);
    EXPECT_EQ(instance.collectionProgress.get(), "Поиск документов…");
    EXPECT_FALSE(panelOf(instance).isButtonEnabled(WorkspacePanel::Button::close));

    // The first entry is the search text, so a second one means that the run has got past its
    // start.
    for (int step = 0; step < 100 && progress.size() < 2; ++step) executor.advance(0.01);
    ASSERT_EQ(progress.size(), 2u);
    instance.collectAllWindows();  // a second press while it runs: not a new run
    EXPECT_EQ(progress.size(), 2u);
    EXPECT_TRUE(instance.collectionTask.isRunning());

    // Notes the number of passes at the moment the busy flag falls. The pass that ends the run
    // comes after that, so the later count has to be at least one higher.
    std::optional<std::size_t> passesAtFinish;
    const auto finished = instance.collectingWindows.onChange([&](const bool& busy) {
        if (!busy && !passesAtFinish) passesAtFinish = passes(instance);
    });
    finish(instance);
    // A single search text shows that the second press did not start the search over.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "Поиск документов…"), 1);
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Сбор окон: 1 из 3"), progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Сбор окон: 3 из 3"), progress.end());
    EXPECT_EQ(instance.collectionProgress.get(), "");
    EXPECT_EQ(instance.message.get(), "Собрано окон: 3.");
    EXPECT_TRUE(instance.showingCollectionReport);
    EXPECT_TRUE(instance.collectionTask.isEmpty());
    EXPECT_TRUE(panelOf(instance).isButtonEnabled(WorkspacePanel::Button::close));
    for (const std::uint32_t window : {7u, 8u, 9u}) EXPECT_EQ(sim.spacesOf(window), std::vector<std::uint64_t>{101});
    // The claims were given back.
    for (const std::uint32_t window : {7u, 8u, 9u}) EXPECT_FALSE(manager->isReservedElsewhere(window, 2));

    // The windows may be laid out at once: a pass ran as the run ended and another follows.
    EXPECT_EQ(instance.settleUntil, WorkspaceController::distantPast);
    EXPECT_TRUE(instance.needsWindowLayout);
    ASSERT_TRUE(passesAtFinish);
    EXPECT_GE(passes(instance), *passesAtFinish + 1);
    const auto afterFinish = passes(instance);
    executor.advance(0.5);
    EXPECT_GT(passes(instance), afterFinish);
}

// Each row lets the first of two windows arrive, disturbs the panel and sees whether the second
// still follows. A move of 1 point is tolerated and one of 3 points stops the run. What was moved
// before the stop is not taken back.
TEST_F(CollectionCommandTest, LeavingThePanelsPlaceStopsTheRunAndKeepsWhatItMoved) {
    const struct {
        const char* name;
        std::function<void(CollectionWorld&)> disturb;
        bool interrupted;
    } cases[] = {
        {"panel moved by 3 points",
         [](CollectionWorld& world) {
             auto frame = world.at(1).panel->frame();
             frame.x += 3;
             world.panelOf(world.at(1)).moveByUser(frame);
         },
         true},
        {"panel moved by 1 point",
         [](CollectionWorld& world) {
             auto frame = world.at(1).panel->frame();
             frame.x += 1;
             world.panelOf(world.at(1)).moveByUser(frame);
         },
         false},
        {"its display unplugged", [](CollectionWorld& world) { world.sim.removeDisplay(2); }, true},
        {"another desktop shown", [](CollectionWorld& world) { world.sim.setCurrentSpace(2, 202); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparateCollectionWorld world;
        // The delay of 0.3 seconds per move leaves a gap between the two windows in which the
        // disturbance can fall.
        world.addDocument(7, {101}).moveDelay = 0.3;
        world.addDocument(8, {101}).moveDelay = 0.3;
        // Instance 1 stands on display 2.
        UserDefaults::standard().set("panelDisplayUUID", *SpaceTransferService::displayUUID(*world.screen(1)));
        world.manager->start(nullptr, std::nullopt);
        world.executor.runUntilIdle();
        auto& instance = world.at(1);
        // Confirms that the panel stands on desktop 201 of display 2. Otherwise the documents on
        // 101 would have nowhere to go and removing display 2 would not touch the panel.
        ASSERT_EQ(world.slotOf(1), 201u);
        instance.collectAllWindows();
        for (int step = 0; step < 400 && *instance.collectionProgress != "Сбор окон: 1 из 2"; ++step)
            world.executor.advance(0.01);
        // The loop also ends when its steps run out, so this makes sure that exactly one window
        // was done before the disturbance.
        ASSERT_EQ(*instance.collectionProgress, "Сбор окон: 1 из 2");
        // The report is read as it is written: the pass that ends the run resets membership after a desktop
        // flip or a display change, which takes a collection report back.
        std::string report;
        // Just real texts are copied, so when the message is cleared later the last report is
        // still here to look at.
        const auto written = instance.message.onChange([&](const std::optional<std::string>& text) {
            if (text) report = *text;
        });
        c.disturb(world);
        world.finish(instance);
        EXPECT_EQ(report.find(interruptedSentence) != std::string::npos, c.interrupted) << report;
        EXPECT_EQ(world.sim.spacesOf(7), std::vector<std::uint64_t>{201});  // collected first, it stays
        // The second window tells the outcomes apart: after a stop it is still on 101, otherwise
        // it has reached 201 like the first.
        EXPECT_EQ(world.sim.spacesOf(8), std::vector<std::uint64_t>{c.interrupted ? 101u : 201u});
    }
}

// Standing on the desktop of instance 2 is enough to keep window 7 there, and a claim alone is
// enough for window 8. That leaves window 9 to collect, hence 1 gathered and 2 left in the report.
TEST_F(CollectionCommandTest, AWindowAnotherInstanceHoldsIsLeftToIt) {
    addDocument(7, {201});  // on instance 2's desktop
    addDocument(8, {102});  // on a free desktop, claimed by instance 2
    addDocument(9, {102});
    startTwo();
    // The claim has to be in the registry before the collection starts, since nothing else ties
    // window 8 on the free desktop 102 to instance 2.
    ASSERT_TRUE(manager->registry.claimFinderOpen(8, {1}, DocumentGroup::word(), 2));
    auto& instance = at(1);
    instance.collectAllWindows();
    finish(instance);
    EXPECT_EQ(instance.message.get(), "Собрано окон: 1. Остались у других экземпляров Zorlan: 2.");
    EXPECT_EQ(sim.spacesOf(7), std::vector<std::uint64_t>{201});
    EXPECT_EQ(sim.spacesOf(8), std::vector<std::uint64_t>{102});
    EXPECT_EQ(sim.spacesOf(9), std::vector<std::uint64_t>{101});
}

// Here the whole run is cancelled, not just cut short: flag, task and progress text must all be
// cleared, or the panel would stay blocked for other commands.
TEST_F(CollectionCommandTest, LosingTheDesktopCancelsTheRunAndFreesThePanel) {
    addDocument(7, {102}).moveDelay = 0.3;
    addDocument(8, {102}).moveDelay = 0.3;
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    auto& instance = at(1);
    instance.collectAllWindows();
    // A move takes 0.3 seconds, so after 0.1 seconds the run cannot have finished yet.
    executor.advance(0.1);
    ASSERT_TRUE(*instance.collectingWindows);
    instance.setWorkspaceAvailable(false);
    // The cancelled task winds up through the executor. The clock is not advanced on purpose here,
    // so the end must not depend on the pending move.
    executor.runUntilIdle();
    EXPECT_FALSE(*instance.collectingWindows);
    EXPECT_TRUE(instance.collectionTask.isEmpty());
    EXPECT_EQ(instance.collectionProgress.get(), "");
    EXPECT_FALSE(instance.mutatingDocuments());
}

}  // namespace
}  // namespace zorlan
