/*
 * Plays mouse and wheel events into a `MinimapInteraction` and checks which callbacks come out. A
 * press on the track starts a drag at once; the release then selects the tile, sends a move or
 * does nothing, depending on how far the pointer went and where it ended. Scrolling goes to
 * `onScroll`, whose end signal comes from a timer for the wheel and from the gesture's phase for
 * the trackpad. A changed set of columns or a cancel ends a drag early, and the release is then
 * ignored.
 */
#include "Zorlan/Modes/MinimapInteraction.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "MacPlatform/InputMonitors.hpp"
#include "Support/MinimapTestModels.hpp"

namespace zorlan {
namespace {

using testing::minimapOfTiles;

// The arguments of one `onMove` call. `expected` is the order of all tile ids as the view knew it,
// before the move.
struct Moved {
    Uuid source, target;
    std::vector<Uuid> expected;
    bool grouped = false;
    friend bool operator==(const Moved&, const Moved&) = default;
};
using Scrolled = std::tuple<double, bool, bool>;

// The view's rules in a 246 × 44 panel (tile i spans 8 + 48 i to 53 + 48 i; the track ends at 152), recording
// every callback.
class MinimapInteractionTest : public ::testing::Test {
public:
    // Declared before `view`, so it exists for the view's whole life. Tests advance its clock to
    // reach the delayed end of a wheel scroll.
    ManualExecutor executor;
    MinimapInteraction view;
    std::vector<WindowToken> selected;
    std::vector<Moved> moves;
    // Each entry holds the distance, whether the scroll ended, and whether it came from a tracked
    // gesture; a wheel gives false.
    std::vector<Scrolled> scrolls;
    // Counts beginnings and ends alike: 1 while a drag is held, 2 once it is dropped or cancelled.
    int dragChanges = 0;
    int panelModes = 0;
    int settings = 0;

    MinimapInteractionTest() {
        view.setBounds({0, 0, 246, 44});
        view.onSelect = [this](const WindowToken& token) { selected.push_back(token); };
        view.onMove = [this](const Uuid& s, const Uuid& t, const std::vector<Uuid>& e, bool g) {
            moves.push_back({s, t, e, g});
        };
        view.onScroll = [this](double points, bool ended, bool tracking) {
            scrolls.emplace_back(points, ended, tracking);
        };
        view.onDragChanged = [this] { ++dragChanges; };
        view.onPanelMode = [this] { ++panelModes; };
        view.onSettings = [this] { ++settings; };
    }

    void dragAndDrop(double from, std::vector<double> path, Point to) {
        view.mouseDown({from, 20});
        for (double x : path) view.mouseDragged({x, 20});
        view.mouseUp(to);
    }
    std::vector<Uuid> ids(const StripMinimap& model) {
        std::vector<Uuid> result;
        for (const auto& tile : model.tiles) result.push_back(tile.id);
        return result;
    }
};

TEST_F(MinimapInteractionTest, APressMovedFourPointsOrLessSelectsItsTile) {
    const StripMinimap model = minimapOfTiles({"a", "a", "b"});
    view.setModel(model);
    // Exactly 4 points of travel, the most that still counts as a click.
    dragAndDrop(78, {82}, {82, 20});
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], model.tiles[1].token);
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(dragChanges, 2);  // began and ended
    EXPECT_FALSE(view.drag());
}

