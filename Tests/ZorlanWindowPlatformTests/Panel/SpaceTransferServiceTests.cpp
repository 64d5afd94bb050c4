/*
 * Checks how the system's managed-display list is turned into desktops per screen, and how a
 * window is traced to the desktop it is on. The tests rewrite that list inside the simulation,
 * renaming or dropping keys, and then ask the service again; it must come to the same desktops
 * from each accepted spelling. Full-screen spaces count as spaces but not as desktops, a
 * difference that runs through the expected values.
 */
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

#include <cctype>

#include "ZorlanWindowPlatformTests/WindowPlatformFixture.hpp"

namespace zorlan {
namespace {

using SpaceTransferService::DesktopLocation;

class SpaceTransferServiceTest : public WindowPlatformTest {
protected:
    // Reduces the service's answer to one screen, as pairs of space id and active flag in the
    // service's own order. The index follows the simulated screen list, and at() throws if there
    // is no such screen.
    std::vector<std::pair<std::uint64_t, bool>> locations(std::size_t screenIndex) {
        const auto screens = sim.screens().screens();
        std::vector<std::pair<std::uint64_t, bool>> result;
        for (const DesktopLocation& location : SpaceTransferService::desktopLocations())
            if (location.screen == screens.at(screenIndex)) result.emplace_back(location.spaceID, location.isActive);
        return result;
    }
    using Locations = std::vector<std::pair<std::uint64_t, bool>>;

    // Applies `edit` to every display entry of the managed-display list.
    void editEntries(std::function<void(mac::Dictionary&)> edit) {
        // The edit is captured by copy, so the stored function stays valid after this helper has
        // returned.
        sim.editManagedDisplays([edit](mac::Value& list) {
            for (mac::Value& entry : *list.asArray()) edit(*entry.asDictionary());
        });
    }
};

TEST_F(SpaceTransferServiceTest, DesktopLocationsListUserDesktopsPerScreen) {
    // Three desktops on the first screen and one on the second.
    EXPECT_EQ(SpaceTransferService::desktopLocations().size(), 4u);  // the full-screen space is left out
    EXPECT_EQ(locations(0), (Locations{{101, true}, {102, false}, {103, false}}));
    EXPECT_EQ(locations(1), (Locations{{201, true}}));
}

TEST_F(SpaceTransferServiceTest, DisplayIdentifiersMatchScreensByUuidIgnoringCaseOrAsMain) {
    editEntries([](mac::Dictionary& entry) {
        std::string id = *entry.string("Display Identifier");
        // The cast to unsigned char is required: tolower is undefined for negative char values
        // other than EOF.
        for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        entry.remove("Display Identifier");
        entry.set("DisplayIdentifier", id);
    });
    EXPECT_EQ(locations(1), (Locations{{201, true}}));

    // Passing nullptr drops the edit made above, so the list has its usual keys again.
    sim.editManagedDisplays(nullptr).setDisplaysShareSpaces(true);
    EXPECT_EQ(locations(0), (Locations{{101, true}, {102, false}, {103, false}}));  // "Main": the first screen

    // Ignoring case applies to the UUIDs only: "main" in lower case matches no screen, and the
    // desktops drop out of the result.
    editEntries([](mac::Dictionary& entry) { entry.set("Display Identifier", "main"); });
    EXPECT_TRUE(SpaceTransferService::desktopLocations().empty());
}

TEST_F(SpaceTransferServiceTest, CurrentDesktopAndIdsUnderTheirAlternateKeys) {
    editEntries([](mac::Dictionary& entry) {
        entry.remove("Current Space");
        // This is a copy of the array, so it has to be set back into the entry once the ids are
        // removed.
        mac::Array spaces = *entry.array("Spaces");
        for (mac::Value& space : spaces) space.asDictionary()->remove("ManagedSpaceID");  // "id64" stays
        entry.set("Spaces", spaces);
    });
    // With no current space named, the desktops are still listed and merely none of them is
    // active.
    EXPECT_EQ(locations(0), (Locations{{101, false}, {102, false}, {103, false}}));
    EXPECT_EQ(SpaceTransferService::userSpaces(), (std::set<std::uint64_t>{101, 102, 103, 201}));

    editEntries([](mac::Dictionary& entry) {
        // Names each display's first space as current, under the other key and by id64 alone; for
        // the first screen that is 101.
        entry.set(
            "CurrentSpace",
            mac::Dictionary{
                {"id64", entry.array("Spaces")->front().asDictionary()->find("id64")->uint64Value().value_or(0)}});
    });
    EXPECT_EQ(locations(0).front(), (std::pair<std::uint64_t, bool>{101, true}));
}

TEST_F(SpaceTransferServiceTest, WindowDesktops) {
    // A window on two desktops at once, so that spaces() and desktop() can be told apart below.
    sim.addWindow(10, 42, {101, 102});
    EXPECT_EQ(SpaceTransferService::spaces(7), (std::vector<std::uint64_t>{101}));
    EXPECT_EQ(SpaceTransferService::spaces(0), (std::vector<std::uint64_t>{}));
    // desktop() answers only for a window on exactly one user desktop; two desktops, a full-screen
    // space and an unknown window all give nothing.
    EXPECT_EQ(SpaceTransferService::desktop(7), 101u);
    EXPECT_EQ(SpaceTransferService::desktop(10), std::nullopt);  // on two desktops
    EXPECT_EQ(SpaceTransferService::desktop(9), std::nullopt);   // full screen
    EXPECT_EQ(SpaceTransferService::desktop(77), std::nullopt);  // unknown
}

TEST_F(SpaceTransferServiceTest, DisplayUuidInTheListsTextForm) {
    const auto screens = sim.screens().screens();
    EXPECT_EQ(SpaceTransferService::displayUUID(*screens[0]), sim.display(1).uuid->uuidString());
    // The screen number is now a text instead of a number, so the screen can no longer be traced
    // to its display and has no UUID to give.
    sim.display(2).screenNumber = mac::Value("two");
    EXPECT_EQ(SpaceTransferService::displayUUID(*sim.screens().screens()[1]), std::nullopt);
}

}  // namespace
}  // namespace zorlan
