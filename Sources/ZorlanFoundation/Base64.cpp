/*
 * Converts between bytes and Base64 text by way of a 24-bit chunk, which holds three bytes or four
 * 6-bit values. Encoding fills missing bytes with zeros and marks them with "="; decoding counts
 * those marks to know how many bytes to drop.
 */
#include "ZorlanFoundation/Base64.hpp"

namespace zorlan {

namespace {

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t remaining = bytes.size() - i;
        // The single byte 0x4D becomes 0x4D0000, whose top two 6-bit values are 19 and 16, giving
        // "TQ==".
        const std::uint32_t chunk = (std::uint32_t{bytes[i]} << 16) |
                                    (remaining > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (remaining > 2 ? std::uint32_t{bytes[i + 2]} : 0);
        text.push_back(base64Alphabet[(chunk >> 18) & 0x3F]);
        text.push_back(base64Alphabet[(chunk >> 12) & 0x3F]);
        text.push_back(remaining > 1 ? base64Alphabet[(chunk >> 6) & 0x3F] : '=');
        text.push_back(remaining > 2 ? base64Alphabet[chunk & 0x3F] : '=');
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        std::uint32_t chunk = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=' && last && j >= 2) {
                ++padding;
                chunk <<= 6;
                continue;
            }
            const int value = base64Value(c);
            // Once padding has begun only "=" may follow, so "TQ=A" is refused.
            if (value < 0 || padding > 0) return std::nullopt;
            chunk = (chunk << 6) | static_cast<std::uint32_t>(value);
        }
        bytes.push_back(static_cast<std::uint8_t>(chunk >> 16));
        // Two "=" leave one byte in the group, one "=" leaves two.
        if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(chunk >> 8));
        if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(chunk));
    }
    return bytes;
}

}  // namespace zorlan
