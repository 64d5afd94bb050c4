#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorlan {

// The Linux backend's bookmark: what finds an item again on its volume. Opaque to everything above the file
// services; stored inside the saved-sets file, so read back as outside input.
struct BookmarkToken {
    std::string path;  // absolute, where the item was when the token was made
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    struct Timestamp {
        std::int64_t seconds = 0;
        std::uint32_t nanoseconds = 0;  // below 10^9
        friend bool operator==(const Timestamp&, const Timestamp&) = default;
    };
    std::optional<Timestamp> birthTime;
    std::optional<std::string> volumeUUID;

    friend bool operator==(const BookmarkToken&, const BookmarkToken&) = default;

    static constexpr std::size_t maxPathBytes = 4096;
    static constexpr std::size_t maxVolumeUUIDBytes = 128;

    // One encoding per token: `decode(encode(t)) == t` for a token with an absolute path and texts within the limits
    // and without NUL, and `decode` takes only bytes that `encode` would write.
    std::vector<std::uint8_t> encode() const;
    static std::optional<BookmarkToken> decode(std::span<const std::uint8_t> bytes);
};

}  // namespace zorlan
