/*
 * Checks how the coordinator decides which desktops belong to the strip and how it keeps them in
 * the home file. `markStrip` changes a desktop for the current run and saves its key, made of a
 * display and a desktop UUID; it returns false when a needed write fails. `allowsStrip` gives the
 * state of the run, which can then differ from the store. Marked Spaces are also reserved in the
 * workspace registry once no panel stands there. Further tests fill the file to its limit and
 * check which keys may be dropped, and the last ones cover the panel adapter.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "ModeCoordinatorWorld.hpp"
#include "StripPreferenceTestSupport.hpp"
#include "Zorlan/Modes/PanelModeAdapter.hpp"

namespace zorlan {
namespace {

using ModeCoordinatorDesktopTest = ModeCoordinatorWorld;

TEST_F(ModeCoordinatorDesktopTest, ADesktopWithoutPersistentUUIDsIsAStripDesktopForThisRunOnly) {
    started();
    // Without UUIDs there is no lasting key to save, so only the live Space id can carry the mark.
    const auto desktop = std::optional<NativeWorkspaceIdentity>(NativeWorkspaceIdentity{2, 201, std::nullopt, std::nullopt});
    EXPECT_TRUE(Access::markStrip(*coordinator, *desktop, true));
    EXPECT_FALSE(std::filesystem::exists(homeFile())) << "nothing is written";
    EXPECT_TRUE(Access::allowsStrip(*coordinator, *desktop));
    EXPECT_TRUE(coordinator->reservedStripSpaces().contains(201));
}

TEST_F(ModeCoordinatorDesktopTest, MarkingWritesOnlyWhatChanges) {
    started();
    const auto desktop = identity(2, 201);
    ASSERT_TRUE(Access::markStrip(*coordinator, desktop, true));
    const std::string bytes = *testing::bytesOf(homeFile());
    // With the file gone, a write would bring it back, so its absence below proves that none took
    // place.
    std::filesystem::remove(homeFile());
    EXPECT_TRUE(Access::markStrip(*coordinator, desktop, true));
    EXPECT_FALSE(std::filesystem::exists(homeFile())) << "marking a recorded desktop again writes nothing";
    testing::writeBytes(homeFile(), bytes);

    // Clearing a desktop that is not recorded writes nothing, but still drops its live id and re-synchronises.
    Access::markStrip(*coordinator, identity(2, 202), true);
    const auto anonymous = std::optional<NativeWorkspaceIdentity>(NativeWorkspaceIdentity{2, 202, std::nullopt, std::nullopt});
    EXPECT_TRUE(Access::markStrip(*coordinator, *anonymous, false));
    EXPECT_FALSE(coordinator->liveHomeSpaceIDs().contains(202));
    EXPECT_FALSE(coordinator->reservedStripSpaces().contains(202));
}

TEST_F(ModeCoordinatorDesktopTest, ASpaceHoldingAPanelIsReservedOnlyAfterThePanelLeavesAndThenStaysReserved) {
    started();
    ASSERT_EQ(manager->registry.occupant(101), 1);
    Access::markStrip(*coordinator, identity(1, 101), true);
    EXPECT_FALSE(coordinator->reservedStripSpaces().contains(101)) << "the panel still stands there";
    EXPECT_EQ(manager->registry.occupant(101), 1);

    manager->closeForStrip(at(1));
    // The reservation waits for a synchronisation after the panel has gone; this one finds 101
    // free and enters the foreign occupant.
    Access::syncStripReservations(*coordinator);
    EXPECT_TRUE(coordinator->reservedStripSpaces().contains(101));
    EXPECT_EQ(manager->registry.occupant(101), WorkspaceRegistry::foreignOccupant);

    // The registry forgets it (its owner stopped): the coordinator keeps its reservation until the Space stops being
    // a strip desktop.
    manager->registry.releaseForeign(101);
    Access::syncStripReservations(*coordinator);
    EXPECT_TRUE(coordinator->reservedStripSpaces().contains(101));

    Access::markStrip(*coordinator, identity(1, 101), false);
    EXPECT_FALSE(coordinator->reservedStripSpaces().contains(101));
}

TEST_F(ModeCoordinatorDesktopTest, AFailedClearingWriteStillMakesTheDesktopAPanelDesktopForTheRun) {
    storeHomes({key(2, 201), key(2, 202)});
    started();
    ASSERT_TRUE(coordinator->reservedStripSpaces().contains(201));
    // A folder in place of the home file: every later write of it fails.
    std::filesystem::remove(homeFile());
    std::filesystem::create_directories(homeFile());
    // False reports the failed write alone. The run's state changes all the same, so `allowsStrip`
    // refuses the desktop while its key is still in the store.
    EXPECT_FALSE(Access::markStrip(*coordinator, identity(2, 201), false));
    EXPECT_TRUE(coordinator->homePreferences().workspaces().contains(key(2, 201))) << "the store kept its key";
    EXPECT_FALSE(Access::allowsStrip(*coordinator, identity(2, 201)));
    EXPECT_FALSE(coordinator->reservedStripSpaces().contains(201));
    // The neighbour shows that the failure touched one desktop and not the whole stored set.
    EXPECT_TRUE(Access::allowsStrip(*coordinator, identity(2, 202)));

    // Marking it again makes it a strip desktop at once; the file already says so, so nothing is written.
    EXPECT_TRUE(Access::markStrip(*coordinator, identity(2, 201), true));
    EXPECT_TRUE(Access::allowsStrip(*coordinator, identity(2, 201)));
}

TEST_F(ModeCoordinatorDesktopTest, AKeyWhoseClearingFailedIsDroppedByTheNextWrite) {
    storeHomes({key(2, 201)});
    started();
    {
        // The fault lasts until the end of this block, so the clearing fails and the marking after
        // it can write.
        ScopedFileFaultInjection failing(1);
        EXPECT_FALSE(Access::markStrip(*coordinator, identity(2, 201), false));
    }
    ASSERT_TRUE(Access::markStrip(*coordinator, identity(2, 202), true));
    // The failed clearing had left 201 in the store. The write for 202 leaves it out, so the
    // removal is made up for and not lost.
    EXPECT_EQ(coordinator->homePreferences().workspaces(), (StripWorkspaceKeySet{key(2, 202)}));
}

TEST_F(ModeCoordinatorDesktopTest, AFullHomeFileMakesRoomByDroppingRemovedDesktopsOfConnectedDisplays) {
    StripWorkspaceKeySet keys;
    // 200 desktops of display 1 that were removed, and 56 of a display not connected now.
    for (std::uint32_t n = 1; n <= 200; ++n) keys.insert({*sim.display(1).uuid, testing::uuidNumbered(0x5B, n)});
    const Uuid absentDisplay = testing::uuidNumbered(0xD9, 1);
    for (std::uint32_t n = 1; n <= 56; ++n) keys.insert({absentDisplay, testing::uuidNumbered(0x5C, n)});
    // 200 + 56 keys fill the file. A duplicate among them would leave room, and nothing would have
    // to be dropped.
    ASSERT_EQ(keys.size(), 256u);
    storeHomes(keys);
    started();

    EXPECT_TRUE(Access::markStrip(*coordinator, identity(2, 201), true)) << "the 257th desktop is saved";
    const auto& stored = coordinator->homePreferences().workspaces();
    // The 56 keys of the absent display plus the new one: all 200 of display 1 go, not just the
    // one that was needed.
    EXPECT_EQ(stored.size(), 57u);
    EXPECT_TRUE(stored.contains(key(2, 201)));
    EXPECT_TRUE(stored.contains({absentDisplay, testing::uuidNumbered(0x5C, 1)})) << "an absent display may return";
}

// ---- Room in a full home file, while the list of desktops reads short ----

bool isDisplayEntry(const mac::Value& entry, const std::string& display) {
    const std::string* identifier = entry.asDictionary()->string("Display Identifier");
    // An entry without an identifier matches no display.
    return identifier && *identifier == display;
}

// Applies `edit` to display 2's desktops as the managed-display list gives them, on every read.
void editDisplayTwoSpaces(mac::SimulatedMac& sim, std::function<void(mac::Array&)> edit) {
    const std::string display = sim.display(2).uuid->uuidString();
    // Both values are captured by copy because the edit runs on later reads, after this function
    // has returned.
    sim.editManagedDisplays([display, edit](mac::Value& list) {
        for (mac::Value& entry : *list.asArray())
            if (isDisplayEntry(entry, display)) {
                // A copy, so the edit reaches the entry only when the array is set again below.
                mac::Array spaces = *entry.asDictionary()->array("Spaces");
                edit(spaces);
                entry.asDictionary()->set("Spaces", mac::Value(std::move(spaces)));
            }
    });
}

bool isListedSpace(const mac::Value& space, std::uint64_t id) {
    // Expects each desktop entry to be a dictionary holding this number; neither lookup is
    // checked.
    return space.asDictionary()->number("ManagedSpaceID")->exactUInt64() == id;
}

// One way in which the list of desktops can be incomplete, applied after the coordinator has
// started.
struct ShortDesktopList {
    const char* name;
    std::function<void(mac::SimulatedMac&)> change;
    bool saved;  // display 1's removed desktops make room for the new key
};

// GoogleTest finds this through the argument's type, so it must stay in the same namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const ShortDesktopList& list, std::ostream* out) {
    *out << list.name;
}

// In the first two cases display 1 is still listed normally, so its removed desktops can be told
// from live ones and dropped. In the last two no key is dropped, and the full file cannot take the
// new one.
const ShortDesktopList shortDesktopLists[] = {
    {"display 2's desktops not listed yet",
     [](mac::SimulatedMac& sim) {
         const std::string display = sim.display(2).uuid->uuidString();
         sim.editManagedDisplays([display](mac::Value& list) {
             std::erase_if(*list.asArray(), [&](const mac::Value& entry) { return isDisplayEntry(entry, display); });
         });
     },
     true},
    {"desktop 201 listed without its UUID",
     [](mac::SimulatedMac& sim) {
         editDisplayTwoSpaces(sim, [](mac::Array& spaces) {
             // The desktop is still listed, but its key cannot be formed from this entry, so
             // comparing UUIDs alone would take 201 for removed.
             for (mac::Value& space : spaces)
                 if (isListedSpace(space, 201)) space.asDictionary()->remove("uuid");
         });
     },
     true},
    {"the list reads empty",
     [](mac::SimulatedMac& sim) { sim.editManagedDisplays([](mac::Value& list) { list = mac::Value(mac::Array{}); }); },
     false},
    {"a display plugged in while display 2 lists 202 only",
     [](mac::SimulatedMac& sim) {
         // Display 2 is listed without 201, which looks just like a removal. With a display newly
         // added, the case expects no key to go, not even those of display 1.
         sim.addDisplay(3, {-1280, 0, 1280, 800});
         editDisplayTwoSpaces(sim, [](mac::Array& spaces) {
             std::erase_if(spaces, [](const mac::Value& space) { return isListedSpace(space, 201); });
         });
     },
     false},
};

class ModeCoordinatorShortDesktopListTest : public ModeCoordinatorWorld,
                                            public ::testing::WithParamInterface<ShortDesktopList> {};

TEST_P(ModeCoordinatorShortDesktopListTest, AFullHomeFileDropsOnlyKeysOfDesktopsSurelyRemoved) {
    // The strip desktop 201 of display 2, live all along, and 255 removed desktops of display 1. A 257th desktop is
    // marked while the list of desktops reads short: 201 keeps its key whatever the list leaves out for the moment.
    StripWorkspaceKeySet keys{key(2, 201)};
    for (std::uint32_t n = 1; n <= 255; ++n) keys.insert({*sim.display(1).uuid, testing::uuidNumbered(0x5B, n)});
    storeHomes(keys);
    started();
    ASSERT_TRUE(*coordinator->stripRunning);

    // Applied only now, so the coordinator has started with the full list and 201 in it.
    GetParam().change(sim);
    EXPECT_EQ(Access::markStrip(*coordinator, identity(1, 102), true), GetParam().saved);
    // Loads the file anew, so the checks cover what is on disk and not the coordinator's copy.
    const StripHomePreferences stored(homeFile());
    EXPECT_TRUE(stored.workspaces().contains(key(2, 201)));
    // After a drop only 201 and 102 are left; otherwise all 256 old keys stay.
    EXPECT_EQ(stored.workspaces().size(), GetParam().saved ? 2u : 256u);
}

INSTANTIATE_TEST_SUITE_P(Lists, ModeCoordinatorShortDesktopListTest, ::testing::ValuesIn(shortDesktopLists),
                         [](const ::testing::TestParamInfo<ShortDesktopList>& info) {
                             // GoogleTest allows only letters, digits and underscores here, so
                             // "the list reads empty" becomes "thelistreadsempty". The shortened
                             // names must still differ from each other.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

TEST_F(ModeCoordinatorDesktopTest, ChoosingADisplayNeedsARunningStripAndAConnectedDisplay) {
    storeHomes({key(1, 101), key(2, 201)});
    started();
    ASSERT_TRUE(*coordinator->stripRunning);
    // Display 9 is not connected, so the request is ignored and leaves nothing recorded.
    coordinator->chooseStripDisplay(9);
    EXPECT_FALSE(coordinator->requestedStripDisplayID());
    coordinator->chooseStripDisplay(2);
    EXPECT_EQ(coordinator->requestedStripDisplayID(), 2u);
    EXPECT_EQ(*coordinator->stripDisplayID, 2u);
}

// ---- The panel adapter ----

TEST_F(ModeCoordinatorDesktopTest, ThePanelAdapterCountsOnlyPanelsOnOneOrdinaryDesktop) {
    startTwo();
    PanelModeAdapter adapter(manager, nullptr);
    // The same adapter is asked again after each change below, so it must work out the set anew
    // each time.
    EXPECT_EQ(adapter.homeSpaceIDs(), (std::unordered_set<std::uint64_t>{101, 201}));

    putPanel(2, {201, 202});
    EXPECT_EQ(adapter.homeSpaceIDs(), (std::unordered_set<std::uint64_t>{101})) << "a panel on two desktops";
    putPanel(2, {104});
    EXPECT_EQ(adapter.homeSpaceIDs(), (std::unordered_set<std::uint64_t>{101})) << "a panel on a full-screen desktop";

    // A minimised panel counts through the desktop it remembers.
    at(2).presentationSpaceID = 202;
    // The panel was last put on 104; the remembered 202 is used in its place.
    EXPECT_EQ(adapter.homeSpaceIDs(), (std::unordered_set<std::uint64_t>{101, 202}));
}

TEST_F(ModeCoordinatorDesktopTest, ThePanelAdapterResumesExistingInstancesInsteadOfMakingInstanceOne) {
    startTwo();
    // Kept for comparison: instance 1 must stay the very same controller, not a new one under the
    // old number.
    const auto first = manager->controllers.at(1);
    manager->managementSuspended = true;
    PanelModeAdapter adapter(manager, nullptr);
    adapter.start();
    // Runs whatever `start` queued, so an instance made late would show up in the checks too.
    executor.runUntilIdle();
    EXPECT_FALSE(manager->managementSuspended);
    EXPECT_EQ(manager->controllers.at(1), first);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace zorlan
