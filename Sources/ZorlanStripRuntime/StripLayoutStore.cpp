#include "ZorlanStripRuntime/StripLayoutStore.hpp"

#include <algorithm>
#include <initializer_list>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace zorlan {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t schemaVersion = 1;

// ---- The file system ----

// Whether something stands at `path`, links followed. When the system cannot tell, something is assumed to be
// there: a file the store cannot see must never be taken for a first start and written over.
bool existsAt(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) return false;
    if (error) return !(error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory);
    return true;
}

// The whole file, its size asked of the file system first: a size that is unavailable (a folder, for one) or above
// the limit fails without reading anything.
std::expected<std::string, FileError> readBounded(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return std::unexpected(FileError{FileError::Kind::io, path.string() + ": size unavailable"});
    if (size > StripLayoutStore::maximumBytes)
        return std::unexpected(FileError{FileError::Kind::io, path.string() + ": larger than the limit"});
    return readFile(path, StripLayoutStore::maximumBytes);
}

// JSON of any kind with an object or an array at the top, judged without building the value: a file like that is
// ours, damaged or from a newer version, and is left alone; anything else (no JSON at all) may be replaced by the
// backup's contents. A leading byte-order mark is skipped, as the decoder's parser skips it: a marked file that
// decodes is read, so a marked file that is refused must count as JSON too.
bool isJsonDocument(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    const auto first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || (bytes[first] != '{' && bytes[first] != '[')) return false;
    return nlohmann::json::accept(bytes);
}

// ---- Key sets ----

// Required keys, then the optional ones; a key outside both refuses the file.
struct KeySet {
    std::initializer_list<std::string_view> required;
    std::initializer_list<std::string_view> optional = {};
};

const KeySet rootKeys{{"schemaVersion", "workspaces"}};
const KeySet workspaceKeys{{"key", "layout", "enabled"}};
const KeySet keyKeys{{"display", "space"}};
const KeySet layoutKeys{{"columns"}, {"selected"}};
const KeySet columnKeys{{"id", "windows", "selected", "presentation"}};
const KeySet windowKeys{{"id", "hint", "width", "height", "originalWidth", "originalHeight", "weight",
                         "verticalFraction", "originalVerticalFraction"}};
const KeySet hintKeys{{"application", "boot", "processID", "processBirth", "windowID"},
                      {"bundleIdentifier", "document", "identifier"}};

using Checked = std::expected<void, DecodeError>;

Checked checkKeys(const Json& value, const KeySet& keys, const std::string& path) {
    if (!value.is_object()) return decodeFailureAt(path, "expected an object");
    for (const auto key : keys.required)
        if (!value.contains(key)) return decodeFailureAt(path, "missing key \"" + std::string(key) + "\"");
    for (const auto& [key, member] : value.items()) {
        const auto known = [&](std::initializer_list<std::string_view> set) {
            return std::find(set.begin(), set.end(), key) != set.end();
        };
        if (!known(keys.required) && !known(keys.optional))
            return decodeFailureAt(pathWithKey(path, key), "unknown key");
    }
    return {};
}

// Every element of the array `value[key]` checked by `check`.
template <typename Check>
Checked checkArray(const Json& value, std::string_view key, const std::string& path, Check&& check) {
    const Json& array = value.at(std::string(key));
    const std::string arrayPath = pathWithKey(path, key);
    if (!array.is_array()) return decodeFailureAt(arrayPath, "expected an array");
    for (std::size_t index = 0; index < array.size(); ++index)
        if (auto checked = check(array[index], pathWithIndex(arrayPath, index)); !checked) return checked;
    return {};
}

Checked checkWindow(const Json& window, const std::string& path) {
    if (auto checked = checkKeys(window, windowKeys, path); !checked) return checked;
    return checkKeys(window.at("hint"), hintKeys, pathWithKey(path, "hint"));
}

Checked checkColumn(const Json& column, const std::string& path) {
    if (auto checked = checkKeys(column, columnKeys, path); !checked) return checked;
    return checkArray(column, "windows", path, checkWindow);
}

