#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan {

class UserDefaults;

// Optional support for one application, off until the user turns it on.
enum class ZorlanExtension { sublimeTabs };

inline constexpr std::array<ZorlanExtension, 1> allZorlanExtensions = {ZorlanExtension::sublimeTabs};

std::string_view toString(ZorlanExtension extension);  // also its id
std::optional<ZorlanExtension> zorlanExtensionFromString(std::string_view rawValue);
std::string_view title(ZorlanExtension extension);
std::string_view bundleID(ZorlanExtension extension);

// The enabled extensions, kept in the standard defaults under "enabledExtensions" as a sorted array of ids. An id
// that names no extension is kept and written back as it was, so a newer version's extensions survive.
struct ExtensionPreferences {
    static constexpr std::string_view defaultsKey = "enabledExtensions";

    std::set<std::string> enabledIDs;

    ExtensionPreferences() = default;
    explicit ExtensionPreferences(const std::vector<std::string>& ids) : enabledIDs(ids.begin(), ids.end()) {}
    // An absent key or a value that is not an array of strings: nothing enabled.
    explicit ExtensionPreferences(const UserDefaults& defaults);

    bool isEnabled(ZorlanExtension extension) const;
    void setEnabled(bool enabled, ZorlanExtension extension);
    // Writes the ids sorted ascending, an empty array included.
    void save(UserDefaults& defaults) const;

    friend bool operator==(const ExtensionPreferences&, const ExtensionPreferences&) = default;
};

}  // namespace zorlan
