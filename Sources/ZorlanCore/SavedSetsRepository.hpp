#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/SavedSetsFile.hpp"
#include "ZorlanCore/SavedSetsLibrary.hpp"

namespace zorlan {

// The one owner of SavedSets.json and the only way the saved-sets library changes. The file is read once, here;
// every change is a transaction on a copy that gets the next revision, is validated, and is written after the bytes
// last read or written were saved as the backup. A repository that cannot load safely stays read-only for its life,
// so that a file it does not understand is never overwritten. Main thread only; not re-entrant.
class SavedSetsRepository {
public:
    template <typename T>
    using Result = std::expected<T, SavedSetsFailure>;
    // Opening rules keyed by the id of the incoming reference they belong to.
    using IncomingRules = std::map<std::uint64_t, SavedOpeningRule>;

    // Loads `url`, falling back on the backup when the file is damaged. A file that is there but cannot be read (an
    // unreadable folder, a failing disk, something other than a file) makes the repository read-only instead. Never
    // fails: every problem ends in a state (`writable`) and a notice for the panel (`loadNotice`).
    explicit SavedSetsRepository(std::filesystem::path url);
    SavedSetsRepository(const SavedSetsRepository&) = delete;
    SavedSetsRepository& operator=(const SavedSetsRepository&) = delete;

    const SavedSetsLibrary& library() const { return library_; }
    const std::optional<std::string>& loadNotice() const { return loadNotice_; }
    bool writable() const { return writable_; }
    const std::filesystem::path& url() const { return url_; }
    // `url` with ".backup" appended.
    std::filesystem::path backupURL() const;
    // The bytes that become the backup at the next write.
    const std::optional<std::string>& lastGoodData() const { return lastGoodData_; }

    // The name to store: trimmed, 1 to 60 characters, no line break or control character, not the all-cards tab's
    // title and no other folder's name (case and diacritics ignored). Changes nothing.
    Result<std::string> validatedName(std::string_view name, const std::optional<Uuid>& excluding) const;

    Result<Uuid> create(std::string_view name, const std::vector<SavedFileReference>& files,
                        const IncomingRules& openingRules);
    Result<void> rename(const Uuid& folder, std::string_view name);
    Result<void> removeFolder(const Uuid& folder);
    // Moves the folder onto the target's place: after it when moving towards the end, before it otherwise.
    Result<void> reorderFolder(const Uuid& moved, const Uuid& over);
    Result<void> add(const std::vector<SavedFileReference>& files, const Uuid& folder,
                     const IncomingRules& openingRules);
    // Pins the item (the stored one when it is already remembered) and returns the pinned id.
    Result<std::uint64_t> pin(const SavedFileReference& file, const std::optional<SavedOpeningRule>& openingRule);
    Result<void> unpin(std::uint64_t fileID);
    Result<void> setPinnedOpeningRule(const SavedOpeningRule& rule, std::uint64_t fileID);
    // The given pinned ids first, in the given order, then the other pins as they were.
    Result<void> orderPins(const std::vector<std::uint64_t>& fileIDs);
    Result<void> setOpeningRule(const SavedOpeningRule& rule, std::uint64_t fileID, const Uuid& folder);
    Result<void> setOpeningDefault(const SavedOpeningRule& rule, const DocumentGroup& group);
    Result<void> removeFile(std::uint64_t fileID, const Uuid& folder);
    // Moves the member onto the target's place within the folder.
    Result<void> reorderFile(std::uint64_t moved, std::uint64_t target, const Uuid& folder);
    // Stores the item's new location, or merges it into another stored file that is the same item.
    Result<void> relocate(std::uint64_t fileID, const SavedFileReference& reference);
    // Writes refreshed references back, but only onto the library they were made from.
    Result<void> updateReferences(const std::vector<SavedFileReference>& references, std::uint64_t expectedRevision);

private:
    using Change = std::function<void(SavedSetsLibrary&)>;

    // The size, then the bytes, then the document; returns the library with the bytes exactly as read.
    static Result<std::pair<SavedSetsLibrary, std::string>> read(const std::filesystem::path& url);
    void recoverBackup();
    // For a main file that is there but cannot be read: read-only, with the backup's library when it reads.
    void showBackupReadOnly();
    // Copies the damaged main file aside, unless a copy with the same bytes is there already.
    bool keepDamagedCopy();
    Result<void> edit(const Change& change);
    static void addReferences(const std::vector<SavedFileReference>& files, const Uuid& folder,
                              const IncomingRules& rules, SavedSetsLibrary& library);
    static void prune(SavedSetsLibrary& library);

    std::filesystem::path url_;
    SavedSetsLibrary library_;
    std::optional<std::string> loadNotice_;
    bool writable_ = true;
    std::optional<std::string> lastGoodData_;
};

}  // namespace zorlan