Checked checkWorkspace(const Json& workspace, const std::string& path) {
    if (auto checked = checkKeys(workspace, workspaceKeys, path); !checked) return checked;
    if (auto checked = checkKeys(workspace.at("key"), keyKeys, pathWithKey(path, "key")); !checked) return checked;
    const std::string layoutPath = pathWithKey(path, "layout");
    if (auto checked = checkKeys(workspace.at("layout"), layoutKeys, layoutPath); !checked) return checked;
    return checkArray(workspace.at("layout"), "columns", layoutPath, checkColumn);
}

// The whole tree's key sets, before anything is decoded: the model's decoders ignore keys they do not know.
Checked checkKeySets(const Json& root) {
    if (auto checked = checkKeys(root, rootKeys, ""); !checked) return checked;
    return checkArray(root, "workspaces", "", checkWorkspace);
}

// ---- Typed values ----

Decoded<StripStoredWorkspace> workspaceFromJson(const Json& value) {
    auto key = stripWorkspaceKeyFromJson(value.at("key"));
    if (!key) return std::unexpected(underPath(key.error(), "key"));
    auto layout = stripSavedLayoutFromJson(value.at("layout"));
    if (!layout) return std::unexpected(underPath(layout.error(), "layout"));
    auto enabled = requireBool(value, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    return StripStoredWorkspace{*key, std::move(*layout), *enabled};
}

Encoded<Json> toJson(const StripStoredWorkspace& workspace) {
    Json object = Json::object();
    object["key"] = toJson(workspace.key);
    auto layout = toJson(workspace.layout);
    if (!layout) return std::unexpected(underPath(layout.error(), "layout"));
    object["layout"] = std::move(*layout);
    object["enabled"] = workspace.enabled;
    return object;
}

StripLayoutStoreError failure(StripLayoutStoreError::Code code) {
    return StripLayoutStoreError{code, std::nullopt};
}

StripLayoutStoreError fileSystemFailure(FileError error) {
    return StripLayoutStoreError{StripLayoutStoreError::Code::fileSystem, std::move(error)};
}

}  // namespace

StripLayoutStore::StripLayoutStore(fs::path url) : url_(std::move(url)) {
    load();
}

void StripLayoutStore::load() {
    const fs::path backup = backupPath(url_);
    // Only ever read-only: whatever the backup holds is shown, and both files stay as they are.
    const auto useBackup = [&] {
        auto bytes = readBounded(backup);
        if (!bytes) return;
        auto decoded = decode(*bytes);
        if (!decoded) return;
        workspaces_ = std::move(*decoded);
        recoveredFromBackup_ = true;
    };

    if (!existsAt(url_)) {
        if (!existsAt(backup)) return;  // the first start
        writable_ = isUsable_ = false;
        useBackup();
        return;
    }

    if (auto bytes = readBounded(url_)) {
        if (auto decoded = decode(*bytes)) {
            workspaces_ = std::move(*decoded);
            loadedData_ = std::move(*bytes);
            return;
        }
    }

    writable_ = isUsable_ = false;
    // Read again to decide about the backup: a file that is JSON of any kind is damaged or newer, never replaced.
    const auto again = readBounded(url_);
    if (!again || isJsonDocument(*again)) return;
    useBackup();
}

bool StripLayoutStore::satisfiesContentRules(const std::vector<StripStoredWorkspace>& workspaces) {
    if (workspaces.size() > maximumWorkspaces) return false;
    std::unordered_set<StripWorkspaceKey> keys;
    for (const auto& workspace : workspaces)
        if (!keys.insert(workspace.key).second) return false;
    std::size_t windowCount = 0;
    for (const auto& workspace : workspaces) {
        if (!workspace.layout.isValid()) return false;
        for (const auto& column : workspace.layout.columns) windowCount += column.windows.size();
    }
    return windowCount <= maximumWindows;
}

