#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan {

// `count` bytes from the system's cryptographically secure random source (OpenSSL's generator, seeded by the
// kernel). Secrets are drawn from here, never from a seeded engine.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

// Standard base64 with "+" → "-", "/" → "_" and no "=" padding: the form tokens and PKCE values travel in.
std::string base64Url(std::string_view bytes);
std::string base64Url(const std::vector<std::uint8_t>& bytes);

using Sha256Digest = std::array<std::uint8_t, 32>;
Sha256Digest sha256(std::string_view bytes);

}  // namespace zorlan
