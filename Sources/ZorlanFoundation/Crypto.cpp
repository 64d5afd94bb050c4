/*
 * Makes random bytes, unpadded base64url text and SHA-256 digests, with OpenSSL behind the first
 * and the last. The functions share no state and can be combined freely: random bytes go straight
 * into the vector form of the encoder, which passes them as a view to the text form.
 */
#include "ZorlanFoundation/Crypto.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace zorlan {

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        // RAND_bytes takes its length as an int, so larger requests are filled in pieces. A count
        // of zero skips the loop and gives an empty vector.
        const std::size_t chunk = std::min<std::size_t>(count - filled, std::numeric_limits<int>::max());
        // A secret drawn from a failed generator could repeat; there is no safe way on.
        if (RAND_bytes(bytes.data() + filled, static_cast<int>(chunk)) != 1) std::abort();
        filled += chunk;
    }
    return bytes;
}

std::string base64Url(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Through unsigned char first: a negative char would widen with its upper bits set and spoil
    // the neighbouring bytes of the group.
    const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make four 6-bit indexes: "Man" is 0x4D616E, so 19, 22, 5, 46 and "TWFu".
        const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += alphabet[group >> 6 & 63];
        text += alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left needs two characters, the spare low bits zero: 0xFF gives "_w". Two bytes left
    // need three.
    if (rest == 1) {
        const std::uint32_t group = byte(i) << 16;
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
    } else if (rest == 2) {
        const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8;
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += alphabet[group >> 6 & 63];
    }
    return text;
}

std::string base64Url(const std::vector<std::uint8_t>& bytes) {
    return base64Url(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

}  // namespace zorlan
