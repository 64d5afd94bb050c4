#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanCore/SavedFileReference.hpp"
#include "ZorlanCore/SavedOpeningRule.hpp"
#include "ZorlanCore/SavedSetsError.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// Opening rules keyed by a file id's decimal text (or, for defaults, by a document group's key).
using SavedOpeningRules = std::map<std::string, SavedOpeningRule>;

// One of the user's folders, shown as a tab of the panel.
struct SavedSet {
    Uuid id;  // set when the folder is made and never changed
    std::string name;
    std::vector<std::uint64_t> fileIDs;  // members in card order, each the id of an entry of the library's files
    std::optional<SavedOpeningRules> openingRules;  // a member's rule within this folder

    SavedSet() = default;
    SavedSet(Uuid id, std::string name, std::vector<std::uint64_t> fileIDs)
        : id(id), name(std::move(name)), fileIDs(std::move(fileIDs)) {}

    friend bool operator==(const SavedSet&, const SavedSet&) = default;
};

// What is pinned to the all-cards tab.
struct SavedPins {
    std::vector<std::uint64_t> fileIDs;  // in pin order
    SavedOpeningRules openingRules;      // a pinned file's rule

    friend bool operator==(const SavedPins&, const SavedPins&) = default;
};

// Everything remembered about the folders: the root of the saved-sets file. A plain value; the repository is the
// one place that changes it, always on a copy that is validated as a whole before it is kept.
struct SavedSetsLibrary {
    static constexpr std::int64_t currentSchemaVersion = 3;

    std::int64_t schemaVersion = currentSchemaVersion;  // 1, 2 and 3 are understood
    std::uint64_t revision = 0;                         // count of committed writes
    std::vector<SavedSet> folders;                      // in tab order
    std::vector<SavedFileReference> files;  // each remembered item once, in the order it was first remembered
    std::optional<SavedOpeningRules> openingDefaults;  // keyed by document group key
    std::optional<SavedPins> pins;

    // The first folder with `id`; an absent id (the all-cards tab is selected) names none.
    const SavedSet* folder(const std::optional<Uuid>& id) const;
    const SavedFileReference* file(std::uint64_t id) const;
    // The default rule stored for the document group with key `groupKey`, if any.
    std::optional<SavedOpeningRule> openingDefault(const std::string& groupKey) const;
    // The folder's members in its order, leaving out ids that name no stored file; empty for an unknown folder.
    std::vector<SavedFileReference> filesIn(const Uuid& folderID) const;
    // The pinned references in pin order, likewise; empty without pins.
    std::vector<SavedFileReference> pinnedFiles() const;

    // Whether the library may be stored or accepted from disk: an unknown schema version is `newerSchema` (only that
    // test raises it), any broken rule of the whole is `corrupt`. Changes nothing and names no culprit.
    std::expected<void, SavedSetsError> validate() const;

    friend bool operator==(const SavedSetsLibrary&, const SavedSetsLibrary&) = default;
};

// A rule key as the integer parser reads it: decimal digits with an optional leading "+", below 2^64. Rules are
// looked up by the plain decimal text only, so a key read otherwise is carried along but never found.
std::optional<std::uint64_t> fileIDFromKey(std::string_view key);
// The key a file id's rule is stored and looked up under: its decimal digits.
std::string fileIDKey(std::uint64_t id);

}  // namespace zorlan
