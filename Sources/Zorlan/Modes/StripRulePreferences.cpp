/*
 * Loads, checks and saves the strip's per-application rules as one small JSON file. The
 * constructor turns the file's bytes into policy_ through decode and keeps those bytes in
 * loadedData_. commit later compares them with the file on disk before it writes, then replaces
 * both together. Once a load is refused or a foreign change is seen, usable_ falls and later
 * commits end at their first test.
 */
#include "Zorlan/Modes/StripRulePreferences.hpp"

#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace zorlan {

namespace {

constexpr std::int64_t rulesSchemaVersion = 1;

// Every key of `object` is one of `keys`, and every one of `keys` is there.
bool hasExactly(const Json& object, std::initializer_list<std::string_view> keys) {
    if (!object.is_object() || object.size() != keys.size()) return false;
    // The sizes are equal here, so once each of the distinct keys is found no extra key can
    // remain.
    for (const std::string_view key : keys)
        if (!object.contains(std::string(key))) return false;
    return true;
}

}  // namespace

StripRulePreferences::StripRulePreferences(std::filesystem::path url) : url_(std::move(url)) {
    removeLeftoverTemporaryFiles(url_);
    // Without a file the store stays usable with the default policy and an empty loadedData_,
    // which commit reads as: no file may have appeared since.
    if (!StripPreferenceFile::exists(url_)) return;
    // The size first: a file over the limit (or one the system gives no size for) is not read at all.
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(url_, sizeError);
    if (sizeError || size > maximumBytes) {
        becomeUnusable();
        return;
    }
    // The limit is passed again because the file may have grown since its size was asked.
    auto bytes = StripPreferenceFile::read(url_, maximumBytes);
    auto decoded = bytes ? decode(*bytes) : std::nullopt;
    if (!decoded) {
        becomeUnusable();
        return;
    }
    policy_ = std::move(*decoded);
    loadedData_ = std::move(*bytes);
}

std::filesystem::path StripRulePreferences::defaultURL() {
    return StripPreferenceFile::defaultFolder() / "StripRules.json";
}

std::optional<StripWindowPolicy> StripRulePreferences::decode(std::string_view bytes) {
    if (bytes.size() > maximumBytes) return std::nullopt;
    auto root = parseJson(bytes, JsonLimits{maximumBytes, 64});
    // The key check comes before at("rules"), which needs that key to exist.
    if (!root || !hasExactly(*root, {"schemaVersion", "rules"})) return std::nullopt;
    const Json& rules = root->at("rules");
    if (!rules.is_array()) return std::nullopt;
    for (const Json& rule : rules)
        if (!hasExactly(rule, {"bundleIdentifier", "disposition"})) return std::nullopt;

    const auto version = requireInt(*root, "schemaVersion");
    if (!version) return std::nullopt;
    std::vector<StripApplicationRule> decoded;
    decoded.reserve(rules.size());
    for (const Json& rule : rules) {
        auto typed = stripApplicationRuleFromJson(rule);
        if (!typed) return std::nullopt;
        decoded.push_back(std::move(*typed));
    }
    if (*version != rulesSchemaVersion) return std::nullopt;
    return StripWindowPolicy::make(decoded);
}

std::string StripRulePreferences::encode(const StripWindowPolicy& policy) {
    Json rules = Json::array();
    for (const auto& rule : policy.rules()) rules.push_back(toJson(rule));
    Json root = Json::object();
    root["schemaVersion"] = rulesSchemaVersion;
    root["rules"] = std::move(rules);
    return encodeJson(root);
}

std::expected<void, StripPreferenceFileError> StripRulePreferences::commit(const StripWindowPolicy& policy) {
    using Code = StripPreferenceFileError::Code;
    if (!usable_) return std::unexpected(StripPreferenceFileError::of(Code::fileWriteNoPermission));

    // The file on disk must still be the one this store read or wrote; anything else is somebody's change.
    const auto changedOnDisk = [&] {
        becomeUnusable();
        return std::unexpected(StripPreferenceFileError::of(Code::fileWriteFileExists));
    };
    std::optional<std::string> onDisk;
    if (StripPreferenceFile::exists(url_)) {
        std::error_code sizeError;
        // A size that cannot be read is not treated as a change here; the read below decides. A
        // file over the limit cannot hold this store's bytes, since loading and saving both stop
        // at maximumBytes.
        if (const auto size = std::filesystem::file_size(url_, sizeError); !sizeError && size > maximumBytes)
            return changedOnDisk();
        auto bytes = StripPreferenceFile::read(url_, maximumBytes);
        // A failed read leaves the store usable, so a later commit can try again.
        if (!bytes) return std::unexpected(StripPreferenceFileError::of(bytes.error()));
        // An empty loadedData_ means there was no file before, so one that exists now came from
        // somewhere else.
        if (!loadedData_ || *loadedData_ != *bytes) return changedOnDisk();
        onDisk = std::move(*bytes);
    } else if (loadedData_) {
        return changedOnDisk();
    }

    std::string bytes = encode(policy);
    if (bytes.size() > maximumBytes) return std::unexpected(StripPreferenceFileError::of(Code::fileWriteOutOfSpace));
    if (auto written = StripPreferenceFile::write(url_, onDisk, bytes); !written)
        return std::unexpected(StripPreferenceFileError::of(written.error()));
    // The encoded bytes are kept, not the policy alone, because the next commit compares the file
    // byte for byte.
    loadedData_ = std::move(bytes);
    policy_ = policy;
    return {};
}

}  // namespace zorlan
