#pragma once

#include "ZorlanCore/OfficeKind.hpp"

namespace zorlan {

// The colours the views name, resolved by the views for light and dark appearance: the text styles (primary,
// secondary, tertiary), the system accent, the fixed system colours and the two background colours; `kind` is one
// of the system colours the kinds are tinted with (`kindColour`); `clear` draws nothing.
enum class ColourRole {
    clear,
    primary,
    secondary,
    tertiary,
    accent,
    orange,
    green,
    windowBackground,
    controlBackground,
    kind,
};

// A colour role at an opacity.
struct Paint {
    ColourRole role = ColourRole::clear;
    double opacity = 1;
    SystemColor kindColour = SystemColor::blue;  // only for `kind`

    static Paint of(ColourRole role, double opacity = 1) { return {role, opacity}; }
    static Paint ofKind(SystemColor colour, double opacity = 1) { return {ColourRole::kind, opacity, colour}; }
    static Paint none() { return {ColourRole::clear, 0}; }
    bool isClear() const { return role == ColourRole::clear || opacity <= 0; }

    friend bool operator==(const Paint&, const Paint&) = default;
};

}  // namespace zorlan
