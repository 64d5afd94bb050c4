/*
 * Keeps the saved-sets library in memory and in step with its file and a backup. Construction
 * chooses between the main file, the backup and the initial library, and decides whether changes
 * may be written. Operations check their arguments against the library in memory, then hand a
 * change to `edit`, which applies it to a copy, validates, encodes and writes that copy, and
 * adopts it only once the main file is in place. `lastGoodData_` holds the bytes the library in
 * memory was read from or written as, and they become the backup just before the next write. While
 * `writable_` is false, `edit` refuses every change.
 */
#include "ZorlanCore/SavedSetsRepository.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <set>
#include <system_error>
#include <unordered_map>
#include <variant>

#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace fs = std::filesystem;

namespace {

// Counted in characters after trimming: 60 are accepted, 61 are not.
constexpr std::size_t maxNameLength = 60;
// keepDamagedCopy builds its names from these two parts and isDamagedCopyName recognises them by
// the same parts. Copies made under other names would no longer be found, and the same damaged
// file would be copied again.
constexpr std::string_view damagedPrefix = "SavedSets-damaged-";
constexpr std::string_view damagedExtension = ".json";
constexpr fs::perms fileMode = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms folderMode = fs::perms::owner_all;

// Only "no such file" means that nothing is there: a path the system cannot look at (a folder on the way that may not
// be read) may hide the user's library, so it must be read and refused, never taken for a first start.
bool isAbsent(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

// A file that is there but could not be read, as opposed to one that was read and found damaged.
bool isUnreadable(const SavedSetsFailure& failure) {
    // A file reported as not found does not count, so if it disappears between isAbsent and read,
    // the constructor goes on to the backup as it does for a missing file.
    const auto* error = std::get_if<FileError>(&failure);
    return error && error->kind != FileError::Kind::notFound;
}

// A line break (as the first scalar of a character) or an ASCII control character; DEL and the rest are allowed.
// Every such scalar is a character of its own, so looking at each scalar is the same test.
bool hasForbiddenCharacter(std::string_view name) {
    for (const char32_t c : toUtf32(name))
        if (c <= 0x1F || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    return false;
}

bool isDamagedCopyName(std::string_view name) {
    // The prefix ends in "-", which the extension does not contain, so the two matches cannot
    // overlap and both cuts below stay inside the name.
    if (!name.starts_with(damagedPrefix) || !name.ends_with(damagedExtension)) return false;
    name.remove_prefix(damagedPrefix.size());
    name.remove_suffix(damagedExtension.size());
    return Uuid::parse(name).has_value();
}

// Compared in pieces: a damaged file may be larger than anything the program would read whole.
bool sameContents(const fs::path& a, const fs::path& b) {
    // A failure anywhere here counts as "different". The cost is one more copy of the damaged
    // file, whereas a wrong "same" would leave it without one.
    std::error_code code;
    const auto sizeA = fs::file_size(a, code);
    if (code) return false;
    const auto sizeB = fs::file_size(b, code);
    if (code || sizeA != sizeB) return false;
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second) return false;
    std::vector<char> bufferA(64 * 1024), bufferB(64 * 1024);
    for (;;) {
        first.read(bufferA.data(), static_cast<std::streamsize>(bufferA.size()));
        second.read(bufferB.data(), static_cast<std::streamsize>(bufferB.size()));
        const auto gotA = first.gcount(), gotB = second.gcount();
        if (gotA != gotB || !std::equal(bufferA.begin(), bufferA.begin() + gotA, bufferB.begin())) return false;
        // Nothing more was read from either file. That means equal only if both reached their end;
        // a read error also gives zero bytes but sets no end-of-file flag. A file of 100,000 bytes
        // is compared as 65,536, then 34,464, then 0.
        if (gotA == 0) return first.eof() && second.eof();
    }
}

// The changeable counterpart of SavedSetsLibrary::folder, for use on the copy inside an edit. The
// pointer is good until the vector of folders changes.
SavedSet* folderIn(SavedSetsLibrary& library, const Uuid& id) {
    for (SavedSet& folder : library.folders)
        if (folder.id == id) return &folder;
    return nullptr;
}

void removeAll(std::vector<std::uint64_t>& ids, std::uint64_t id) {
    std::erase(ids, id);
}

// Every `from` replaced by `to`, then only the first occurrence of each id kept.
void replaceAndDeduplicate(std::vector<std::uint64_t>& ids, std::uint64_t from, std::uint64_t to) {
    // The surviving id takes the earlier of the two places: with 1 replaced by 3, {1, 2, 3}
    // becomes {3, 2, 3} and then {3, 2}.
    std::replace(ids.begin(), ids.end(), from, to);
    std::set<std::uint64_t> seen;
    std::erase_if(ids, [&seen](std::uint64_t id) { return !seen.insert(id).second; });
}

// A merged file's rule moves to the surviving id unless that id has one of its own.
void moveRule(SavedOpeningRules& rules, std::uint64_t from, std::uint64_t to) {
    const auto found = rules.find(fileIDKey(from));
    if (found == rules.end()) return;
    // Taken out before the erase, which destroys the entry it lives in.
    SavedOpeningRule rule = std::move(found->second);
    rules.erase(found);
    rules.try_emplace(fileIDKey(to), std::move(rule));
}

bool contains(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// ---- Loading ----

SavedSetsRepository::SavedSetsRepository(fs::path url) : url_(std::move(url)) {
    // Temporaries of a write that a killed process left behind are full copies of the library.
    removeLeftoverTemporaryFiles(url_);
    removeLeftoverTemporaryFiles(backupURL());

    // With neither file there it is a first start, and the members keep their initial values. A
    // backup without a main file is loaded, and recoverBackup then has no damaged file to copy.
    if (isAbsent(url_)) {
        if (!isAbsent(backupURL())) recoverBackup();
        return;
    }
    auto loaded = read(url_);
    // The bytes are kept exactly as read, so the next backup is a true copy of this file and not a
    // fresh encoding of it.
    if (loaded) {
        library_ = std::move(loaded->first);
        lastGoodData_ = std::move(loaded->second);
        return;
    }
    if (savedSetsError(loaded.error()) == SavedSetsError::newerSchema) {
        // A newer program's file: neither the file nor the older backup may be used or overwritten.
        writable_ = false;
        loadNotice_ = errorDescription(SavedSetsError::newerSchema);
        return;
    }
    if (isUnreadable(loaded.error())) {
        // Unreadable is not damaged: the file may well hold changes newer than the backup, and it can be read again
        // once the folder or the disk allows it. The backup is shown until then, and nothing is written.
        showBackupReadOnly();
        return;
    }
    // Left over are a file that was read but did not decode or validate, one larger than the
    // limit, and one that vanished after the first look.
    recoverBackup();
}

fs::path SavedSetsRepository::backupURL() const {
    return backupPath(url_);
}

SavedSetsRepository::Result<std::pair<SavedSetsLibrary, std::string>> SavedSetsRepository::read(const fs::path& url) {
    // The size is tested before any reading, and too large a file is reported as `corrupt` rather
    // than as a file error, so that the constructor treats it as damaged and turns to the backup.
    // Exactly 20,000,000 bytes pass this test. Only a regular file's size is meaningful here; the
    // limit goes to readFile as well, for other kinds and for a file that grows in between.
    struct stat info {};
    if (::stat(url.c_str(), &info) != 0) return std::unexpected(errorFromErrno(errno, url, "cannot inspect"));
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > SavedSetsFile::maxBytes)
        return std::unexpected(SavedSetsError::corrupt);
    auto bytes = readFile(url, SavedSetsFile::maxBytes);
    if (!bytes) return std::unexpected(bytes.error());
    auto library = SavedSetsFile::decode(*bytes);
    if (!library) return std::unexpected(library.error());
    return std::pair(std::move(*library), std::move(*bytes));
}

void SavedSetsRepository::recoverBackup() {
    // If the backup fails too, for whatever reason, the repository becomes read-only and the
    // library stays at its initial value. An edit would otherwise replace a damaged main file with
    // an almost empty one.
    auto backup = read(backupURL());
    if (!backup) {
        writable_ = false;
        loadNotice_ = errorDescription(SavedSetsError::corrupt);
        return;
    }
    library_ = std::move(backup->first);
    lastGoodData_ = std::move(backup->second);
    loadNotice_ = L("Папки восстановлены из резервной копии. Последнее изменение могло не сохраниться.");
    // The damaged file stays in place until the next write replaces it; the copy keeps it for good.
    if (!isAbsent(url_) && !keepDamagedCopy()) {
        // The backup's folders are still shown, but without a copy the damaged file is the sole
        // original, and the first write would replace it.
        writable_ = false;
        loadNotice_ = errorDescription(SavedSetsError::corrupt);
    }
}

void SavedSetsRepository::showBackupReadOnly() {
    // Set before the backup is tried, so that both hold even when the backup cannot be read and
    // the library stays at its initial value.
    writable_ = false;
    loadNotice_ = errorDescription(SavedSetsError::corrupt);
    auto backup = read(backupURL());
    if (!backup) return;
    library_ = std::move(backup->first);
    lastGoodData_ = std::move(backup->second);
}

bool SavedSetsRepository::keepDamagedCopy() {
    // Copies lie beside the main file. If the folder cannot be listed, the loop below ends early
    // and a new copy is attempted.
    const fs::path folder = url_.parent_path();
    std::error_code code;
    // A damaged file that no edit replaced is met again at every launch; one copy of it is enough.
    for (fs::directory_iterator entry(folder, code), end; !code && entry != end; entry.increment(code)) {
        const std::string name = entry->path().filename().string();
        std::error_code typeCode;
        if (isDamagedCopyName(name) && entry->is_regular_file(typeCode) && sameContents(entry->path(), url_))
            return true;
    }
    const fs::path copy =
        folder / (std::string(damagedPrefix) + Uuid::random().uuidString() + std::string(damagedExtension));
    std::error_code copyCode;
    if (fs::copy_file(url_, copy, fs::copy_options::none, copyCode)) return true;
    fs::remove(copy, copyCode);  // a partial copy would only be mistaken for a whole one at the next launch
    return false;
}

// ---- The transaction ----

SavedSetsRepository::Result<void> SavedSetsRepository::edit(const Change& change) {
    // Applies one change as a whole or not at all: every return with an error leaves `library_`
    // and `lastGoodData_` as they were. Operations can therefore modify the copy freely and leave
    // broken results to validate.
    if (!writable_) return std::unexpected(SavedSetsError::readOnly);
    SavedSetsLibrary next = library_;
    change(next);
    // A change without effect succeeds without a write and without a new revision. Several
    // operations rely on this when their ids are unknown or already in place.
    if (next == library_) return {};
    // Wrapping would make an older revision look newer to a write-back prepared before it.
    if (next.revision == std::numeric_limits<std::uint64_t>::max()) return std::unexpected(SavedSetsError::corrupt);
    // Raised after the comparison, so a file of version 1 or 2 is not rewritten by an edit that
    // changes nothing; the first real change brings it to 3.
    next.schemaVersion = SavedSetsLibrary::currentSchemaVersion;
    next.revision += 1;
    if (auto valid = next.validate(); !valid) return std::unexpected(valid.error());
    // Encoded before the disk is touched, so a library that cannot be encoded leaves both files
    // alone.
    auto bytes = SavedSetsFile::encode(next);
    if (!bytes) return std::unexpected(bytes.error());

    if (auto created = createFolders(url_.parent_path(), folderMode); !created) return std::unexpected(created.error());
    // Both files are private from the moment they exist, so nothing is left to fail once the main file is in place.
    const AtomicWriteOptions options{.fileMode = fileMode, .folderMode = folderMode};
    // The backup gets the previous state, not the new one: after revision 8 is written, the main
    // file holds 8 and the backup 7. Should the main write fail, the backup still holds the
    // library that stays in memory. After a recovery these are the backup's own bytes, so the
    // damaged main file never gets into the backup.
    if (lastGoodData_) {
        if (auto written = writeFileAtomically(backupURL(), *lastGoodData_, options); !written)
            return std::unexpected(written.error());
    }
    if (auto written = writeFileAtomically(url_, *bytes, options); !written) return std::unexpected(written.error());

    // Adopted only now that the main file is written. The new bytes are kept to become the backup
    // of the next edit.
    library_ = std::move(next);
    lastGoodData_ = std::move(*bytes);
    return {};
}

// Drops the file entries that no folder and no pin refers to any more. It has to run after the ids
// were taken out of their lists; a file removed from one folder but still pinned keeps its entry.
void SavedSetsRepository::prune(SavedSetsLibrary& library) {
    std::set<std::uint64_t> used;
    for (const SavedSet& folder : library.folders) used.insert(folder.fileIDs.begin(), folder.fileIDs.end());
    if (library.pins) used.insert(library.pins->fileIDs.begin(), library.pins->fileIDs.end());
    std::erase_if(library.files, [&used](const SavedFileReference& file) { return !used.contains(file.id); });
}

void SavedSetsRepository::addReferences(const std::vector<SavedFileReference>& files, const Uuid& folderID,
                                        const IncomingRules& rules, SavedSetsLibrary& library) {
    // An unknown folder leaves the library unchanged, which `edit` would report as success, so
    // callers make sure of the folder first.
    if (!folderIn(library, folderID)) return;
    for (const SavedFileReference& incoming : files) {
        std::optional<std::uint64_t> storedID;
        // Items are recognised by identity, not by id. A stored entry keeps its own id and data,
        // and the incoming one is dropped. Two incoming references to the same new item also
        // become one, since the second matches the entry just appended.
        for (const SavedFileReference& stored : library.files) {
            if (stored.identity.matches(incoming.identity)) {
                storedID = stored.id;
                break;
            }
        }
        if (!storedID) {
            storedID = incoming.id;
            library.files.push_back(incoming);
        }
        // Looked up again: appending to the files never moves folders, but keep the pointer's life short anyway.
        SavedSet& folder = *folderIn(library, folderID);
        // A file that is a member already keeps its place and its rule; the incoming rule is
        // ignored.
        if (contains(folder.fileIDs, *storedID)) continue;
        folder.fileIDs.push_back(*storedID);
        // The caller's rules are keyed by the incoming id, but the rule is stored under the id in
        // the library. If incoming 12 matched stored 7, the rule is looked up as 12 and saved
        // under "7".
        if (const auto rule = rules.find(incoming.id); rule != rules.end()) {
            if (!folder.openingRules) folder.openingRules.emplace();
            (*folder.openingRules)[fileIDKey(*storedID)] = rule->second;
        }
    }
}

// ---- Names ----

SavedSetsRepository::Result<std::string> SavedSetsRepository::validatedName(
    std::string_view name, const std::optional<Uuid>& excluding) const {
    // Trimmed first, so that surrounding whitespace counts neither towards the length nor in the
    // comparisons, and the trimmed text is what the caller stores.
    std::string result = trimmed(name);
    if (result.empty() || characterCount(result) > maxNameLength) return std::unexpected(SavedSetsError::invalidName);
    if (hasForbiddenCharacter(result)) return std::unexpected(SavedSetsError::invalidName);
    const std::string folded = caseAndDiacriticFolded(result);
    // This localized word is reserved. Both sides are folded, so a spelling that differs only in
    // case is refused too.
    if (folded == caseAndDiacriticFolded(L("Все"))) return std::unexpected(SavedSetsError::invalidName);
    for (const SavedSet& folder : library_.folders) {
        // A folder being renamed is not compared with itself, so "work" can become "Work".
        if (excluding && folder.id == *excluding) continue;
        if (folded == caseAndDiacriticFolded(folder.name)) return std::unexpected(SavedSetsError::duplicateName);
    }
    return result;
}

// ---- Operations ----

SavedSetsRepository::Result<Uuid> SavedSetsRepository::create(std::string_view name,
                                                              const std::vector<SavedFileReference>& files,
                                                              const IncomingRules& openingRules) {
    auto validName = validatedName(name, std::nullopt);
    if (!validName) return std::unexpected(validName.error());
    // Chosen outside the change so that it can be returned once the edit has succeeded.
    const Uuid id = Uuid::random();
    auto done = edit([&](SavedSetsLibrary& library) {
        // The folder must be there before addReferences looks for it. Folder and files go into one
        // edit, so a reference that fails validation leaves no empty folder behind.
        library.folders.emplace_back(id, *validName, std::vector<std::uint64_t>{});
        addReferences(files, id, openingRules, library);
    });
    if (!done) return std::unexpected(done.error());
    return id;
}

SavedSetsRepository::Result<void> SavedSetsRepository::rename(const Uuid& folder, std::string_view name) {
    auto validName = validatedName(name, folder);
    if (!validName) return std::unexpected(validName.error());
    // Needed before the edit, because the change dereferences the folder it finds. The copy starts
    // out equal to `library_`, so a folder found here is found there as well.
    if (!library_.folder(folder)) return std::unexpected(SavedSetsError::missingFolder);
    return edit([&](SavedSetsLibrary& library) { folderIn(library, folder)->name = *validName; });
}

SavedSetsRepository::Result<void> SavedSetsRepository::removeFolder(const Uuid& folder) {
    // Removing an unknown folder is not an error. Files that are pinned or belong to another
    // folder survive the pruning.
    return edit([&](SavedSetsLibrary& library) {
        std::erase_if(library.folders, [&folder](const SavedSet& candidate) { return candidate.id == folder; });
        prune(library);
    });
}

SavedSetsRepository::Result<void> SavedSetsRepository::reorderFolder(const Uuid& moved, const Uuid& over) {
    const auto indexOf = [this](const Uuid& id) {
        const auto found = std::find_if(library_.folders.begin(), library_.folders.end(),
                                        [&id](const SavedSet& folder) { return folder.id == id; });
        return found == library_.folders.end() ? std::optional<std::ptrdiff_t>()
                                               : std::optional(found - library_.folders.begin());
    };
    // Positions in `library_` are valid in the edit's copy too, which has the same folders in the
    // same order.
    const auto from = indexOf(moved);
    const auto target = indexOf(over);
    if (!from || !target) return std::unexpected(SavedSetsError::missingFolder);
    if (*from == *target) return {};
    return edit([&](SavedSetsLibrary& library) {
        SavedSet folder = std::move(library.folders[static_cast<std::size_t>(*from)]);
        library.folders.erase(library.folders.begin() + *from);
        // Searched for again, because the erase shifts the folders behind the gap.
        const auto targetIndex = std::find_if(library.folders.begin(), library.folders.end(),
                                              [&over](const SavedSet& candidate) { return candidate.id == over; }) -
                                 library.folders.begin();
        // The moved folder ends up at the index the target had. In A B C D, moving A over C leaves
        // B C D with C at 1, and inserting at 1 + 1 gives B C A D; moving D over B inserts at 1
        // and gives A D B C.
        library.folders.insert(library.folders.begin() + targetIndex + (*from < *target ? 1 : 0), std::move(folder));
    });
}

SavedSetsRepository::Result<void> SavedSetsRepository::add(const std::vector<SavedFileReference>& files,
                                                           const Uuid& folder, const IncomingRules& openingRules) {
    // Without this test addReferences would do nothing and the caller would be told of success.
    if (!library_.folder(folder)) return std::unexpected(SavedSetsError::missingFolder);
    return edit([&](SavedSetsLibrary& library) { addReferences(files, folder, openingRules, library); });
}

SavedSetsRepository::Result<std::uint64_t> SavedSetsRepository::pin(
    const SavedFileReference& file, const std::optional<SavedOpeningRule>& openingRule) {
    const SavedFileReference* stored = nullptr;
    for (const SavedFileReference& candidate : library_.files) {
        if (candidate.identity.matches(file.identity)) {
            stored = &candidate;
            break;
        }
    }
    const bool known = stored != nullptr;
    // The item may be stored under another id than the caller's, so the id is copied here and
    // returned at the end. `stored` points into `library_`, which a successful edit replaces, and
    // must not be used after that.
    const std::uint64_t id = known ? stored->id : file.id;
    auto done = edit([&](SavedSetsLibrary& library) {
        if (!known) library.files.push_back(file);
        if (!library.pins) library.pins.emplace();
        // An item pinned already keeps its place and its rule, whatever rule was passed.
        if (contains(library.pins->fileIDs, id)) return;
        library.pins->fileIDs.push_back(id);
        if (openingRule)
            library.pins->openingRules[fileIDKey(id)] = *openingRule;
        else
            library.pins->openingRules.erase(fileIDKey(id));
    });
    if (!done) return std::unexpected(done.error());
    return id;
}

SavedSetsRepository::Result<void> SavedSetsRepository::unpin(std::uint64_t fileID) {
    return edit([&](SavedSetsLibrary& library) {
        // The rule has to go with the pin, as validate refuses a rule whose id is not among the
        // members. An id that is not pinned is no error.
        if (library.pins) {
            removeAll(library.pins->fileIDs, fileID);
            library.pins->openingRules.erase(fileIDKey(fileID));
        }
        prune(library);
    });
}

SavedSetsRepository::Result<void> SavedSetsRepository::setPinnedOpeningRule(const SavedOpeningRule& rule,
                                                                            std::uint64_t fileID) {
    // The change dereferences the pins, so they must exist. An unfit rule is caught here as
    // `invalidFile`; left to validate, it would come back as `corrupt`.
    if (!library_.pins || !contains(library_.pins->fileIDs, fileID) || !rule.isValid())
        return std::unexpected(SavedSetsError::invalidFile);
    return edit([&](SavedSetsLibrary& library) { library.pins->openingRules[fileIDKey(fileID)] = rule; });
}

SavedSetsRepository::Result<void> SavedSetsRepository::orderPins(const std::vector<std::uint64_t>& fileIDs) {
    if (!library_.pins) return {};
    return edit([&](SavedSetsLibrary& library) {
        // The requested ids come first, then the pins it did not name, in their old order. Unknown
        // and repeated ids are skipped, so no pin is lost or added: with pins 1 2 3 4, a request
        // of 3 9 1 3 gives 3 1 2 4. `current` refers to the list itself, which is why the result
        // is built apart and assigned last.
        const std::vector<std::uint64_t>& current = library.pins->fileIDs;
        std::vector<std::uint64_t> order;
        std::set<std::uint64_t> placed;
        const auto place = [&](std::uint64_t id) {
            if (contains(current, id) && placed.insert(id).second) order.push_back(id);
        };
        for (const std::uint64_t id : fileIDs) place(id);
        for (const std::uint64_t id : current) place(id);
        library.pins->fileIDs = std::move(order);
    });
}

SavedSetsRepository::Result<void> SavedSetsRepository::setOpeningRule(const SavedOpeningRule& rule,
                                                                      std::uint64_t fileID, const Uuid& folder) {
    const SavedSet* found = library_.folder(folder);
    // Membership is required because a rule for a file outside the folder would make the whole
    // library fail validation.
    if (!found || !contains(found->fileIDs, fileID) || !rule.isValid())
        return std::unexpected(SavedSetsError::invalidFile);
    return edit([&](SavedSetsLibrary& library) {
        SavedSet& target = *folderIn(library, folder);
        if (!target.openingRules) target.openingRules.emplace();
        (*target.openingRules)[fileIDKey(fileID)] = rule;
    });
}

SavedSetsRepository::Result<void> SavedSetsRepository::setOpeningDefault(const SavedOpeningRule& rule,
                                                                         const DocumentGroup& group) {
    // Folders and applications open as themselves, and a custom group's default would outlive the group.
    if (group.isCustom() || group == DocumentGroup::folders() || group == DocumentGroup::applications() ||
        !rule.isValid())
        return std::unexpected(SavedSetsError::invalidFile);
    return edit([&](SavedSetsLibrary& library) {
        if (!library.openingDefaults) library.openingDefaults.emplace();
        (*library.openingDefaults)[group.rawValue()] = rule;
    });
}

SavedSetsRepository::Result<void> SavedSetsRepository::removeFile(std::uint64_t fileID, const Uuid& folder) {
    if (!library_.folder(folder)) return std::unexpected(SavedSetsError::missingFolder);
    return edit([&](SavedSetsLibrary& library) {
        // Takes the file out of this folder alone, together with its rule here. Its entry in the
        // library goes only if no other folder or pin uses it. A file that is not a member is no
        // error.
        SavedSet& target = *folderIn(library, folder);
        removeAll(target.fileIDs, fileID);
        if (target.openingRules) target.openingRules->erase(fileIDKey(fileID));
        prune(library);
    });
}

SavedSetsRepository::Result<void> SavedSetsRepository::reorderFile(std::uint64_t moved, std::uint64_t target,
                                                                   const Uuid& folder) {
    if (!library_.folder(folder)) return std::unexpected(SavedSetsError::missingFolder);
    return edit([&](SavedSetsLibrary& library) {
        std::vector<std::uint64_t>& ids = folderIn(library, folder)->fileIDs;
        const auto from = std::find(ids.begin(), ids.end(), moved);
        const auto to = std::find(ids.begin(), ids.end(), target);
        if (from == ids.end() || to == ids.end() || from == to) return;
        // An index is kept because the erase invalidates both iterators. It is the target's place
        // before the erase, so moving 1 over 3 in 1 2 3 4 leaves 2 3 4, and inserting at 2 gives 2
        // 3 1 4. For a target at the end the index equals the shortened size, which is a valid
        // place to insert.
        const auto targetIndex = to - ids.begin();
        ids.erase(from);
        ids.insert(ids.begin() + targetIndex, moved);
    });
}

SavedSetsRepository::Result<void> SavedSetsRepository::relocate(std::uint64_t fileID,
                                                                const SavedFileReference& reference) {
    const auto stored = std::find_if(library_.files.begin(), library_.files.end(),
                                     [fileID](const SavedFileReference& file) { return file.id == fileID; });
    // The reference must carry the id it replaces, since folders, pins and rule keys refer to the
    // file by that id.
    if (reference.id != fileID || stored == library_.files.end()) return std::unexpected(SavedSetsError::invalidFile);
    // An index rather than the iterator, which belongs to `library_` and not to the copy that the
    // change works on.
    const auto index = static_cast<std::size_t>(stored - library_.files.begin());
    return edit([&](SavedSetsLibrary& library) {
        const auto other =
            std::find_if(library.files.begin(), library.files.end(), [&](const SavedFileReference& file) {
                return file.id != fileID && file.identity.matches(reference.identity);
            });
        if (other == library.files.end()) {
            library.files[index] = reference;
            return;
        }
        // The new location is an item stored already: it stands for this one from now on, with its own data.
        const std::uint64_t survivor = other->id;
        for (SavedSet& folder : library.folders) {
            if (folder.openingRules) moveRule(*folder.openingRules, fileID, survivor);
            replaceAndDeduplicate(folder.fileIDs, fileID, survivor);
        }
        if (library.pins) {
            moveRule(library.pins->openingRules, fileID, survivor);
            replaceAndDeduplicate(library.pins->fileIDs, fileID, survivor);
        }
        // By now no folder or pin names the old id, so its entry can go without leaving a member
        // that names no file.
        std::erase_if(library.files, [fileID](const SavedFileReference& file) { return file.id == fileID; });
    });
}

SavedSetsRepository::Result<void> SavedSetsRepository::updateReferences(
    const std::vector<SavedFileReference>& references, std::uint64_t expectedRevision) {
    // The library changed since the caller took its copy, so what it refreshed may be stale.
    if (library_.revision != expectedRevision) return {};
    std::unordered_map<std::uint64_t, const SavedFileReference*> byID;
    // The first reference wins if an id repeats. The pointers lead into the caller's vector, which
    // outlives the edit.
    for (const SavedFileReference& reference : references) byID.emplace(reference.id, &reference);
    return edit([&](SavedSetsLibrary& library) {
        // Replaces stored entries only: a reference whose id is no longer in the library is
        // ignored and not added. If the refreshed data equals what is stored, `edit` writes
        // nothing and the revision stays.
        for (SavedFileReference& file : library.files)
            if (const auto found = byID.find(file.id); found != byID.end()) file = *found->second;
    });
}

}  // namespace zorlan
