/*
 * Drives the minimap panel through its whole life against a simulated Mac: show creates or updates
 * it, a fade brings it in, and a delay after the last show fades it out and removes it. Time moves
 * only when a test advances the executor, which lets the tests stop in the middle of a fade or
 * just before a deadline. Input goes to the view or its interaction object and comes back through
 * the overlay's callbacks. The drawing tests take a screenshot and sample pixels at places
 * computed from the view's own geometry, so they don't repeat the layout's numbers.
 */
#include "ZorlanUI/Strip/StripMinimapOverlay.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/MinimapTestModels.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Strip/MinimapView.hpp"
#include "ZorlanUITests/Kit/OwnWindowWorld.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::minimapOfTiles;

// Display 1 is 1,440 × 900 with its visible frame the whole screen; display 2 stands to its right.
class StripMinimapOverlayTest : public OwnWindowWorld {
public:
    StripMinimapOverlay overlay;

    // The null check comes first because number() dereferences the panel window, which is absent
    // before the first show and again after a completed hide.
    bool shown() { return overlay.panelWindow() && overlay.panelWindow()->platform().isVisible(number()); }
    // Needs an existing panel, as alpha() and frame() do; a test that expects the panel to be gone
    // compares panelWindow() with null instead.
    std::uint32_t number() { return overlay.panelWindow()->number(); }
    // Opacity of the whole window, which the fades change, as opposed to the alpha of anything
    // drawn in it.
    double alpha() { return overlay.panelWindow()->platform().alpha(number()); }
    mac::Rect frame() { return overlay.panelWindow()->platform().frame(number()); }
};

TEST_F(StripMinimapOverlayTest, ThePanelIsSizedForItsTilesAndFadesInAboveTheBottomOfItsDisplay) {
    overlay.show(minimapOfTiles({"a", "a", "b"}));
    ASSERT_TRUE(shown());
    // Centred on a screen 1440 wide: (1440 - 246) / 2 = 597, with the lower edge 14 points above
    // the bottom.
    EXPECT_EQ(frame(), (mac::Rect{597, 14, 246, 44}));
    EXPECT_EQ(alpha(), 0);
    const mac::Dictionary listed = row(number());
    EXPECT_EQ(listed.find(mac::kCGWindowLayer)->int32Value(), mac::kStatusWindowLevel);
    const mac::OwnWindowStyle style = overlay.panelWindow()->platform().style(number());
    EXPECT_EQ(style.collectionBehavior, 584u);
    EXPECT_FALSE(style.accessibilityElement);
    // Roughly halfway through the fade, so the wide bounds accept different easing curves but not
    // a jump. The next step brings the total to 0.13 s, by which time the fade must be complete.
    executor.advance(0.06);
    EXPECT_GT(alpha(), 0.2);
    EXPECT_LT(alpha(), 0.8);
    executor.advance(0.07);
    EXPECT_EQ(alpha(), 1);

    overlay.show(minimapOfTiles(std::vector<std::string>(40, "a")));
    // The panel is resized in place and stays centred: (1440 - 950) / 2 = 245.
    EXPECT_EQ(frame(), (mac::Rect{245, 14, 950, 44}));
}

TEST_F(StripMinimapOverlayTest, AMinimapForAnotherDisplayReplacesThePanelThere) {
    overlay.show(minimapOfTiles({"a"}));
    const std::uint32_t first = number();
    StripMinimap other = minimapOfTiles({"a"});
    other.displayID = 2;
    overlay.show(other);
    // A change of display gives a new window instead of moving the old one, and the old one has to
    // be gone as soon as show returns.
    EXPECT_NE(number(), first);
    EXPECT_FALSE(sim.ownWindows().exists(first));
    // Display 2 has its middle at 1440 + 960, and 123 is half of the width of 246. A single tile
    // gets the same width as three tiles do.
    EXPECT_EQ(frame(), (mac::Rect{1440 + 960 - 123, 14, 246, 44}));
}

