#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Zorlan/Modes/StripPreferenceFile.hpp"
#include "ZorlanStripCore/StripWindowPolicy.hpp"

namespace zorlan {

// StripRules.json: the per-application rules of the strip. Stricter than the other strip preference files: only
// the exact key sets are accepted, and the store remembers the bytes it last read or wrote and refuses to write over
// a file someone else changed or removed since. A refused or changed file is never overwritten, moved or repaired:
// the store becomes unusable (and read-only) until the next launch, which stops automatic placement. Main thread
// only; file access is synchronous.
class StripRulePreferences {
public:
    static constexpr std::size_t maximumBytes = 65'536;

    // Loads the file (its size asked first: a larger one is not read); never fails and never writes.
    explicit StripRulePreferences(std::filesystem::path url);
    // Application Support/…/Modes/StripRules.json.
    static std::filesystem::path defaultURL();

    const std::filesystem::path& url() const { return url_; }
    const StripWindowPolicy& policy() const { return policy_; }
    bool writable() const { return usable_; }
    bool isUsable() const { return usable_; }
    // The file's bytes exactly as this store last read or wrote them; none when there was no file and nothing was
    // written since.
    const std::optional<std::string>& loadedData() const { return loadedData_; }

    // Writes the policy (the verified previous file to ".backup" first) and adopts it. Errors: read-only 513; file
    // changed or removed on disk 516, and the store becomes unusable; encoded over 64 KiB 640, still usable; the
    // file system's own errors passed on, with the policy and loadedData unchanged.
    std::expected<void, StripPreferenceFileError> commit(const StripWindowPolicy& policy);

    // The file's bytes to a policy: at most 64 KiB; exactly {"schemaVersion","rules"} at the top and exactly
    // {"bundleIdentifier","disposition"} in each rule; the types, one of the three dispositions, version 1; and a
    // rule list the policy accepts.
    static std::optional<StripWindowPolicy> decode(std::string_view bytes);
    // Compact; the policy's rules in its own order.
    static std::string encode(const StripWindowPolicy& policy);

private:
    void becomeUnusable() { usable_ = false; }

    std::filesystem::path url_;
    StripWindowPolicy policy_;
    bool usable_ = true;  // writable and usable always fall together
    std::optional<std::string> loadedData_;
};

}  // namespace zorlan
