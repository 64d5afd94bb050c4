#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan {

// A 128-bit identifier. Text form is the canonical 8-4-4-4-12 hexadecimal in upper case, which is what every stored
// file and peer of the system expects.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    Uuid() = default;  // all zeros
    explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // A fresh version 4 identifier from the system's random source.
    static Uuid random();
    // Accepts the canonical form in either case; anything else (braces, missing dashes, stray spaces) is refused.
    static std::optional<Uuid> parse(std::string_view text);

    std::string uuidString() const;  // upper case
    const Bytes& bytes() const { return bytes_; }
    bool isNil() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

}  // namespace zorlan

template <>
struct std::hash<zorlan::Uuid> {
    std::size_t operator()(const zorlan::Uuid& uuid) const noexcept;
};