TEST_F(StripMinimapOverlayTest, NoTilesOrAnUnknownDisplayChangeNothing) {
    // The generation count lets the test notice window work that leaves no visible trace, such as
    // a panel that is created and closed again.
    const std::uint64_t before = sim.changeGeneration();
    overlay.show(minimapOfTiles({}));
    StripMinimap unknown = minimapOfTiles({"a"});
    unknown.displayID = 9;
    overlay.show(unknown);
    EXPECT_EQ(overlay.panelWindow(), nullptr);
    EXPECT_EQ(sim.changeGeneration(), before);

    overlay.show(minimapOfTiles({"a"}));
    const std::uint32_t panel = number();
    // With a panel already up, a minimap that can't be shown is ignored; it neither hides the
    // panel nor replaces it.
    overlay.show(minimapOfTiles({}));
    overlay.show(unknown);
    EXPECT_EQ(number(), panel);
    EXPECT_TRUE(shown());
}

TEST_F(StripMinimapOverlayTest, RepeatedShowsKeepOnePanelThatHidesNineTenthsOfASecondAfterTheLast) {
    const StripMinimap model = minimapOfTiles({"a", "b"});
    overlay.show(model);
    const std::uint32_t panel = number();
    executor.advance(0.5);
    // The shows come at 0, 0.5 and 1.0 s. Each has to restart the delay: counted from the first
    // show it would run out at 0.9 s, and the panel would be gone well before the check at 1.85 s.
    overlay.show(model);
    executor.advance(0.5);
    overlay.show(model);
    EXPECT_EQ(number(), panel);
    executor.advance(0.85);
    EXPECT_TRUE(shown());
    EXPECT_EQ(alpha(), 1);
    executor.advance(0.1);  // 0.95 s after the last show: fading out
    ASSERT_TRUE(shown());
    EXPECT_LT(alpha(), 1);
    // Now 1.2 s after the last show, so the fade-out that began at 0.9 s has had 0.3 s to finish
    // and remove the window.
    executor.advance(0.25);
    EXPECT_EQ(overlay.panelWindow(), nullptr);
    EXPECT_FALSE(sim.ownWindows().exists(panel));
}

