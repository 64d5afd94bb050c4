/*
 * Checks how strip columns get a category from the types of their windows, and how column order
 * follows from it. Columns and a window-to-type map go into categories, and its result, a map from
 * column id to name, is the form that sorted and moving take. groupOrder merges the names present
 * with a preferred list. Columns are built from small numbers, so an expected order reads as a
 * list of those numbers.
 */
#include "ZorlanStripCore/StripTypeOrdering.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using fixtures::columnID;
using fixtures::token;
namespace Ordering = StripTypeOrdering;

StripArrangementColumn arrangementColumn(std::uint32_t id, std::vector<WindowToken> windows) {
    StripArrangementColumn column;
    column.id = columnID(id);
    column.windows = std::move(windows);
    // front() needs at least one window, so a column built from an empty list keeps its default
    // selection.
    if (!column.windows.empty()) column.selected = column.windows.front();
    return column;
}

std::vector<Uuid> ids(std::initializer_list<std::uint32_t> numbers) {
    std::vector<Uuid> result;
    for (const auto n : numbers) result.push_back(columnID(n));
    return result;
}

TEST(StripTypeOrderingTest, ColumnCategories) {
    const std::vector<StripArrangementColumn> columns{
        arrangementColumn(1, {token(1), token(2)}),
        arrangementColumn(2, {token(3), token(4)}),
        arrangementColumn(3, {token(5)}),
        arrangementColumn(4, {}),
        arrangementColumn(5, {token(6), token(7)}),
    };
    // Tokens 5 and 6 have no type. Column 5 holds 6 and 7, so the untyped window is passed over
    // and "pdf" decides; column 3 has no typed window at all and falls back to "applications", as
    // the empty column 4 does.
    const std::unordered_map<WindowToken, std::string> types{
        {token(1), "word"}, {token(2), "word"}, {token(3), "word"}, {token(4), "tables"}, {token(7), "pdf"}};
    const auto categories = Ordering::categories(columns, types);
    EXPECT_EQ(categories, (Ordering::Categories{{columnID(1), "word"},
                                                {columnID(2), "mixed"},
                                                {columnID(3), "applications"},
                                                {columnID(4), "applications"},
                                                {columnID(5), "pdf"}}));
}

TEST(StripTypeOrderingTest, GroupOrderAndSorting) {
    const std::vector<std::string> present{"tables", "word", "", "tables"};
    const std::vector<std::string> preferred{"word", "", "pdf"};
    // Preferred names lead even when no column has them, as "pdf" shows. The remaining present
    // names follow without repeats, and empty names drop out of both lists.
    EXPECT_EQ(Ordering::groupOrder(present, preferred), (std::vector<std::string>{"word", "pdf", "tables"}));

    // A tables, B word, C no category, D tables, E the empty category.
    const Ordering::Categories categories{
        {columnID(1), "tables"}, {columnID(2), "word"}, {columnID(4), "tables"}, {columnID(5), ""}};
    const std::vector<std::string> word{"word"};
    // Column 2 leads as "word", 1 and 4 share "tables" and keep their input order, and 3 has no
    // category, so it goes last.
    EXPECT_EQ(Ordering::sorted(ids({1, 2, 3, 4}), categories, word), ids({2, 1, 4, 3}));
    EXPECT_EQ(Ordering::sorted(ids({5, 3, 1, 2}), categories, word), ids({2, 1, 5, 3})) << "last, in input order";
    EXPECT_EQ(Ordering::sorted(ids({1, 2}), categories, {}), ids({1, 2}));
}

TEST(StripTypeOrderingTest, MovingSingleColumns) {
    const Ordering::Categories none;
    // Taking 1 out of 1, 2, 3, 4 leaves 2, 3, 4, and a rightward move puts it after its target 3.
    // A move that cannot be made gives nullopt, which callers can tell from an unchanged list.
    const struct {
        const char* name;
        std::vector<Uuid> ids;
        std::uint32_t source, target;
        std::optional<std::vector<Uuid>> expected;
    } cases[] = {
        {"rightwards lands after", ids({1, 2, 3, 4}), 1, 3, ids({2, 3, 1, 4})},
        {"leftwards lands before", ids({1, 2, 3, 4}), 4, 2, ids({1, 4, 2, 3})},
        {"onto the neighbour", ids({1, 2}), 1, 2, ids({2, 1})},
        {"onto itself", ids({1, 2, 3, 4}), 1, 1, std::nullopt},
        {"source not listed", ids({1, 2, 3, 4}), 9, 2, std::nullopt},
        {"target not listed", ids({1, 2, 3, 4}), 1, 9, std::nullopt},
        {"repeated id", ids({1, 2, 3, 2}), 1, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ordering::moving(c.ids, columnID(c.source), columnID(c.target), none, false), c.expected);
    }
}

TEST(StripTypeOrderingTest, MovingWholeGroups) {
    // A1 = 1, B1 = 2, A2 = 3, C1 = 4; the categories are A, B, A and C.
    const Ordering::Categories categories{
        {columnID(1), "A"}, {columnID(2), "B"}, {columnID(3), "A"}, {columnID(4), "C"}};
    const auto order = ids({1, 2, 3, 4});
    // Group A is 1 and 3. Taking both out leaves 2, 4, and they go in after 4 in their own order,
    // giving 2, 4, 1, 3. A repeated id refuses the move even when it is neither source nor target.
    const struct {
        const char* name;
        std::vector<Uuid> ids;
        std::uint32_t source, target;
        std::optional<std::vector<Uuid>> expected;
    } cases[] = {
        {"A1 onto C1 takes A2 along", order, 1, 4, ids({2, 4, 1, 3})},
        {"C1 onto B1", order, 4, 2, ids({1, 4, 2, 3})},
        {"same category", order, 1, 3, std::nullopt},
        {"source without a category", ids({1, 2, 3, 4, 5}), 5, 2, std::nullopt},
        {"target without a category", ids({1, 2, 3, 4, 5}), 2, 5, std::nullopt},
        {"repeated id", ids({1, 2, 3, 4, 4}), 1, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ordering::moving(c.ids, columnID(c.source), columnID(c.target), categories, true), c.expected);
    }
}

}  // namespace
}  // namespace zorlan
