#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/PlatformValue.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace mac {

// The key of a screen's display id in its device description.
inline constexpr const char* kNSScreenNumber = "NSScreenNumber";

// One screen as AppKit describes it. Frames are in AppKit coordinates: origin at the bottom left of the first
// screen, y upwards.
struct Screen {
    Dictionary deviceDescription;  // "NSScreenNumber" holds the display id (it may be missing or not a number)
    Rect frame;
    Rect visibleFrame;  // without the menu bar and the Dock
    std::string localizedName;
    double backingScaleFactor = 1;

    friend bool operator==(const Screen&, const Screen&) = default;
};

// Screens are objects: code compares them by identity (the same pointer is the same screen), as it compares
// AppKit's screen objects.
using ScreenRef = std::shared_ptr<const Screen>;

// The display id under "NSScreenNumber", when it is there and a number that fits in 32 bits unsigned.
std::optional<std::uint32_t> screenNumber(const Screen& screen);

// AppKit's screens and the display functions of CoreGraphics.
class Screens {
public:
    virtual ~Screens() = default;

    // All screens; the first is the primary screen (the one with the menu bar). Empty when there are none.
    virtual std::vector<ScreenRef> screens() const = 0;
    // The persistent UUID of a display (CGDisplayCreateUUIDFromDisplayID); none when the display has none or the id
    // is unknown. Its uuidString() is the text form the managed-display list uses.
    virtual std::optional<zorlan::Uuid> displayUUID(std::uint32_t displayID) const = 0;
};

}  // namespace mac
