#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCore/SublimeViewReference.hpp"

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

    std::int64_t version = 0;
    std::string session;  // changes whenever the editor restarts
    std::int32_t pid = 0;
    double timestamp = 0;  // seconds since 1970
    std::optional<std::int64_t> activeWindowID;
    std::vector<Window> windows;

    friend bool operator==(const SublimeSnapshot&, const SublimeSnapshot&) = default;
};

}  // namespace zorlan
