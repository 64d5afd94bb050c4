/*
 * Supplies the wording of the folder sheet and the rules for its name field and message line. The
 * titles follow from whether a folder id is set, the hint from the number of pending files.
 */
#include "Zorlan/SavedSets/SavedSetEditor.hpp"

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

std::string SavedSetEditor::title() const {
    return createsFolder() ? L("Новая папка") : L("Переименовать папку");
}

std::string SavedSetEditor::confirmTitle() const {
    return createsFolder() ? L("Создать") : L("Сохранить");
}

std::optional<std::string> SavedSetEditor::hint() const {
    if (pendingFiles.size() == 1) return L("Документ сразу появится в этой папке.");
    if (pendingFiles.size() > 1) return L("Файлы сразу появятся в этой папке.");
    return std::nullopt;
}

void SavedSetEditorSheet::edit(std::string text) {
    // Setting the same text again is no change, so the error stays shown.
    if (text == name) return;
    name = std::move(text);
    error.reset();
}

bool SavedSetEditorSheet::canConfirm() const {
    return !trimmed(name).empty();
}

std::optional<std::string> SavedSetEditorSheet::message() const {
    if (error) return error;
    return editor.hint();
}

}  // namespace zorlan
