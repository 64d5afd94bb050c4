/*
 * Builds the record of a running application and defines two ways to compare it. `isSameProcess`
 * looks at the process alone, while the hash covers the names as well, in line with full equality.
 * The bundle location is standardised once, on construction, so that later comparisons need not do
 * it.
 */
#include "ZorlanStripRuntime/StripCatalogProcess.hpp"

#include <utility>

#include "ZorlanFoundation/Hashing.hpp"

namespace zorlan {

StripCatalogProcess::StripCatalogProcess(std::int32_t processID, const FileUrl& bundleURL,
                                         std::optional<double> processStartedAt,
                                         std::optional<std::string> bundleIdentifier,
                                         std::optional<std::string> applicationName)
    : processID(processID),
      bundleURL(bundleURL.standardized()),
      processStartedAt(processStartedAt),
      bundleIdentifier(std::move(bundleIdentifier)),
      applicationName(std::move(applicationName)) {}

// Start times are compared exactly, and two missing ones count as equal; then the process number
// and bundle decide alone.
bool StripCatalogProcess::isSameProcess(const StripCatalogProcess& other) const {
    return processID == other.processID && bundleURL == other.bundleURL && processStartedAt == other.processStartedAt;
}

}  // namespace zorlan

namespace {

// Presence is mixed in before the value, so a missing name and an empty one feed the seed
// differently.
template <typename T, typename Hash>
void combineOptional(std::size_t& seed, const std::optional<T>& value, Hash hash) {
    zorlan::hashCombine(seed, value.has_value() ? 1 : 0);
    if (value) zorlan::hashCombine(seed, hash(*value));
}

}  // namespace

// Equal records must hash equally, so add only fields that equality also compares.
std::size_t std::hash<zorlan::StripCatalogProcess>::operator()(
    const zorlan::StripCatalogProcess& process) const noexcept {
    std::size_t seed = 0;
    zorlan::hashCombine(seed, std::hash<std::int32_t>{}(process.processID));
    zorlan::hashCombine(seed, std::hash<std::string>{}(process.bundleURL.path()));
    zorlan::hashCombine(seed, process.bundleURL.isDirectory() ? 1 : 0);
    combineOptional(seed, process.processStartedAt, zorlan::hashDouble);
    combineOptional(seed, process.bundleIdentifier, std::hash<std::string>{});
    combineOptional(seed, process.applicationName, std::hash<std::string>{});
    return seed;
}
