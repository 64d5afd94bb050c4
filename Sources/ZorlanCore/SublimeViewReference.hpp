#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// One editor tab as the plug-in inside Sublime Text reports it; the same object is handed back in requests, so
// every field is kept as reported.
struct SublimeViewReference {
    std::string session;
    std::int64_t windowID = 0;
    std::int64_t viewID = 0;
    std::int64_t bufferID = 0;
    std::optional<std::string> path;  // none for a buffer without a file
    std::string title;
    std::int64_t revision = 0;
    bool active = false;  // the tab shown in its window
    bool dirty = false;
    bool readOnly = false;

    friend bool operator==(const SublimeViewReference&, const SublimeViewReference&) = default;
};

// The object the plug-in wrote; a tab without a file has no "path" key at all.
Json toJson(const SublimeViewReference& view);
Decoded<SublimeViewReference> sublimeViewReferenceFromJson(const Json& json);

}  // namespace zorlan
