/*
 * Pins down how instances share desktops, document groups and windows through one registry. Tests
 * start from a small shared set-up or an empty registry, make a call, then ask the query methods
 * what changed; where a call must be refused, the entire registry is compared with a copy taken
 * before it. Slots come first: a claim by an instance without one is refused. Claims then depend
 * on who owns the window's group on its desktop and on who already holds the window.
 */
#include "ZorlanCore/WorkspaceRegistry.hpp"

#include <gtest/gtest.h>

namespace zorlan {
namespace {

using Slot = WorkspaceRegistry::Slot;
const DocumentGroup& word = DocumentGroup::word();
const DocumentGroup& tables = DocumentGroup::tables();

// Nothing in world() may use 99: the tests below count on it as a desktop without slot or
// reservation.
constexpr std::uint64_t desk10 = 10, desk20 = 20, strip30 = 30, free99 = 99;

// Instance 1 on desktop 10 showing Word and tables, instance 2 on desktop 20 showing Word, desktop 30 reserved
// for the strip, window 500 claimed by instance 2.
WorkspaceRegistry world() {
    WorkspaceRegistry registry;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns one.
    EXPECT_TRUE(registry.assign({1, desk10, {word, tables}}));
    EXPECT_TRUE(registry.assign({2, desk20, {word}}));
    EXPECT_TRUE(registry.reserveForeign(strip30));
    EXPECT_TRUE(registry.claim(500, word, desk20, 2));
    return registry;
}

TEST(WorkspaceRegistryTest, DesktopOccupants) {
    const auto registry = world();
    EXPECT_EQ(registry.occupant(strip30), WorkspaceRegistry::foreignOccupant);
    EXPECT_EQ(registry.occupant(desk20), 2);
    EXPECT_EQ(registry.occupant(free99), std::nullopt);
    EXPECT_EQ(registry.occupant(0), std::nullopt);

    // An occupant is whoever has the desktop; an owner also has to show the group. So desktop 30
    // has an occupant, the strip, but no owner for Word.
    EXPECT_EQ(registry.owner(desk20, word), 2);
    EXPECT_EQ(registry.owner(desk20, tables), std::nullopt);  // instance 2 does not show tables
    EXPECT_EQ(registry.owner(std::nullopt, word), std::nullopt);
    EXPECT_EQ(registry.owner(strip30, word), std::nullopt);
}

TEST(WorkspaceRegistryTest, AssignRefusesTakenDesktops) {
    const struct {
        const char* name;
        Slot slot;
        bool accepted;
    } cases[] = {
        {"desktop 0", {3, 0, {word}}, false},
        {"another instance's desktop", {1, desk20, {word}}, false},
        {"a desktop reserved for the strip", {3, strip30, {word}}, false},
        {"a reserved desktop, even for the strip's pseudo instance",
         {WorkspaceRegistry::foreignOccupant, strip30, {}},
         false},
        {"the instance's own desktop again, new groups", {2, desk20, {tables}}, true},
        {"the instance moves to a free desktop", {2, free99, {word}}, true},
        {"a new instance on a free desktop", {3, free99, {}}, true},
    };
    // A fresh world for each row keeps an accepted assign from deciding the next row: two rows
    // take desktop 99, for instances 2 and 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto registry = world();
        const auto before = registry;
        EXPECT_EQ(registry.assign(c.slot), c.accepted);
        if (!c.accepted) {
            // Refusal has to come before any change. If instance 1 lost desktop 10 while being
            // refused desktop 20, only this comparison would show it.
            EXPECT_EQ(registry, before);
            continue;
        }
        // The slot is replaced as a whole: after {2, desk20, {tables}} instance 2 no longer shows
        // Word.
        EXPECT_EQ(registry.slots().at(c.slot.instanceID), c.slot);
        EXPECT_EQ(registry.occupant(c.slot.spaceID), c.slot.instanceID);
    }

