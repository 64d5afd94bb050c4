/*
 * Works out where displays, title bar buttons, the menu band and the Dock lie in the scene, from a
 * world snapshot and the zoom. Nothing is kept between calls: the same snapshot and zoom give the
 * same layout. Displays pass through displayRect first, so hit tests and bands share one downward
 * y axis.
 */
#include "StandInDesktop/DesktopGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace zorlan::standin {

namespace {

// The first display counts as the primary one: its top edge in AppKit's upward y is the scene's y
// 0.
double primaryTop(const mac::SimWorldSnapshot& world) {
    return world.displays.empty() ? 0 : world.displays.front().frame.maxY();
}

// Scene points that come out as this many pixels on the Linux screen, but never below the Mac's own size.
double readable(double pixels, double zoom, double atLeast, double atMost) {
    // The 0.01 floor prevents a division by zero. For the title bar's 14 pixels, zoom 0.4 gives 35
    // points, while zoom 0.25 gives 56, cut to 44.
    return std::clamp(pixels / std::max(zoom, 0.01), atLeast, atMost);
}

}  // namespace

QRectF sceneRect(const mac::Rect& windowServer) {
    return {windowServer.x, windowServer.y, windowServer.width, windowServer.height};
}

mac::Rect windowServerRect(const QRectF& scene) {
    return {scene.x(), scene.y(), scene.width(), scene.height()};
}

QRectF displayRect(const mac::SimWorldSnapshot& world, const mac::SimDisplay& display) {
    return sceneRect(world.displayFrameInWindowServer(display));
}

mac::Point appKitPoint(const mac::SimWorldSnapshot& world, QPointF scene) {
    // With a primary top of 900, scene y 100 becomes AppKit y 800.
    return {scene.x(), primaryTop(world) - scene.y()};
}

const mac::SimDisplay* displayAt(const mac::SimWorldSnapshot& world, QPointF scene) {
    for (const mac::SimDisplay& display : world.displays)
        if (displayRect(world, display).contains(scene)) return &display;
    return nullptr;
}

const mac::SimDisplay* displayUnder(const mac::SimWorldSnapshot& world, const QRectF& rect) {
    const mac::SimDisplay* best = nullptr;
    double bestArea = 0;
    for (const mac::SimDisplay& display : world.displays) {
        const QRectF shared = displayRect(world, display).intersected(rect);
        const double area = shared.width() * shared.height();
        // Strictly greater: a tie keeps the earlier display, and a rectangle that overlaps no
        // display yields none.
        if (area > bestArea) {
            best = &display;
            bestArea = area;
        }
    }
    return best;
}

QRectF displaysBounds(const mac::SimWorldSnapshot& world) {
    QRectF bounds;
    // Uniting with a null rectangle returns the other one, so the empty start does not pull the
    // origin into the bounds.
    for (const mac::SimDisplay& display : world.displays) bounds = bounds.united(displayRect(world, display));
    return bounds;
}

TitleBarMetrics TitleBarMetrics::at(double zoom) {
    TitleBarMetrics metrics;
    metrics.height = readable(14, zoom, 28, 44);
    // The cap ties the buttons to the bar: at zoom 0.4 the radius of 11 is cut to 10.5, 0.3 of the
    // 35-point bar.
    metrics.buttonRadius = std::min(readable(4.5, zoom, 6, 11), metrics.height * 0.3);
    metrics.buttonPitch = metrics.buttonRadius * 2 + 8;
    metrics.fontSize = std::min(readable(10, zoom, 13, 30), metrics.height * 0.6);
    return metrics;
}

QPointF TitleBarMetrics::buttonCentre(WindowButton button) const {
    const double first = 8 + buttonRadius;
    // Relies on the enum's left-to-right order; at zoom 1 the centres lie at x 14, 34 and 54.
    return {first + buttonPitch * static_cast<int>(button), height / 2};
}

std::optional<WindowButton> TitleBarMetrics::buttonAt(QPointF local) const {
    for (WindowButton button : {WindowButton::close, WindowButton::minimize, WindowButton::fullScreen}) {
        const QPointF offset = local - buttonCentre(button);
        // A little beyond the circle counts: the buttons are small.
        const double reach = buttonRadius + 2;
        if (offset.x() * offset.x() + offset.y() * offset.y() <= reach * reach) return button;
    }
    return std::nullopt;
}

QRectF menuBandRect(const mac::SimWorldSnapshot& world) {
    if (world.displays.empty()) return {};
    const mac::SimDisplay& main = world.displays.front();
    const QRectF display = displayRect(world, main);
    // Both tops are in AppKit's upward y, so a frame top of 900 over a visible top of 875 keeps 25
    // points.
    const double kept = main.frame.maxY() - main.visibleFrame.maxY();
    return {display.x(), display.y(), display.width(), kept > 0 ? kept : 24};
}

const DockTile* DockLayout::tileAt(QPointF scene) const {
    for (const DockTile& tile : tiles)
        if (tile.rect.contains(scene)) return &tile;
    return nullptr;
}

DockLayout layoutDock(const mac::SimWorldSnapshot& world, double zoom) {
    DockLayout layout;
    if (world.displays.empty()) return layout;
    std::vector<DockTile> tiles;
    tiles.push_back({DockTile::Kind::program, world.ownPID, 0, {}});
    for (const mac::SimWorldApplication& application : world.applications)
        if (application.activationPolicy == mac::ActivationPolicy::regular && application.pid != world.ownPID)
            tiles.push_back({DockTile::Kind::application, application.pid, 0, {}});
    // Taken before the windows are added, this is also the index of the first minimised window,
    // where the separator goes.
    const std::size_t applications = tiles.size();
    for (const mac::SimWorldWindow& window : world.windows)
        if (window.minimized && !(window.own && !window.ownVisible))
            tiles.push_back({DockTile::Kind::minimizedWindow, window.ownerPID, window.number, {}});

    const QRectF display = displayRect(world, world.displays.front());
    // The starting size; the loop below cuts it by a tenth at a time until the band takes at most
    // 96% of the display's width or the tile is down to 8 points.
    double tile = readable(30, zoom, 48, 72);
    // Reads the finished tile list, which holds at least the program's tile, so size() - 1 cannot
    // wrap. Four tiles of 50 take 30 + 200 + 27 = 257 points, plus 20 with a separator.
    const auto widthFor = [&](double size) {
        const double gap = size * 0.18;
        const double separator = tiles.size() > applications ? size * 0.4 : 0;
        return size * 0.3 * 2 + static_cast<double>(tiles.size()) * size + static_cast<double>(tiles.size() - 1) * gap +
               separator;
    };
    while (tile > 8 && widthFor(tile) > display.width() * 0.96) tile *= 0.9;
    const double gap = tile * 0.18;
    const double padding = tile * 0.3;
    const double height = tile + padding * 2 - tile * 0.2;
    const double width = widthFor(tile);
    layout.band = QRectF(display.center().x() - width / 2, display.bottom() - height - tile * 0.12, width, height);
    double x = layout.band.left() + padding;
    const double y = layout.band.top() + (height - tile) / 2 - tile * 0.05;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (i == applications) {
            // x is already one gap past the last application, so stepping back half a gap centres
            // the line between its neighbours: 14.5 points from each for a tile of 50.
            layout.separatorX = x + tile * 0.2 - gap / 2;
            x += tile * 0.4;
        }
        tiles[i].rect = QRectF(x, y, tile, tile);
        x += tile + gap;
    }
    layout.tiles = std::move(tiles);
    return layout;
}

}  // namespace zorlan::standin
