// Pins in the panel: the files, folders and applications pinned to "Все" merged into its cards, one order of all
// cards per panel (in memory only), and pinning, unpinning and moving cards when pins exist. The pins themselves live
// in the saved-sets library, shared by every panel; every change goes through its repository and `publish()`.
#include <algorithm>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/DocumentOrder.hpp"
#include "ZorlanCore/SavedSetsFile.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// Whatever is not a `SavedSetsError` is taken for a `FileServiceError`. A further alternative in
// the variant would make `std::get` throw here.
std::string referenceErrorDescription(const SavedFileReferenceError& error) {
    if (const auto* saved = std::get_if<SavedSetsError>(&error)) return errorDescription(*saved);
    return localizedDescription(std::get<FileServiceError>(error));
}

// `allCardOrder` is matched by these keys, not by the cards' ids. The result runs parallel to
// `cards`.
std::vector<std::uint64_t> displayKeys(const std::vector<OfficeDocument>& cards) {
    std::vector<std::uint64_t> keys;
    keys.reserve(cards.size());
    for (const auto& card : cards) keys.push_back(card.displayOrderID());
    return keys;
}

}  // namespace

// Merges the pins into the open cards. A pin marks the only window of its application, takes the
// place of the card with its id, or is added at the end; the panel's remembered order is applied
// afterwards. Nothing is stored, so the method can run as often as the cards are needed.
std::vector<OfficeDocument> WorkspaceController::allCardsWithPins(const std::vector<OfficeDocument>& cards) const {
    const std::vector<SavedFileReference> pinned = savedSets.library->pinnedFiles();
    if (pinned.empty()) return cards;

    std::map<std::uint64_t, std::size_t> positions;
    for (std::size_t index = 0; index < cards.size(); ++index) positions.try_emplace(cards[index].id, index);
    // The running windows of each application, to find the one a pinned application stands for.
    std::map<std::string, std::vector<std::size_t>> applicationWindows;
    // Shortcuts are left out: they stand for an application and are not windows of it.
    for (std::size_t index = 0; index < cards.size(); ++index)
        if (cards[index].kind == OfficeKind::applications && !cards[index].isApplicationShortcut)
            applicationWindows[bundleID(cards[index]).value_or("")].push_back(index);

    // Starts as a copy of `cards` and only grows at the end, so the indexes in `positions` and
    // `applicationWindows` hold for both lists throughout the loop.
    std::vector<OfficeDocument> result = cards;
    for (auto pinnedCard : savedReferenceCards(pinned, std::nullopt)) {
        if (!pinnedCard.savedFileID) continue;
        const std::uint64_t fileID = *pinnedCard.savedFileID;
        if (pinnedCard.kind == OfficeKind::applications) {
            const auto found = applicationWindows.find(bundleID(pinnedCard).value_or(""));
            const std::vector<std::size_t> none;
            const auto& windows = found == applicationWindows.end() ? none : found->second;
            // With exactly one window no card is added: the window's own card becomes the pin and
            // keeps its id.
            if (windows.size() == 1) {
                OfficeDocument& window = result[windows.front()];
                window.pinnedFileID = fileID;
                window.savedFileID = fileID;
                window.savedStatus = pinnedCard.savedStatus;
                continue;
            }
            // One shortcut stands for the application however many windows it has; it raises the active one.
            std::optional<std::size_t> representative;
            // The first active window is taken, or else the first in the list. With no window at
            // all `representative` stays empty and the shortcut stands for an application without
            // window cards.
            for (const auto index : windows)
                if (cards[index].active) {
                    representative = index;
                    break;
                }
            if (!representative && !windows.empty()) representative = windows.front();
            // The shortcut has the file's id and only borrows the window's number, so it never
            // shares an id with the window it raises. For three windows with the second active, it
            // carries the second's number and the list shows three window cards and the shortcut.
            OfficeDocument shortcut;
            shortcut.id = fileID;
            if (representative) shortcut.windowID = cards[*representative].windowID;
            shortcut.kind = OfficeKind::applications;
            shortcut.title = pinnedCard.title;
            shortcut.captureEligible = true;
            shortcut.fileURL = pinnedCard.fileURL;
            shortcut.savedFileID = fileID;
            shortcut.savedStatus = pinnedCard.savedStatus;
            // With a window to raise, `savedOnly` and `fullScreen` are both false. Without one,
            // exactly one of them is true, depending on whether the pin's card is full screen.
            shortcut.savedOnly = !representative && !pinnedCard.fullScreen;
            shortcut.savedNote = pinnedCard.savedNote;
            shortcut.fullScreen = !representative && pinnedCard.fullScreen;
            shortcut.openingIcon = pinnedCard.openingIcon;
            shortcut.applicationBundleID = pinnedCard.applicationBundleID;
            shortcut.isApplicationShortcut = true;
            pinnedCard = std::move(shortcut);
        }
        pinnedCard.pinnedFileID = fileID;
        // A pin whose card has the id of an open card replaces it in place, so the same document
        // is not shown twice.
        if (const auto at = positions.find(pinnedCard.id); at != positions.end())
            result[at->second] = std::move(pinnedCard);
        else
            result.push_back(std::move(pinnedCard));
    }

    // Gives every key its rank in the merged order: for 7, 3, 5 the ranks are 0, 1, 2, and the
    // cards 3, 5, 7 come out as 7, 3, 5. The sort is stable, so cards of equal rank keep their
    // places.
    const auto merged = DocumentOrder::merging(*allCardOrder, displayKeys(result));
    std::map<std::uint64_t, std::size_t> rank;
    for (std::size_t index = 0; index < merged.size(); ++index) rank.try_emplace(merged[index], index);
    const auto rankOf = [&rank](const OfficeDocument& card) {
        const auto found = rank.find(card.displayOrderID());
        return found == rank.end() ? std::size_t{0} : found->second;
    };
    std::ranges::stable_sort(result, {}, rankOf);
    return orderedWindowCards(result);
}

