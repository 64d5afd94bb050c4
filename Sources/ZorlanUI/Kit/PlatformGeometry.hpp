#pragma once

#include <QPointF>
#include <QRectF>

#include "MacPlatform/Geometry.hpp"

namespace zorlan::ui {

// The platform gives the program's own windows and the screens in AppKit coordinates (origin at the bottom left of
// the primary screen, y upwards); Qt places windows from the top left of the primary screen, y downwards. Frames
// cross between the two here and nowhere else. `primaryTop` is the primary screen's top edge in AppKit coordinates
// (its height, as its origin is 0).
QRectF toQt(const mac::Rect& appKit, double primaryTop);
mac::Rect fromQt(const QRectF& qt, double primaryTop);
QPointF toQt(const mac::Point& appKit, double primaryTop);
mac::Point fromQt(const QPointF& qt, double primaryTop);

// The primary screen's top edge as the installed platform reports it; 0 when it has no screen.
double primaryScreenTop();

// The usable part (without the menu band and the Dock) of the installed platform's screen holding `point`, in Qt's
// coordinates; with no screen there, an area so large that it keeps nothing from anywhere.
QRectF usableAreaAt(QPointF point);

}  // namespace zorlan::ui
