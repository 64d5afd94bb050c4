/*
 * Runs a workspace manager over simulated desktops and checks which instances it opens, places,
 * treats as current, hides and closes. An instance is a controller kept under a number, and the
 * registry holds a slot under the same number naming its desktop. Starting and opening leave work
 * on the executor, so the tests run it until idle before they check the outcome. Display 1 has the
 * desktops 101, 102 and the full-screen 104, and display 2 has 201 and 202. Several tests build a
 * controller with a registered number by hand, to show that the manager goes by identity.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "WorkspaceManagerFixture.hpp"
#include "ZorlanCore/WorkspacePreferences.hpp"

namespace zorlan {
namespace {

using ManagerTest = ManagerWorld;

TEST_F(ManagerTest, StartPlacesInstanceOneOnTheActiveDesktopOfItsScreen) {
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    ASSERT_EQ(numbers(), std::vector<int>{1});
    EXPECT_TRUE(manager->hostActive);
    EXPECT_EQ(slotOf(1), 101u);
    EXPECT_TRUE(*at(1).workspaceAvailable);
    // The target is gone once the panel has arrived; it stays set while a move is still under way.
    EXPECT_FALSE(at(1).initialTargetSpace);
    // Instance 1 works on the standard settings themselves, whereas further instances get a suite
    // of their own.
    EXPECT_EQ(at(1).workspaceDefaults.get(), &UserDefaults::standard());
    EXPECT_EQ(router->starts, 1);
}

TEST_F(ManagerTest, StartFindsTheScreenSavedInTheSettings) {
    // The screen index counts from zero, so this saves display 2, whose shown desktop is 201.
    UserDefaults::standard().set("panelDisplayUUID", *SpaceTransferService::displayUUID(*screen(1)));
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    EXPECT_EQ(at(1).screenID, 2u);
    EXPECT_EQ(slotOf(1), 201u);
    EXPECT_TRUE(*at(1).workspaceAvailable);
}

TEST_F(ManagerTest, StartingAgainStopsTheInstanceItReplaces) {
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    // Keeps the replaced controller alive, so that its state and pass count can still be read
    // after the second start.
    const auto earlier = manager->controllers.at(1);
    const std::uint32_t earlierPanel = earlier->panel->windowNumber();
    const auto earlierPasses = passes(*earlier);

    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    ASSERT_EQ(numbers(), std::vector<int>{1});
    EXPECT_NE(manager->controllers.at(1), earlier);
    EXPECT_TRUE(earlier->stopped);
    EXPECT_FALSE(sim.ownWindows().isVisible(earlierPanel));  // its panel is closed, the new one shows
    EXPECT_TRUE(sim.ownWindows().isVisible(panelNumber(1)));
    EXPECT_EQ(slotOf(1), 101u);
    executor.advance(3.0);
    EXPECT_EQ(passes(*earlier), earlierPasses);  // no timer of it runs on
    EXPECT_FALSE(at(1).stopped);
}

TEST_F(ManagerTest, FurtherInstancesTakeTheLowestFreeNumberAndASuiteSeededOnce) {
    startThree();
    // Cleared so that the notice checked at the end can come only from the last opening.
    at(1).message = std::nullopt;
    // Leaves a gap below 3. The next opening fills it, so 1, 3 becomes 1, 2, 3 and not 1, 3, 4.
    manager->requestClose(at(2));
    ASSERT_EQ(numbers(), (std::vector<int>{1, 3}));

    // The suite of 2 was seeded when 2 first opened; what instance 1 changed since does not reach it.
    const auto suite = UserDefaults::suite("com.varnel.app.workspace.2");
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->boolean(WorkspaceInstancePreferences::initializedKey), true);
    // The two settings differ on purpose: seeding the suite a second time would replace right with
    // left.
    suite->set("panelEdge", "right");
    UserDefaults::standard().set("panelEdge", "left");

    manager->openAnotherInstance();
    executor.runUntilIdle();
    ASSERT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(at(2).workspaceDefaults, suite);
    EXPECT_EQ(at(2).workspaceDefaults->suiteName(), "com.varnel.app.workspace.2");
    EXPECT_EQ(suite->string("panelEdge"), "right");
    EXPECT_EQ(slotOf(2), 201u);
    // Opening does not make the new instance current, and the notice appears on instance 1, where
    // the user asked.
    EXPECT_EQ(manager->currentID, 1);
    EXPECT_EQ(at(1).message.get(),
              "Экземпляр 2 открыт на другом рабочем столе. Перейдите к нему через Mission Control.");
    const auto lines = log.messages("Instances");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Instance opened id=2 target=201");
}

TEST_F(ManagerTest, ASuiteThatCannotBeMadeOpensNothingAndSaysNothing) {
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    // Replaced after the start, so instance 1 already has its settings and just the request for
    // number 2 comes back empty.
    manager->profileProvider = [](int number) {
        return number == 1 ? UserDefaults::standard().shared_from_this() : nullptr;
    };
    at(1).message = std::nullopt;
    manager->openAnotherInstance();
    executor.runUntilIdle();
    EXPECT_EQ(numbers(), std::vector<int>{1});
    // The refusal leaves nothing half made: no slot, no panel, no notice and no log line.
    EXPECT_EQ(manager->registry.slots().size(), 1u);
    EXPECT_FALSE(at(1).message.get());
    EXPECT_EQ(panels.size(), 1u);
    EXPECT_TRUE(log.messages("Instances").empty());
}

TEST_F(ManagerTest, TitlesAndInstanceNumbersFollowTheNumberOfInstances) {
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    EXPECT_EQ(panelOf(at(1)).title(), "Zorlan");
    EXPECT_FALSE(*at(1).showsInstanceNumber);

    manager->openAnotherInstance();
    executor.runUntilIdle();
    // A second instance also renames the panel that was already open. The number is shown while
    // there are several instances, so after 1 closes, instance 2 has the plain title although it
    // is still number 2.
    EXPECT_EQ(panelOf(at(1)).title(), "Zorlan — 1");
    EXPECT_EQ(panelOf(at(2)).title(), "Zorlan — 2");
    EXPECT_TRUE(*at(1).showsInstanceNumber);
    EXPECT_TRUE(*at(2).showsInstanceNumber);

    manager->requestClose(at(1));
    EXPECT_EQ(panelOf(at(2)).title(), "Zorlan");
    EXPECT_FALSE(*at(2).showsInstanceNumber);
}

TEST_F(ManagerTest, OpenAnotherInstanceSaysWhyItOpensNothing) {
    const struct {
        const char* name;
        std::function<void(ManagerWorld&)> arrange;
        const char* message;
    } cases[] = {
        {"desktops unavailable on this system",
         [](ManagerWorld& world) {
             world.sim.setOperatingSystemVersion({14, 5, 0}).setBridgedMoveClass(std::nullopt);
         },
         "На этой версии macOS дополнительные экземпляры недоступны: нельзя надёжно определить и закрепить рабочие "
         "столы."},
        {"a panel on its way back",
         [](ManagerWorld& world) {
             // Instance 2 owns 201, but its panel is put on 101 and its moves no longer arrive.
             // Its return therefore cannot finish, and another opening has to wait.
             world.manager->openAnotherInstance();
             world.executor.runUntilIdle();
             world.sim.window(world.panelNumber(2)).movesArrive = false;
             world.putPanel(2, {101});
         },
         "Дождитесь завершения переноса панелей и повторите запуск экземпляра."},
        {"every desktop owned or reserved",
         [](ManagerWorld& world) {
             // The two instances hold 101 and 201, and the reservations take 102 and 202. The
             // full-screen 104 is not offered as a free desktop.
             world.manager->openAnotherInstance();
             world.executor.runUntilIdle();
             world.manager->registry.reserveForeign(102);
             world.manager->registry.reserveForeign(202);
         },
         "Все рабочие столы уже заняты Zorlan. Создайте ещё один стол в Mission Control и повторите."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparateManagerWorld world;
        world.manager->start(nullptr, std::nullopt);
        world.executor.runUntilIdle();
        c.arrange(world);
        // Read after the arrangement, because two of the cases open instance 2 there; the
        // comparison covers just the last request.
        const auto before = world.numbers();
        world.manager->openAnotherInstance();
        world.executor.runUntilIdle();
        EXPECT_EQ(world.numbers(), before);
        EXPECT_EQ(world.at(1).message.get(), c.message);
    }
}

TEST_F(ManagerTest, CurrentPrefersTheLastUsedInstanceOnlyWhileItsDesktopIsShown) {
    startThree();
    // The slots are 101 for instance 1, 201 for 2 and 102 for 3. Since 201 is shown on display 2,
    // the last used instance wins although 101 is shown too.
    manager->setCurrentID(2);
    EXPECT_EQ(manager->current().get(), &at(2));

    sim.setCurrentSpace(2, 202);  // instance 2's desktop is no longer shown: the first shown one by number
    EXPECT_EQ(manager->current().get(), &at(1));
    sim.setCurrentSpace(1, 102);  // nor instance 1's: instance 3's is
    EXPECT_EQ(manager->current().get(), &at(3));
    sim.setCurrentSpace(1, 104);  // nothing shown: the last used one
    EXPECT_EQ(manager->current().get(), &at(2));
}

TEST_F(ManagerTest, ADockClickShowsTheInstanceOnThatScreen) {
    startTwo();
    manager->setCurrentID(1);
    // The point with x 2000 lies on display 2 and the one with x 100 on display 1. The screen
    // clicked outranks the current number, which is 1.
    EXPECT_EQ(manager->dockTarget({2000, 500}).get(), &at(2));
    EXPECT_EQ(manager->dockTarget({100, 500}).get(), &at(1));
    sim.setCurrentSpace(2, 202);
    EXPECT_EQ(manager->dockTarget({2000, 500}).get(), &at(1));  // no active instance there: the current one
}

TEST_F(ManagerTest, ClosingMovesTheCurrentNumberToTheLowestRemaining) {
    startThree();
    manager->setCurrentID(2);
    // Closing the current instance, 2, passes the number to 1, the lowest left. Closing 1 while 3
    // is current changes nothing, and with none left the number falls back to 1.
    manager->requestClose(at(2));
    EXPECT_EQ(numbers(), (std::vector<int>{1, 3}));
    EXPECT_EQ(manager->currentID, 1);
    EXPECT_FALSE(slotOf(2));

    manager->setCurrentID(3);
    manager->requestClose(at(1));
    EXPECT_EQ(manager->currentID, 3);
    manager->requestClose(at(3));
    EXPECT_EQ(manager->currentID, 1);
}

TEST_F(ManagerTest, OnlyACloseRequestForTheLastInstanceEndsThePanelSide) {
    int lastClosed = 0;
    manager->onLastInstanceClosed = [&] { ++lastClosed; };
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    // A copy of the pointer, so that the stopped flag can be read after the close.
    auto instance = manager->controllers.at(1);
    // This way of closing ends even the last instance without calling the handler, so the count
    // stays 0 and the manager can be started again. A close request for the last instance does
    // call it.
    EXPECT_TRUE(manager->closeForStrip(*instance));
    EXPECT_TRUE(instance->stopped);
    EXPECT_EQ(lastClosed, 0);

    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    panelOf(at(1)).pressCloseButton();  // the title-bar button asks the manager
    EXPECT_TRUE(manager->controllers.empty());
    EXPECT_EQ(lastClosed, 1);
}

TEST_F(ManagerTest, ABusyOrForeignInstanceIsNotClosed) {
    startTwo();
    // While an instance collects windows, both ways of closing refuse it.
    at(2).collectingWindows = true;
    manager->requestClose(at(2));
    EXPECT_FALSE(manager->closeForStrip(at(2)));
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));

    // If closing went by number alone, the request for this controller would close the real
    // instance 1.
    const auto stranger = make(true, 1);  // same number, not the registered one
    manager->requestClose(*stranger);
    EXPECT_FALSE(manager->closeForStrip(*stranger));
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(at(1).stopped);

    manager->managementSuspended = true;
    // The instance is no longer busy, so the suspension alone holds back the request below.
    at(2).collectingWindows = false;
    manager->requestClose(at(2));
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(manager->closeForStrip(at(2)));  // the mode switch does not wait for the panel side
}

TEST_F(ManagerTest, OpenPanelRefusesADesktopSomebodyHolds) {
    EXPECT_FALSE(manager->openPanel(101, screen(0)));  // not hosted yet
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    // Two kinds of holder are tried: 101 belongs to instance 1 and 202 to this reservation. The
    // free 201 then opens under the next number, 2.
    manager->registry.reserveForeign(202);
    EXPECT_FALSE(manager->openPanel(101, screen(0)));
    EXPECT_FALSE(manager->openPanel(202, screen(1)));
    EXPECT_EQ(numbers(), std::vector<int>{1});

    EXPECT_TRUE(manager->openPanel(201, screen(1)));
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(slotOf(2), 201u);
}

TEST_F(ManagerTest, OpenPanelWithoutInstancesStartsInstanceOneAndEndsASuspension) {
    // Set by hand in place of a start, which gives an active host that has no instances yet.
    manager->hostActive = true;
    manager->managementSuspended = true;
    panelMovesArrive = false;  // still on its way: the target stands
    EXPECT_TRUE(manager->openPanel(102, screen(0)));
    EXPECT_FALSE(manager->managementSuspended);
    ASSERT_EQ(numbers(), std::vector<int>{1});
    // The slot is claimed at once, before the panel reaches 102, so no other instance can take the
    // desktop in the meantime.
    EXPECT_EQ(slotOf(1), 102u);
    EXPECT_EQ(at(1).initialTargetSpace, 102u);
    EXPECT_EQ(panelOf(at(1)).title(), "Zorlan");
    EXPECT_EQ(router->starts, 1);
}

TEST_F(ManagerTest, HidingRecordsEachPanelsDesktopOnceAndUnhidingKeepsAMinimisedOnes) {
    startTwo();
    // Minimised before hiding, so that unhiding has a reason to keep this panel's recorded desktop
    // while it clears that of instance 2.
    at(1).panelMinimized = true;
    manager->setApplicationHidden(true);
    EXPECT_EQ(at(1).presentationSpaceID, 101u);
    EXPECT_EQ(at(2).presentationSpaceID, 201u);
    EXPECT_TRUE(at(1).applicationHidden);

    const auto generation = at(2).presentationGeneration;
    // Moves the panel between two hide calls. Recording again would give 202 and a new generation,
    // so the unchanged values show that the repeated call does nothing.
    putPanel(2, {202});
    manager->setApplicationHidden(true);
    EXPECT_EQ(at(2).presentationGeneration, generation);
    EXPECT_EQ(at(2).presentationSpaceID, 201u);

    manager->setApplicationHidden(false);
    EXPECT_FALSE(at(1).applicationHidden);
    EXPECT_EQ(at(1).presentationSpaceID, 101u);
    EXPECT_FALSE(at(2).presentationSpaceID);
    // Unhiding counts as a change of its own: the generation moves on although the recorded
    // desktop is simply cleared.
    EXPECT_NE(at(2).presentationGeneration, generation);
}

TEST_F(ManagerTest, InstanceOnSpaceAnswersTheSlotHolder) {
    startTwo();
    EXPECT_EQ(manager->instance(201).get(), &at(2));
    // Desktop 102 exists but no slot names it, so the answer is null.
    EXPECT_EQ(manager->instance(102), nullptr);
}

TEST_F(ManagerTest, StopEndsEveryInstanceAndForgetsTheRegistry) {
    startTwo();
    manager->setCurrentID(2);
    const auto first = manager->controllers.at(1);
    manager->stop();
    EXPECT_TRUE(first->stopped);
    EXPECT_TRUE(manager->controllers.empty());
    EXPECT_TRUE(manager->registry.slots().empty());
    EXPECT_FALSE(manager->hostActive);
    // The current number outlives the stop, so it is no proof that a controller with that number
    // is registered.
    EXPECT_EQ(manager->currentID, 2);
    EXPECT_EQ(router->stops, 1);
}

TEST_F(ManagerTest, ResumingRestartsTheSuspendedInstancesOnce) {
    startTwo();
    // Stopped directly and not through the manager, so both instances stay registered and can be
    // restarted in place.
    at(1).stop();
    at(2).stop();
    manager->resumeManagement();  // not suspended: nothing
    EXPECT_TRUE(at(1).stopped);
    manager->managementSuspended = true;
    manager->resumeManagement();
    EXPECT_FALSE(manager->managementSuspended);
    EXPECT_FALSE(at(1).stopped);
    EXPECT_FALSE(at(2).stopped);
    // One start comes from the manager's start and one from the resumption, however many instances
    // were restarted.
    EXPECT_EQ(router->starts, 2);
}

TEST_F(ManagerTest, ReleaseDropsOnlyTheRegisteredInstancesClaim) {
    startTwo();
    // The last argument names instance 2 as the holder. The question below is asked for instance
    // 1, to which that claim counts as held elsewhere.
    ASSERT_TRUE(manager->registry.claimFinderOpen(700, {1}, DocumentGroup::word(), 2));
    const auto stranger = make(true, 2);
    // Shares the number 2 but is not the registered controller, so its release must leave the
    // claim standing.
    manager->release(700, *stranger);
    EXPECT_TRUE(manager->isReservedElsewhere(700, 1));
    manager->release(700, at(2));
    EXPECT_FALSE(manager->isReservedElsewhere(700, 1));
}

}  // namespace
}  // namespace zorlan
