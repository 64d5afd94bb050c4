#pragma once

#include <QColor>
#include <QImage>
#include <QPushButton>

#include <cstdlib>
#include <string>

#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::testing {

// What tells `button`'s picture from a Mac's default button — white text on the accent colour in a rounded bezel —
// or nothing when it looks like one. The picture is saved as <DefaultButton>/<picture>.png.
inline std::string defaultButtonLookFault(QPushButton& button, const std::string& picture) {
    const QImage image = screenshot(button, "DefaultButton", picture);
    const QColor accent = ui::colour(ColourRole::accent, false);
    const auto isAccent = [&](QColor seen) {
        return std::abs(seen.red() - accent.red()) <= 3 && std::abs(seen.green() - accent.green()) <= 3 &&
               std::abs(seen.blue() - accent.blue()) <= 3;
    };
    const int middle = image.height() / 2;
    // Inside the bezel, clear of the title.
    const QColor fill = image.pixelColor(5, middle);
    if (!isAccent(fill)) return "filled with " + fill.name().toStdString() + ", not the accent colour";
    int white = 0;
    for (int y = middle - 5; y <= middle + 5; ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
            white += image.pixelColor(x, y).lightness() > 235;
    if (white < 4) return "its title is not white";
    if (isAccent(image.pixelColor(0, 0))) return "its corners are square";
    return {};
}

}  // namespace zorlan::testing
