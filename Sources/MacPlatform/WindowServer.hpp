#pragma once

#include <cstdint>
#include <optional>

#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/PlatformValue.hpp"

namespace mac {

// Keys of a window-list row.
inline constexpr const char* kCGWindowNumber = "kCGWindowNumber";
inline constexpr const char* kCGWindowOwnerPID = "kCGWindowOwnerPID";
inline constexpr const char* kCGWindowOwnerName = "kCGWindowOwnerName";
inline constexpr const char* kCGWindowBounds = "kCGWindowBounds";
inline constexpr const char* kCGWindowName = "kCGWindowName";
inline constexpr const char* kCGWindowLayer = "kCGWindowLayer";
inline constexpr const char* kCGWindowIsOnscreen = "kCGWindowIsOnscreen";
inline constexpr const char* kCGWindowAlpha = "kCGWindowAlpha";

// Options of the window list (combinable bits).
inline constexpr std::uint32_t kCGWindowListOptionAll = 0;
inline constexpr std::uint32_t kCGWindowListOptionOnScreenOnly = 1;
inline constexpr std::uint32_t kCGWindowListOptionOnScreenAboveWindow = 2;
inline constexpr std::uint32_t kCGWindowListOptionOnScreenBelowWindow = 4;
inline constexpr std::uint32_t kCGWindowListOptionIncludingWindow = 8;
inline constexpr std::uint32_t kCGWindowListExcludeDesktopElements = 16;
inline constexpr std::uint32_t kCGNullWindowID = 0;

// A rectangle's dictionary form ("X", "Y", "Width", "Height") and back (CGRectMakeWithDictionaryRepresentation):
// none unless all four keys hold numbers.
Dictionary rectDictionary(const Rect& rect);
std::optional<Rect> rectFromDictionary(const Dictionary& dictionary);

// The window server's list of windows.
class WindowServer {
public:
    virtual ~WindowServer() = default;

    // CGWindowListCopyWindowInfo: rows front to back, each a dictionary with the keys above (the name and the
    // on-screen flag may be missing); none when the window server gives no list.
    virtual std::optional<Value> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) = 0;
};

}  // namespace mac