// A card that `allCardsWithPins` has marked answers by itself. Another card counts as pinned when
// its saved file is among the library's pins, which may be absent altogether.
std::optional<std::uint64_t> WorkspaceController::pinnedReferenceID(const OfficeDocument& card) const {
    if (card.pinnedFileID) return card.pinnedFileID;
    const auto& pins = savedSets.library->pins;
    if (card.savedFileID && pins && std::ranges::find(pins->fileIDs, *card.savedFileID) != pins->fileIDs.end())
        return card.savedFileID;
    return std::nullopt;
}

// Works only in «Все», with no saved set active. Unpinning is done at once; pinning goes through a
// task, because a new reference has to read the disk.
void WorkspaceController::togglePin(const OfficeDocument& card) {
    if (activeSavedSetID() || !canEditSavedSets()) return;
    if (const auto pinned = pinnedReferenceID(card)) {
        const auto removed = commitUnpin(*pinned);
        if (!removed) {
            pinError(failureDescription(removed.error()));
            return;
        }
        cancelPendingSavedSetFocus();
        return;
    }
    // The reference is copied out of the library, which may change before the task uses it.
    std::optional<SavedFileReference> existing;
    if (card.savedFileID)
        if (const auto* file = savedSets.library->file(*card.savedFileID)) existing = *file;
    // Without a saved reference or a file URL there is nothing a pin could point to.
    if (!existing && !card.fileURL) return;
    (void)spawn(makePin(weak_from_this(), std::move(existing), card, copiedOpeningRule(card)),
                "WorkspaceController.pin");
}

// The parameters are taken by value because the coroutine is suspended during the background work,
// when the caller's objects may already be gone.
Task<void> WorkspaceController::makePin(std::weak_ptr<WorkspaceController> weak,
                                        std::optional<SavedFileReference> existing, OfficeDocument card,
                                        std::optional<SavedOpeningRule> rule) {
    // The disk is read for a new reference, so it is made off the main thread over copies.
    auto work = [existing, url = card.fileURL, kind = std::string(toString(card.kind)),
                 directory = card.kind == OfficeKind::folders](
                    const CancellationView&) -> std::expected<SavedFileReference, SavedFileReferenceError> {
        // A file the library already knows keeps its reference, and the disk is not read.
        if (existing) return *existing;
        if (!url) return std::unexpected(SavedFileReferenceError(SavedSetsError::invalidFile));
        return SavedFileReference::make(*url, kind, std::nullopt, directory);
    };
    auto made = co_await runInBackground(std::move(work));
    // The controller is locked only after the wait, so a pin in progress does not keep a closed
    // panel alive.
    const auto self = weak.lock();
    if (!self) co_return;
    if (!made) {
        self->pinError(referenceErrorDescription(made.error()));
        co_return;
    }
    // The user may have left «Все» or the library turned read-only meanwhile: the pin is dropped without a word.
    if (!self->canEditSavedSets() || self->activeSavedSetID()) co_return;
    const auto stored = self->commitPin(*made, card, rule);
    if (!stored) self->pinError(failureDescription(stored.error()));
}

