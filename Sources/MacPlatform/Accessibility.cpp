/*
 * Wraps points and sizes as AXValues and unwraps them again, answering nullopt rather than a bad
 * or mismatched value.
 */
#include "MacPlatform/Accessibility.hpp"

#include <cmath>

namespace mac {

std::optional<AXValue> AXValueCreate(Point point) {
    // Either coordinate being NaN or infinite is enough to refuse the whole point.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    return AXValue{point};
}

std::optional<AXValue> AXValueCreate(Size size) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) return std::nullopt;
    return AXValue{size};
}

std::optional<Point> AXValueGetPoint(const AXValue& value) {
    if (const Point* point = std::get_if<Point>(&value.value)) return *point;
    return std::nullopt;
}

std::optional<Size> AXValueGetSize(const AXValue& value) {
    if (const Size* size = std::get_if<Size>(&value.value)) return *size;
    return std::nullopt;
}

}  // namespace mac
