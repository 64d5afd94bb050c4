#pragma once

#include <QColor>

#include "MacPlatform/Appearance.hpp"
#include "ZorlanCore/HexColour.hpp"

namespace zorlan::ui {

inline QColor toQColor(const mac::SystemColour& colour) {
    return QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
                            static_cast<float>(colour.blue), static_cast<float>(colour.alpha));
}

inline QColor toQColor(const Colour& colour) {
    return QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
                            static_cast<float>(colour.blue), static_cast<float>(colour.alpha));
}

// The system's control accent colour as the platform's appearance gives it now.
QColor accentColour();

// `colour` with its alpha multiplied by `alpha`.
inline QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}

}  // namespace zorlan::ui
