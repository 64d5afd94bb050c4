/*
 * Resolves rectangles whose width or height may be negative, so callers need not normalise them
 * first. The minimum and maximum accessors pick the edge from the sign of the stored size;
 * containment, overlap and equality then build on those results instead of the raw fields.
 */
#include "ZorlanFoundation/Geometry.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace zorlan {

double Rect::minX() const {
    return width < 0 ? x + width : x;
}
double Rect::maxX() const {
    return width < 0 ? x : x + width;
}
// Needs no sign test: x 10 with width -4 gives 8, the middle of 6 and 10.
double Rect::midX() const {
    return x + width / 2;
}
double Rect::minY() const {
    return height < 0 ? y + height : y;
}
double Rect::maxY() const {
    return height < 0 ? y : y + height;
}
double Rect::midY() const {
    return y + height / 2;
}
double Rect::normalizedWidth() const {
    return std::fabs(width);
}
double Rect::normalizedHeight() const {
    return std::fabs(height);
}

Rect Rect::standardized() const {
    return {minX(), minY(), normalizedWidth(), normalizedHeight()};
}

bool Rect::isEmpty() const {
    return !(width != 0 && height != 0) || std::isnan(x) || std::isnan(y);
}

bool Rect::contains(Point point) const {
    if (isEmpty()) return false;
    return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

double Rect::intersectionArea(const Rect& other) const {
    const double w = std::min(maxX(), other.maxX()) - std::max(minX(), other.minX());
    const double h = std::min(maxY(), other.maxY()) - std::max(minY(), other.minY());
    // NaN fails both tests, so a rectangle holding one shares nothing.
    if (!(w > 0) || !(h > 0)) return 0;
    // Both lengths must be positive by now: rectangles apart on both axes would give two negative
    // lengths and a positive product.
    return w * h;
}

bool operator==(const Rect& a, const Rect& b) {
    const Rect s = a.standardized();
    const Rect t = b.standardized();
    return s.x == t.x && s.y == t.y && s.width == t.width && s.height == t.height;
}

std::ostream& operator<<(std::ostream& stream, const Rect& rect) {
    return stream << "(" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << ")";
}

}  // namespace zorlan
