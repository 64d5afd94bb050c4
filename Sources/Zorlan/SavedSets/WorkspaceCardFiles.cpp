// What the card menu does with one card's file: show it in the file viewer, find it again after it moved, add it to
// a folder and take it out of the folder shown. Nothing here moves, deletes or writes the user's files; the library
// changes only through the repository and is published after each change.
#include <optional>
#include <string>
#include <utility>

#include "MacPlatform/FileChooser.hpp"
#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanCore/SavedFileKind.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/FileServices.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// Copies the stored reference on the main thread, resolves the copy in the background and then
// continues with the panel locked anew. The parameters are taken by value because the coroutine
// can outlive the caller's card.
Task<void> revealCardFile(std::weak_ptr<WorkspaceController> weak, OfficeDocument card) {
    std::optional<SavedFileReference> reference;
    // The lock lives only inside this `if`, so no strong pointer to the panel is held while the
    // coroutine is suspended. The reference is copied because the library may be replaced during
    // that time.
    if (const auto self = weak.lock(); self && card.savedFileID)
        if (const auto* stored = self->savedSets.library->file(*card.savedFileID)) reference = *stored;

    // Finding the item again reads the disk: off the main thread, over a copy.
    auto work = [reference](const CancellationView&) -> std::optional<SavedFileResolution> {
        // No reference gives no resolution, and a reference always gives one, even when its `url`
        // turns out empty. The choice of location below depends on telling these two cases apart.
        if (!reference) return std::nullopt;
        return reference->resolve();
    };
    const std::optional<SavedFileResolution> resolution = co_await runInBackground(std::move(work));
    // The panel may have been destroyed during the wait, and then neither the file viewer nor a
    // notice is wanted.
    const auto self = weak.lock();
    if (!self) co_return;

    // A remembered item that is not found never falls back on the card's own location, which may be stale.
    std::optional<FileUrl> url;
    // Example: a resolution with an empty `url` leaves `url` empty and ends in the notice, even if
    // the card has a location. A card whose id the library does not hold has no reference, so its
    // own `fileURL` is tried.
    if (resolution)
        url = resolution->url;
    else if (!reference)
        url = card.fileURL;
    // The card's own location has not been checked by any resolution, so existence is tested here
    // for both sources.
    if (url && FileServices::current().fileExists(url->path())) {
        mac::System::current().workspace().activateFileViewerSelecting({url->absoluteString()});
        co_return;
    }
    const bool folder = card.kind == OfficeKind::folders;
    self->operationNotice = OperationNotice{
        .id = Uuid::random(),
        .title = folder ? L("Папка не найдена") : L("Файл не найден"),
        .detail = folder ? L("Найдите её заново через меню карточки.") : L("Найдите файл заново через меню карточки."),
        .warning = true,
        .needsAutomation = false,
    };
}

}  // namespace

// Hands the coroutine a weak pointer and a copy of the card, so the caller's reference need not
// stay valid after this returns.
void WorkspaceController::revealCard(const OfficeDocument& document) {
    (void)spawn(revealCardFile(weak_from_this(), document), "WorkspaceController.revealCard");
}