// Stores the pin and puts it where the card stood. A refused pin returns before anything is
// published, so the order and the selections stay as they were.
SavedSetsRepository::Result<void> WorkspaceController::commitPin(const SavedFileReference& reference,
                                                                 const OfficeDocument& document,
                                                                 const std::optional<SavedOpeningRule>& rule) {
    // Taken before the pin is stored, since afterwards the list would already contain it and the
    // card's old place would be lost.
    const auto before = documentsInSavedSet(std::nullopt);
    const auto pinned = savedSets.repository().pin(reference, rule);
    if (!pinned) return std::unexpected(pinned.error());
    const std::uint64_t fileID = *pinned;
    savedSets.publish();

    // The card's key gives way to the file's: with the cards 11, 12, 13 and 12 pinned as file 40,
    // the order becomes 11, 40, 13.
    std::vector<std::uint64_t> order;
    order.reserve(before.size());
    for (const auto& card : before) order.push_back(card.id == document.id ? fileID : card.displayOrderID());
    allCardOrder = std::move(order);
    // Remembers which open window the pin was made from. Applications need no entry:
    // `allCardsWithPins` picks their window anew each time.
    if (document.windowID && document.kind != OfficeKind::applications) {
        auto selections = *pinnedOpenSelections;
        selections.insert_or_assign(fileID, SavedCardWindowSelection{.documentID = document.id,
                                                                     .windowID = *document.windowID,
                                                                     .kind = document.kind,
                                                                     .rule = rule,
                                                                     .inheritedRule = std::nullopt});
        pinnedOpenSelections = std::move(selections);
    }
    return {};
}

SavedSetsRepository::Result<void> WorkspaceController::commitUnpin(std::uint64_t fileID) {
    // Taken while the pin still exists: its card tells below whether an open window stands behind
    // it.
    const auto before = documentsInSavedSet(std::nullopt);
    const auto removed = savedSets.repository().unpin(fileID);
    if (!removed) return std::unexpected(removed.error());
    savedSets.publish();

    std::vector<std::uint64_t> order;
    order.reserve(before.size());
    // For card 11, pin 40 on the open window 12 and pin 41, removing 40 gives 11, 12, 41. Had 40
    // been a saved-only card, a shortcut or a full-screen card, its key would drop out and leave
    // 11, 41.
    for (const auto& card : before) {
        if (!card.pinnedFileID) {
            order.push_back(card.id);
        } else if (*card.pinnedFileID != fileID) {
            order.push_back(*card.pinnedFileID);
        } else if (!card.savedOnly && !card.isApplicationShortcut && !card.fullScreen) {
            order.push_back(card.id);  // the open window keeps its place under its own id
        }
    }
    allCardOrder = std::move(order);
    if (pinnedOpenSelections->contains(fileID)) {
        auto selections = *pinnedOpenSelections;
        selections.erase(fileID);
        pinnedOpenSelections = std::move(selections);
    }
    return {};
}

// Moves one card and carries the new order to three places: the pins in the shared library, this
// panel's order of all cards, and the open cards. The library comes first because it can refuse,
// and then the other two are left alone.
void WorkspaceController::reorderWithPins(std::uint64_t dragged, std::uint64_t target) {
    const auto cards = documentsInSavedSet(activeSavedSetID());
    // The move is worked out on light items and mapped back to cards by id. The map points into
    // `cards`, so that list must not change while `moved` is built.
    std::map<std::uint64_t, const OfficeDocument*> byID;
    for (const auto& card : cards) byID.try_emplace(card.id, &card);
    std::vector<OfficeDocument> moved;
    moved.reserve(cards.size());
    for (const auto& item : WindowCardOrder::moving(dragged, target, windowCardItems(cards)))
        if (const auto found = byID.find(item.id); found != byID.end()) moved.push_back(*found->second);

    // The library keeps only the order of the pins among themselves: a row of 11, pin 40, 12, pin
    // 38 is stored as 40, 38.
    std::vector<std::uint64_t> pins;
    for (const auto& card : moved)
        if (card.pinnedFileID) pins.push_back(*card.pinnedFileID);
    const auto ordered = savedSets.repository().orderPins(pins);
    if (!ordered) {
        pinError(failureDescription(ordered.error()));
        return;
    }
    savedSets.publish();
    allCardOrder = WindowCardOrder::replacingVisible(*allCardOrder, displayKeys(moved));

    // Only ids present in `documents` go on to the open cards' order. Pins without an open window
    // and application shortcuts have no entry there.
    std::set<std::uint64_t> open;
    for (const auto& card : *documents) open.insert(card.id);
    std::vector<std::uint64_t> native;
    for (const auto& card : moved)
        if (open.contains(card.id)) native.push_back(card.id);
    reorderNativeCards(native);
}

// Shared by failed pinning, unpinning and reordering, so the title stays general and `description`
// carries the cause.
void WorkspaceController::pinError(const std::string& description) {
    operationNotice = OperationNotice{.title = L("Не удалось изменить закрепление"),
                                      .detail = description,
                                      .warning = true,
                                      .needsAutomation = false};
}

}  // namespace zorlan
