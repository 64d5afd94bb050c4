#pragma once

#include <QColor>
#include <QFont>

#include "Zorlan/Controls/ColourRole.hpp"
#include "ZorlanCore/OfficeKind.hpp"

namespace zorlan::ui {

// The colours the views name, in fixed sRGB for the light and the dark appearance, as the Mac draws them: the text
// styles, the accent (the system blue), the system colours and the window and control backgrounds.
bool darkAppearance();
QColor systemColour(SystemColor colour, bool dark = darkAppearance());
QColor colour(ColourRole role, bool dark = darkAppearance());
// The red of destructive actions in menus and alerts: the system's red of the light appearance, in either.
QColor destructiveRed();
// The role at the paint's opacity (multiplied into the role's own alpha); a kind paint uses its system colour.
QColor colour(const Paint& paint, bool dark = darkAppearance());

// The system font at `points` (one point is one pixel here), with a weight.
QFont systemFont(double points, QFont::Weight weight = QFont::Normal);
// `font` with digits of one width, as counts and values that change in place want.
QFont monospaced(QFont font);

}  // namespace zorlan::ui
