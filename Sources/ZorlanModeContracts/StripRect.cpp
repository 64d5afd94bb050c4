/*
 * Holds the rectangle's validity test, its JSON form and its hash. Decoding stops at the first
 * missing or mistyped number and returns that error; it accepts a rectangle that the validity test
 * would reject, so callers that need a usable one must ask separately.
 */
#include "ZorlanModeContracts/StripRect.hpp"

#include <cmath>

#include "ZorlanFoundation/Hashing.hpp"

namespace zorlan {

// The far edges need their own test because finite parts can overflow: x and width of 1e308 each
// add up to infinity.
bool StripRect::isValid() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) &&
           std::isfinite(maxX()) && std::isfinite(maxY()) && width > 0 && height > 0;
}

Json toJson(const StripRect& rect) {
    Json object = Json::object();
    object["x"] = rect.x;
    object["y"] = rect.y;
    object["width"] = rect.width;
    object["height"] = rect.height;
    return object;
}

Decoded<StripRect> stripRectFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("StripRect: expected an object");
    auto x = requireDouble(value, "x");
    if (!x) return std::unexpected(x.error());
    auto y = requireDouble(value, "y");
    if (!y) return std::unexpected(y.error());
    auto width = requireDouble(value, "width");
    if (!width) return std::unexpected(width.error());
    auto height = requireDouble(value, "height");
    if (!height) return std::unexpected(height.error());
    // Filled by position in the field order x, y, width, height; four doubles in a wrong order
    // would still compile.
    return StripRect{*x, *y, *width, *height};
}

}  // namespace zorlan

std::size_t std::hash<zorlan::StripRect>::operator()(const zorlan::StripRect& rect) const noexcept {
    std::size_t seed = 0;
    zorlan::hashCombine(seed, zorlan::hashDouble(rect.x));
    zorlan::hashCombine(seed, zorlan::hashDouble(rect.y));
    zorlan::hashCombine(seed, zorlan::hashDouble(rect.width));
    zorlan::hashCombine(seed, zorlan::hashDouble(rect.height));
    return seed;
}
