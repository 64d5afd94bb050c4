#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanStripCore/StripSavedLayout.hpp"

namespace zorlan {

// One desktop's entry of the layout file.
struct StripStoredWorkspace {
    StripWorkspaceKey key;
    StripSavedLayout layout;
    bool enabled = false;  // the strip is switched on for this desktop; kept here, decided by the workspace runtime

    friend bool operator==(const StripStoredWorkspace&, const StripStoredWorkspace&) = default;
};

// Why `commit` wrote nothing, or not everything. The codes are those a caller already knows from the file system's
// vocabulary; `fileSystem` carries the file system's own error.
struct StripLayoutStoreError {
    enum class Code {
        fileWriteNoPermission = 513,  // the store is read-only, or the list breaks a content rule
        fileWriteFileExists = 516,    // the file on disk is no longer the one this store read or wrote
        fileWriteOutOfSpace = 640,    // the encoded file would be larger than the limit
        coderInvalidValue = 4866,     // a value cannot be encoded (a number that is not finite): see `encodingError`
        fileSystem = -1,              // reading, creating the folder or writing failed: see `fileError`
    };
    Code code = Code::fileSystem;
    std::optional<FileError> fileError;
    std::optional<DecodeError> encodingError = std::nullopt;

    friend bool operator==(const StripLayoutStoreError&, const StripLayoutStoreError&) = default;
};

// The saved arrangements of all desktops, in one strictly read JSON file with a ".backup" copy beside it. A file the
// store cannot read completely and exactly is never written over: the store becomes read-only for the rest of the
// process instead. It also refuses to write, and becomes read-only, once the file on disk is no longer the one it
// loaded or last wrote, so that nobody else's changes are lost. Main thread only; every file access is synchronous.
class StripLayoutStore {
public:
    static constexpr std::size_t maximumBytes = 2'097'152;  // both for reading and for writing
    static constexpr std::size_t maximumWorkspaces = 128;
    static constexpr std::size_t maximumWindows = 8'192;  // over all entries together

    // Loads the file; never fails and never writes. Only a main file that is missing or not JSON at all falls back
    // to the backup, and then read-only.
    explicit StripLayoutStore(std::filesystem::path url);

    const std::filesystem::path& url() const { return url_; }
    const std::vector<StripStoredWorkspace>& workspaces() const { return workspaces_; }
    bool writable() const { return writable_; }
    bool isUsable() const { return isUsable_; }
    bool recoveredFromBackup() const { return recoveredFromBackup_; }

    // Replaces the whole list and writes the file: the verified previous file goes to ".backup" first. An equal
    // list writes nothing, yet the file on disk is still checked.
    std::expected<void, StripLayoutStoreError> commit(const std::vector<StripStoredWorkspace>& workspaces);

    // At most 128 entries, no key twice, every layout valid, at most 8,192 windows in all; checked in that order.
    static bool satisfiesContentRules(const std::vector<StripStoredWorkspace>& workspaces);
    // The file's bytes to its list: size, an object at top level, every object's key set, the typed values,
    // version 1 and the content rules, in that order.
    static Decoded<std::vector<StripStoredWorkspace>> decode(std::string_view bytes);
    // Compact, keys sorted in every object, entries in the given order. Fails for a number that is not finite, which
    // a list that satisfies the content rules never holds.
    static Encoded<std::string> encode(const std::vector<StripStoredWorkspace>& workspaces);

private:
    void load();

    std::filesystem::path url_;
    std::vector<StripStoredWorkspace> workspaces_;
    bool writable_ = true;
    bool isUsable_ = true;
    bool recoveredFromBackup_ = false;
    std::optional<std::string> loadedData_;  // the main file's bytes as last read or written by this store
};

}  // namespace zorlan
