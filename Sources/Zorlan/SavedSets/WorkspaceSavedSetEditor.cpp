// The folder editor sheet from the panel's side: opening it for a new folder, a new name or a card's file,
// committing what the user typed, and removing a folder after the user confirms.
#include <string>
#include <utility>
#include <variant>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// The alert's second button answers with this value, so it is tied to the order of the buttons in
// removeSavedSet.
constexpr long removeFolderResponse = PanelAlert::firstButtonResponse + 1;

}  // namespace

// The error holds either a SavedSetsError, passed on as it is, or a FileServiceError, whose text
// is wrapped as an io failure. Both end in the SavedSetsFailure overload, which sets
// operationNotice.
void WorkspaceController::savedSetError(const SavedFileReferenceError& error) {
    if (const auto* saved = std::get_if<SavedSetsError>(&error)) return savedSetError(SavedSetsFailure(*saved));
    savedSetError(SavedSetsFailure(
        FileError{.kind = FileError::Kind::io, .message = localizedDescription(std::get<FileServiceError>(error))}));
}

// Only fills savedSetEditor; the repository is not changed until commitSavedSetEditor. With a
// document the sheet is always for a new folder and rename is ignored; without one, rename chooses
// between renaming and an empty new folder.
void WorkspaceController::presentSavedSetEditor(const std::optional<SavedSet>& rename,
                                                const std::optional<OfficeDocument>& document) {
    if (!canEditSavedSets()) return;
    if (!document) {
        savedSetEditor = SavedSetEditor{
            .id = Uuid::random(),
            .folderID = rename ? std::optional<Uuid>(rename->id) : std::nullopt,
            .name = rename ? rename->name : std::string(),
            .pendingFiles = {},
            .pendingOpeningRules = {},
        };
    } else {
        // A stored reference is preferred, so the new folder gets the same id the library already
        // uses. If the library no longer has it, one is made from the card's address, and a card
        // without an address opens no sheet.
        std::optional<SavedFileReference> reference;
        if (document->savedFileID)
            if (const auto* stored = savedSets.library->file(*document->savedFileID)) reference = *stored;
        if (!reference) {
            if (!document->fileURL) return;
            auto made = SavedFileReference::make(*document->fileURL, toString(document->kind), std::nullopt,
                                                 document->kind == OfficeKind::folders);
            if (!made) {
                savedSetError(made.error());
                return;
            }
            reference = std::move(*made);
        }
        // Built aside and assigned once, so the sheet never sees the file without its rule; the
        // rule is keyed by the id of the pending file.
        SavedSetEditor editor{
            .id = Uuid::random(),
            .folderID = std::nullopt,
            .name = {},
            .pendingFiles = {*reference},
            .pendingOpeningRules = {},
        };
        // The card's own application travels with its file into the new folder.
        if (const auto rule = copiedOpeningRule(*document)) editor.pendingOpeningRules.emplace(reference->id, *rule);
        savedSetEditor = std::move(editor);
    }
    // The sheet takes typing only in the key window of the active program.
    bringPanelForward();
}

// An editor without folderID creates a folder, otherwise only the name changes. On failure the
// error goes back to the caller and savedSetEditor stays set, keeping the pending files.
SavedSetsRepository::Result<void> WorkspaceController::commitSavedSetEditor(const SavedSetEditor& editor,
                                                                            std::string_view name) {
    if (!editor.folderID) {
        const auto created = savedSets.repository().create(name, editor.pendingFiles, editor.pendingOpeningRules);
        if (!created) return std::unexpected(created.error());
        savedSets.publish();
        // Follows publish, because activeSavedSetID yields a folder only while the library holds
        // it.
        updateSavedSetSelection(*created, false);
        prepareOpeningApplications();
    } else {
        const auto renamed = savedSets.repository().rename(*editor.folderID, name);
        if (!renamed) return std::unexpected(renamed.error());
        savedSets.publish();
    }
    savedSetEditor = std::nullopt;
    return {};
}

void WorkspaceController::removeSavedSet(const SavedSet& folder) {
    if (!canEditSavedSets() || !panel || !environment_.alerts) return;
    PanelAlert alert;
    alert.style = PanelAlert::Style::warning;
    alert.messageText = L("Удалить папку «%1$@»?", folder.name);
    alert.informativeText = L("Файлы останутся на диске. Открытые документы останутся открытыми.");
    // "Отмена" first: the default button, so that Return keeps the folder; as the cancel button Escape keeps it too.
    alert.buttons = {L("Отмена"), L("Удалить папку")};
    alert.buttonKeys = {PanelAlert::Key::returnAndEscape, PanelAlert::Key::none};
    // Zero-based index into buttons: 1 is the second one, whose response is firstButtonResponse +
    // 1.
    alert.destructiveButton = 1;
    // The answer comes later, so the callback holds the controller weakly and copies the id
    // instead of keeping the folder reference.
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    environment_.alerts->beginSheet(*panel, std::move(alert), [weak, id = folder.id](long response) {
        if (response != removeFolderResponse) return;
        const auto self = weak.lock();
        if (!self) return;
        const auto removed = self->savedSets.repository().removeFolder(id);
        if (!removed) {
            self->savedSetError(removed.error());
            return;
        }
        self->savedSets.publish();
        // Tests the stored choice, since activeSavedSetID gives nothing for a folder the library
        // lacks.
        if (*self->selectedSavedSetID == id) self->selectSavedSet(std::nullopt, false);
    });
}

}  // namespace zorlan
