#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// What one response file of the editor plug-in says about one request.
struct SublimeResponse {
    // Answers are a few dozen bytes; a larger file is not one the plug-in wrote whole.
    static constexpr std::size_t maxBytes = 64 * 1024;

    enum class Kind {
        unanswered,  // not an object, or for another request: read it again later
        succeeded,   // "ok" is true
        failed,      // "ok" missing or anything but true
    };
    Kind kind = Kind::unanswered;
    std::optional<std::string> ticket;  // a string "ticket" of a successful answer

    friend bool operator==(const SublimeResponse&, const SublimeResponse&) = default;
};

// Reads the response file's text for the request `requestID`. Text that is not JSON (half written, say) or over
// the limits is an error: the plug-in promised to write whole files, so it will not get better by waiting.
Decoded<SublimeResponse> readSublimeResponse(std::string_view text, std::string_view requestID);

}  // namespace zorlan
