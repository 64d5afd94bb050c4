#pragma once

#include <iosfwd>

namespace zorlan {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle in points with the platform's rectangle rules: a negative width or height extends the rectangle
// towards smaller coordinates, and the edge accessors, sizes, equality and the containment test all work on the
// normalised rectangle. The panel's own frames use screen coordinates with y growing upwards; frames of other
// applications' windows use the window server's, with y growing downwards.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    double minX() const;
    double maxX() const;
    double midX() const;
    double minY() const;
    double maxY() const;
    double midY() const;
    double normalizedWidth() const;
    double normalizedHeight() const;
    Rect standardized() const;

    // Zero width or height (in either sign); a rectangle holding a NaN is empty too.
    bool isEmpty() const;
    // Minimum edges inside, maximum edges outside.
    bool contains(Point point) const;
    // The area two rectangles share; 0 when they only touch or do not meet.
    double intersectionArea(const Rect& other) const;

    // Equal as normalised rectangles; a NaN makes a rectangle unequal to everything.
    friend bool operator==(const Rect& a, const Rect& b);
};

std::ostream& operator<<(std::ostream& stream, const Rect& rect);

}  // namespace zorlan
