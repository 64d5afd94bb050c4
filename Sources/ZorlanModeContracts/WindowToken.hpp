#pragma once

#include <cstddef>
#include <functional>

#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// The identity of one window of another application inside this program. The window backend draws it when it first
// registers a window; everything the strip knows about that window is keyed by it. Two tokens are the same window
// exactly when their UUIDs are equal.
struct WindowToken {
    Uuid rawValue;

    friend bool operator==(const WindowToken&, const WindowToken&) = default;
};

// {"rawValue":"<UUID>"}: an object, never a bare string, so saved layouts stay readable by older builds.
Json toJson(const WindowToken& token);
Decoded<WindowToken> windowTokenFromJson(const Json& value);

}  // namespace zorlan

template <>
struct std::hash<zorlan::WindowToken> {
    std::size_t operator()(const zorlan::WindowToken& token) const noexcept {
        return std::hash<zorlan::Uuid>{}(token.rawValue);
    }
};