TEST_F(StripMinimapOverlayTest, ThePanelStaysWhileSomethingKeepsItUpAndHidesOnceThatEnds) {
    const struct {
        const char* name;
        // Each pair puts the overlay into a state that suspends hiding and then takes it out
        // again, so a new reason to stay up can be tested by adding a row.
        std::function<void(StripMinimapOverlay&)> keep, release;
    } cases[] = {
        {"held", [](StripMinimapOverlay& o) { o.setHeld(true); }, [](StripMinimapOverlay& o) { o.setHeld(false); }},
        {"always visible", [](StripMinimapOverlay& o) { o.setAlwaysVisible(true); },
         [](StripMinimapOverlay& o) { o.setAlwaysVisible(false); }},
        {"hovered", [](StripMinimapOverlay& o) { o.view()->interaction().hover(true); },
         [](StripMinimapOverlay& o) { o.view()->interaction().hover(false); }},
        {"dragged",
         [](StripMinimapOverlay& o) {
             // Pressing the button is enough to keep the panel up; no movement is needed.
             o.view()->interaction().mouseDown({20, 20});
         },
         [](StripMinimapOverlay& o) {
             // The release lands far outside the panel, so it has to end the press even when the
             // pointer is no longer over a tile.
             o.view()->interaction().mouseUp({900, 900});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        overlay.show(minimapOfTiles({"a", "b"}));
        c.keep(overlay);
        // Five seconds is far beyond the 0.9 s delay, so a timer left running from show would have
        // removed the panel by now.
        executor.advance(5);
        EXPECT_TRUE(shown());
        EXPECT_EQ(alpha(), 1);
        c.release(overlay);
        // The full delay starts again at the release: the panel is still up after 0.85 s and gone
        // after 1.2 s. That also leaves the next row to start without a panel.
        executor.advance(0.85);
        EXPECT_TRUE(shown());
        executor.advance(0.35);
        EXPECT_EQ(overlay.panelWindow(), nullptr);
    }
}

TEST_F(StripMinimapOverlayTest, AShowDuringTheFadeOutKeepsThePanelAndBringsItBack) {
    const StripMinimap model = minimapOfTiles({"a", "b"});
    overlay.show(model);
    executor.advance(1.0);  // hiding since 0.9 s
    ASSERT_TRUE(shown());
    ASSERT_LT(alpha(), 1);
    const std::uint32_t panel = number();
    overlay.show(model);
    // Runs to 1.3 s, past the moment when the interrupted fade-out would have ended. Its
    // completion must therefore not close the panel that the second show brought back.
    executor.advance(0.3);
    ASSERT_NE(overlay.panelWindow(), nullptr);
    EXPECT_EQ(number(), panel);
    EXPECT_EQ(alpha(), 1);
}

TEST_F(StripMinimapOverlayTest, AShowWithTheSameFrameDoesNoWindowWork) {
    const StripMinimap model = minimapOfTiles({"a", "b"});
    overlay.show(model);
    // Lets the fade-in finish first, so that the second show finds a settled panel and has no
    // opacity left to change.
    executor.advance(0.2);
    const std::uint64_t before = sim.changeGeneration();
    StripMinimap scrolled = model;
    // Only the position of the viewport differs. That changes the drawing inside the panel but not
    // the panel's frame, so the window server must see nothing.
    scrolled.visibleX = 40;
    overlay.show(scrolled);
    EXPECT_EQ(sim.changeGeneration(), before);
}

TEST_F(StripMinimapOverlayTest, ThePanelHalfOfTheSwitchHidesAtOnceBeforeTheOwnerHearsOfIt) {
    int panelModes = 0;
    bool goneFirst = false;
    overlay.onPanelMode = [&] {
        ++panelModes;
        // Records the state at the moment of the callback; a check after the click could not tell
        // whether the panel went before or after the owner was told.
        goneFirst = overlay.panelWindow() == nullptr;
    };
    overlay.show(minimapOfTiles({"a", "b"}));
    MinimapView& view = *overlay.view();
    // A copy of the geometry, so the position of the second half can be read without going back to
    // the view.
    const MinimapGeometry g = view.interaction().geometry();
    // The strip half stands for the mode already in use, so clicking it neither calls back nor
    // hides the panel. Row 22 is the middle of the 44-point height.
    zorlan::testing::click(view, Qt::LeftButton, QPoint(static_cast<int>(g.stripHalf().midX()), 22));
    EXPECT_EQ(panelModes, 0);
    EXPECT_TRUE(shown());
    zorlan::testing::click(view, Qt::LeftButton, QPoint(static_cast<int>(g.panelHalf().midX()), 22));
    EXPECT_EQ(panelModes, 1);
    EXPECT_TRUE(goneFirst);
    settle();
}

TEST_F(StripMinimapOverlayTest, ClicksAndWheelsOverThePanelReachTheOwner) {
    std::vector<WindowToken> selected;
    std::vector<std::tuple<double, bool, bool>> scrolls;
    int settings = 0;
    overlay.onSelect = [&](const WindowToken& token) { selected.push_back(token); };
    overlay.onScroll = [&](double points, bool ended, bool tracking) { scrolls.emplace_back(points, ended, tracking); };
    overlay.onSettings = [&] { ++settings; };
    const StripMinimap model = minimapOfTiles({"a", "b"});
    overlay.show(model);
    MinimapView& view = *overlay.view();
    zorlan::testing::click(view, Qt::LeftButton, QPoint(20, 22));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], model.tiles[0].token);
    zorlan::testing::click(view, Qt::LeftButton,
                   QPoint(static_cast<int>(view.interaction().geometry().settingsButton().midX()), 22));
    EXPECT_EQ(settings, 1);
    view.interaction().scrollWheel({.precise = false, .deltaY = 1});
    executor.advance(0.3);
    // One step of an imprecise wheel becomes -40 points, with the sign reversed. Such a wheel
    // sends no end of its own here, so a closing entry with 0 points and ended set follows once
    // time has passed. Comparing the whole list also rules out extra calls.
    EXPECT_EQ(scrolls, (std::vector<std::tuple<double, bool, bool>>{{-40, false, false}, {0, true, false}}));
}

