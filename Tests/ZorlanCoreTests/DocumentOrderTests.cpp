/*
 * Checks how the order of groups and of document cards is restored, extended and rearranged. Group
 * orders are written as string keys and converted by two small helpers, so expected values stay
 * readable, while card orders are plain numeric ids. Both kinds of order follow the same move
 * rule, and an impossible move returns the order unchanged. The functions return a new list, so
 * the cases do not affect one another.
 */
#include "ZorlanCore/DocumentOrder.hpp"

#include <gtest/gtest.h>

namespace zorlan {
namespace {

const std::string customKey = "custom:0E4F8C6A-1B2D-4C3E-9F10-112233445566";

std::vector<std::string> keysOf(const std::vector<DocumentGroup>& groups) {
    std::vector<std::string> keys;
    for (const auto& group : groups) keys.push_back(group.rawValue());
    return keys;
}

// Each key must be valid because the parse result is dereferenced unchecked. Old or malformed keys
// are therefore passed to restoring as plain strings and do not go through here.
std::vector<DocumentGroup> groupsOf(const std::vector<std::string>& keys) {
    std::vector<DocumentGroup> groups;
    for (const auto& key : keys) groups.push_back(*DocumentGroup::fromRawValue(key));
    return groups;
}

// Valid keys keep their stored places, repeats keep the first one, and absent built-in groups are
// added at the end in default order. For pdf, excel, custom, pdf this gives pdf, custom, then
// word, tables and the rest without pdf. Unlike DocumentGroup::restoring, old kind names are
// dropped here and not mapped.
TEST(DocumentGroupOrderTest, RestoringKeepsValidKeysThenAppendsMissingBuiltIns) {
    const struct {
        const char* name;
        std::vector<std::string> stored;
        std::vector<std::string> expected;
    } cases[] = {
        {"empty", {}, {"word", "tables", "presentations", "pdf", "images", "text", "folders", "applications"}},
        {"legacy dropped, custom kept, duplicate collapsed",
         {"pdf", "excel", customKey, "pdf"},
         {"pdf", customKey, "word", "tables", "presentations", "images", "text", "folders", "applications"}},
        {"every legacy kind dropped",
         {"numbers", "powerPoint", "keynote", "sublime", "applications"},
         {"applications", "word", "tables", "presentations", "pdf", "images", "text", "folders"}},
        {"case and white space matter",
         {"Folders", " text", "folders"},
         {"folders", "word", "tables", "presentations", "pdf", "images", "text", "applications"}},
        {"full reverse order kept",
         {"applications", "folders", "text", "images", "pdf", "presentations", "tables", "word"},
         {"applications", "folders", "text", "images", "pdf", "presentations", "tables", "word"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(DocumentGroupOrder::restoring(c.stored)), c.expected);
    }
}

// The moved group takes the position the target had. A onto C in A, B, C, D gives B, C, A, D, and
// D onto B gives A, D, B, C. Landing after the target on the way down lets a group reach the last
// place, and makes a move onto the next neighbour swap the two.
TEST(DocumentGroupOrderTest, MovingLandsAfterTheTargetDownwardsAndBeforeItUpwards) {
    const std::vector<std::string> abcd = {"word", "tables", "pdf", "text"};  // A, B, C, D
    const struct {
        const char* name;
        std::string group, target;
        std::vector<std::string> expected;
    } cases[] = {
        {"A onto C", "word", "pdf", {"tables", "pdf", "word", "text"}},
        {"D onto B", "text", "tables", {"word", "text", "tables", "pdf"}},
        {"last onto first", "text", "word", {"text", "word", "tables", "pdf"}},
        {"first onto last", "word", "text", {"tables", "pdf", "text", "word"}},
        {"onto itself", "pdf", "pdf", abcd},
        {"target missing", "word", "folders", abcd},
        {"group missing", "folders", "word", abcd},
        {"neighbour downwards", "word", "tables", {"tables", "word", "pdf", "text"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(DocumentGroupOrder::moving(*DocumentGroup::fromRawValue(c.group),
                                                    *DocumentGroup::fromRawValue(c.target), groupsOf(abcd))),
                  c.expected);
    }
}

// Stored ids come first in their own order, then unknown current ids in the order they appear,
// without repeats. Stored 5, 3 with current 3, 7, 5, 9 gives 5, 3, 7, 9. An id that is no longer
// current keeps its place, as 2 does in the last row, and repeats within the stored list collapse
// too.
TEST(DocumentOrderTest, MergingAppendsNewIdsAndKeepsStoredOnes) {
    using Ids = std::vector<std::uint64_t>;
    const struct {
        const char* name;
        Ids stored, current, expected;
    } cases[] = {
        {"new ids appended, gone ids kept", {5, 3}, {3, 7, 5, 9}, {5, 3, 7, 9}},
        {"empty stored", {}, {4, 2, 4, 1}, {4, 2, 1}},
        {"empty current", {8, 8, 2}, {}, {8, 2}},
        {"nothing new", {1, 2, 3}, {3, 1}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentOrder::merging(c.stored, c.current), c.expected);
    }
}

// The same rule on ids: 10 moved onto 30 lands after it, and 40 moved onto 20 lands before it. If
// either id is unknown the order comes back unchanged.
TEST(DocumentOrderTest, MovingCardsFollowsTheGroupRule) {
    using Ids = std::vector<std::uint64_t>;
    const Ids order = {10, 20, 30, 40};
    const struct {
        const char* name;
        std::uint64_t id, target;
        Ids expected;
    } cases[] = {
        {"down", 10, 30, {20, 30, 10, 40}}, {"up", 40, 20, {10, 40, 20, 30}}, {"onto itself", 20, 20, order},
        {"unknown target", 20, 99, order},  {"unknown card", 99, 20, order},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentOrder::moving(c.id, c.target, order), c.expected);
    }
    // In an empty order neither id can be found, so the result is empty as well.
    EXPECT_EQ(DocumentOrder::moving(1, 2, {}), Ids{});
    // Only the first occurrence of a repeated id moves.
    EXPECT_EQ(DocumentOrder::moving(1, 3, {1, 2, 1, 3}), (Ids{2, 1, 3, 1}));
}

}  // namespace
}  // namespace zorlan
