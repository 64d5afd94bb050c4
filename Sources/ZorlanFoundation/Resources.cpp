/*
 * Locates shipped files by joining names onto one folder, chosen anew from the environment on each
 * call.
 */
#include "ZorlanFoundation/Resources.hpp"

#include <cstdlib>
#include <system_error>

namespace zorlan {

std::filesystem::path resourceFolder() {
    const char* override = std::getenv("ZORLAN_RESOURCES");
    if (override && *override) return override;
    return ZORLAN_RESOURCE_DIR;
}

std::optional<std::filesystem::path> bundledResource(const std::string& name) {
    const std::filesystem::path path = resourceFolder() / name;
    std::error_code ignored;
    // The error_code overload does not throw, so a failed lookup also gives none.
    if (!std::filesystem::is_regular_file(path, ignored)) return std::nullopt;
    return path;
}

}  // namespace zorlan