TEST_F(StripMinimapOverlayTest, HidingDuringADragEndsItWithoutSelectingOrMoving) {
    int calls = 0;
    overlay.onSelect = [&](const WindowToken&) { ++calls; };
    overlay.onMove = [&](const Uuid&, const Uuid&, const std::vector<Uuid>&, bool) { ++calls; };
    overlay.show(minimapOfTiles({"a", "b"}));
    MinimapView* view = overlay.view();
    view->interaction().mouseDown({20, 20});
    // Moves the press far enough to count as a drag, which a release would otherwise turn into a
    // move or a selection.
    view->interaction().mouseDragged({80, 20});
    overlay.hide(true);
    EXPECT_FALSE(view->interaction().drag());
    // The late release arrives after the hide and must do nothing. It also relies on hide(true)
    // leaving the view alive until the executor advances, since the pointer was taken before.
    view->interaction().mouseUp({80, 20});
    executor.advance(0.3);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(overlay.panelWindow(), nullptr);
}

TEST_F(StripMinimapOverlayTest, TheMinimapShowsItsSelectedTileTheVisiblePartAndTheGroups) {
    mac::SimApplication word;
    word.pid = 100;
    word.bundleIdentifier = "com.example.word";
    word.bundleURL = "file:///Applications/Word.app/";
    word.name = "Word";
    sim.addApplication(word);
    StripMinimap model = minimapOfTiles({"word", "word", "tables", "tables", "pdf"}, true);
    // Matches the pid of the simulated application added above, which links this tile to that
    // application.
    model.tiles[0].processID = 100;
    model.tiles[1].count = 3;
    model.tiles[3].count = 7;
    model.visibleX = 96;
    model.visibleWidth = 192;
    overlay.show(model);
    executor.advance(0.2);
    QWidget& panel = *overlay.panel();
    const QImage picture = zorlan::testing::screenshot(panel, "StripMinimap", "grouped");
    ASSERT_EQ(picture.size(), QSize(332, 44));

    const MinimapGeometry g = overlay.view()->interaction().geometry();
    const mac::Rect selectedTile = g.tileRect(0);
    const QColor selected =
        picture.pixelColor(static_cast<int>(selectedTile.minX() + 3), static_cast<int>(selectedTile.midY()));
    // The selected tile is recognised by a clear blue tint, a margin of 60 over red, rather than
    // by an exact colour. The sample lies 3 points inside its left edge at half height.
    EXPECT_GT(selected.blue(), selected.red() + 60) << selected.name().toStdString();
    const mac::Rect plainTile = g.tileRect(4);
    const QColor plain = picture.pixelColor(static_cast<int>(plainTile.minX() + 3), static_cast<int>(plainTile.midY()));
    // Red and blue nearly equal means a neutral grey, so the last tile carries no selection tint.
    EXPECT_LT(std::abs(plain.red() - plain.blue()), 12) << plain.name().toStdString();
    // One point left of the tile and near the top, this samples the panel's background, the
    // reference for both lightness checks that follow.
    const QColor between = picture.pixelColor(static_cast<int>(plainTile.minX() - 1), 3);
    EXPECT_GT(plain.lightness(), between.lightness());
    // The group underline under the second tile, white at 0.4.
    const mac::Rect underline = g.groupUnderline(1);
    const QColor line = picture.pixelColor(static_cast<int>(underline.midX()), static_cast<int>(underline.y + 1));
    EXPECT_GT(line.lightness(), between.lightness() + 40);
}

TEST_F(StripMinimapOverlayTest, AChangedGroupIsDrawnAgainWithItsUnderlines) {
    StripMinimap model = minimapOfTiles({"word", "word", "pdf"}, true);
    model.tiles[0].selected = false;
    model.visibleX = 192;  // the outline of the visible part away from the first two tiles
    model.visibleWidth = 96;
    overlay.show(model);
    executor.advance(0.2);
    const MinimapGeometry g = overlay.view()->interaction().geometry();
    // In the gap after the first tile, on the underlines' row: lit while the first two tiles are one group.
    const mac::Rect first = g.tileRect(0);
    const QPoint gap(static_cast<int>(first.maxX() + 1), static_cast<int>(g.groupUnderline(0).y + 1));
    const QPoint background(static_cast<int>(first.maxX() + 1), 3);
    // Measures the underline row against the background in the same column, so the result doesn't
    // depend on how light the panel itself is.
    const auto lift = [&](const QImage& picture) {
        return picture.pixelColor(gap).lightness() - picture.pixelColor(background).lightness();
    };
    EXPECT_GT(lift(zorlan::testing::screenshot(*overlay.panel(), "StripMinimap", "groups-joined")), 40);

    // The second tile now belongs with the third, so the underline must no longer bridge the gap
    // after the first tile. The number of tiles is unchanged, and the sample points taken earlier
    // are used again.
    model.tiles[1].group = "pdf";
    overlay.show(model);
    executor.advance(0.2);
    EXPECT_LT(lift(zorlan::testing::screenshot(*overlay.panel(), "StripMinimap", "groups-split")), 10);
}

