/*
 * Checks how a macOS list of displays and their Spaces becomes a list of desktop identities, and
 * how the boot session UUID is read. The decode tests build dictionaries by hand with userSpace
 * and entry, pass them to decode with a display ID, an optional display UUID and a primary flag,
 * and compare the identities or just their IDs. Input that is ambiguous or malformed as a whole
 * gives an empty result, while a single unsuitable Space is merely dropped. The later tests
 * install a simulated Mac first, because the display list and the boot session come from the
 * system installed at the time of the call.
 */
#include "ZorlanSpaces/NativeWorkspaceIdentity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"

namespace zorlan {
namespace {

using mac::Array;
using mac::Dictionary;
using mac::Value;

const Uuid displayA = *Uuid::parse("6A1E5D2C-1B3F-4C7A-9D8E-0F1A2B3C4D5E");
const Uuid displayB = *Uuid::parse("7B2F6E3D-2C4A-4D8B-8E9F-1A2B3C4D5E6F");
// Digits only, so this UUID reads the same in upper and lower case; tests of letter case need
// spaceY.
const Uuid spaceX = *Uuid::parse("11111111-2222-4333-8444-555555555555");
const Uuid spaceY = *Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");

// Writes the same number under both ID keys, so tests about one key or about keys that disagree
// build their dictionary by hand. Without a UUID the key is absent rather than empty.
Dictionary userSpace(std::uint64_t id, std::optional<Uuid> uuid = std::nullopt) {
    Dictionary space{{"type", 0}, {"ManagedSpaceID", id}, {"id64", id}};
    if (uuid) space.set("uuid", uuid->uuidString());
    return space;
}

// The identifier is a Value rather than a UUID because it may also be "Main" or a UUID spelled in
// lower case.
Dictionary entry(Value identifier, Array spaces) {
    return Dictionary{{"Display Identifier", std::move(identifier)}, {"Spaces", std::move(spaces)}};
}

// Keeps order and duplicates, so comparing the result also checks the order in which decode
// returns the desktops.
std::vector<std::uint64_t> spaceIDs(const std::vector<NativeWorkspaceIdentity>& identities) {
    std::vector<std::uint64_t> result;
    for (const auto& identity : identities) result.push_back(identity.spaceID);
    return result;
}

// An entry matches by the display's UUID in either letter case, or by the exact text "Main" if the
// display is primary. Exactly one entry must match: a primary display with both a UUID entry and a
// "Main" entry gets nothing, since neither is preferred.
TEST(NativeWorkspaceIdentityDecodeTest, PicksTheOneEntryOfTheDisplay) {
    // Space 5 marks the right entry; decoys hold 9 or 6, so a wrong pick shows up in the ID and
    // not just in the count.
    const Array spaces{userSpace(5)};
    const struct {
        const char* name;
        std::vector<Dictionary> entries;
        std::optional<Uuid> displayUUID;
        bool primary;
        bool found;
    } cases[] = {
        {"by UUID",
         {entry(displayB.uuidString(), {userSpace(9)}), entry(displayA.uuidString(), spaces)},
         displayA,
         false,
         true},
        {"by lower-case UUID", {entry("6a1e5d2c-1b3f-4c7a-9d8e-0f1a2b3c4d5e", spaces)}, displayA, false, true},
        {"Main on the primary display", {entry("Main", spaces)}, displayA, true, true},
        {"Main on the primary display without UUID", {entry("Main", spaces)}, std::nullopt, true, true},
        {"Main on another display", {entry("Main", spaces)}, displayA, false, false},
        {"Main on another display without UUID", {entry("Main", spaces)}, std::nullopt, false, false},
        {"main in lower case", {entry("main", spaces)}, displayA, true, false},
        {"UUID but none asked for", {entry(displayA.uuidString(), spaces)}, std::nullopt, true, false},
        {"DisplayIdentifier without the blank",
         {Dictionary{{"DisplayIdentifier", displayA.uuidString()}, {"Spaces", spaces}}},
         displayA,
         false,
         true},
        {"Display Identifier not text, DisplayIdentifier matches",
         {Dictionary{{"Display Identifier", 1}, {"DisplayIdentifier", displayA.uuidString()}, {"Spaces", spaces}}},
         displayA,
         false,
         true},
        {"no identifier", {Dictionary{{"Spaces", spaces}}}, displayA, true, false},
        {"no entry matches", {entry(displayB.uuidString(), spaces)}, displayA, false, false},
        {"two entries with the UUID",
         {entry(displayA.uuidString(), spaces), entry(displayA.uuidString(), {userSpace(6)})},
         displayA,
         false,
         false},
        {"UUID entry and Main entry both match the primary",
         {entry(displayA.uuidString(), spaces), entry("Main", {userSpace(6)})},
         displayA,
         true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = NativeWorkspaceIdentity::decode(c.entries, 3, c.displayUUID, c.primary);
        if (c.found) {
            ASSERT_EQ(result.size(), 1u);
            // The display ID and UUID come from the arguments, not from the entry. A "Main" entry
            // thus yields displayA when that was passed, and no UUID when none was.
            EXPECT_EQ(result[0], (NativeWorkspaceIdentity{3, 5, c.displayUUID, std::nullopt}));
        } else {
            EXPECT_TRUE(result.empty());
        }
    }
}

TEST(NativeWorkspaceIdentityDecodeTest, RejectsDisplayZeroAndMalformedSpaceLists) {
    // This list is well formed and would decode for display 1, so display ID 0 alone causes the
    // empty result below.
    const std::vector<Dictionary> good{entry("Main", {userSpace(5)})};
    EXPECT_TRUE(NativeWorkspaceIdentity::decode(good, 0, std::nullopt, true).empty());

    // Here the whole list is refused. In the last case Space 5 is valid, yet the bare number 6
    // beside it discards it too, unlike a dictionary with a bad type or ID, which is dropped
    // alone.
    const struct {
        const char* name;
        Dictionary entry;
    } cases[] = {
        {"no Spaces", Dictionary{{"Display Identifier", "Main"}}},
        {"Spaces not an array", Dictionary{{"Display Identifier", "Main"}, {"Spaces", userSpace(5)}}},
        {"an element not a dictionary", entry("Main", {userSpace(5), Value(6)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(NativeWorkspaceIdentity::decode(std::vector{c.entry}, 1, std::nullopt, true).empty());
    }
}

TEST(NativeWorkspaceIdentityDecodeTest, ReadsAtMost128Spaces) {
    Array spaces;
    for (std::uint64_t id = 1; id <= 128; ++id) spaces.emplace_back(userSpace(id));
    EXPECT_EQ(NativeWorkspaceIdentity::decode(std::vector{entry("Main", spaces)}, 1, std::nullopt, true).size(), 128u);
    // One element over the limit empties the result; it is not cut down to the first 128.
    spaces.emplace_back(userSpace(129));
    EXPECT_TRUE(NativeWorkspaceIdentity::decode(std::vector{entry("Main", spaces)}, 1, std::nullopt, true).empty());
    // Dropped Spaces count too: 129 elements are too many even when only one is a user desktop.
    Array mostlyFullScreen{userSpace(1)};
    // IDs 2 to 129 add 128 full-screen Spaces to the one user desktop, which makes 129 elements.
    for (std::uint64_t id = 2; id <= 129; ++id) mostlyFullScreen.emplace_back(Dictionary{{"type", 4}, {"id64", id}});
    EXPECT_TRUE(
        NativeWorkspaceIdentity::decode(std::vector{entry("Main", mostlyFullScreen)}, 1, std::nullopt, true).empty());
}

TEST(NativeWorkspaceIdentityDecodeTest, KeepsOnlyUserDesktopsWithValidIds) {
    const double inf = std::numeric_limits<double>::infinity();
    // A Space is kept if its type is the number 0 and its ID is a positive whole number that fits
    // 64 bits. ManagedSpaceID is preferred, and id64 steps in when that key is absent or not a
    // number. The largest ID must come back exactly: passed through a double, 2^64 - 1 would round
    // up to 2^64.
    const struct {
        const char* name;
        Dictionary space;
        std::optional<std::uint64_t> kept;
    } cases[] = {
        {"user desktop", userSpace(5), 5},
        {"type 0 as double", Dictionary{{"type", 0.0}, {"ManagedSpaceID", 5}}, 5},
        {"full screen", Dictionary{{"type", 4}, {"ManagedSpaceID", 5}}, std::nullopt},
        {"other type", Dictionary{{"type", 2}, {"ManagedSpaceID", 5}}, std::nullopt},
        {"no type", Dictionary{{"ManagedSpaceID", 5}}, std::nullopt},
        {"type as text", Dictionary{{"type", "0"}, {"ManagedSpaceID", 5}}, std::nullopt},
        {"type NaN", Dictionary{{"type", std::nan("")}, {"ManagedSpaceID", 5}}, std::nullopt},
        {"only id64", Dictionary{{"type", 0}, {"id64", 5}}, 5},
        {"ManagedSpaceID not a number", Dictionary{{"type", 0}, {"ManagedSpaceID", "5"}, {"id64", 6}}, 6},
        {"ManagedSpaceID wins", Dictionary{{"type", 0}, {"ManagedSpaceID", 5}, {"id64", 6}}, 5},
        {"no id", Dictionary{{"type", 0}}, std::nullopt},
        {"id 0", Dictionary{{"type", 0}, {"ManagedSpaceID", 0}}, std::nullopt},
        {"negative id", Dictionary{{"type", 0}, {"ManagedSpaceID", -5}}, std::nullopt},
        {"fractional id", Dictionary{{"type", 0}, {"ManagedSpaceID", 2.5}}, std::nullopt},
        {"infinite id", Dictionary{{"type", 0}, {"ManagedSpaceID", inf}}, std::nullopt},
        {"NaN id", Dictionary{{"type", 0}, {"ManagedSpaceID", std::nan("")}}, std::nullopt},
        {"whole double id", Dictionary{{"type", 0}, {"ManagedSpaceID", 7.0}}, 7},
        {"largest 64-bit id", Dictionary{{"type", 0}, {"ManagedSpaceID", std::numeric_limits<std::uint64_t>::max()}},
         std::numeric_limits<std::uint64_t>::max()},
        {"id beyond 64 bits", Dictionary{{"type", 0}, {"ManagedSpaceID", 1e30}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The valid neighbour 99 tells a dropped Space from a rejected list. For "id 0" the result
        // is {99}, for "ManagedSpaceID not a number" it is {6, 99}; an empty result fails every
        // case.
        const auto result = NativeWorkspaceIdentity::decode(std::vector{entry("Main", {c.space, userSpace(99)})}, 1,
                                                            std::nullopt, true);
        std::vector<std::uint64_t> expected;
        if (c.kept) expected.push_back(*c.kept);
        expected.push_back(99);
        EXPECT_EQ(spaceIDs(result), expected);
    }
}

TEST(NativeWorkspaceIdentityDecodeTest, SpaceUuidIsOptionalAndCopiesTheDisplayFields) {
    // A uuid that is not text or does not parse costs the desktop its UUID but not its place in
    // the result.
    Dictionary notText = userSpace(3);
    notText.set("uuid", 12);
    Dictionary garbled = userSpace(4);
    garbled.set("uuid", "not-a-uuid");
    Dictionary lowerCase = userSpace(5);
    lowerCase.set("uuid", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
    // The full-screen Space 9 sits between desktops 1 and 2 to show that dropping it leaves the
    // order of the others intact.
    const Array spaces{
        userSpace(1, spaceX), Dictionary{{"type", 4}, {"id64", 9}}, userSpace(2), notText, garbled, lowerCase};
    const std::vector<Dictionary> entries{entry(displayA.uuidString(), spaces)};
    const std::vector<NativeWorkspaceIdentity> expected{
        {7, 1, displayA, spaceX},       {7, 2, displayA, std::nullopt}, {7, 3, displayA, std::nullopt},
        {7, 4, displayA, std::nullopt}, {7, 5, displayA, spaceY},
    };
    EXPECT_EQ(NativeWorkspaceIdentity::decode(entries, 7, displayA, false), expected);
}

TEST(NativeWorkspaceIdentityDecodeTest, DuplicateIdsOrUuidsRejectTheWholeDisplay) {
    // Duplicates are judged on decoded values, so an ID found under id64 clashes with the same ID
    // under ManagedSpaceID, and letter case does not tell UUIDs apart. Missing UUIDs do not count
    // as equal, and a full-screen Space is out before its ID could clash.
    const struct {
        const char* name;
        Array spaces;
        bool empty;
    } cases[] = {
        {"same id", {userSpace(1), userSpace(2), userSpace(1)}, true},
        {"same id, one by id64", {userSpace(1), Dictionary{{"type", 0}, {"id64", 1}}}, true},
        {"same uuid", {userSpace(1, spaceX), userSpace(2, spaceX)}, true},
        {"same uuid in another case",
         {userSpace(1, spaceY), Dictionary{{"type", 0}, {"id64", 2}, {"uuid", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"}}},
         true},
        {"two without uuid", {userSpace(1), userSpace(2)}, false},
        {"same id, one full screen", {userSpace(1), Dictionary{{"type", 4}, {"id64", 1}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NativeWorkspaceIdentity::decode(std::vector{entry("Main", c.spaces)}, 1, std::nullopt, true).empty(),
                  c.empty);
    }
}

TEST(NativeWorkspaceIdentityTest, EqualIdentitiesHashAlike) {
    const NativeWorkspaceIdentity a{1, 5, displayA, spaceX};
    // Each of the other three differs from the first in one field: space UUID, display UUID or
    // display ID. A size of 4 shows that equality takes all three into account.
    std::unordered_set<NativeWorkspaceIdentity> set{
        a, {1, 5, displayA, std::nullopt}, {1, 5, std::nullopt, spaceX}, {2, 5, displayA, spaceX}};
    EXPECT_EQ(set.size(), 4u);
    EXPECT_TRUE(set.contains(NativeWorkspaceIdentity{1, 5, displayA, spaceX}));
    // Equal values must hash alike, or an unordered_set could miss an element it holds.
    EXPECT_EQ(std::hash<NativeWorkspaceIdentity>{}(a), std::hash<NativeWorkspaceIdentity>{}({1, 5, displayA, spaceX}));
}

// The display list as the window server gives it, through the shim, decoded for each screen.
TEST(NativeWorkspaceIdentityTest, SharedDesktopsBelongToThePrimaryScreenOnly) {
    // Declared before the ScopedSystem built from it, so it is destroyed after it.
    mac::SimulatedMac sim;
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102).addFullScreenSpace(103);
    sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
    mac::ScopedSystem installed(sim);

    // Fetches the list anew on every call, so a change made to sim between calls is seen. The list
    // stays in a local while the loop holds references to its elements.
    const auto decodeScreen = [&](std::uint32_t id, bool primary) {
        std::vector<Dictionary> entries;
        const auto list = VRNManagedDisplays();
        for (const auto& value : *list)
            if (value.asDictionary()) entries.push_back(*value.asDictionary());
        return NativeWorkspaceIdentity::decode(entries, id, sim.display(id).uuid, primary);
    };

    // Full-screen Space 103 is missing from the expected desktops of screen 1.
    EXPECT_EQ(decodeScreen(1, true),
              (std::vector<NativeWorkspaceIdentity>{{1, 101, sim.display(1).uuid, sim.space(101).uuid},
                                                    {1, 102, sim.display(1).uuid, sim.space(102).uuid}}));
    EXPECT_EQ(spaceIDs(decodeScreen(2, false)), std::vector<std::uint64_t>{201});

    // With shared Spaces the second screen gets nothing, neither its former 201 nor a copy of the
    // primary screen's desktops, so no desktop is reported for two screens.
    sim.setDisplaysShareSpaces(true);
    EXPECT_EQ(spaceIDs(decodeScreen(1, true)), (std::vector<std::uint64_t>{101, 102}));
    EXPECT_TRUE(decodeScreen(2, false).empty());
}

class BootSessionTest : public ::testing::Test {
protected:
    // Must stay above installed: members are built in this order and destroyed in reverse, and
    // installed is initialized from sim.
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
};

TEST_F(BootSessionTest, ReadsTheZeroTerminatedUuidOfSensibleSize) {
    const std::string uuid = "0B0C5E1D-95C3-4F2E-9E1A-2D5B7C1F0A42";
    // The accepted sizes here run from the bare 36 characters to 255 bytes; one more byte of
    // padding is refused although the UUID in it is intact. Zeros are appended as characters,
    // because a "\0" literal would be taken as an empty C string and add nothing.
    const struct {
        const char* name;
        std::optional<std::string> value;
        std::optional<Uuid> session;
    } cases[] = {
        {"canonical", uuid + '\0', Uuid::parse(uuid)},
        {"lower case", "0b0c5e1d-95c3-4f2e-9e1a-2d5b7c1f0a42" + std::string(1, '\0'), Uuid::parse(uuid)},
        {"padded with zeros to 255 bytes", uuid + std::string(255 - uuid.size(), '\0'), Uuid::parse(uuid)},
        {"without terminating zero", uuid, Uuid::parse(uuid)},
        {"256 bytes", uuid + std::string(256 - uuid.size(), '\0'), std::nullopt},
        {"1 byte", std::string(1, '\0'), std::nullopt},
        {"empty", std::string(), std::nullopt},
        {"not a uuid", "boot-session" + std::string(1, '\0'), std::nullopt},
        {"text after the uuid", uuid + "x" + std::string(1, '\0'), std::nullopt},
        {"read fails", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh simulated Mac per case is needed because the first result is remembered for the
        // installed system; reusing one would return the first case's answer throughout.
        mac::SimulatedMac world;
        world.setBootSessionValue(c.value);
        mac::ScopedSystem install(world);
        EXPECT_EQ(NativeWorkspaceIdentity::bootSession(), c.session);
    }
}

TEST_F(BootSessionTest, IsReadOncePerProcess) {
    // This first call fixes the value, so it has to precede the change below, which must then have
    // no effect.
    EXPECT_EQ(NativeWorkspaceIdentity::bootSession(), mac::SimulatedMac::defaultBootSession());
    sim.setBootSessionValue(std::nullopt);
    EXPECT_EQ(NativeWorkspaceIdentity::bootSession(), mac::SimulatedMac::defaultBootSession());

    // Installing another simulated Mac starts with nothing remembered, so the failed read is seen
    // here instead of the UUID kept for sim.
    mac::SimulatedMac failing;
    failing.setBootSessionValue(std::nullopt);
    mac::ScopedSystem install(failing);
    EXPECT_EQ(NativeWorkspaceIdentity::bootSession(), std::nullopt);
    // The value is now readable, so the missing result below can only come from the remembered
    // failure.
    failing.setBootSessionValue(mac::SimulatedMac::defaultBootSession().uuidString() + '\0');
    EXPECT_EQ(NativeWorkspaceIdentity::bootSession(), std::nullopt);  // a failed read is not retried
}

}  // namespace
}  // namespace zorlan
