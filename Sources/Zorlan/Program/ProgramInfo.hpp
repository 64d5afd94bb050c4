#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ZorlanFoundation/PropertyList.hpp"

namespace zorlan {

// The program's Info values: what an application bundle declares about itself, kept in this one place. The version
// is the build's project version; "ZorlanWorkspaceRelayEnabled" is false, so the companion link stays off unless a
// test turns it on. Any thread.
namespace ProgramInfo {

inline constexpr std::string_view bundleIdentifierKey = "CFBundleIdentifier";
inline constexpr std::string_view shortVersionKey = "CFBundleShortVersionString";
inline constexpr std::string_view bundleVersionKey = "CFBundleVersion";
inline constexpr std::string_view relayEnabledKey = "ZorlanWorkspaceRelayEnabled";
inline constexpr std::string_view copyrightKey = "NSHumanReadableCopyright";  // the About panel's last line

inline constexpr std::string_view bundleIdentifier = "com.zorlan.app";

// The project version, "MAJOR.MINOR.PATCH".
std::string version();

// The value under a key, none for a key the program does not declare. Shaped for the companion link's sources.
std::optional<PropertyList> value(const std::string& key);

// A string value, none when the key is missing or holds another type.
std::optional<std::string> text(std::string_view key);

// Whether this build lets the companion link run: only a Boolean true under its key does.
bool relayEnabled();

// For tests: replaces one value (none removes it) while it lives, then puts the previous one back.
class ScopedValue {
public:
    ScopedValue(std::string key, std::optional<PropertyList> replacement);
    ~ScopedValue();
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    std::string key_;
    std::optional<PropertyList> previous_;
};

}  // namespace ProgramInfo

}  // namespace zorlan
