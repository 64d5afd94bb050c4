/*
 * Checks how the manager assigns desktops to instances and document windows to instances. The
 * registry holds a slot per instance, foreign reservations and window claims; validate compares a
 * panel's actual desktop with them and either accepts it, moves the slot, or hides the panel and
 * sends it back. Move requests go out when the executor runs, so the tests validate first, then
 * run it and look at the last request. Window claims depend on the same validation: while a panel
 * is out of place, claims are refused. In these worlds desktops 101 and 102 belong to display 1,
 * and 201 and 202 to display 2.
 */
#include <gtest/gtest.h>

#include <string>

#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"
#include "WorkspaceManagerFixture.hpp"

namespace zorlan {
namespace {

using InstancePlacementTest = ManagerWorld;

const std::string conflictMessage =
    "Этот рабочий стол занят другим экземпляром Zorlan. Панель возвращается на прежний стол.";

// The desktop the last move request sent that window to; none without one.
std::optional<std::uint64_t> lastMoveOf(mac::SimulatedMac& sim, std::uint32_t window) {
    // Overwritten at every match, so the newest request for this window remains.
    std::optional<std::uint64_t> space;
    for (const auto& request : sim.moveRequests())
        if (request.window == window) space = request.space;
    return space;
}

TEST_F(InstancePlacementTest, APanelDraggedOntoAnotherInstancesDesktopHidesAndGoesBack) {
    const struct {
        const char* name;
        bool ownerShowsNotice;
    } cases[] = {{"owner without a notice", false}, {"owner showing a notice", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A world of its own for each case, because a conflict changes slots, notices and settings
        // windows that the next case would inherit.
        SeparateManagerWorld world;
        world.startTwo();
        auto& moved = world.at(2);
        auto& holder = world.at(1);
        OperationNotice shown;
        shown.title = "Собрано";
        if (c.ownerShowsNotice) holder.operationNotice = shown;
        moved.showSettings();
        // Instance 2 holds slot 201; desktop 101 is instance 1's, so this placement is a conflict.
        world.putPanel(2, {101});

        EXPECT_FALSE(world.manager->validate(moved));
        EXPECT_FALSE(*moved.workspaceAvailable);
        EXPECT_TRUE(moved.hiddenForWorkspaceConflict);
        EXPECT_EQ(moved.panel->alphaValue(), 0.0);
        ASSERT_EQ(world.settingsWindows.size(), 1u);
        EXPECT_EQ(world.settingsWindows[0]->closes, 1);
        EXPECT_EQ(moved.message.get(), conflictMessage);
        ASSERT_TRUE(*holder.operationNotice);
        if (c.ownerShowsNotice) {
            // The holder already shows something to the user, and the conflict must not replace
            // it. Comparing the id proves it is the same notice.
            EXPECT_EQ((*holder.operationNotice)->id, shown.id);
        } else {
            EXPECT_EQ((*holder.operationNotice)->title, "Этот рабочий стол занят");
            EXPECT_EQ((*holder.operationNotice)->detail, "Экземпляр 2 возвращается на свой стол.");
            EXPECT_TRUE((*holder.operationNotice)->warning);
            EXPECT_FALSE((*holder.operationNotice)->needsAutomation);
        }
        world.executor.runUntilIdle();  // the return's first check asks for the move
        EXPECT_EQ(lastMoveOf(world.sim, world.panelNumber(2)), 201u);
        // A refused move leaves the slot alone, and that slot is where the panel is sent back to.
        EXPECT_EQ(world.slotOf(2), 201u);
        EXPECT_TRUE(*holder.workspaceAvailable);

        // Back on its own desktop, the next validation shows it again.
        EXPECT_EQ(world.sim.spacesOf(world.panelNumber(2)), std::vector<std::uint64_t>{201});
        EXPECT_TRUE(world.manager->validate(moved));
        EXPECT_EQ(moved.panel->alphaValue(), 1.0);
        EXPECT_FALSE(moved.hiddenForWorkspaceConflict);
    }
}

TEST_F(InstancePlacementTest, AConflictingPanelWhoseDesktopWentTakesTheFirstFreeOneOrStaysHidden) {
    startTwo();
    putPanel(2, {101});
    // Display 2 takes desktop 201 with it, so instance 2's slot no longer names a place to return
    // to.
    sim.removeDisplay(2);
    putPanel(2, {101});
    // Desktop 101 is held by instance 1 and 102 is now reserved, which leaves no free desktop.
    manager->registry.reserveForeign(102);
    EXPECT_FALSE(manager->validate(at(2)));
    EXPECT_EQ(slotOf(2), 201u);  // nowhere to go: it waits, hidden
    EXPECT_FALSE(lastMoveOf(sim, panelNumber(2)));
    EXPECT_EQ(at(2).panel->alphaValue(), 0.0);

    manager->registry.releaseForeign(102);
    // Validation still refuses, since the panel stands on 101, but it already gives the instance
    // slot 102. The move itself is asked for once the executor runs.
    EXPECT_FALSE(manager->validate(at(2)));
    EXPECT_EQ(slotOf(2), 102u);
    executor.runUntilIdle();
    EXPECT_EQ(lastMoveOf(sim, panelNumber(2)), 102u);
}

TEST_F(InstancePlacementTest, ADesktopReservedForTheStripIsAConflictWithoutANotice) {
    startTwo();
    // A foreign reservation has no instance behind it. The conflict is the same for the arriving
    // panel, but there is no holder to show a notice.
    manager->registry.reserveForeign(102);
    putPanel(1, {102});
    EXPECT_FALSE(manager->validate(at(1)));
    EXPECT_EQ(at(1).message.get(), conflictMessage);
    EXPECT_FALSE(*at(1).operationNotice);
    EXPECT_FALSE(*at(2).operationNotice);
    executor.runUntilIdle();
    EXPECT_EQ(lastMoveOf(sim, panelNumber(1)), 101u);
}

TEST_F(InstancePlacementTest, APanelMovedToAFreeDesktopTakesItAsItsNewSlot) {
    startTwo();
    at(2).showSettings();
    putPanel(2, {202});
    // Desktop 202 has no holder, so the drag is taken as the user's choice: the slot follows the
    // panel instead of the panel being sent back.
    EXPECT_TRUE(manager->validate(at(2)));
    EXPECT_EQ(slotOf(2), 202u);
    EXPECT_EQ(settingsWindows.back()->closes, 1);  // the move was accepted
    EXPECT_TRUE(manager->validate(at(2)));
    // The count stays at 1 because a panel already on its slot is not a new move, and an open
    // settings window would be left alone.
    EXPECT_EQ(settingsWindows.back()->closes, 1);  // staying put accepts nothing new
}

TEST_F(InstancePlacementTest, APanelOnNoSingleDesktopIsAvailableOnlyAloneAndWithoutASlot) {
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    putPanel(1, {101, 102});  // shown on all desktops
    EXPECT_FALSE(manager->validate(at(1)));
    // Removing the slot lets the same position pass: with one instance and no slot there is
    // nothing that two desktops could contradict.
    manager->registry.remove(1);
    EXPECT_TRUE(manager->validate(at(1)));
    EXPECT_TRUE(*at(1).workspaceAvailable);
}

TEST_F(InstancePlacementTest, TwoInstancesThatCannotTellTheirDesktopsAdmitNoWindow) {
    startTwo();
    sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
    sim.addWindow(700, 10, {101});
    // Ties document 5 to window 700, so ownership can be asked about by document.
    at(1).windowIDs[5] = 700;
    sim.window(panelNumber(1)).spacesUnreadable = true;
    sim.window(panelNumber(2)).spacesUnreadable = true;
    // With two instances, a panel whose desktop cannot be read might stand on the other's, so both
    // are refused and no document window counts as owned.
    EXPECT_FALSE(manager->validate(at(1)));
    EXPECT_FALSE(manager->validate(at(2)));
    EXPECT_FALSE(at(1).ownsDocumentWindow(5));
    EXPECT_FALSE(manager->collectionContextValid());
}

TEST_F(InstancePlacementTest, AWindowIsOwnedOnlyWhileValidationAcceptsAndNobodyElseHoldsIt) {
    startTwo();
    sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
    sim.addWindow(700, 10, {101});
    at(1).windowIDs[5] = 700;
    EXPECT_TRUE(at(1).ownsDocumentWindow(5));

    // Instance 2 now holds the window, which outweighs the fact that it stands on instance 1's
    // desktop.
    ASSERT_TRUE(manager->registry.claimFinderOpen(700, {1}, DocumentGroup::word(), 2));
    EXPECT_FALSE(at(1).ownsDocumentWindow(5));
    // Releases the claim, so that the refusal below can only come from the panel's position.
    manager->registry.release(700, 2);

    putPanel(1, {201});  // on instance 2's desktop: refused
    EXPECT_FALSE(at(1).ownsDocumentWindow(5));
}

TEST_F(InstancePlacementTest, AnOffScreenPanelStandsOnTheDesktopItWasRecordedOn) {
    startTwo();
    // A minimised panel has no desktop to read, so the recorded one is compared with the slot. It
    // must match and must still exist: 201 passes, 202 does not, and 201 fails as well once
    // display 2 is gone.
    at(2).presentationSpaceID = 201;
    putPanel(2, {});  // minimised: on no desktop
    EXPECT_TRUE(manager->validate(at(2)));
    at(2).presentationSpaceID = 202;  // not its slot
    EXPECT_FALSE(manager->validate(at(2)));
    at(2).presentationSpaceID = 201;
    sim.removeDisplay(2);
    EXPECT_FALSE(manager->validate(at(2)));
}

TEST_F(InstancePlacementTest, AnInstanceOpenedForADesktopIsPlacedOnlyOnceItsPanelIsThere) {
    manager->hostActive = true;
    panelMovesArrive = false;  // the start's own passes would otherwise find it arrived
    ASSERT_TRUE(manager->openPanel(102, screen(0)));
    executor.runUntilIdle();
    auto& instance = at(1);
    EXPECT_EQ(lastMoveOf(sim, panelNumber(1)), 102u);  // its first validation sent it there
    EXPECT_FALSE(*instance.workspaceAvailable);

    putPanel(1, {101});
    // Counted before validating, so that a repeated request would show as a larger number.
    const auto requests = sim.moveRequests().size();
    EXPECT_FALSE(manager->validate(instance));
    executor.runUntilIdle();
    // The accepted request's return still waits for the panel to arrive: it is not asked again meanwhile.
    EXPECT_EQ(sim.moveRequests().size(), requests);
    EXPECT_EQ(instance.initialTargetSpace, 102u);

    // Arrival on the target ends the placement: the next validation clears initialTargetSpace,
    // shows the panel and records 102 as the slot.
    putPanel(1, {102});
    EXPECT_TRUE(manager->validate(instance));
    EXPECT_FALSE(instance.initialTargetSpace);
    EXPECT_EQ(instance.panel->alphaValue(), 1.0);
    EXPECT_EQ(slotOf(1), 102u);
}

// Mended: the registry's refusal of the start desktop was not heeded, and validation then accepted the target
// without asking who held it, so a panel started on the strip's desktop would have acted there.
TEST_F(InstancePlacementTest, APanelStartedOnADesktopTheStripReservedDoesNotActThere) {
    // Reserved before the start, so the instance meets the conflict on its very first validation.
    manager->registry.reserveForeign(101);
    panelMovesArrive = false;  // held on the reserved desktop, where every pass meets the conflict
    manager->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    auto& instance = at(1);
    // The instance was started without a target desktop, so it goes through the ordinary conflict
    // path and not through the first placement.
    EXPECT_FALSE(instance.initialTargetSpace);
    EXPECT_FALSE(*instance.workspaceAvailable);
    EXPECT_TRUE(instance.hiddenForWorkspaceConflict);
    EXPECT_EQ(instance.message.get(), conflictMessage);
    EXPECT_EQ(slotOf(1), 102u);  // the first free desktop, where it is sent
    EXPECT_EQ(lastMoveOf(sim, panelNumber(1)), 102u);
    putPanel(1, {102});
    EXPECT_TRUE(manager->validate(instance));
    EXPECT_FALSE(instance.hiddenForWorkspaceConflict);
}

TEST_F(InstancePlacementTest, AFailedFirstPlacementFallsBackForALoneInstance) {
    manager->hostActive = true;
    ASSERT_TRUE(manager->openPanel(102, screen(0)));
    auto& instance = at(1);
    // Moves are blocked before the panel is put on 101, so it stays there while the placement is
    // declared failed.
    sim.window(panelNumber(1)).movesArrive = false;
    putPanel(1, {101});
    // Called directly rather than by waiting for the return to use up its checks.
    manager->failInitialPlacement(instance);
    // A lone instance is kept and works where its panel stands, since closing it would leave the
    // user with none.
    ASSERT_EQ(numbers(), std::vector<int>{1});
    EXPECT_FALSE(instance.initialTargetSpace);
    EXPECT_TRUE(*instance.workspaceAvailable);
    EXPECT_EQ(instance.panel->alphaValue(), 1.0);
    EXPECT_EQ(slotOf(1), 101u);  // where its panel is
    EXPECT_EQ(instance.message.get(),
              "Не удалось назначить выбранный рабочий стол. Панель работает в прежнем режиме; дополнительные "
              "экземпляры доступны после определения её стола.");
}

TEST_F(InstancePlacementTest, AFailedFirstPlacementClosesOneOfSeveralEvenWhenBusy) {
    int lastClosed = 0;
    manager->onLastInstanceClosed = [&] { ++lastClosed; };
    startThree();
    // Collecting windows would normally count as busy; a failed first placement closes the
    // instance all the same.
    at(3).collectingWindows = true;
    // A copy of the pointer keeps the controller alive after the manager drops it, so its stopped
    // flag can still be read.
    const auto third = manager->controllers.at(3);
    manager->failInitialPlacement(*third);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(third->stopped);
    EXPECT_FALSE(slotOf(3));
    // The closed instance can no longer show anything, so the message appears on a remaining one.
    EXPECT_EQ(at(1).message.get(),
              "Не удалось разместить экземпляр 3 на свободном столе. Другие панели и документы остались на месте.");
    // Two instances remain, so the callback for the last one closing must not fire.
    EXPECT_EQ(lastClosed, 0);
}

TEST_F(InstancePlacementTest, AScreenMayBeChosenWhenItsShownDesktopIsFreeOrOwn) {
    startTwo();
    // Display 2 currently shows desktop 201, which is instance 2's: taken for instance 1, its own
    // for instance 2.
    EXPECT_FALSE(manager->canChooseScreen(screen(1), at(1)));
    EXPECT_TRUE(manager->canChooseScreen(screen(1), at(2)));
    EXPECT_TRUE(manager->canChooseScreen(screen(0), at(1)));

    at(1).chooseScreen(screen(1));
    EXPECT_EQ(at(1).message.get(), "На рабочем столе этого экрана уже есть экземпляр Zorlan. Выберите свободный стол.");
    EXPECT_EQ(at(1).screenID, 1u);

    // What counts is the desktop a display shows at the moment. With the free 202 in front,
    // instance 1 may choose the same display.
    sim.setCurrentSpace(2, 202);
    EXPECT_TRUE(manager->canChooseScreen(screen(1), at(1)));
}

// Adds one Word window for each kind of position before any instance starts; the tests refer to
// them by number.
class ClaimTest : public ManagerWorld {
public:
    ClaimTest() {
        sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
        sim.addWindow(700, 10, {201});       // on instance 2's desktop
        sim.addWindow(701, 10, {102});       // on a free desktop
        sim.addWindow(702, 10, {102, 202});  // on two desktops
        sim.addWindow(703, 10, {101});       // on instance 1's desktop
    }
};

TEST_F(ClaimTest, AWindowGoesToOneInstanceAtATime) {
    startTwo();
    EXPECT_FALSE(manager->canCollect(700, OfficeKind::word, at(1)));
    EXPECT_TRUE(manager->canCollect(700, OfficeKind::word, at(2)));
    EXPECT_TRUE(manager->belongsToAnotherInstance(700, OfficeKind::word, at(1)));
    EXPECT_FALSE(manager->belongsToAnotherInstance(700, OfficeKind::word, at(2)));
    // Window 701 stands on a free desktop, so it belongs to nobody yet and either instance may
    // claim it, whichever comes first.
    EXPECT_FALSE(manager->belongsToAnotherInstance(701, OfficeKind::word, at(1)));

    EXPECT_TRUE(manager->claim(701, OfficeKind::word, at(1)));
    EXPECT_FALSE(manager->canCollect(701, OfficeKind::word, at(2)));
    EXPECT_FALSE(manager->claim(701, OfficeKind::word, at(2)));
    // Released by its holder, the window is open to the other instance again.
    manager->release(701, at(1));
    EXPECT_TRUE(manager->claim(701, OfficeKind::word, at(2)));

    EXPECT_FALSE(manager->canCollect(702, OfficeKind::word, at(1)));  // no single desktop
}

TEST_F(ClaimTest, NoWindowIsGrantedWhileAnyPanelIsOutOfPlace) {
    startTwo();
    // A controller that is not one of the manager's own is refused even for a window on a free
    // desktop.
    const auto stranger = make(true, 1);
    EXPECT_FALSE(manager->canCollect(701, OfficeKind::word, *stranger));
    EXPECT_FALSE(manager->claim(701, OfficeKind::word, *stranger));

    sim.window(panelNumber(2)).movesArrive = false;
    putPanel(2, {101});
    // Instance 1 is in its place, yet it gets nothing either: one misplaced panel makes the whole
    // context invalid, because desktops no longer tell whose window is whose.
    EXPECT_FALSE(manager->collectionContextValid());
    EXPECT_FALSE(manager->canCollect(701, OfficeKind::word, at(1)));
    EXPECT_FALSE(manager->claim(701, OfficeKind::word, at(1)));
}

TEST_F(ClaimTest, ASavedSetWindowIsClaimedOnlyWhileTheSetOpens) {
    startTwo();
    auto& instance = at(1);
    // The refusals below take one condition at a time: the set must be opening, the window on a
    // single desktop, no collection running and the group enabled. With all of them met, the same
    // window 701 is granted further down.
    EXPECT_FALSE(manager->claimSavedSetWindow(701, OfficeKind::word, {703}, instance));  // not opening a set
    instance.openingSavedSet = true;
    EXPECT_FALSE(manager->claimSavedSetWindow(702, OfficeKind::word, {703}, instance));  // on two desktops
    instance.collectingWindows = true;
    EXPECT_FALSE(manager->claimSavedSetWindow(701, OfficeKind::word, {703}, instance));
    instance.collectingWindows = false;
    instance.preferences.modify([](WorkspacePreferences& p) { p.setEnabled(false, DocumentGroup::word()); });
    EXPECT_FALSE(manager->claimSavedSetWindow(701, OfficeKind::word, {703}, instance));
    instance.preferences.modify([](WorkspacePreferences& p) { p.setEnabled(true, DocumentGroup::word()); });

    // The list names the windows that were there before the set opened. 701 is not in it, so it is
    // treated as newly opened and reserved against instance 2; 703 is in it and gets an ordinary
    // claim.
    EXPECT_TRUE(manager->claimSavedSetWindow(701, OfficeKind::word, {703}, instance));  // new: a Finder open
    EXPECT_TRUE(manager->isReservedElsewhere(701, 2));
    EXPECT_TRUE(manager->claimSavedSetWindow(703, OfficeKind::word, {703}, instance));  // there before: a claim
    // An application window that was there before, on another instance's desktop, stays there.
    EXPECT_FALSE(manager->claimSavedSetWindow(700, OfficeKind::applications, {700, 703}, instance));
}

TEST_F(ClaimTest, CardsWhoseWindowsStandOnAnotherInstancesDesktopArePruned) {
    startTwo();
    auto& instance = at(1);
    std::vector<OfficeDocument> cards;
    for (const auto& [id, window] :
         std::vector<std::pair<std::uint64_t, std::uint32_t>>{{1, 700}, {2, 701}, {3, 703}}) {
        OfficeDocument card;
        card.id = id;
        card.windowID = window;
        card.kind = OfficeKind::word;
        cards.push_back(card);
    }
    // Card 1 points at window 700 on instance 2's desktop and is dropped. Card 2 on the free
    // desktop 102 and card 3 on instance 1's own 101 stay, in their old order.
    instance.documents = cards;
    instance.pruneTransferredDocuments();
    std::vector<std::uint64_t> kept;
    for (const auto& card : *instance.documents) kept.push_back(card.id);
    EXPECT_EQ(kept, (std::vector<std::uint64_t>{2, 3}));
}

TEST_F(InstancePlacementTest, OnlyTheLowestNumberedInstanceRunsThePermissionSetup) {
    sim.setAccessibilityTrusted(false);
    sim.simulatedScreenCapture().setAccessGranted(false);
    startTwo();
    // Two instances start without access, but one prompt appears: the setup belongs to instance 1.
    EXPECT_EQ(sim.trustPromptCount(), 1u);

    sim.setAccessibilityTrusted(true);
    at(2).preferences.modify([](WorkspacePreferences& p) { p.cardDisplayMode = CardDisplayMode::thumbnails; });
    at(2).requestThumbnailPermission();  // instance 1 shows icons; instance 2's mode decides
    executor.runUntilIdle();
    EXPECT_EQ(sim.simulatedPermissions().captureRequestCount(), 1u);
    // The request made through instance 2 is carried out by the lowest instance, so no task
    // appears on instance 2 itself.
    EXPECT_TRUE(at(2).permissionTask.isEmpty());
    EXPECT_EQ(manager->lowestInstance().get(), &at(1));

    // The role is not fixed to number 1; once that instance closes, the lowest remaining one takes
    // over.
    manager->requestClose(at(1));
    EXPECT_EQ(manager->lowestInstance().get(), &at(2));
}

}  // namespace
}  // namespace zorlan
