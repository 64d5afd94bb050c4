/*
 * Turns a Qt widget into a platform window hung from the top of another of the program's windows,
 * taking its place, level and collection behaviour from that parent at the moment of the call.
 */
#include "ZorlanUI/Kit/OwnSheet.hpp"

#include <QVariant>
#include <QWidget>

#include "MacPlatform/System.hpp"
#include "ZorlanUI/Kit/InputEventFilter.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"

namespace zorlan::ui {

// With y running up, the top edges meet at maxY: a 400 by 300 sheet on a window at (100, 50) sized
// 800 by 600 gets x 300 and y 350.
mac::Rect OwnSheet::frame(double width, double height, const mac::Rect& window) {
    return {window.midX() - width / 2, window.maxY() - height, width, height};
}

// The caller owns the result and must keep it while the sheet is in use, since destroying it
// destroys the platform window.
std::unique_ptr<OwnWindow> OwnSheet::attach(QWidget& sheet, const QWidget* window) {
    if (!window) return nullptr;
    bool numbered = false;
    const auto number = window->property(ownWindowNumberProperty).toUInt(&numbered);
    mac::OwnWindows& platform = mac::System::current().ownWindows();
    // A number can outlast its platform window, so it must still exist there before its style and
    // frame are read.
    if (!numbered || number == 0 || !platform.exists(number)) return nullptr;
    const mac::OwnWindowStyle parent = platform.style(number);
    mac::OwnWindowStyle style;
    style.title = sheet.windowTitle().toStdString();
    style.level = parent.level;
    style.collectionBehavior = parent.collectionBehavior;
    // The larger of hint and minimum counts in each direction: a 300 by 120 hint with a 320 by 100
    // minimum gives 320 by 120.
    const QSize size = sheet.sizeHint().expandedTo(sheet.minimumSize());
    style.frame = frame(size.width(), size.height(), platform.frame(number));
    // The window is drawn by the host, or placed by its own window: Qt's own placement of sheets plays no part.
    sheet.setWindowFlag(Qt::BypassGraphicsProxyWidget);
    auto own = std::make_unique<OwnWindow>(sheet, style);
    platform.order(own->number(), mac::WindowOrdering::above, number);
    return own;
}

}  // namespace zorlan::ui
