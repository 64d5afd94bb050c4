// Card drags and drops into folders: the item a card drag carries, and the one entry every drop on a folder goes
// through (folder tabs, the card list, the Dock's applications).

#include <string>
#include <utility>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedCardDrag.hpp"
#include "ZorlanCore/SavedFileKind.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

enum class DropReading { card, fileURL, text };

// The first of the card type, a file URL and plain text the item offers decides how it is read; an item that
// offers none of them is read as a file URL, which it then fails to give.
DropReading droppedItemReading(const DropItem& item) {
    if (item.conformsTo(savedCardDragType)) return DropReading::card;
    if (item.conformsTo(fileURLType)) return DropReading::fileURL;
    if (item.conformsTo(utf8PlainTextType)) return DropReading::text;
    return DropReading::fileURL;
}

std::string_view droppedItemType(DropReading reading) {
    switch (reading) {
        case DropReading::card:
            return savedCardDragType;
        case DropReading::fileURL:
            return fileURLType;
        case DropReading::text:
            return utf8PlainTextType;
    }
    return fileURLType;
}

void setDroppedRule(std::map<std::uint64_t, SavedOpeningRule>& rules, std::uint64_t id,
                    const std::optional<SavedOpeningRule>& rule) {
    if (rule)
        rules.insert_or_assign(id, *rule);
    else
        rules.erase(id);
}

}  // namespace

DropItem WorkspaceController::cardDragProvider(const OfficeDocument& document) const {
    DropItem item;
    item.suggestedName = document.title;
    const SavedCardDrag payload{
        .fileID = document.savedFileID,
        .fileURL = document.fileURL,
        .kind = std::string(toString(document.kind)),
        .openingRule = copiedOpeningRule(document),
    };
    // Encoding cannot fail for these values; the bytes are captured now, so the drag describes the card as it was
    // when it began.
    const std::string bytes = payload.encoded();
    item.registerData(savedCardDragType, bytes, true);
    item.registerData(utf8PlainTextType, bytes, true);
    if (document.fileURL) item.registerFileURL(*document.fileURL, true);
    return item;
}

bool WorkspaceController::acceptSavedSetDrop(std::vector<DropItem> items, std::optional<Uuid> folderID) {
    savedSetDropLogger.notice("Drop received items=" + std::to_string(items.size()));
    if (!canEditSavedSets()) return false;
    if (items.empty()) return false;
    for (const auto& item : items)
        if (item.conformsTo(savedSetDragType)) return false;
    if (folderID && !savedSets.library->folder(folderID)) return false;
    // The Dock router would otherwise hand the same gesture over once more.
    if (environment_.dockRouter) environment_.dockRouter->dropAccepted();
    (void)spawn(receiveSavedSetDrop(weak_from_this(), std::move(items), folderID), "WorkspaceController.savedSetDrop");
    return true;
}

