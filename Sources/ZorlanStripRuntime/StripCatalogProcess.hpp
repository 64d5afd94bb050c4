#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan {

// One running application as the strip sees it: made by the process monitor and the mode coordinator, handed to the
// window catalog and the window policy.
struct StripCatalogProcess {
    std::int32_t processID = 0;
    FileUrl bundleURL;                       // standardised by the initialiser
    std::optional<double> processStartedAt;  // seconds since 1970; none when it could not be read
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> applicationName;  // localised

    StripCatalogProcess() = default;
    StripCatalogProcess(std::int32_t processID, const FileUrl& bundleURL, std::optional<double> processStartedAt,
                        std::optional<std::string> bundleIdentifier, std::optional<std::string> applicationName);

    // The same running process: equal identifier, bundle and start time. A renamed application is still the same
    // process; only the process list changed.
    bool isSameProcess(const StripCatalogProcess& other) const;

    friend bool operator==(const StripCatalogProcess&, const StripCatalogProcess&) = default;
};

}  // namespace zorlan

template <>
struct std::hash<zorlan::StripCatalogProcess> {
    std::size_t operator()(const zorlan::StripCatalogProcess& process) const noexcept;
};
