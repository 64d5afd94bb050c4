/*
 * Helpers for the preference tests: raw file reading and writing, padding JSON to a size,
 * permission bits, and numbered keys that are the same on each run.
 */
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "Support/FileTestSupport.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanStripCore/StripSavedLayout.hpp"

namespace zorlan::testing {

// A file that cannot be opened gives no value, while an empty one gives an empty string.
inline std::optional<std::string> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// `text` padded with spaces before its closing brace to exactly `size` bytes (still the same JSON).
inline std::string paddedTo(std::string text, std::size_t size) {
    // Needs a closing brace and a `size` no smaller than the text: "{}" padded to 5 becomes "{
    // }".
    const auto brace = text.rfind('}');
    text.insert(brace, size - text.size(), ' ');
    return text;
}

inline unsigned permissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type bits, leaving values such as 0600.
    return info.st_mode & 0777;
}

inline Uuid uuidNumbered(std::uint8_t high, std::uint32_t n) {
    Uuid::Bytes bytes{};
    // The number fills the last four bytes, highest first: 258 ends in 0, 0, 1, 2.
    bytes[0] = high;
    bytes[12] = static_cast<std::uint8_t>(n >> 24);
    bytes[13] = static_cast<std::uint8_t>(n >> 16);
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    bytes[15] = static_cast<std::uint8_t>(n);
    return Uuid(bytes);
}

inline StripWorkspaceKey keyNumbered(std::uint32_t display, std::uint32_t space) {
    // Different first bytes keep display 1 and space 1 from sharing a UUID.
    return {uuidNumbered(0xD0, display), uuidNumbered(0x50, space)};
}

}  // namespace zorlan::testing