TEST_F(MinimapInteractionTest, WhereADropLandsDecidesBetweenMoveAndNothing) {
    const struct {
        const char* name;
        bool grouped;
        double from;
        std::vector<double> path;
        // A release still counts up to 152 + 12 = 164, inclusive, and below the panel while y is
        // under 44 + 18 = 62.
        Point to;
        std::optional<int> target;  // none: nothing is sent
    } cases[] = {
        {"onto the last tile", false, 30, {126}, {126, 20}, 2},
        {"onto the first tile, from the right", false, 126, {30}, {30, 20}, 0},
        {"back onto itself", false, 30, {90, 32}, {32, 20}, std::nullopt},
        {"onto its own group", true, 30, {78}, {78, 20}, std::nullopt},
        {"a group onto another group", true, 30, {126}, {126, 20}, 2},
        {"just inside the 18 points below", false, 30, {126}, {126, 61.9}, 2},
        {"beyond the 18 points below", false, 30, {126}, {126, 62}, std::nullopt},
        {"beyond the 12 points left", false, 126, {30}, {-12.1, 20}, std::nullopt},
        {"just 12 points past the track", false, 30, {126}, {164, 20}, 2},
        {"past the track's end by more than 12", false, 30, {126}, {164.5, 20}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moves.clear();
        selected.clear();
        const StripMinimap model = minimapOfTiles({"a", "a", "b"}, c.grouped);
        view.setModel(model);
        // In "back onto itself" the pointer ends 2 points from the press but went 60 away in
        // between, so it stays a drag and does not turn back into a click.
        dragAndDrop(c.from, c.path, c.to);
        EXPECT_TRUE(selected.empty());
        if (!c.target) {
            EXPECT_TRUE(moves.empty());
            continue;
        }
        // The view only reports the move: the ids sent along are still in the model's order, and
        // reordering is left to the handler of `onMove`.
        const int source = *view.geometry().tileIndex(c.from);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0], (Moved{model.tiles[static_cast<std::size_t>(source)].id,
                                   model.tiles[static_cast<std::size_t>(*c.target)].id, ids(model), c.grouped}));
        EXPECT_FALSE(view.drag());
    }
}

TEST_F(MinimapInteractionTest, TheSwitchAndTheSettingsButtonAnswerPressesAroundThem) {
    view.setModel(minimapOfTiles({"a", "a", "b"}));
    const struct {
        const char* name;
        // Presses reach beyond the shapes: the button ends at 238 but answers at 240.9, and the
        // track ends at 152 but takes a press at 155.
        Point at;
        int panelModes, settings;
        bool drags;
    } cases[] = {
        {"strip half", {170, 22}, 0, 0, false},
        {"panel half", {190, 22}, 1, 0, false},
        {"panel half, 6 above", {190, 4}, 1, 0, false},
        {"left of the switch, inside its 4-point margin", {158, 22}, 0, 0, false},
        {"settings", {226, 22}, 0, 1, false},
        {"settings, 3 right of it", {240.9, 22}, 0, 1, false},
        {"the track's last 3 points", {155, 22}, 0, 0, true},
        {"between the track and the switch", {156, 22}, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panelModes = settings = 0;
        view.mouseDown(c.at);
        EXPECT_EQ(panelModes, c.panelModes);
        EXPECT_EQ(settings, c.settings);
        EXPECT_EQ(view.drag().has_value(), c.drags);
        // Ends the drag that the track case began, so the next case starts without one.
        view.mouseUp({400, 400});
    }
}

TEST_F(MinimapInteractionTest, ANewModelKeepsTheDragOnlyWhileItsColumnsStayTheSame) {
    StripMinimap model = minimapOfTiles({"a", "a", "b"});
    view.setModel(model);
    view.mouseDown({30, 20});
    view.mouseDragged({60, 20});
    ASSERT_TRUE(view.drag());

    StripMinimap resized = model;
    // Widths, positions, titles and the viewport may change during a drag; the tiles' ids stay the
    // same, which keeps it alive.
    resized.tiles[1].width = 150;
    resized.tiles[2].x = 246;
    resized.tiles[0].title = "Другое";
    resized.visibleX = 50;
    view.setModel(resized);
    EXPECT_TRUE(view.drag());
    EXPECT_EQ(dragChanges, 1);

    StripMinimap grown = resized;
    grown.tiles.push_back(grown.tiles.back());
    grown.tiles.back().id = Uuid::random();
    view.setModel(grown);
    EXPECT_FALSE(view.drag());
    EXPECT_EQ(dragChanges, 2);
    // The pointer had already moved 30 points, so without the cancellation this release would
    // count as a drop.
    view.mouseUp({126, 20});
    EXPECT_TRUE(moves.empty());
    EXPECT_TRUE(selected.empty());
}

TEST_F(MinimapInteractionTest, AWheelNotchScrollsFortyPointsAndEndsAQuarterSecondAfterTheLast) {
    view.setModel(minimapOfTiles({"a"}));
    view.scrollWheel({.precise = false, .deltaY = 1});
    EXPECT_EQ(scrolls, (std::vector<Scrolled>{{-40, false, false}}));
    executor.advance(0.2);
    // The axis with the larger delta wins and the two are not added: -2 beats 1 and gives 80, not
    // 40.
    view.scrollWheel({.precise = false, .deltaX = -2, .deltaY = 1});
    // Now 0.4 seconds after the first notch. Had the second not restarted the wait, an end would
    // already be in the list.
    executor.advance(0.2);
    EXPECT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls[1], (Scrolled{80, false, false}));
    executor.advance(0.05);
    EXPECT_EQ(scrolls, (std::vector<Scrolled>{{-40, false, false}, {80, false, false}, {0, true, false}}));
}

