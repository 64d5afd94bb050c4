#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorlan {

// A colour as the glow settings keep it: sRGB components 0…1 with alpha, or one picked in a colour space that has
// no sRGB form (a pattern or a named catalogue colour), which cannot be written as text.
struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool convertibleToSRGB = true;

    static constexpr Colour sRGB(double red, double green, double blue, double alpha = 1) {
        return {red, green, blue, alpha, true};
    }

    friend bool operator==(const Colour&, const Colour&) = default;
};

// "#RRGGBB" or "RRGGBB", either letter case, with spaces and tabs around it; anything else (a line break
// included) gives none. Alpha is always 1.
std::optional<Colour> colourFromHex(std::string_view text);

// "#RRGGBB" in upper case, each component rounded to the nearest 255th, halves away from zero; alpha is not
// written. None for a colour without an sRGB form or with a component that is not a number. Components outside
// 0…1 (an extended-range colour) are clamped to the nearest writable value.
std::optional<std::string> hexString(const Colour& colour);

}  // namespace zorlan
