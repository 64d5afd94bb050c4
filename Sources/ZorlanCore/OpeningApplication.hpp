#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "ZorlanFoundation/Hashing.hpp"
#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// An application chosen to open files, identified well enough to find it again. Two copies of one application
// installed at different paths are different values.
struct OpeningApplication {
    std::string bundleID;
    std::string name;
    std::optional<std::string> path;

    // Non-empty identifier and name, and a path, when there is one, that begins with "/". Nothing on disk is looked
    // at: whether the application is still installed is the catalog's question.
    bool isValid() const;

    friend bool operator==(const OpeningApplication&, const OpeningApplication&) = default;
};

// {"bundleID", "name"} and "path" only when there is one.
Json toJson(const OpeningApplication& application);
// Checks the types of the keys only, not `isValid`: a stored value that breaks the rules is the library's to
// reject. A missing or null "path" reads as none.
Decoded<OpeningApplication> openingApplicationFromJson(const Json& value);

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
