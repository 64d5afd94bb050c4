#pragma once

namespace mac {

// The platform's plain geometry in points. Which way y grows depends on where a value comes from: screens and the
// program's own windows use AppKit coordinates (origin at the bottom left of the first screen, y upwards), the
// window server and Accessibility use the top left of the first screen with y downwards.
struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace mac
