#pragma once

#include <optional>
#include <string>

#include "MacPlatform/ScreenCapture.hpp"

namespace zorlan {

// One application row of the group settings and the group editor; identified by its bundle identifier.
struct GroupApplication {
    std::string id{};  // the bundle identifier
    std::string name{};
    std::optional<mac::Image> icon{};  // none for an application that is not running

    friend bool operator==(const GroupApplication&, const GroupApplication&) = default;
};

}  // namespace zorlan
