#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "ZorlanFoundation/Hashing.hpp"

namespace zorlan {

// An application chosen to open files, identified well enough to find it again. Two copies of one application
// installed at different paths are different values.
struct OpeningApplication {
    std::string bundleID;
    std::string name;
    std::optional<std::string> path;

    friend bool operator==(const OpeningApplication&, const OpeningApplication&) = default;
};

}  // namespace zorlan

template <>
struct std::hash<zorlan::OpeningApplication> {
    std::size_t operator()(const zorlan::OpeningApplication& application) const noexcept {
        std::size_t seed = std::hash<std::string>{}(application.bundleID);
        const auto mix = [&seed](std::size_t value) { zorlan::hashCombine(seed, value); };
        mix(std::hash<std::string>{}(application.name));
        mix(application.path.has_value());
        if (application.path) mix(std::hash<std::string>{}(*application.path));
        return seed;
    }
};
