// Adding the selected cards to a folder: the references are made off the main thread, then added in one write, or
// handed to the new-folder sheet. Everything the background step needs is copied into plain inputs first.
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

struct WorkspaceController::SelectedFileInput {
    std::optional<SavedFileReference> reference;  // the stored reference the card comes from
    std::optional<FileUrl> url;
    std::string kind;
    bool directory = false;
    std::optional<SavedOpeningRule> rule;
};

namespace {

// The references in selection order, each id once, and the rules of those whose card carries one.
struct SelectedFilesResult {
    std::vector<SavedFileReference> references;
    SavedSetsRepository::IncomingRules rules;
};

using SelectedFilesOutcome = std::expected<SelectedFilesResult, SavedFileReferenceError>;

}  // namespace

void WorkspaceController::addSelectedCards(const std::vector<OfficeDocument>& cards,
                                           const std::optional<Uuid>& folder) {
    if (!canEditSavedSets() || cards.empty()) return;
    const std::optional<Uuid> shownTab = activeSavedSetID();
    const SavedSetsLibrary& library = savedSets.library.get();
    std::vector<SelectedFileInput> inputs;
    inputs.reserve(cards.size());
    for (const auto& card : cards) {
        SelectedFileInput input{.reference = std::nullopt,
                                .url = card.fileURL,
                                .kind = std::string(toString(card.kind)),
                                .directory = card.kind == OfficeKind::folders,
                                .rule = copiedOpeningRule(card)};
        if (card.savedFileID) {
            const auto* stored = library.file(*card.savedFileID);
            // The card's remembered item left the library: the request no longer means what the user saw.
            if (!stored) return;
            input.reference = *stored;
        }
        inputs.push_back(std::move(input));
    }
    preparingSelectedFiles = true;
    updateCloseButton();
    selectedFilesTask = spawn(prepareSelectedFiles(weak_from_this(), std::move(inputs), cards, shownTab, folder),
                              "WorkspaceController.addSelectedCards");
}

Task<void> WorkspaceController::prepareSelectedFiles(std::weak_ptr<WorkspaceController> weak,
                                                     std::vector<SelectedFileInput> inputs,
                                                     std::vector<OfficeDocument> cards, std::optional<Uuid> shownTab,
                                                     std::optional<Uuid> folder) {
    // Bookmarks and resource values read the disk, so the references are made over copies off the main thread.
    auto work = [inputs](const CancellationView& cancellation) -> std::optional<SelectedFilesOutcome> {
        SelectedFilesResult result;
        std::set<std::uint64_t> taken;
        for (const auto& input : inputs) {
            if (cancellation.isCancelled()) return std::nullopt;
            SavedFileReference reference;
            if (input.reference) {
                reference = *input.reference;
            } else if (!input.url) {
                return std::unexpected(SavedFileReferenceError(SavedSetsError::invalidFile));
            } else {
                auto made = SavedFileReference::make(*input.url, input.kind, std::nullopt, input.directory);
                if (!made) return std::unexpected(made.error());
                reference = std::move(*made);
            }
            // The same stored file selected twice: the first card wins, with its rule.
            if (!taken.insert(reference.id).second) continue;
            if (input.rule) result.rules.emplace(reference.id, *input.rule);
            result.references.push_back(std::move(reference));
        }
        return SelectedFilesOutcome(std::move(result));
    };
    std::optional<SelectedFilesOutcome> outcome;
    bool cancelled = false;
    try {
        auto prepared = co_await runInBackground(std::move(work));
        outcome = std::move(prepared);
    } catch (const CancelledError&) {
        cancelled = true;
    }
    // Only stop() cancels a preparation, and it has ended the busy state itself; a request made after a resume may
    // already own the fields, so a cancelled one leaves them alone.
    if (cancelled || !outcome || isCancelled()) co_return;
    const auto self = weak.lock();
    if (!self) co_return;
    self->preparingSelectedFiles = false;
    self->updateCloseButton();
    self->selectedFilesTask.release();

    // Anything that changed meanwhile drops the result without a word: the tab, the selection, whether folders may
    // change, or a stored reference the request was built from.
    if (!self->canEditSavedSets() || !self->selectionMatches(cards, shownTab)) co_return;
    const SavedSetsLibrary& library = self->savedSets.library.get();
    for (const auto& input : inputs) {
        if (!input.reference) continue;
        const auto* current = library.file(input.reference->id);
        if (!current || !input.reference->identity.matches(current->identity)) co_return;
    }
    if (!*outcome) {
        self->savedSetError(outcome->error());
        co_return;
    }
    SelectedFilesResult& result = **outcome;
    if (!folder) {
        // Nothing is written until the user confirms the sheet; cancelling it lets the references go.
        self->savedSetEditor = SavedSetEditor{
            .id = Uuid::random(),
            .folderID = std::nullopt,
            .name = {},
            .pendingFiles = std::move(result.references),
            .pendingOpeningRules = std::move(result.rules),
        };
        self->bringPanelForward();
        co_return;
    }
    const auto added = self->savedSets.repository().add(result.references, *folder, result.rules);
    if (!added) {
        self->savedSetError(added.error());
        co_return;
    }
    self->savedSets.publish();
    self->operationNotice = OperationNotice{
        .id = Uuid::random(),
        .title = L("Добавлено в папку"),
        .detail = L("Карточки сохранены; файлы остались на прежних местах."),
        .warning = false,
        .needsAutomation = false,
    };
}

}  // namespace zorlan
