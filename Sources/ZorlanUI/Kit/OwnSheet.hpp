#pragma once

#include <memory>

#include "MacPlatform/Geometry.hpp"

class QWidget;

namespace zorlan::ui {

class OwnWindow;

// A sheet on one of the program's own windows is one of its own windows too, so that wherever the program's windows
// are drawn (the stand-in desktop draws them inside its picture of the simulated Mac) the sheet is drawn on its
// window and takes the clicks and keys meant for it.
class OwnSheet {
public:
    // Makes `sheet` (a window, laid out at its final size) one of the program's own windows hanging from the top of
    // `window`, centred on it, in front of it; none when `window` is none of the program's own windows. The sheet
    // is shown, in front and key, with OwnWindow::makeKeyAndOrderFront once Qt shows it.
    static std::unique_ptr<OwnWindow> attach(QWidget& sheet, const QWidget* window);

    // Where a sheet of `width` × `height` hangs on a window whose frame is `window` (platform coordinates, y up):
    // from its top edge, centred on it.
    static mac::Rect frame(double width, double height, const mac::Rect& window);
};

}  // namespace zorlan::ui
