#pragma once

#include <cstddef>
#include <functional>

#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// A rectangle in global screen points: origin at the top-left corner of the primary display, y growing downward.
// Used for window frames, viewports, display frames and usable areas alike. Values are stored as given: no rounding
// and no normalisation of negative sizes.
struct StripRect {
    double x = 0, y = 0, width = 0, height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    // Finite edges (the far ones included, so an overflowing sum fails) and a strictly positive size. No upper
    // bound here; the placement rule adds its own.
    bool isValid() const;

    friend bool operator==(const StripRect&, const StripRect&) = default;  // NaN is unequal to itself, as doubles are
};

// {"x":…,"y":…,"width":…,"height":…}; reading requires all four numbers and does not judge validity.
Json toJson(const StripRect& rect);
Decoded<StripRect> stripRectFromJson(const Json& value);

}  // namespace zorlan

template <>
struct std::hash<zorlan::StripRect> {
    std::size_t operator()(const zorlan::StripRect& rect) const noexcept;
};
