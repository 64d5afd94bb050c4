#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanCore/SublimeViewReference.hpp"
#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// What the plug-in inside Sublime Text last wrote about the editor's windows and tabs.
struct SublimeSnapshot {
    struct Window {
        std::int64_t id = 0;                    // the editor's own window id
        std::optional<std::string> activePath;  // the file of the tab shown in the window
        std::optional<std::string> activeName;  // that tab's name
        std::vector<SublimeViewReference> views;

        friend bool operator==(const Window&, const Window&) = default;
    };

    // The plug-in rewrites the file every second or so; anything this large is not a snapshot it wrote.
    static constexpr std::size_t maxBytes = 1'999'999;
    static constexpr std::int64_t supportedVersion = 1;
    static constexpr double freshness = 3.0;  // seconds either side of the reader's wall clock

    std::int64_t version = 0;
    std::string session;  // changes whenever the editor restarts
    std::int32_t pid = 0;
    double timestamp = 0;  // seconds since 1970
    std::optional<std::int64_t> activeWindowID;
    std::vector<Window> windows;

    // Whether the program may use it for the editor process `pid` at wall-clock time `now`: the supported version,
    // that process, and written less than three seconds from now either way.
    bool isUsable(std::int32_t forPID, double now) const;

    friend bool operator==(const SublimeSnapshot&, const SublimeSnapshot&) = default;
};

// Every required key present with its type; unknown keys are ignored.
Decoded<SublimeSnapshot> sublimeSnapshotFromJson(const Json& json);
// The file's text: refused unread above maxBytes, then parsed with the depth limit.
Decoded<SublimeSnapshot> decodeSublimeSnapshot(std::string_view text);

}  // namespace zorlan
