#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "Zorlan/Modes/StripPreferenceFile.hpp"
#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// StripHome.json: the desktops on which the user chose the strip instead of the panel, at most 256. A file that
// cannot be used is left as it is and keeps the store read-only, with no homes, for the process. Main thread only;
// file access is synchronous.
class StripHomePreferences {
public:
    static constexpr std::size_t maximumBytes = 65'536;
    static constexpr std::size_t maximumWorkspaces = 256;

    // Loads the file; never fails and never writes.
    explicit StripHomePreferences(std::filesystem::path url);
    // Beside the mode selection file: "StripHome.json" for "ModeSelection.json", else its name + ".home.json".
    static std::filesystem::path urlBeside(const std::filesystem::path& modeSelectionFile);

    const std::filesystem::path& url() const { return url_; }
    const StripWorkspaceKeySet& workspaces() const { return workspaces_; }
    bool writable() const { return writable_; }

    // Replaces the whole set, on disk (the current file to ".backup" first) and then in memory. False, with
    // nothing written or changed, for a read-only store, more than 256 keys, or a write that failed.
    bool commit(const StripWorkspaceKeySet& keys);

    // The file's bytes to the set: refused when larger than 64 KiB, not the file's shape, of another version or
    // with more than 256 entries (counted before repeated ones collapse).
    static Decoded<StripWorkspaceKeySet> decode(std::string_view bytes);
    // Compact; keys ordered by display, then Space.
    static std::string encode(const StripWorkspaceKeySet& keys);

private:
    std::filesystem::path url_;
    StripWorkspaceKeySet workspaces_;
    bool writable_ = true;
};

}  // namespace zorlan
