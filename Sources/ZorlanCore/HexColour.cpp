/*
 * Converts between six-digit hex text and sRGB colours. Both directions use the same scale of 255,
 * so text that parses comes back from hexString with the same digits, in upper case and with a
 * leading #. Unusable input is reported as an empty optional.
 */
#include "ZorlanCore/HexColour.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zorlan {

namespace {

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

}  // namespace

std::optional<Colour> colourFromHex(std::string_view text) {
    // Only spaces and tabs are trimmed: a line break is part of the text and makes it no colour.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    // A character other than a blank exists here, so the backward search finds one too and the
    // length is at least 1.
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (text.starts_with('#')) text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    int components[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto high = hexDigit(text[2 * i]);
        const auto low = hexDigit(text[2 * i + 1]);
        if (!high || !low) return std::nullopt;
        // For example, "8F" gives 8 * 16 + 15 = 143.
        components[i] = *high * 16 + *low;
    }
    return Colour::sRGB(components[0] / 255.0, components[1] / 255.0, components[2] / 255.0);
}

std::optional<std::string> hexString(const Colour& colour) {
    if (!colour.convertibleToSRGB) return std::nullopt;
    const double components[3] = {colour.red, colour.green, colour.blue};
    int bytes[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        // Tested before the cast below, because converting NaN to int is undefined.
        if (std::isnan(components[i])) return std::nullopt;
        bytes[i] = static_cast<int>(std::round(std::clamp(components[i], 0.0, 1.0) * 255));  // halves away from zero
    }
    // Seven characters and the terminating zero; each value is at most 255, so two digits are
    // enough.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", bytes[0], bytes[1], bytes[2]);
    return std::string(text);
}

}  // namespace zorlan
