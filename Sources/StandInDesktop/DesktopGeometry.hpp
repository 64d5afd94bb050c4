#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"

namespace zorlan::standin {

// The picture's scene coordinates are the window server's: points from the top left of the primary display, y
// downwards. A window's frame is its rectangle in the scene as it is; displays and the pointer cross over from
// AppKit's upward y here.
QRectF sceneRect(const mac::Rect& windowServer);
mac::Rect windowServerRect(const QRectF& scene);
QRectF displayRect(const mac::SimWorldSnapshot& world, const mac::SimDisplay& display);
// The pointer's AppKit location for a scene point.
mac::Point appKitPoint(const mac::SimWorldSnapshot& world, QPointF scene);
// The display whose rectangle holds the point, else none.
const mac::SimDisplay* displayAt(const mac::SimWorldSnapshot& world, QPointF scene);
// The display showing the largest part of a scene rectangle, else none.
const mac::SimDisplay* displayUnder(const mac::SimWorldSnapshot& world, const QRectF& rect);
QRectF displaysBounds(const mac::SimWorldSnapshot& world);

// The window's own buttons, left to right.
enum class WindowButton { close, minimize, fullScreen };

// What a press on the menu band hit: the frontmost application's name or the program's status item.
enum class MenuBandPart { application, statusItem };

// The program's status item as the band shows it: the tooltip that appears while the pointer rests on it, and the
// accessibility label that names it.
struct StatusItemLook {
    QString toolTip;
    QString accessibilityLabel;
    friend bool operator==(const StatusItemLook&, const StatusItemLook&) = default;
};

// A window's title bar and its controls at a zoom. The bar is the window's top 28 points, as on a Mac; it, its text
// and its buttons grow as the picture shrinks, so they stay readable and easy to hit on the Linux screen.
struct TitleBarMetrics {
    double height = 28;
    double buttonRadius = 6;
    double buttonPitch = 20;  // from one button's centre to the next
    double fontSize = 13;     // pixels in scene points

    static TitleBarMetrics at(double zoom);
    QPointF buttonCentre(WindowButton button) const;
    // The button under a point in the window's own coordinates (top left 0, 0), if any.
    std::optional<WindowButton> buttonAt(QPointF local) const;
};

// The menu band at the top of the main display: as tall as the display's frame reaches above its visible frame,
// 24 points when nothing is kept free there.
QRectF menuBandRect(const mac::SimWorldSnapshot& world);

// One tile of the Dock band.
struct DockTile {
    enum class Kind { program, application, minimizedWindow } kind = Kind::application;
    std::int32_t pid = 0;      // program and applications
    std::uint32_t window = 0;  // minimised windows
    QRectF rect;

    friend bool operator==(const DockTile&, const DockTile&) = default;
};

struct DockLayout {
    QRectF band;                  // empty when there is no Dock (no display)
    std::vector<DockTile> tiles;  // the program first, the running applications, then the minimised windows
    double separatorX = 0;        // 0: no minimised windows

    const DockTile* tileAt(QPointF scene) const;
};

// The Dock along the bottom of the main display, centred, with a tile per regular running application (the
// program's own first) and per minimised window; tiles shrink until the band fits the display.
DockLayout layoutDock(const mac::SimWorldSnapshot& world, double zoom);

}  // namespace zorlan::standin
