#pragma once

#include <functional>

#include "ZorlanFoundation/Signal.hpp"

namespace mac {

// A colour as AppKit hands out system colours once resolved for an appearance: sRGB components 0…1 with alpha.
struct SystemColour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const SystemColour&, const SystemColour&) = default;
};

// The system accent colour as the default (blue) choice draws it in the light appearance.
inline constexpr SystemColour kDefaultAccentColour{0, 122.0 / 255, 1, 1};

// The appearance the user chose (light or dark, and the accent colour) as the program's views draw with it.
class Appearance {
public:
    virtual ~Appearance() = default;
    // NSColor.controlAccentColor as the current appearance resolves it.
    virtual SystemColour controlAccentColor() const = 0;
    virtual bool isDark() const = 0;
    // The accent colour or the appearance changed (the system colours' change notice, the views' effective
    // appearance changing). Main thread only.
    [[nodiscard]] virtual zorlan::Subscription observeChanges(std::function<void()> changed) = 0;
};

// A machine whose appearance never changes: light, with the default accent colour.
class FixedAppearance final : public Appearance {
public:
    SystemColour controlAccentColor() const override { return kDefaultAccentColour; }
    bool isDark() const override { return false; }
    zorlan::Subscription observeChanges(std::function<void()>) override { return {}; }
};

}  // namespace mac
