// A click on a card and the opening of saved files: what a click does, the opening task with the check that keeps
// it tied to where the panel stood, and the notes and notice it leaves behind.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Zorlan/Opening/SavedSetOpenService.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanCore/SavedFileStatus.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan {

namespace {

constexpr const char* noStandardWindow = "Программа запущена · нет обычного окна";

// What one opening captured when it started: the panel as it stood and how each reference was to open.
struct SavedSetOpening {
    Uuid generation;
    std::uint32_t panelID = 0;
    std::optional<std::uint64_t> space;
    Rect frame;
    std::vector<SavedFileReference> references;
    std::vector<SavedCardOpeningConfiguration> configurations;  // one per reference, in their order
};

// Whether the opening may still act: its generation is current, the panel stands where it stood and no reference
// would now open differently (its own rule, its folder's rule or its group's default changed).
bool openingHolds(const std::weak_ptr<WorkspaceController>& weak, const SavedSetOpening& opening) {
    const auto self = weak.lock();
    if (!self) return false;
    if (self->savedSetOpenGeneration != opening.generation) return false;
    if (!self->savedSetContextValid(opening.panelID, opening.space, opening.frame)) return false;
    const std::optional<Uuid> folder = self->activeSavedSetID();
    for (std::size_t index = 0; index < opening.references.size(); ++index)
        if (self->openingConfiguration(opening.references[index], folder) != opening.configurations[index])
            return false;
    return true;
}

// The one notice an opening leaves; none keeps the notice shown before.
std::optional<OperationNotice> openingNotice(const SavedSetOpening& opening,
                                             const SavedSetOpenService::Result& result) {
    if (!result.notes.empty()) {
        OperationNotice notice;
        const bool oneApplication = opening.references.size() == 1 && opening.references.front().kind == "applications";
        const auto note = oneApplication ? result.notes.find(opening.references.front().id) : result.notes.end();
        if (note != result.notes.end()) {
            notice.title = L("Открытие программы");
            notice.detail = note->second;
        } else {
            notice.title = L("Часть файлов не открыта");
            notice.detail = result.summary();
        }
        // A started application without an ordinary window is not a failure the user must fix.
        notice.warning = notice.detail != L(noStandardWindow);
        return notice;
    }
    if (!result.launchOnlyApplications.empty()) {
        std::string names;
        for (const std::string& name : result.launchOnlyApplications) {
            if (!names.empty()) names += ", ";
            names += name;
        }
        OperationNotice notice;
        notice.title = L("Открыто в %1$@", names);
        notice.detail = L("Для этой программы доступно только открытие. Расположением окна управляет macOS.");
        return notice;
    }
    return std::nullopt;
}

Task<void> runOpening(std::weak_ptr<WorkspaceController> weak, std::shared_ptr<const SavedSetOpening> opening,
                      std::optional<OpeningApplication> application) {
    const std::function<bool()> contextValid = [weak, opening] { return openingHolds(weak, *opening); };
    // The service must outlive its task, and a fresh window reader serves this opening alone.
    std::shared_ptr<SavedSetOpenService> service;
    Task<SavedSetOpenService::Result> opened;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        service = std::make_shared<SavedSetOpenService>(self->office.sources());
        opened = service->open(opening->references, weak, std::move(application), std::nullopt, contextValid);
    }
    const SavedSetOpenService::Result result = co_await std::move(opened);

    auto self = weak.lock();
    // A newer opening or an ending of this one owns the flags now.
    if (!self || self->savedSetOpenGeneration != opening->generation) co_return;
    self->openingSavedSet = false;
    self->updateCloseButton();
    if (isCancelled()) co_return;

    self->savedSetOpenNotes = result.notes;
    if (auto notice = openingNotice(*opening, result)) self->operationNotice = *notice;
    self->refresh();
    if (result.focusTarget) {
        auto focusing = self->focusOpenedSavedWindow(*result.focusTarget, self->activeSavedSetID(), contextValid);
        self.reset();
        co_await std::move(focusing);
        self = weak.lock();
        if (!self) co_return;
    }
    // Released, not replaced: replacing the handle would cancel this very task.
    if (self->savedSetOpenGeneration == opening->generation) self->savedSetOpenTask.release();
}

}  // namespace

void WorkspaceController::activateCard(const OfficeDocument& card) {
    const SavedSetsLibrary& library = savedSets.library.get();
    if (card.isApplicationShortcut && card.pinnedFileID) {
        const SavedFileReference* file = card.savedFileID ? library.file(*card.savedFileID) : nullptr;
        if (card.fullScreen && file) return openSavedFiles({*file});
        if (!card.savedOnly) {
            // The tile stands for a window another card of this panel already shows; that card is the one to act on.
            const std::vector<OfficeDocument> shown = shownDocuments();
            const auto live = std::ranges::find_if(
                shown, [&](const OfficeDocument& other) { return other.windowID == card.windowID; });
            if (live != shown.end()) return activate(live->id);
        }
    }
    if (card.fullScreen) return activateFullScreenCard(card);
    if (card.savedOnly) {
        const SavedFileReference* file = card.savedFileID ? library.file(*card.savedFileID) : nullptr;
        if (!file) return;
        if (!card.savedStatus) return savedSets.refreshIfNeeded(true);
        if (*card.savedStatus == SavedFileStatus::available) return openSavedFiles({*file});
        OperationNotice notice;
        notice.title = card.savedStatusText().value_or(L("Файл недоступен"));
        notice.detail = L("Найдите файл заново через меню карточки или уберите ссылку из папки.");
        notice.warning = true;
        operationNotice = notice;
        return;
    }
    activate(card.id);
}

void WorkspaceController::openSavedFiles(std::vector<SavedFileReference> references,
                                         std::optional<OpeningApplication> application) {
    if (references.empty() || !panel || !*accessibilityAllowed) return;
    // A running opening is no reason to refuse: the new one replaces it.
    if (*collectingWindows || *closingDocuments || *requestingDocumentClose || *resizingPanel) return;

    auto opening = std::make_shared<SavedSetOpening>();
    opening->panelID = panel->windowNumber();
    opening->space = SpaceTransferService::desktop(opening->panelID);
    opening->frame = panel->frame();
    if (!savedSetContextValid(opening->panelID, opening->space, opening->frame)) return;
    const std::optional<Uuid> folder = activeSavedSetID();
    for (const SavedFileReference& reference : references)
        opening->configurations.push_back(openingConfiguration(reference, folder));
    opening->references = std::move(references);

    savedSetOpenTask.cancel();
    savedSetOpenGeneration = Uuid::random();
    opening->generation = savedSetOpenGeneration;
    openingSavedSet = true;
    updateCloseButton();
    savedSetOpenTask =
        spawn(runOpening(weak_from_this(), std::move(opening), std::move(application)), "saved set opening");
}

void WorkspaceController::openCard(const OfficeDocument& document, const OpeningApplication& application) {
    if (!document.savedFileID) return;
    const SavedFileReference* file = savedSets.library->file(*document.savedFileID);
    if (!file) return;
    // An unpinned card of «Все» has no stored reference of its own to open.
    if (!activeSavedSetID() && !document.pinnedFileID) return;
    openSavedFiles({*file}, application);
}

void WorkspaceController::activateFirstSearchResult() {
    if (!cardsAvailable()) return;
    const std::vector<DocumentGroup> groups = cardGroups();
    if (groups.empty()) return;
    const std::vector<OfficeDocument> cards = cardDocuments(groups.front());
    if (cards.empty()) return;
    activateCard(cards.front());
}

}  // namespace zorlan
