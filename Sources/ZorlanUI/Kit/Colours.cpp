/*
 * Maps colour roles, system colours and paints to concrete colours, and builds the fonts used with
 * them. A paint resolves through its role, and the accent, orange and green roles resolve through
 * the system colours, so a shade is changed in one place. Unless a caller passes the appearance,
 * it is read from the application palette on each call, so a colour stored by a view does not
 * follow a later change.
 */
#include "ZorlanUI/Kit/Colours.hpp"

#include <QGuiApplication>
#include <QPalette>

namespace zorlan::ui {

// Lightness runs from 0 to 255 and is split in the middle: a window grey of 50 counts as dark, one
// of 236 as light.
bool darkAppearance() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor systemColour(SystemColor colour, bool dark) {
    switch (colour) {
        case SystemColor::blue:
            return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
        case SystemColor::green:
            return dark ? QColor(48, 209, 88) : QColor(40, 205, 65);
        case SystemColor::orange:
            return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
        case SystemColor::cyan:
            return dark ? QColor(90, 200, 245) : QColor(85, 190, 240);
        case SystemColor::red:
            return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
        case SystemColor::purple:
            return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
        case SystemColor::brown:
            return dark ? QColor(172, 142, 104) : QColor(162, 132, 94);
        case SystemColor::indigo:
            return dark ? QColor(94, 92, 230) : QColor(88, 86, 214);
    }
    // Reached by a value outside the enumeration; the result is an invalid colour.
    return QColor();
}

QColor destructiveRed() {
    return systemColour(SystemColor::red, false);
}

QColor colour(ColourRole role, bool dark) {
    // The text roles are one ink, white on dark and black on light, at different alphas, so they
    // blend with whatever lies behind them.
    const QColor ink = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    const auto withAlpha = [](QColor base, double alpha) {
        base.setAlphaF(float(alpha));
        return base;
    };
    switch (role) {
        case ColourRole::clear:
            return QColor(0, 0, 0, 0);
        case ColourRole::primary:
            return withAlpha(ink, 0.85);
        case ColourRole::secondary:
            return withAlpha(ink, dark ? 0.55 : 0.5);
        case ColourRole::tertiary:
            return withAlpha(ink, dark ? 0.25 : 0.26);
        case ColourRole::accent:
            return systemColour(SystemColor::blue, dark);
        case ColourRole::orange:
            return systemColour(SystemColor::orange, dark);
        case ColourRole::green:
            return systemColour(SystemColor::green, dark);
        case ColourRole::windowBackground:
            return dark ? QColor(50, 50, 50) : QColor(236, 236, 236);
        case ColourRole::controlBackground:
            return dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
        // A bare role carries no kind, so blue stands in; the overload for Paint picks the kind's
        // own colour before it gets here.
        case ColourRole::kind:
            return systemColour(SystemColor::blue, dark);
    }
    return QColor();
}

QColor colour(const Paint& paint, bool dark) {
    QColor base = paint.role == ColourRole::kind ? systemColour(paint.kindColour, dark) : colour(paint.role, dark);
    // Multiplied, not replaced: the primary role at opacity 0.5 gives 0.85 * 0.5 = 0.425, and
    // clear stays at 0.
    base.setAlphaF(float(base.alphaF() * paint.opacity));
    return base;
}

QFont systemFont(double points, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    // Rounds to the nearest whole pixel: 12.5 becomes 13 and 11.4 becomes 11.
    font.setPixelSize(int(points + 0.5));
    font.setWeight(weight);
    return font;
}

QFont monospaced(QFont font) {
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    // The hint guides Qt to another fixed-width font where the named family is not installed.
    font.setStyleHint(QFont::Monospace);
    return font;
}

}  // namespace zorlan::ui