Decoded<std::vector<StripStoredWorkspace>> StripLayoutStore::decode(std::string_view bytes) {
    if (bytes.size() > maximumBytes) return decodeFailure("larger than " + std::to_string(maximumBytes) + " bytes");
    auto root = parseJson(bytes, JsonLimits{maximumBytes, 64});
    if (!root) return std::unexpected(root.error());
    if (!root->is_object()) return decodeFailure("expected an object at the top level");
    if (auto checked = checkKeySets(*root); !checked) return std::unexpected(checked.error());

    auto version = requireInt(*root, "schemaVersion");
    if (!version) return std::unexpected(version.error());
    std::vector<StripStoredWorkspace> workspaces;
    const Json& entries = root->at("workspaces");
    workspaces.reserve(std::min(entries.size(), maximumWorkspaces + 1));
    for (std::size_t index = 0; index < entries.size(); ++index) {
        auto workspace = workspaceFromJson(entries[index]);
        if (!workspace) return std::unexpected(underPath(workspace.error(), pathWithIndex("workspaces", index)));
        workspaces.push_back(std::move(*workspace));
    }
    if (*version != schemaVersion)
        return decodeFailureAt("schemaVersion", "version " + std::to_string(*version) + " is not supported");
    if (!satisfiesContentRules(workspaces)) return decodeFailure("the workspaces break a content rule");
    return workspaces;
}

Encoded<std::string> StripLayoutStore::encode(const std::vector<StripStoredWorkspace>& workspaces) {
    Json entries = Json::array();
    for (std::size_t index = 0; index < workspaces.size(); ++index) {
        auto entry = toJson(workspaces[index]);
        if (!entry) return std::unexpected(underPath(entry.error(), pathWithIndex("workspaces", index)));
        entries.push_back(std::move(*entry));
    }
    Json root = Json::object();
    root["schemaVersion"] = schemaVersion;
    root["workspaces"] = std::move(entries);
    return encodeJson(withKeysSorted(root));
}

std::expected<void, StripLayoutStoreError> StripLayoutStore::commit(
    const std::vector<StripStoredWorkspace>& workspaces) {
    using Code = StripLayoutStoreError::Code;
    // 1. A read-only store writes nothing, nor does a list that breaks a content rule.
    if (!writable_ || !satisfiesContentRules(workspaces)) return std::unexpected(failure(Code::fileWriteNoPermission));

    // 2. The file on disk must still be the one this store knows.
    const auto becomeReadOnly = [&] {
        writable_ = isUsable_ = false;
        return std::unexpected(failure(Code::fileWriteFileExists));
    };
    const bool existed = existsAt(url_);
    std::optional<std::string> onDisk;
    if (existed) {
        std::error_code sizeError;
        if (const auto size = fs::file_size(url_, sizeError); !sizeError && size > maximumBytes)
            return becomeReadOnly();
        auto bytes = readFile(url_, maximumBytes);
        if (!bytes) return std::unexpected(fileSystemFailure(bytes.error()));
        if (!loadedData_ || *loadedData_ != *bytes) return becomeReadOnly();
        onDisk = std::move(*bytes);
    } else if (loadedData_) {
        return becomeReadOnly();
    }

    // 3. Nothing changed: nothing to write.
    if (workspaces == workspaces_) return {};

    // 4. Encode.
    auto encoded = encode(workspaces);
    if (!encoded) return std::unexpected(StripLayoutStoreError{Code::coderInvalidValue, std::nullopt, encoded.error()});
    std::string bytes = std::move(*encoded);
    if (bytes.size() > maximumBytes) return std::unexpected(failure(Code::fileWriteOutOfSpace));

    // 5. The folder.
    std::error_code folderError;
    if (url_.has_parent_path()) fs::create_directories(url_.parent_path(), folderError);
    if (folderError)
        return std::unexpected(fileSystemFailure(
            FileError{FileError::Kind::io, url_.parent_path().string() + ": " + folderError.message()}));

    // 6. The verified previous file becomes the backup, 7. then the new file is written. Both name the user's
    // documents, so they are the owner's only from the moment they exist.
    AtomicWriteOptions privateFile;
    privateFile.fileMode = fs::perms::owner_read | fs::perms::owner_write;
    if (onDisk) {
        if (auto written = writeFileAtomically(backupPath(url_), *onDisk, privateFile); !written)
            return std::unexpected(fileSystemFailure(written.error()));
    }
    if (auto written = writeFileAtomically(url_, bytes, privateFile); !written)
        return std::unexpected(fileSystemFailure(written.error()));

    // 8.
    loadedData_ = std::move(bytes);
    workspaces_ = workspaces;
    return {};
}

}  // namespace zorlan
