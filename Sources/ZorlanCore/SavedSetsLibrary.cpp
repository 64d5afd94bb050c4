/*
 * Looks things up in a saved-sets library and decides whether a library is whole. Folder and file
 * lookups are linear and return pointers into the library's own vectors, so a result must not be
 * kept across a change to them. Lists of folder members and of pins become copies of file entries
 * through one shared helper, which drops ids that have no entry. Validation first gathers the ids
 * of the folders and files, because the later checks of members and pins need the complete set of
 * file ids, and it stops at the first broken rule.
 */
#include "ZorlanCore/SavedSetsLibrary.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <unordered_map>

#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

// validate requires this bit in each stored file id, so 5 is refused and 9223372036854775813 (2^63
// + 5) is accepted.
constexpr std::uint64_t topBit = std::uint64_t{1} << 63;

// Every key names one of `members` and every rule may be stored.
bool rulesFit(const std::optional<SavedOpeningRules>& rules, const std::vector<std::uint64_t>& members) {
    if (!rules) return true;
    for (const auto& [key, rule] : *rules) {
        // Members are compared by value, not by text: a key "+7" or "007" reads as 7 and fits a
        // member 7.
        const auto id = fileIDFromKey(key);
        if (!id || std::find(members.begin(), members.end(), *id) == members.end()) return false;
        if (!rule.isValid()) return false;
    }
    return true;
}

bool hasRepeats(const std::vector<std::uint64_t>& ids) {
    // A set keeps one of each value, so {4, 9, 4} gives 2 against 3 and counts as repeating.
    return std::set<std::uint64_t>(ids.begin(), ids.end()).size() != ids.size();
}

bool allKnown(const std::vector<std::uint64_t>& ids, const std::set<std::uint64_t>& known) {
    for (const std::uint64_t id : ids)
        if (!known.contains(id)) return false;
    return true;
}

std::vector<SavedFileReference> referencesOf(const std::vector<std::uint64_t>& ids,
                                             const std::vector<SavedFileReference>& files) {
    // The pointers lead into `files`, which outlives this map; the entries are copied only when
    // they go into the result.
    std::unordered_map<std::uint64_t, const SavedFileReference*> byID;
    // The first entry wins, as the linear lookups do, should a library that skipped validation repeat an id.
    for (const SavedFileReference& file : files) byID.emplace(file.id, &file);
    std::vector<SavedFileReference> result;
    for (const std::uint64_t id : ids)
        if (const auto found = byID.find(id); found != byID.end()) result.push_back(*found->second);
    return result;
}

}  // namespace

std::optional<std::uint64_t> fileIDFromKey(std::string_view key) {
    // One sign at most is taken off: "+12" reads as 12, while "++12" fails on the second sign and
    // "+" alone is left empty.
    if (key.starts_with('+')) key.remove_prefix(1);
    if (key.empty()) return std::nullopt;
    for (const char c : key)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    // Overflow ends here: 18446744073709551615 is still read, one more is out of range and gives
    // no id.
    if (error != std::errc{} || end != key.data() + key.size()) return std::nullopt;
    return value;
}

std::string fileIDKey(std::uint64_t id) {
    return std::to_string(id);
}

const SavedSet* SavedSetsLibrary::folder(const std::optional<Uuid>& id) const {
    if (!id) return nullptr;
    for (const SavedSet& candidate : folders)
        if (candidate.id == *id) return &candidate;
    return nullptr;
}

const SavedFileReference* SavedSetsLibrary::file(std::uint64_t id) const {
    for (const SavedFileReference& candidate : files)
        if (candidate.id == id) return &candidate;
    return nullptr;
}

std::optional<SavedOpeningRule> SavedSetsLibrary::openingDefault(const std::string& groupKey) const {
    if (!openingDefaults) return std::nullopt;
    const auto found = openingDefaults->find(groupKey);
    if (found == openingDefaults->end()) return std::nullopt;
    return found->second;
}

std::vector<SavedFileReference> SavedSetsLibrary::filesIn(const Uuid& folderID) const {
    const SavedSet* found = folder(folderID);
    if (!found) return {};
    return referencesOf(found->fileIDs, files);
}

std::vector<SavedFileReference> SavedSetsLibrary::pinnedFiles() const {
    if (!pins) return {};
    return referencesOf(pins->fileIDs, files);
}

std::expected<void, SavedSetsError> SavedSetsLibrary::validate() const {
    const auto corrupt = std::unexpected(SavedSetsError::corrupt);
    // Tested before the rest, so that a library of a later layout is reported as such and not as
    // corrupt. Versions below 1 get the same error.
    if (schemaVersion < 1 || schemaVersion > currentSchemaVersion) return std::unexpected(SavedSetsError::newerSchema);

    std::set<Uuid> folderIDs;
    for (const SavedSet& set : folders) folderIDs.insert(set.id);
    if (folderIDs.size() != folders.size()) return corrupt;

    // Serves twice: its size shows whether a file id repeats, and it is the set of known ids for
    // the folders and pins below.
    std::set<std::uint64_t> fileIDs;
    for (const SavedFileReference& reference : files) fileIDs.insert(reference.id);
    if (fileIDs.size() != files.size()) return corrupt;

    for (const SavedFileReference& reference : files) {
        if ((reference.id & topBit) == 0) return corrupt;
        if (reference.bookmark.empty() || !reference.lastPath.starts_with('/')) return corrupt;
    }
    for (const SavedSet& set : folders) {
        // A name of nothing but whitespace is as corrupt as an empty one.
        if (trimmed(set.name).empty()) return corrupt;
        if (hasRepeats(set.fileIDs) || !allKnown(set.fileIDs, fileIDs)) return corrupt;
    }
    for (const SavedSet& set : folders)
        if (!rulesFit(set.openingRules, set.fileIDs)) return corrupt;
    if (pins) {
        if (hasRepeats(pins->fileIDs) || !allKnown(pins->fileIDs, fileIDs)) return corrupt;
        if (!rulesFit(pins->openingRules, pins->fileIDs)) return corrupt;
    }
    if (openingDefaults) {
        // These keys name document groups, not files, so they are tested by parsing them as a
        // group instead of going through rulesFit.
        for (const auto& [key, rule] : *openingDefaults)
            if (!DocumentGroup::fromRawValue(key) || !rule.isValid()) return corrupt;
    }
    return {};
}

}  // namespace zorlan
