#pragma once

#include <cstdint>

#include "MacPlatform/Geometry.hpp"

namespace mac {

// The mouse as AppKit's event class reports it between events.
class Pointer {
public:
    virtual ~Pointer() = default;

    // Where the pointer is, in AppKit coordinates (origin at the bottom left of the first screen, y upwards), the
    // space screen frames are given in.
    virtual Point mouseLocation() const = 0;
    // The mouse buttons held down now, one bit per button; bit 0 is the primary button.
    virtual std::uint32_t pressedMouseButtons() const = 0;
};

// A machine without a pointer of its own: the pointer rests at the origin and no button is down.
class RestingPointer final : public Pointer {
public:
    Point mouseLocation() const override { return {}; }
    std::uint32_t pressedMouseButtons() const override { return 0; }
};

}  // namespace mac
