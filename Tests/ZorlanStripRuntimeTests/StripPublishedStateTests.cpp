/*
 * Pins the equality rules of the values the strip publishes: the minimap, the controls, the focus
 * frame and the identity of a native window's lifetime. Most tests build a fixed value, change one
 * part of a copy and compare it with a fresh one. The minimap has two comparisons, full equality
 * and a looser one for drags, and the tests hold them apart. Floating-point rules run through the
 * file: NaN equals nothing, itself included, and the two zeros are equal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <unordered_set>
#include <vector>

#include "ZorlanStripCoreTests/StripFixtures.hpp"
#include "ZorlanStripRuntime/StripFocusFrame.hpp"
#include "ZorlanStripRuntime/StripMinimap.hpp"
#include "ZorlanStripRuntime/StripNativeLifetime.hpp"
#include "ZorlanStripRuntime/StripRuntimeControls.hpp"

namespace zorlan {
namespace {

using fixtures::columnID;
using fixtures::token;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Builds one tile for each group, 400 wide and 12 apart, the first one selected. Three tiles start
// at 0, 412 and 824; x ends at 1236, and taking off the last gap gives a row width of 1224.
StripMinimap minimap(std::vector<const char*> groups = {"text", "pdf", "text"}, bool grouped = true) {
    StripMinimap m{1, {}, 0, 0, 1440, grouped};
    double x = 0;
    for (std::uint32_t i = 0; i < groups.size(); ++i) {
        m.tiles.push_back({columnID(i), token(i), groups[i], "Окно", x, 400, 100, i == 0, 1});
        x += 412;
    }
    m.rowWidth = x - 12;
    return m;
}

TEST(StripMinimapTest, DragTopologyIgnoresWhatADragDoesNotDependOn) {
    const struct {
        const char* name;
        std::function<void(StripMinimap&)> change;
    } cases[] = {
        {"title", [](auto& m) { m.tiles[1].title = "Другое"; }},
        {"width", [](auto& m) { m.tiles[1].width = 500; }},
        {"x", [](auto& m) { m.tiles[2].x = 900; }},
        {"selected", [](auto& m) { m.tiles[0].selected = false; }},
        {"count", [](auto& m) { m.tiles[0].count = 3; }},
        {"token and process", [](auto& m) { m.tiles[0].token = token(9), m.tiles[0].processID = 7; }},
        {"visible part and row", [](auto& m) { m.visibleX = 300, m.visibleWidth = 1000, m.rowWidth = 2000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = minimap();
        c.change(changed);
        // The two checks belong together: the second proves that the change really altered the
        // map, so the first can't pass because nothing happened.
        EXPECT_TRUE(changed.hasSameDragTopology(minimap()));
        EXPECT_NE(changed, minimap());
    }
}

TEST(StripMinimapTest, DragTopologyBreaksOnAnotherShapeOfTiles) {
    const struct {
        const char* name;
        std::function<void(StripMinimap&)> change;
    } cases[] = {
        {"swapped", [](auto& m) { std::swap(m.tiles[0], m.tiles[1]); }},
        {"added", [](auto& m) { m.tiles.push_back(m.tiles[0]), m.tiles.back().id = columnID(9); }},
        {"removed", [](auto& m) { m.tiles.pop_back(); }},
        {"group", [](auto& m) { m.tiles[1].group = "mixed"; }},
        {"grouped", [](auto& m) { m.grouped = false; }},
        {"display", [](auto& m) { m.displayID = 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = minimap();
        c.change(changed);
        // Asked in both directions, because a comparison that walks the tiles of one side could
        // miss an extra tile on the other.
        EXPECT_FALSE(changed.hasSameDragTopology(minimap()));
        EXPECT_FALSE(minimap().hasSameDragTopology(changed));
    }
}

// With grouping, a drag takes the tiles that share the dragged tile's group, even when they aren't
// adjacent: from index 2 in A, B, A it moves 0 and 2. Without grouping it moves the tile alone. A
// source outside the row moves nothing.
TEST(StripMinimapTest, MovingIndicesFollowTheGroupOfTheDraggedTile) {
    const auto grouped = minimap({"A", "B", "A"});
    const auto single = minimap({"A", "B", "A"}, false);
    const struct {
        const char* name;
        // A reference, so the maps above must outlive this table.
        const StripMinimap& map;
        int source;
        std::vector<int> moving;
    } cases[] = {
        {"before the first", grouped, -1, {}}, {"past the last", grouped, 3, {}},
        {"grouped A", grouped, 2, {0, 2}},     {"grouped B", grouped, 1, {1}},
        {"not grouped", single, 2, {2}},       {"not grouped, past the last", single, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.map.movingIndices(c.source), c.moving);
    }
}

// The same column is copied into the column list and into the tab header. A case can therefore
// change one copy and show that the other doesn't hide the difference.
StripRuntimeControls controls() {
    StripColumnControl column{
        columnID(1), ColumnPresentation::tabs, token(1), {{token(1), "Отчёт", 1.0}, {token(2), "Окно", 2.0}}};
    return StripRuntimeControls{
        StripWidthSelection{token(1), 700, true}, false, 2, 0, {{token(3), "Editor", true}}, {column}, true,
        StripTabHeader{column, {0, 25, 1440, 34}}};
}

TEST(StripRuntimeControlsTest, EveryFieldDownToAColumnWindowMakesADifference) {
    EXPECT_EQ(controls(), controls());
    EXPECT_EQ(StripRuntimeControls(), (StripRuntimeControls{std::nullopt, false, 0, 0, {}, {}, false, std::nullopt}));
    const struct {
        const char* name;
        std::function<void(StripRuntimeControls&)> change;
    } cases[] = {
        {"height weight", [](auto& c) { c.columns[0].windows[1].heightWeight = 1.5; }},
        {"title", [](auto& c) { c.columns[0].windows[0].title = "Отчёт 2"; }},
        {"tab header's column", [](auto& c) { c.tabHeader->column.presentation = ColumnPresentation::stack; }},
        {"selection width", [](auto& c) { c.selection->width = 701; }},
        {"no selection", [](auto& c) { c.selection.reset(); }},
        {"floating rejoin", [](auto& c) { c.floatingWindows[0].canRejoin = false; }},
        {"busy", [](auto& c) { c.isBusy = true; }},
        {"NaN width", [](auto& c) { c.selection->width = nan; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh value, so differences don't add up. The NaN case would
        // differ even from an identical copy, as NaN is unequal to itself.
        auto changed = controls();
        c.change(changed);
        EXPECT_NE(changed, controls());
    }
    // Zero and negative zero are the same number.
    auto negativeZero = controls();
    // The fixture's header starts at x 0, so only the sign of the zero changes.
    negativeZero.tabHeader->frame.x = -0.0;
    EXPECT_EQ(negativeZero, controls());
}

TEST(StripFocusFrameTest, ANaNFrameNeverEqualsItself) {
    const StripFocusFrame frame{1, 42, {100, 25, 400, 300}};
    EXPECT_EQ(frame, (StripFocusFrame{1, 42, {100, 25, 400, 300}}));
    const StripFocusFrame unknown{1, 42, {nan, 25, 400, 300}};
    EXPECT_NE(unknown, unknown);
    EXPECT_NE(frame, (StripFocusFrame{1, 43, {100, 25, 400, 300}}));
}

TEST(StripNativeLifetimeTest, EqualsAndHashesOverAllThreeFields) {
    const StripNativeLifetime lifetime{100, 1'700'000'000, 42};
    // The identity lists its numbers in another order, window before start time, and carries a
    // token that plays no part in the lifetime.
    EXPECT_EQ(lifetime, StripNativeLifetime::of(NativeWindowIdentity{token(1), 100, 42, 1'700'000'000}));
    EXPECT_NE(lifetime, (StripNativeLifetime{101, 1'700'000'000, 42}));
    EXPECT_NE(lifetime, (StripNativeLifetime{100, 1'700'000'001, 42}));
    EXPECT_NE(lifetime, (StripNativeLifetime{100, 1'700'000'000, 43}));
    const StripNativeLifetime unknownBirth{100, nan, 42};
    EXPECT_NE(unknownBirth, unknownBirth);

    std::unordered_set<StripNativeLifetime> set{lifetime, {100, 0.0, 42}};
    EXPECT_TRUE(set.contains({100, 1'700'000'000, 42}));
    // Equal keys must hash alike. The two zeros compare equal but differ in their bits, so a hash
    // over the raw bits could miss this entry.
    EXPECT_TRUE(set.contains({100, -0.0, 42}));
    set.insert(unknownBirth);
    // The entry was inserted, yet no lookup can find it, since its start time is unequal to
    // itself.
    EXPECT_FALSE(set.contains(unknownBirth));
}

}  // namespace
}  // namespace zorlan
