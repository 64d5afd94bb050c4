#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCore/SavedFileReference.hpp"
#include "ZorlanCore/SavedOpeningRule.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// One showing of the folder editor sheet: a new folder (with the files it receives in the same write) or a new
// name for a folder. `id` is fresh for every editor made, so a new editor always gets a fresh sheet.
struct SavedSetEditor {
    Uuid id = Uuid::random();
    // Every member has its own initialiser, so an editor can be written with designated initialisers naming only
    // what it sets.
    std::optional<Uuid> folderID{};  // none: the sheet creates a folder
    std::string name{};              // what the name field starts with
    std::vector<SavedFileReference> pendingFiles{};
    std::map<std::uint64_t, SavedOpeningRule> pendingOpeningRules{};  // by the pending reference's id

    bool createsFolder() const { return !folderID; }
    // "Новая папка" or "Переименовать папку".
    std::string title() const;
    // "Создать" or "Сохранить".
    std::string confirmTitle() const;
    // The line under the field when there is no error: where the pending files go; none without files.
    std::optional<std::string> hint() const;

    friend bool operator==(const SavedSetEditor&, const SavedSetEditor&) = default;
};

// What the sheet shows while the user types: the name as typed and the error of the last failed save. Checking the
// name is the repository's; the sheet only keeps an empty name from being confirmed by a click.
struct SavedSetEditorSheet {
    SavedSetEditor editor;
    std::string name;
    std::optional<std::string> error;

    explicit SavedSetEditorSheet(SavedSetEditor shown) : editor(std::move(shown)), name(editor.name) {}

    // A change of the name clears the error.
    void edit(std::string text);
    // The confirm button is enabled while the name, trimmed of white space and line ends, is not empty.
    bool canConfirm() const;
    // The line under the field: the error, else the hint, else none.
    std::optional<std::string> message() const;
    bool showsError() const { return error.has_value(); }
};

}  // namespace zorlan
