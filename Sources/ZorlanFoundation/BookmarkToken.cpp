/*
 * Turns a bookmark into a compact byte string and back. The layout is the magic, a flag byte,
 * device and inode, an optional birth time, the path with a 4-byte length, and an optional volume
 * UUID with a 2-byte length, with numbers in little-endian order. Both directions must visit the
 * fields in this same order, since nothing but the flags says which are present. Decoding goes
 * through Cursor, which refuses reads past the end, and any failed check discards the whole token.
 */
#include "ZorlanFoundation/BookmarkToken.hpp"

#include <algorithm>
#include <string_view>

namespace zorlan {

namespace {

// "ZBK" and a format version.
constexpr std::uint8_t kMagic[4] = {'Z', 'B', 'K', 1};
constexpr std::uint8_t kHasBirthTime = 0x01;
constexpr std::uint8_t kHasVolumeUUID = 0x02;

// Writes the low `size` bytes, lowest first: 0x0102 in 2 bytes becomes 02 01.
void putLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool validText(std::string_view text, std::size_t maxBytes) {
    return !text.empty() && text.size() <= maxBytes && text.find('\0') == std::string_view::npos;
}

class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::optional<std::uint64_t> number(std::size_t size) {
        // Compares with what is left instead of adding to pos_, so a huge size cannot overflow;
        // pos_ never exceeds the size, so the subtraction cannot wrap.
        if (bytes_.size() - pos_ < size) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += size;
        return value;
    }
    std::optional<std::string> text(std::size_t size) {
        if (bytes_.size() - pos_ < size) return std::nullopt;
        std::string value(reinterpret_cast<const char*>(bytes_.data()) + pos_, size);
        pos_ += size;
        return value;
    }
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

std::vector<std::uint8_t> BookmarkToken::encode() const {
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    const bool hasVolume = volumeUUID.has_value();
    out.push_back(static_cast<std::uint8_t>((birthTime ? kHasBirthTime : 0) | (hasVolume ? kHasVolumeUUID : 0)));
    putLittleEndian(out, device, 8);
    putLittleEndian(out, inode, 8);
    if (birthTime) {
        // The cast keeps the bit pattern, so times before 1970 survive the round trip through the
        // cast back in decode.
        putLittleEndian(out, static_cast<std::uint64_t>(birthTime->seconds), 8);
        putLittleEndian(out, birthTime->nanoseconds, 4);
    }
    putLittleEndian(out, path.size(), 4);
    out.insert(out.end(), path.begin(), path.end());
    if (hasVolume) {
        putLittleEndian(out, volumeUUID->size(), 2);
        out.insert(out.end(), volumeUUID->begin(), volumeUUID->end());
    }
    return out;
}

std::optional<BookmarkToken> BookmarkToken::decode(std::span<const std::uint8_t> bytes) {
    // The size test comes first because std::equal would otherwise read past a short input.
    if (bytes.size() < sizeof kMagic || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()))
        return std::nullopt;
    Cursor cursor(bytes.subspan(sizeof kMagic));
    const auto flags = cursor.number(1);
    // An unknown flag bit, such as 0x04, is refused because its field could not be located or
    // skipped.
    if (!flags || (*flags & ~std::uint64_t{kHasBirthTime | kHasVolumeUUID}) != 0) return std::nullopt;
    BookmarkToken token;
    const auto device = cursor.number(8);
    const auto inode = cursor.number(8);
    if (!device || !inode) return std::nullopt;
    token.device = *device;
    token.inode = *inode;
    if (*flags & kHasBirthTime) {
        const auto seconds = cursor.number(8);
        const auto nanoseconds = cursor.number(4);
        if (!seconds || !nanoseconds || *nanoseconds >= 1'000'000'000) return std::nullopt;
        token.birthTime = Timestamp{static_cast<std::int64_t>(*seconds), static_cast<std::uint32_t>(*nanoseconds)};
    }
    const auto pathSize = cursor.number(4);
    // The limit is tested before the text is copied out.
    if (!pathSize || *pathSize > maxPathBytes) return std::nullopt;
    auto path = cursor.text(static_cast<std::size_t>(*pathSize));
    // validText has already ruled out an empty path, which front() needs.
    if (!path || !validText(*path, maxPathBytes) || path->front() != '/') return std::nullopt;
    token.path = std::move(*path);
    if (*flags & kHasVolumeUUID) {
        const auto size = cursor.number(2);
        if (!size || *size > maxVolumeUUIDBytes) return std::nullopt;
        auto uuid = cursor.text(static_cast<std::size_t>(*size));
        if (!uuid || !validText(*uuid, maxVolumeUUIDBytes)) return std::nullopt;
        token.volumeUUID = std::move(*uuid);
    }
    // Trailing bytes would give one token several encodings.
    if (!cursor.atEnd()) return std::nullopt;
    return token;
}

}  // namespace zorlan
