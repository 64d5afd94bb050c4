#pragma once

#include "ZorlanFoundation/Geometry.hpp"

namespace mac {

// The platform's plain geometry in points is the system's own. Which way y grows depends on where a value comes
// from: screens and the program's own windows use AppKit coordinates (origin at the bottom left of the first screen,
// y upwards), the window server and Accessibility use the top left of the first screen with y downwards.
using zorlan::Point;
using zorlan::Rect;
using zorlan::Size;

}  // namespace mac
