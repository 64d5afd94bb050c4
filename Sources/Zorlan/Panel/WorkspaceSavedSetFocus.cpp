// Bringing forward the window an opening of saved files named, binding it to its saved card on the way, and ending
// such a focus when the rules it was opened under change.
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "Zorlan/Automation/SublimeBridge.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanFoundation/FileServices.hpp"

namespace zorlan {

namespace {

using FocusTarget = SavedSetOpenService::FocusTarget;

// Whether the cards may be searched now; a panel that is not ready spends its looks without searching.
bool readyToLook(const WorkspaceController& self) {
    if (self.stopped) return false;
    if (*self.collectingWindows || *self.closingDocuments || *self.requestingDocumentClose || *self.openingSavedSet ||
        *self.preparingSelectedFiles || *self.resizingPanel || *self.membershipStale)
        return false;
    return *self.workspaceActive && *self.workspaceAvailable;
}

// The target's path is the opening's canonical one; the card's may still run through a symbolic link.
bool matches(const OfficeDocument& card, const FocusTarget& target) {
    if (card.windowID != target.windowID) return false;
    if (target.application) return true;
    if (card.fileURL &&
        FileServices::current().resolvingSymlinks(standardizedPath(card.fileURL->path())) == target.path)
        return true;
    return target.fileID && card.importedFileID == target.fileID;
}

// Remembers which window shows the saved file, with the rules it opened under, so the card follows that window.
void bindOpenedCard(WorkspaceController& self, const OfficeDocument& card, const FocusTarget& target,
                    const std::optional<Uuid>& folder) {
    if (!target.fileID) return;
    const std::uint64_t fileID = *target.fileID;
    const SavedSetsLibrary& library = self.savedSets.library.get();
    if (folder) {
        const SavedSet* set = library.folder(folder);
        if (!set || std::ranges::find(set->fileIDs, fileID) == set->fileIDs.end()) return;
    } else if (!library.pins || std::ranges::find(library.pins->fileIDs, fileID) == library.pins->fileIDs.end()) {
        return;
    }
    const SavedFileReference* file = library.file(fileID);
    if (!file) return;
    const std::optional<OfficeKind> kind = officeKindFromString(file->kind);
    if (!kind) return;

    SavedCardWindowSelection selection{card.id, target.windowID, card.kind, self.openingRule(fileID, folder), {}};
    if (!selection.rule || !selection.rule->application)
        selection.inheritedRule = library.openingDefault(source(*kind).rawValue());
    if (folder)
        self.savedSetOpenSelections.modify([&](auto& all) { all[*folder].insert_or_assign(fileID, selection); });
    else
        self.pinnedOpenSelections.modify([&](auto& all) { all.insert_or_assign(fileID, selection); });
}

// A window the opening handed over as it stands: brought forward where it is, an editor's tab first by the editor.
Task<void> activateRecord(std::weak_ptr<WorkspaceController> weak, AXWindowRecord record, bool fullScreen,
                          std::function<bool()> contextValid) {
    if (isCancelled() || !contextValid()) co_return;
    if (record.sublimeView) {
        Task<SaveCloseOutcome<std::optional<std::string>>> request;
        {
            const auto self = weak.lock();
            if (!self) co_return;
            request = self->extensionSettings.bridge().request("focus", *record.sublimeView);
        }
        const auto outcome = co_await std::move(request);
        // A tab the editor would not show is not brought forward behind its back either.
        if (!outcome) co_return;
    }
    const auto self = weak.lock();
    if (isCancelled() || !self) co_return;
    OfficeWindowService office(self->office.sources());
    if (fullScreen)
        (void)office.activateFullScreen(record);
    else
        (void)office.activateExisting(record);
}

Task<void> awaitCard(std::weak_ptr<WorkspaceController> weak, FocusTarget target, std::optional<Uuid> folder,
                     std::function<bool()> contextValid) {
    for (int looks = 0;;) {
        if (isCancelled() || !contextValid()) co_return;
        {
            const auto self = weak.lock();
            if (!self) co_return;
            self->refresh();
            if (!contextValid()) co_return;
            if (readyToLook(*self)) {
                const std::vector<OfficeDocument> shown = self->shownDocuments();
                const auto card =
                    std::ranges::find_if(shown, [&](const OfficeDocument& each) { return matches(each, target); });
                if (card != shown.end()) {
                    bindOpenedCard(*self, *card, target, folder);
                    self->activate(card->id);
                    co_return;
                }
            }
        }
        const bool slept = co_await sleepFor(WorkspaceController::savedFocusInterval);
        if (!slept) co_return;
        if (++looks >= WorkspaceController::savedFocusLooks) co_return;
    }
}

Task<void> focusSavedWindow(std::weak_ptr<WorkspaceController> weak, FocusTarget target, std::optional<Uuid> folder,
                            std::function<bool()> contextValid) {
    try {
        // Built first and then awaited: g++ 12 mishandles temporaries inside an awaited expression.
        Task<void> focusing;
        if (target.existingRecord)
            focusing = activateRecord(weak, *target.existingRecord, false, contextValid);
        else if (target.fullScreenRecord)
            focusing = activateRecord(weak, *target.fullScreenRecord, true, contextValid);
        else
            focusing = awaitCard(weak, std::move(target), std::move(folder), contextValid);
        co_await std::move(focusing);
    } catch (const CancelledError&) {
        // Whoever cancelled the focus owns what comes next.
    }
}

}  // namespace

Task<void> WorkspaceController::focusOpenedSavedWindow(SavedSetOpenService::FocusTarget target,
                                                       std::optional<Uuid> folder, std::function<bool()> contextValid) {
    return focusSavedWindow(weak_from_this(), std::move(target), std::move(folder), std::move(contextValid));
}

void WorkspaceController::cancelPendingSavedSetFocus() {
    // Only the focusing phase ends here; an opening still under way is not this call's to stop.
    if (*openingSavedSet || savedSetOpenTask.isEmpty()) return;
    savedSetOpenGeneration = Uuid::random();
    savedSetOpenTask = ScopedTask();
}

}  // namespace zorlan