    // An instance that moves leaves its old desktop free.
    auto registry = world();
    ASSERT_TRUE(registry.assign({2, free99, {word}}));
    EXPECT_EQ(registry.occupant(desk20), std::nullopt);
    // Still 2, because slots are keyed by instance and a move overwrites the entry.
    EXPECT_EQ(registry.slots().size(), 2u);
}

TEST(WorkspaceRegistryTest, StripReservations) {
    const struct {
        const char* name;
        std::uint64_t space;
        bool accepted;
    } cases[] = {
        {"desktop 0", 0, false},
        {"a desktop with a slot", desk20, false},
        {"already reserved", strip30, true},
        {"a free desktop", free99, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto registry = world();
        EXPECT_EQ(registry.reserveForeign(c.space), c.accepted);
        // One flag serves both checks because the refused rows, 0 and 20, are desktops world() has
        // not reserved, so a refusal must leave them out of the set.
        EXPECT_EQ(registry.foreignSpaces().contains(c.space), c.accepted);
    }

    auto registry = world();
    const auto before = registry;
    registry.releaseForeign(free99);  // not reserved: nothing happens
    EXPECT_EQ(registry, before);
    registry.releaseForeign(strip30);
    EXPECT_EQ(registry.occupant(strip30), std::nullopt);
    EXPECT_TRUE(registry.assign({3, strip30, {}}));
}

TEST(WorkspaceRegistryTest, ClaimsForCollection) {
    const struct {
        const char* name;
        std::uint32_t window;
        const DocumentGroup& group;
        std::optional<std::uint64_t> space;
        int instance;
        bool accepted;
    } cases[] = {
        {"window 0", 0, word, desk10, 1, false},
        {"no desktop (several or none)", 600, word, std::nullopt, 1, false},
        {"an instance without a slot", 600, word, desk10, 3, false},
        {"a desktop reserved for the strip", 600, word, strip30, 1, false},
        {"another instance's desktop showing the group", 600, word, desk20, 1, false},
        {"another instance's desktop not showing the group", 600, tables, desk20, 1, true},
        {"a window another instance holds", 500, word, desk10, 1, false},
        {"a window the instance holds already", 500, word, desk20, 2, true},
        {"the instance's own desktop", 600, word, desk10, 1, true},
        {"a free desktop", 600, word, free99, 1, true},
    };
    // Ownership is by desktop and group together. Window 600 with Word on desktop 20 is refused to
    // instance 1 because instance 2 shows Word there, while the same window with tables is
    // accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto registry = world();
        const auto before = registry;
        // mayCollect and claim must give the same answer for the same arguments, so asking first
        // is a true forecast of the claim.
        EXPECT_EQ(registry.mayCollect(c.window, c.group, c.space, c.instance), c.accepted);
        EXPECT_EQ(registry, before);  // asking records nothing

        EXPECT_EQ(registry.claim(c.window, c.group, c.space, c.instance), c.accepted);
        if (c.accepted) {
            EXPECT_FALSE(registry.isReservedElsewhere(c.window, c.instance));
            // Accepted rows use instances 1 and 2 only, so this picks the other one, which must
            // see the window as taken.
            EXPECT_TRUE(registry.isReservedElsewhere(c.window, c.instance == 1 ? 2 : 1));
        } else {
            EXPECT_EQ(registry, before);
        }
    }

    WorkspaceRegistry empty;
    EXPECT_FALSE(empty.mayCollect(600, word, desk10, 1));
    EXPECT_FALSE(empty.claim(600, word, desk10, 1));
}

TEST(WorkspaceRegistryTest, AClaimLastsUntilReleasedByItsHolderOrItsInstanceGoes) {
    WorkspaceRegistry registry;
    ASSERT_TRUE(registry.assign({1, desk10, {word}}));
    ASSERT_TRUE(registry.assign({2, desk20, {tables}}));

    EXPECT_TRUE(registry.claim(700, word, free99, 1));
    EXPECT_TRUE(registry.claim(700, word, free99, 1));  // again by the holder
    // Desktop 99 belongs to nobody, so the refusal can come only from instance 1's claim.
    EXPECT_FALSE(registry.claim(700, word, free99, 2));
    EXPECT_TRUE(registry.isReservedElsewhere(700, 2));

    registry.release(700, 2);  // not the holder: the claim stays
    EXPECT_FALSE(registry.claim(700, word, free99, 2));
    registry.release(700, 1);
    EXPECT_FALSE(registry.isReservedElsewhere(700, 2));
    EXPECT_TRUE(registry.claim(700, word, free99, 2));

    // Removing an instance frees every window it claimed, and its desktop.
    EXPECT_TRUE(registry.claim(701, word, desk10, 1));
    EXPECT_TRUE(registry.claim(702, word, desk10, 1));
    // Instance 1 holds two claims here, so stopping at the first would leave 702 reserved.
    registry.remove(1);
    EXPECT_FALSE(registry.slots().contains(1));
    EXPECT_EQ(registry.occupant(desk10), std::nullopt);
    EXPECT_FALSE(registry.isReservedElsewhere(701, 2));
    EXPECT_FALSE(registry.isReservedElsewhere(702, 2));
    EXPECT_TRUE(registry.isReservedElsewhere(700, 1));  // instance 2's claim is untouched
}

TEST(WorkspaceRegistryTest, UpdatingGroupsChangesWhoOwnsADesktopsGroup) {
    auto registry = world();
    registry.updateGroups({tables}, 2);
    EXPECT_EQ(registry.slots().at(2).enabledGroups, std::set<DocumentGroup>{tables});
    EXPECT_EQ(registry.owner(desk20, word), std::nullopt);
    // Desktop 20 is still instance 2's, but the new set replaces {word}, so Word is open to
    // instance 1 there and tables no longer are.
    EXPECT_TRUE(registry.mayCollect(600, word, desk20, 1));
    EXPECT_FALSE(registry.mayCollect(600, tables, desk20, 1));

    const auto before = registry;
    registry.updateGroups({word}, 3);  // no slot: nothing happens
    EXPECT_EQ(registry, before);
}

TEST(WorkspaceRegistryTest, FinderOpenClaims) {
    const std::set<std::uint32_t> existing{400, 401};
    const struct {
        const char* name;
        std::uint32_t window;
        std::set<std::uint32_t> existing;
        const DocumentGroup& group;
        int instance;
        bool accepted;
    } cases[] = {
        {"window 0", 0, existing, word, 1, false},
        {"no windows known before the open", 600, {}, word, 1, false},
        {"a window that was there before", 401, existing, word, 1, false},
        {"an instance without a slot", 600, existing, word, 3, false},
        {"a group the instance does not show", 600, existing, tables, 2, false},
        {"a window another instance holds", 500, existing, word, 1, false},
        {"a window the instance holds already", 500, existing, word, 2, true},
        {"a new window, wherever it stands", 600, existing, word, 2, true},
    };
    // No desktop is passed: a window counts as new when it is not in the set of those known
    // before. An empty set is refused rather than making each window look new.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto registry = world();
        const auto before = registry;
        EXPECT_EQ(registry.claimFinderOpen(c.window, c.existing, c.group, c.instance), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(registry.isReservedElsewhere(c.window, c.instance == 1 ? 2 : 1));
        } else {
            EXPECT_EQ(registry, before);
        }
    }

    WorkspaceRegistry empty;
    EXPECT_FALSE(empty.claimFinderOpen(600, existing, word, 1));
}

}  // namespace
}  // namespace zorlan
