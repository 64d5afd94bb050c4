#pragma once

#include <optional>

#include "MacPlatform/PlatformValue.hpp"

namespace mac {

// Keys of the login session dictionary.
inline constexpr const char* kCGSSessionOnConsoleKey = "kCGSSessionOnConsoleKey";
inline constexpr const char* kCGSessionLoginDoneKey = "kCGSessionLoginDoneKey";
inline constexpr const char* kCGSSessionScreenIsLocked = "CGSSessionScreenIsLocked";

// The window server's login session.
class Session {
public:
    virtual ~Session() = default;

    // CGSessionCopyCurrentDictionary: none without a window-server session. The value is usually a dictionary with
    // the keys above, but readers must not count on its shape.
    virtual std::optional<Value> copyCurrentDictionary() const = 0;
};

}  // namespace mac