// Asks for the item's new place in a sheet on the panel and, once answered, gives the remembered
// file that location under its old id. It needs a saved id, an editable library and a panel to
// attach the sheet to.
void WorkspaceController::locateSavedCard(const OfficeDocument& document) {
    if (!document.savedFileID || !canEditSavedSets() || !panel) return;
    const bool folderCard = document.kind == OfficeKind::folders;
    const bool applicationCard = document.kind == OfficeKind::applications;

    mac::FileChooserRequest request;
    if (applicationCard) {
        request = mac::FileChooserRequest::chooseApplication(false);
        request.title = L("Найти программу «%1$@»", document.title);
        request.prompt = L("Выбрать программу");
    } else if (folderCard) {
        request = mac::FileChooserRequest::chooseFolder();
        request.title = L("Найти папку «%1$@»", document.title);
        request.prompt = L("Выбрать папку");
    } else {
        request = mac::FileChooserRequest::openFiles({}, false);
        request.title = L("Найти файл «%1$@»", document.title);
        request.prompt = L("Выбрать файл");
    }
    request.sheetWindow = panel->windowNumber();

    // The answer arrives after this method may have returned, so the callback captures copied
    // values and a weak pointer, never `document` or `this`.
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    const std::uint64_t fileID = *document.savedFileID;
    const OfficeKind cardKind = document.kind;
    mac::System::current().fileChooser().present(
        request, [weak, fileID, cardKind, folderCard, applicationCard](mac::FileChooserAnswer answer) {
            // A cancelled or empty answer leaves the library and the opening note as they were.
            if (!answer.confirmed || answer.paths.empty()) return;
            const auto self = weak.lock();
            if (!self) return;
            const auto url = FileUrl::fromPath(answer.paths.front(), folderCard);
            if (!url) return;
            // The chosen item must be of the card's sort: a folder for a folder card only, an application for an
            // application card.
            const auto kind = SavedFileKind::classify(*url, cardKind);
            // Example: for a folder card a chosen document gives false != true and is refused; for
            // a document card a chosen folder gives true != false and is refused too.
            if (!kind || (*kind == OfficeKind::folders) != folderCard ||
                (applicationCard && *kind != OfficeKind::applications)) {
                self->savedSetError(SavedSetsFailure(SavedSetsError::invalidFile));
                return;
            }
            // Passing the existing `fileID` keeps the identity. Folders list their files by id and
            // opening rules are keyed by it, so both still lead to the relocated item.
            const auto made = SavedFileReference::make(*url, toString(*kind), fileID, folderCard);
            if (!made) {
                self->savedSetError(made.error());
                return;
            }
            const auto relocated = self->savedSets.repository().relocate(fileID, *made);
            if (!relocated) {
                self->savedSetError(relocated.error());
                return;
            }
            self->savedSets.publish();
            // The note would otherwise go on appearing as the card's `savedNote`, although the
            // file has just been located. `modify` is called only when there is a note to drop.
            if (self->savedSetOpenNotes->contains(fileID))
                self->savedSetOpenNotes.modify([fileID](auto& notes) { notes.erase(fileID); });
        });
}

// Adds the card's file to `folder`. A file the library already holds is added under its existing
// reference, and so its id; any other is first made into a reference from the card's location.
void WorkspaceController::addCard(const OfficeDocument& document, const Uuid& folder) {
    if (!canEditSavedSets()) return;
    std::optional<SavedFileReference> reference;
    if (document.savedFileID)
        if (const auto* stored = savedSets.library->file(*document.savedFileID)) reference = *stored;
    if (!reference) {
        // A card with neither a stored reference nor a location leaves nothing that could be
        // remembered.
        if (!document.fileURL) return savedSetError(SavedSetsFailure(SavedSetsError::invalidFile));
        auto made = SavedFileReference::make(*document.fileURL, toString(document.kind), std::nullopt,
                                             document.kind == OfficeKind::folders);
        if (!made) return savedSetError(made.error());
        reference = std::move(*made);
    }
    // The rule is keyed by the id of the reference being added, so this must come after the
    // reference is settled. File and rule go to the repository in one call.
    SavedSetsRepository::IncomingRules rules;
    if (const auto rule = copiedOpeningRule(document)) rules.emplace(reference->id, *rule);
    const auto added = savedSets.repository().add({*reference}, folder, rules);
    if (!added) return savedSetError(added.error());
    savedSets.publish();
}

// Takes the file out of the folder shown only. In «Все» there is no active folder, so the method
// returns without touching the library.
void WorkspaceController::removeSavedCard(const OfficeDocument& document) {
    const auto folder = activeSavedSetID();
    if (!folder || !document.savedFileID || !canEditSavedSets()) return;
    const auto removed = savedSets.repository().removeFile(*document.savedFileID, *folder);
    if (!removed) return savedSetError(removed.error());
    savedSets.publish();
}

}  // namespace zorlan
