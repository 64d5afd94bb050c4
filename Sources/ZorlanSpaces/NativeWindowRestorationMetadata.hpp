#pragma once

#include <optional>
#include <string>

#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// What finds a window of another application again after that application, or the whole system, restarted;
// stamped with the boot session in which it was read, so that ids that only hold within one boot are not trusted
// across another.
struct NativeWindowRestorationMetadata {
    std::string application;                      // the owning application's bundle, as an absolute URL string
    std::optional<std::string> bundleIdentifier;  // the owning application's bundle identifier
    std::optional<std::string> document;          // the window's document as a URL string
    std::optional<std::string> identifier;        // the window's Accessibility identifier, trimmed
    Uuid boot;                                    // the boot session the values were read in
};

}  // namespace zorlan