TEST_F(StripMinimapOverlayTest, AChangedSelectionIsDrawnAgainAndAScrollOnlyMovesTheVisiblePart) {
    StripMinimap model = minimapOfTiles({"a", "b", "c", "d", "e"});
    model.visibleX = 96;
    overlay.show(model);
    executor.advance(0.2);
    const MinimapGeometry g = overlay.view()->interaction().geometry();
    const auto colourOf = [&](const QImage& picture, std::size_t tile) {
        const mac::Rect r = g.tileRect(tile);
        return picture.pixelColor(static_cast<int>(r.minX() + 3), static_cast<int>(r.midY()));
    };
    // The same margin of 60 separates a selected tile from a neutral one without fixing the exact
    // accent colour.
    const auto blue = [](const QColor& colour) { return colour.blue() > colour.red() + 60; };
    const QImage before = zorlan::testing::screenshot(*overlay.panel(), "StripMinimap", "selection-before");
    EXPECT_TRUE(blue(colourOf(before, 0)));
    EXPECT_FALSE(blue(colourOf(before, 4)));

    model.tiles[0].selected = false;
    model.tiles[4].selected = true;
    model.visibleX = 192;
    overlay.show(model);
    executor.advance(0.2);
    const QImage after = zorlan::testing::screenshot(*overlay.panel(), "StripMinimap", "selection-after");
    EXPECT_FALSE(blue(colourOf(after, 0)));
    EXPECT_TRUE(blue(colourOf(after, 4)));
    // The visible part's frame moved two tiles on: the second tile's left edge is no longer outlined.
    const mac::Rect second = g.tileRect(1);
    const auto edge = [&](const QImage& picture) {
        // The geometry dates from the first show, so both pictures are sampled where the outline's
        // left side stood before the scroll.
        return picture.pixelColor(static_cast<int>(g.visibleFrame().minX()), static_cast<int>(second.midY()));
    };
    EXPECT_NE(edge(before), edge(after));
}

TEST_F(StripMinimapOverlayTest, TheOutlineOfTheVisiblePartShowsWholeWhereverTheViewportIs) {
    // A viewport running past the strip's end, and one before its start: the outline closes inside the minimap.
    const struct {
        const char* name;
        // The viewport is 96 wide, so these rows cover 240 to 336 and -40 to 56.
        double visibleX;
    } cases[] = {{"past-end", 240}, {"before-start", -40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripMinimap model = minimapOfTiles({"a", "b", "c"});
        model.tiles[0].selected = false;  // plain tiles only: the outline is the lightest thing drawn
        model.visibleX = c.visibleX;
        model.visibleWidth = 96;
        overlay.show(model);
        executor.advance(0.2);
        const QImage picture =
            zorlan::testing::screenshot(*overlay.panel(), "StripMinimap", std::string("outline-") + c.name);
        const mac::Rect frame = overlay.view()->interaction().geometry().visibleFrame();
        const auto lit = [&](int x, int y) { return picture.pixelColor(x, y).lightness() > 150; };
        // The bottom row of the outline, between its rounded corners, and both of its sides.
        const int bottom = static_cast<int>(std::floor(frame.maxY() - 0.5));
        // Leaves out 8 pixels at each end, where the corners curve away from the bottom row.
        // Testing each pixel between them catches an outline that is cut off along only part of
        // its length.
        for (int x = static_cast<int>(frame.minX()) + 8; x <= static_cast<int>(frame.maxX()) - 8; ++x)
            EXPECT_TRUE(lit(x, bottom)) << "bottom row at x " << x;
        const int middle = static_cast<int>(frame.midY());
        EXPECT_TRUE(lit(static_cast<int>(std::floor(frame.minX())), middle)) << "left side";
        EXPECT_TRUE(lit(static_cast<int>(std::floor(frame.maxX())), middle)) << "right side";
    }
}

}  // namespace
}  // namespace zorlan::ui
