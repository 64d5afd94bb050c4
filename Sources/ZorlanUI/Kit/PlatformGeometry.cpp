/*
 * Mirrors points and rectangles between AppKit and Qt coordinates about the primary screen's top
 * edge. The flip undoes itself, so both directions need the same `primaryTop`.
 */
#include "ZorlanUI/Kit/PlatformGeometry.hpp"

#include "MacPlatform/Screens.hpp"
#include "MacPlatform/System.hpp"

namespace zorlan::ui {

QRectF toQt(const mac::Rect& appKit, double primaryTop) {
    // A rectangle's upper edge in AppKit becomes its y in Qt: with a top of 900, y 100 and height
    // 200 give 600.
    return {appKit.x, primaryTop - appKit.maxY(), appKit.width, appKit.height};
}

mac::Rect fromQt(const QRectF& qt, double primaryTop) {
    return {qt.x(), primaryTop - qt.y() - qt.height(), qt.width(), qt.height()};
}

QPointF toQt(const mac::Point& appKit, double primaryTop) { return {appKit.x, primaryTop - appKit.y}; }

mac::Point fromQt(const QPointF& qt, double primaryTop) { return {qt.x(), primaryTop - qt.y()}; }

double primaryScreenTop() {
    const auto screens = mac::System::current().screens().screens();
    return screens.empty() ? 0 : screens.front()->frame.maxY();
}

QRectF usableAreaAt(QPointF point) {
    const double top = primaryScreenTop();
    for (const mac::ScreenRef& screen : mac::System::current().screens().screens()) {
        // The whole frame is tested, so a point in the menu band still finds its screen.
        if (!screen || !toQt(screen->frame, top).contains(point)) continue;
        return toQt(screen->visibleFrame, top);
    }
    constexpr double far = 1e7;
    return QRectF(-far, -far, 2 * far, 2 * far);
}

}  // namespace zorlan::ui