Task<void> WorkspaceController::receiveSavedSetDrop(std::weak_ptr<WorkspaceController> weak,
                                                    std::vector<DropItem> items, std::optional<Uuid> folderID) {
    std::vector<SavedFileReference> references;
    std::map<std::uint64_t, SavedOpeningRule> rules;
    std::size_t notAdded = 0;
    if (weak.expired()) co_return;

    for (const DropItem& item : items) {
        const DropReading reading = droppedItemReading(item);
        // The program's own type and a payload in plain text are trusted only from its own drag: another program
        // could name any stored file and any application in them.
        if (reading != DropReading::fileURL && !item.fromOwnDrag) {
            ++notAdded;
            continue;
        }
        auto loading = loadDropData(item, std::string(droppedItemType(reading)));
        const std::optional<std::string> data = co_await std::move(loading);
        if (weak.expired()) co_return;
        if (!data) {
            ++notAdded;
            continue;
        }

        // What to prepare: a dropped file's address, or the file a card of another folder stands for.
        std::optional<FileUrl> url;
        std::optional<OfficeKind> kind;
        std::optional<SavedCardDrag> payload;
        if (reading == DropReading::fileURL) {
            url = FileUrl::parse(*data);
        } else {
            auto decoded = SavedCardDrag::decode(*data);
            if (!decoded) {
                ++notAdded;
                continue;
            }
            payload = std::move(*decoded);
            if (payload->fileID) {
                const auto self = weak.lock();
                if (!self) co_return;
                // A card of a remembered file brings that file itself, wherever it is now.
                if (const SavedFileReference* stored = self->savedSets.library->file(*payload->fileID)) {
                    references.push_back(*stored);
                    setDroppedRule(rules, stored->id, payload->openingRule);
                    continue;
                }
            }
            kind = officeKindFromString(payload->kind);
            if (kind) url = payload->fileURL;
        }
        if (!url) {
            ++notAdded;
            continue;
        }
        auto preparing = prepareDroppedFile(*url, kind);
        const std::optional<SavedFileReference> made = co_await std::move(preparing);
        if (weak.expired()) co_return;
        if (!made) {
            ++notAdded;
            continue;
        }
        references.push_back(*made);
        if (payload)
            setDroppedRule(rules, made->id, payload->openingRule);
        else if (!made->isDirectory.value_or(false) && made->kind != toString(OfficeKind::applications))
            // A document gets the explicit inherited rule; folders and applications are opened by no rule.
            rules.insert_or_assign(made->id, SavedOpeningRule::inherit());
    }

    const auto self = weak.lock();
    // A panel that became busy, read-only or went away meanwhile changes nothing and says nothing.
    if (!self || !self->canEditSavedSets()) co_return;
    if (!folderID) {
        if (!references.empty()) self->proposeDroppedFiles(std::move(references), std::move(rules));
    } else {
        const auto added = self->savedSets.repository().add(references, *folderID, rules);
        if (!added) {
            self->savedSetError(added.error());
            co_return;
        }
        self->savedSets.publish();
    }
    if (notAdded > 0) {
        self->operationNotice = OperationNotice{
            .id = Uuid::random(),
            .title = L("Часть файлов не добавлена"),
            .detail = L("Не удалось добавить: %1$@. Поддерживаются программы, папки и сохранённые документы известных "
                        "типов.",
                        std::to_string(notAdded)),
            .warning = true,
            .needsAutomation = false,
        };
    }
}

Task<std::optional<std::string>> WorkspaceController::loadDropData(DropItem item, std::string type) {
    // The loader may answer on any thread, late or at once; the completion carries its answer back here.
    auto loading = withCompletion<DropData>(
        [&](Completion<DropData> done) { item.loadData(type, [done](DropData data) { done(std::move(data)); }); });
    DropData data = co_await std::move(loading);
    co_return data;
}

Task<std::optional<SavedFileReference>> WorkspaceController::prepareDroppedFile(FileUrl url,
                                                                                std::optional<OfficeKind> preferred) {
    // Reading the item's type and making its bookmark touch the disk, so they run off the main thread over copies.
    auto work = [url = std::move(url), preferred](const CancellationView&) -> std::optional<SavedFileReference> {
        const auto kind = SavedFileKind::classify(url, preferred);
        if (!kind) return std::nullopt;
        auto made = SavedFileReference::make(url, toString(*kind), std::nullopt, *kind == OfficeKind::folders);
        if (!made) return std::nullopt;
        return std::move(*made);
    };
    auto preparing = runInBackground(std::move(work));
    std::optional<SavedFileReference> made = co_await std::move(preparing);
    co_return made;
}

void WorkspaceController::proposeDroppedFiles(std::vector<SavedFileReference> references,
                                              std::map<std::uint64_t, SavedOpeningRule> rules) {
    // The folder is made only when the user confirms the sheet.
    savedSetEditor = SavedSetEditor{
        .id = Uuid::random(),
        .folderID = std::nullopt,
        .name = "",
        .pendingFiles = std::move(references),
        .pendingOpeningRules = std::move(rules),
    };
    // The items may have come from another program, which is in front now: the sheet needs the panel.
    bringPanelForward();
}

}  // namespace zorlan
