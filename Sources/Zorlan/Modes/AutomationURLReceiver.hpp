#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan {

// Takes the URL text out of the get-URL event that other programs send to open a "zorlan" URL, and hands a text
// short enough to be one of the program's URLs to `handle`. Nothing is ever answered to the sender. Main thread
// only.
class AutomationURLReceiver {
public:
    // In user-perceived characters: the longest accepted URL text.
    static constexpr std::size_t maximumCharacters = 256;

    // Set by the owner; empty: every event is dropped.
    std::function<void(std::string_view url)> handle;

    // The event's direct-object text, or none when it carried no text. Over 256 characters or not URL text at all
    // (empty, or holding spaces or control characters) is dropped.
    void receive(const std::optional<std::string>& directObject) const;
};

}  // namespace zorlan
