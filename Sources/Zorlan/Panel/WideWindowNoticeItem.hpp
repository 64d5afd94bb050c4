#pragma once

#include <cstdint>
#include <string>

namespace zorlan {

// One window that does not fit its layout column, as the side panel's notice lists it.
struct WideWindowNoticeItem {
    std::uint64_t id = 0;  // the card's id
    std::string application;
    std::string title;

    friend bool operator==(const WideWindowNoticeItem&, const WideWindowNoticeItem&) = default;
};

}  // namespace zorlan
