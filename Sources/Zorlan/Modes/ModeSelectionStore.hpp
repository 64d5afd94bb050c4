#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "Zorlan/Modes/StripPreferenceFile.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanModeContracts/WorkspaceMode.hpp"

namespace zorlan {

// ModeSelection.json: the one mode of the time before each desktop had its own, and the anchor the neighbouring
// mode files are named after. A file that is too large, unreadable, not the expected JSON or of another version is
// never written over for the rest of the process: the store then answers the panel and refuses every commit. Main
// thread only; file access is synchronous.
class ModeSelectionStore {
public:
    static constexpr std::size_t maximumBytes = 4'096;

    // Loads the file; never fails and never writes.
    explicit ModeSelectionStore(std::filesystem::path url);
    // Application Support/…/Modes/ModeSelection.json.
    static std::filesystem::path defaultURL();

    const std::filesystem::path& url() const { return url_; }
    WorkspaceMode mode() const { return mode_; }
    bool writable() const { return writable_; }

    // Writes {schemaVersion 1, mode} (the current file to ".backup" first) and only then adopts the mode. A
    // read-only store fails with fileWriteNoPermission and touches nothing; a file-system failure is passed on.
    std::expected<void, StripPreferenceFileError> commit(WorkspaceMode mode);

    // The file's bytes to its mode: at most 4,096 bytes, a JSON object with an integer "schemaVersion" of 1 and a
    // "mode" of exactly "panel" or "strip"; other members are ignored.
    static Decoded<WorkspaceMode> decode(std::string_view bytes);
    // Compact, 34 bytes.
    static std::string encode(WorkspaceMode mode);

private:
    std::filesystem::path url_;
    WorkspaceMode mode_ = WorkspaceMode::panel;
    bool writable_ = true;
};

}  // namespace zorlan