TEST_F(MinimapInteractionTest, TrackpadScrollsSendSidewaysDistanceAndEndWithTheGesture) {
    view.setModel(minimapOfTiles({"a"}));
    const struct {
        const char* name;
        double dx, dy;
        std::uint32_t phase, momentum;
        std::vector<Scrolled> sent;
    } cases[] = {
        {"sideways", 2, 3, mac::NSEventPhaseChanged, 0, {{-2, false, true}}},
        {"mostly vertical, ending", 1, 3, mac::NSEventPhaseEnded, 0, {{0, true, true}}},
        {"mostly vertical", 1, 3, mac::NSEventPhaseChanged, 0, {}},
        {"fingers lift with momentum to come", 0, 0, mac::NSEventPhaseEnded, mac::NSEventPhaseBegan, {}},
        {"momentum ends", -4, 0, 0, mac::NSEventPhaseEnded, {{4, false, true}, {0, true, true}}},
        {"cancelled", 0, 0, mac::NSEventPhaseCancelled, 0, {{0, true, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scrolls.clear();
        // The vertical delta only decides whether the sideways one counts: 2 against 3 does, 1
        // against 3 does not. An end is reported even when the distance is dropped, but not while
        // momentum begins, whose own end reports it later.
        view.scrollWheel(
            {.precise = true, .deltaX = c.dx, .deltaY = c.dy, .phase = c.phase, .momentumPhase = c.momentum});
        EXPECT_EQ(scrolls, c.sent);
    }
}

TEST_F(MinimapInteractionTest, ATrackpadScrollCancelsAPendingWheelEndAndADragIgnoresScrolling) {
    view.setModel(minimapOfTiles({"a", "b"}));
    view.scrollWheel({.precise = false, .deltaY = 1});
    view.scrollWheel({.precise = true, .deltaX = 3, .phase = mac::NSEventPhaseChanged});
    executor.advance(1);
    EXPECT_EQ(scrolls, (std::vector<Scrolled>{{-40, false, false}, {-3, false, true}}));

    scrolls.clear();
    // A press without movement is already a drag, which is enough to ignore the wheel.
    view.mouseDown({30, 20});
    view.scrollWheel({.precise = false, .deltaY = 1});
    executor.advance(1);
    EXPECT_TRUE(scrolls.empty());
}

TEST_F(MinimapInteractionTest, TooltipsNameTheTileUnderThePointerOnTheTrackOnly) {
    view.setModel(minimapOfTiles({"a", "b"}));
    EXPECT_EQ(view.tooltip({30, 20}), "Окно 1");
    EXPECT_EQ(view.tooltip({150, 20}), "Окно 2");
    // One point past the track's end. A press would still count here, but tooltips get no such
    // margin.
    EXPECT_EQ(view.tooltip({153, 20}), "");
}

TEST_F(MinimapInteractionTest, CancellingADragSelectsAndMovesNothing) {
    view.setModel(minimapOfTiles({"a", "b"}));
    view.mouseDown({30, 20});
    view.mouseDragged({80, 20});
    view.cancelDrag();
    view.mouseUp({80, 20});
    EXPECT_TRUE(moves.empty());
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(dragChanges, 2);
}

}  // namespace
}  // namespace zorlan
