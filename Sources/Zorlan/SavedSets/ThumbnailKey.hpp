#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan {

// One version of a remembered file as far as its thumbnail goes: each path, modification date and size is rendered
// once.
struct ThumbnailKey {
    std::string path;
    std::optional<double> date;  // seconds since 1970
    std::optional<std::int64_t> size;

    friend bool operator==(const ThumbnailKey&, const ThumbnailKey&) = default;
};

}  // namespace zorlan
