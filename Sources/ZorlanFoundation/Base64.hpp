#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan {

// Standard Base64 (the RFC 4648 alphabet with "+" and "/"), padded with "=" and without line breaks, as the platform
// writes data in property lists and JSON.
std::string base64Encode(const std::vector<std::uint8_t>& bytes);
// Strict: whole groups of four, padding only at the very end, no white space; anything else is not data.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace zorlan
