// The companion's commands carried out on a panel: the check of every card at the moment of acting, bringing the
// panel forward, activation with confirmation, the close batch with its waits for the user, the opening of saved
// cards and the library edits (pin, unpin, add to a folder). Every flow holds the controller weakly and checks it
// after each suspension; waits for the user run on the wall clock, sleeps on the continuous clock.
#include <algorithm>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Zorlan/Opening/SavedSetOpenService.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/RemoteOperationDeadline.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Clock.hpp"

namespace zorlan {

namespace {

using RemoteTarget = WorkspaceController::RemoteTarget;
using RemotePermission = WorkspaceController::RemotePermission;
using RemoteProgress = WorkspaceController::RemoteProgress;
using RemoteOpenOutcome = WorkspaceController::RemoteOpenOutcome;

double remoteWallNow() { return Clock::current().wallClock(); }

// The comparison is strict: at the very second of expiresAt the command has already expired.
bool remoteBeforeExpiry(const RemoteCommand& command) {
    return remoteWallNow() < static_cast<double>(command.expiresAt);
}

CommandResult remoteResult(const RemoteCommand& command, CommandStatus status, std::optional<std::string_view> code,
                           std::vector<std::string> completed = {}) {
    return {command.commandID, status, code ? std::optional<std::string>(std::string(*code)) : std::nullopt,
            std::move(completed)};
}

// Whether the card the command names may be acted on now: the command still may act and has not expired, the panel
// shows icons, the card is still published as it was and still offers the action, and its window (if it has one)
// is still exactly the one the companion saw.
// The panel's catalog as it stands now, each key leading to its first entry. Checks made without a suspension in
// between share one: nothing can change the panel meanwhile.
struct RemoteCatalogNow {
    // The entries do not change after construction; the index and the pointers that find returns
    // rely on that, and such a pointer is good only while this object lives.
    std::vector<RemoteCatalogEntry> entries;
    std::unordered_map<std::string, std::size_t> byKey;

    explicit RemoteCatalogNow(const WorkspaceController& controller) : entries(controller.remoteCatalog()) {
        byKey.reserve(entries.size());
        // try_emplace leaves an existing key alone: if entries 2 and 5 share a key, it leads to 2.
        for (std::size_t index = 0; index < entries.size(); ++index) byKey.try_emplace(entries[index].target.key(), index);
    }
    const RemoteCatalogEntry* find(const std::string& key) const {
        const auto found = byKey.find(key);
        return found == byKey.end() ? nullptr : &entries[found->second];
    }
};

bool remoteTargetValid(const std::weak_ptr<WorkspaceController>& weak, const RemoteCommand& command,
                       const RemotePermission& permitted, const RemoteCardTarget& target,
                       std::optional<RemoteCatalogNow>* shared = nullptr) {
    // The cheap tests come first, and the catalog is built only if they pass. An empty permission
    // function counts as a refusal.
    if (!permitted || !permitted()) return false;
    if (!remoteBeforeExpiry(command)) return false;
    const auto self = weak.lock();
    if (!self || self->preferences->cardDisplayMode != CardDisplayMode::icons) return false;
    std::optional<RemoteCatalogNow> own;
    std::optional<RemoteCatalogNow>& catalog = shared ? *shared : own;
    // With a shared catalog, the first target to get this far fills it and later ones reuse it. A
    // caller must not carry it over a suspension, or the check would judge an old state of the
    // panel.
    if (!catalog) catalog.emplace(*self);
    const RemoteCatalogEntry* fresh = catalog->find(target.key());
    // The key finds the entry and matches then confirms it. A live window's key is just its id, so
    // a window whose title has changed is found under the same key and still refused here.
    if (!fresh || !target.matches(fresh->target)) return false;
    const std::vector<RemoteAction> actions = self->remoteActions(fresh->target.card);
    if (std::find(actions.begin(), actions.end(), command.action) == actions.end()) return false;
    // A saved-only card has no window to compare, and opening an application shortcut needs none.
    // Other cards and actions go on to the exact window check.
    if (target.card.savedOnly) return true;
    if (target.card.isApplicationShortcut && command.action == RemoteAction::open) return true;
    return self->remoteWindowIsExact(target.card);
}

// Passes for an empty list, so the caller compares the number of targets with the number of items
// first. The catalog is shared because the loop has no suspension.
bool remoteAllValid(const std::weak_ptr<WorkspaceController>& weak, const RemoteCommand& command,
                    const RemotePermission& permitted, const std::vector<RemoteTarget>& targets) {
    std::optional<RemoteCatalogNow> catalog;
    return std::all_of(targets.begin(), targets.end(), [&](const RemoteTarget& target) {
        return remoteTargetValid(weak, command, permitted, target.second, &catalog);
    });
}

// ---- Activation ----

// Brings the card's window forward and watches the passes for it to become the active card.
Task<bool> remoteActivate(std::weak_ptr<WorkspaceController> weak, OfficeDocument card) {
    // Takes the card by value, since the coroutine goes on after the caller's loop variable could
    // have changed. False means that activation was not confirmed within the allowed checks, not
    // that nothing happened.
    if (const auto self = weak.lock()) self->activateCard(card);
    else co_return false;
    // Sleeps before looking, so the longest wait is the number of checks times the interval, plus
    // the time the refreshes take. The first refresh that shows the card active ends it.
    for (int check = 0; check < WorkspaceController::remoteActivationChecks; ++check) {
        const bool slept = co_await sleepFor(WorkspaceController::remoteCheckInterval);
        (void)slept;  // a cancelled sleep counts as one that ran out
        const auto self = weak.lock();
        if (!self) co_return false;
        self->refresh();
        // The window id must agree as well as the card id, so a card that has moved to another
        // window does not confirm the activation. Full-screen cards are kept in a list of their
        // own and are searched too.
        const auto shows = [&](const std::vector<OfficeDocument>& cards) {
            return std::any_of(cards.begin(), cards.end(), [&](const OfficeDocument& shown) {
                return shown.id == card.id && shown.windowID == card.windowID && shown.active;
            });
        };
        if (shows(*self->documents) || shows(*self->fullScreenDocuments)) co_return true;
    }
    co_return false;
}

// ---- The close branch ----

using RemoteObserver = std::function<std::map<std::uint64_t, RemoteCloseObservation>()>;

// Tells the companion, once, that a window of the batch shows a dialog the user must answer at the Mac.
Task<void> remoteWatchDialogs(RemoteObserver observe, std::shared_ptr<bool> reported, Uuid commandID,
                              RemoteProgress progress) {
    // Runs beside the close and ends at the first of three events: cancellation, a sleep cut
    // short, or one report of a dialog. The report carries no completed items, because the batch
    // has not yet returned its result.
    while (!isCancelled()) {
        const bool slept = co_await sleepFor(WorkspaceController::remoteDialogWatch);
        if (!slept) co_return;
        const auto observations = observe();
        const bool dialog = std::any_of(observations.begin(), observations.end(), [](const auto& entry) {
            return entry.second == RemoteCloseObservation::dialog;
        });
        if (dialog && !*reported) {
            *reported = true;
            if (progress) progress({commandID, CommandStatus::needsMac, std::string(RemoteResultCode::editorDialog), {}});
            co_return;
        }
    }
}

// The watcher ends with the branch, whichever way the branch ends.
struct RemoteWatcherGuard {
    // Covers the exits that do not reach the explicit cancel in the branch, such as the coroutine
    // being destroyed while it waits for the batch; otherwise the watcher would go on polling.
    AnyTask task;
    ~RemoteWatcherGuard() { task.cancel(); }
};

// Runs the close as one batch, counts what closed, then waits a limited time for windows that show
// a dialog. With targets A, B and C, if A closes, B shows a dialog and C stays open, just B is
// waited for. If B then closes, 2 of 3 items are listed and the command does not count as
// completed.
Task<CommandResult> remoteCloseBranch(std::weak_ptr<WorkspaceController> weak, RemoteCommand command,
                                      std::vector<RemoteTarget> targets, RemoteProgress progress) {
    std::vector<OfficeDocument> cards;
    for (const auto& target : targets) cards.push_back(target.second.card);
    RemoteObserver observe;
    Task<std::optional<SaveCloseBatchResult>> closing;
    RemoteWatcherGuard watcher;
    {
        const auto self = weak.lock();
        if (!self) co_return remoteResult(command, CommandStatus::rejected, RemoteResultCode::closeUnavailable);
        observe = self->remoteCloseObserver(cards);
        // The watcher is set going before the close is requested, so a dialog that holds up the
        // batch can be reported while the batch is still being awaited.
        watcher.task = spawn(remoteWatchDialogs(observe, std::make_shared<bool>(false), command.commandID, progress),
                             "companion dialog watcher");
        // The close task is created while the controller is held but awaited after this block, so
        // the wait itself does not keep the panel alive through self.
        closing = self->remoteClose(cards, command.action == RemoteAction::saveAndClose ? DocumentCloseMode::saving
                                                                                         : DocumentCloseMode::discarding);
    }
    const std::optional<SaveCloseBatchResult> batch = co_await std::move(closing);
    // From here this function looks for dialogs itself, so the watcher has to stop before the
    // first look below.
    watcher.task.cancel();
    if (!batch) co_return remoteResult(command, CommandStatus::rejected, RemoteResultCode::closeUnavailable);

    // Items are listed in the order of the command's targets, whatever order the batch closed them
    // in.
    std::vector<std::string> closedItems;
    for (const auto& [itemID, target] : targets)
        if (std::find(batch->closed.begin(), batch->closed.end(), target.card.id) != batch->closed.end())
            closedItems.push_back(itemID);

    std::vector<RemoteTarget> pending;
    {
        // Only windows that show a dialog are worth waiting for. One that is merely open, or that
        // the observer does not list, stays out of pending and so counts as not closed.
        const auto observations = observe();
        for (const auto& entry : targets) {
            if (std::find(closedItems.begin(), closedItems.end(), entry.first) != closedItems.end()) continue;
            const auto seen = observations.find(entry.second.card.id);
            if (seen != observations.end() && seen->second == RemoteCloseObservation::dialog) pending.push_back(entry);
        }
    }
    if (!pending.empty()) {
        if (progress)
            progress(remoteResult(command, CommandStatus::needsMac, RemoteResultCode::editorDialog, closedItems));
        // The limit is on the wall clock and covers the whole list of dialogs together, not each
        // window in turn.
        const double deadline = remoteWallNow() + WorkspaceController::remoteDialogWait;
        while (!pending.empty() && remoteWallNow() < deadline) {
            const bool slept = co_await sleepFor(WorkspaceController::remoteDialogPoll);
            // A cancelled sleep counts as one that ran out; but a cancelled command must not spin until the
            // deadline, so it stops waiting.
            if (!slept && isCancelled()) break;
            const auto observations = observe();
            std::vector<RemoteTarget> still;
            for (auto& entry : pending) {
                const auto seen = observations.find(entry.second.card.id);
                // A window missing from the observations proves nothing, so it goes on being
                // waited for. Closed moves the item to the finished list. Open means the dialog
                // went away and the document stayed, so the item is dropped without being counted.
                // Any other state, a dialog among them, keeps it waiting.
                if (seen == observations.end()) {
                    still.push_back(std::move(entry));
                } else if (seen->second == RemoteCloseObservation::closed) {
                    closedItems.push_back(entry.first);
                } else if (seen->second != RemoteCloseObservation::open) {
                    still.push_back(std::move(entry));
                }
            }
            pending = std::move(still);
        }
        if (!pending.empty())
            co_return remoteResult(command, closedItems.empty() ? CommandStatus::unknown : CommandStatus::partial,
                                   RemoteResultCode::dialogOutcomeUnknown, std::move(closedItems));
    }
    // The count can be trusted as a test of completion because an item enters the list once: from
    // the batch, or from pending, which excludes what the batch closed.
    if (closedItems.size() == targets.size())
        co_return remoteResult(command, CommandStatus::completed, std::nullopt, std::move(closedItems));
    co_return remoteResult(command, closedItems.empty() ? CommandStatus::rejected : CommandStatus::partial,
                           batch->permissionRequired ? RemoteResultCode::automationPermission
                                                     : RemoteResultCode::documentsRemainOpen,
                           std::move(closedItems));
}

// ---- The command ----

Task<CommandResult> runRemoteCommand(std::weak_ptr<WorkspaceController> weak, RemoteCommand command,
                                     std::vector<RemoteTarget> targets, std::optional<Uuid> destination,
                                     RemotePermission permitted, RemoteProgress progress) {
    // Every item the command names must still have its card: completion is counted against the targets, so a
    // dropped item would otherwise let the command pass for cards it never touched.
    if (targets.size() != command.itemIDs.size() || !remoteAllValid(weak, command, permitted, targets))
        co_return remoteResult(command, CommandStatus::rejected, RemoteResultCode::targetChanged);

    // What follows goes through three stages: bring the panel forward if the action needs it, hand
    // a close to its own branch as one batch, or else work through the targets one at a time.
    const RemoteAction action = command.action;
    // Pin, unpin and adding to a folder edit the saved library alone, so they run without bringing
    // the panel forward.
    const bool needsDesktop = action == RemoteAction::activate || action == RemoteAction::open ||
                              action == RemoteAction::saveAndClose || action == RemoteAction::closeWithoutSaving;
    if (needsDesktop) {
        bool visible = false;
        {
            const auto self = weak.lock();
            if (!self) co_return remoteResult(command, CommandStatus::rejected, RemoteResultCode::workspaceUnavailable);
            // If the panel is already visible, nothing has suspended since the check at the top,
            // so that check still stands. Showing the panel means waiting, and then the targets
            // are checked again below.
            visible = self->remotePanelVisible();
            if (!visible) self->showPanel();
        }
        if (!visible) {
            // Looks before it sleeps, so a panel that appears at once costs no wait. A controller
            // that has gone ends the loop too, and the lock after it turns that into a rejection.
            for (int check = 0; check < WorkspaceController::remotePanelChecks; ++check) {
                {
                    const auto self = weak.lock();
                    if (!self || self->remotePanelVisible()) break;
                }
                const bool slept = co_await sleepFor(WorkspaceController::remoteCheckInterval);
                (void)slept;  // a cancelled sleep counts as one that ran out
            }
            const auto self = weak.lock();
            const bool onDesktop = self && self->panel && self->panel->isOnActiveSpace();
            if (!onDesktop || !remoteAllValid(weak, command, permitted, targets))
                co_return remoteResult(command, CommandStatus::rejected, RemoteResultCode::workspaceUnavailable);
        }
    }

    // A close takes all its targets together and returns its own result, so the loop below never
    // sees these two actions do work.
    if (action == RemoteAction::saveAndClose || action == RemoteAction::closeWithoutSaving) {
        auto closing = remoteCloseBranch(weak, command, std::move(targets), std::move(progress));
        CommandResult result = co_await std::move(closing);
        co_return result;
    }

    // Shared, because the needsMac callback given to an opening may run while this coroutine is
    // suspended and must report the items finished by then.
    auto completed = std::make_shared<std::vector<std::string>>();
    // Remembers that some action was started but not confirmed. This matters only when no item
    // completed: the answer is then "unknown" instead of "rejected".
    bool uncertain = false;
    for (const auto& [itemID, target] : targets) {
        // Earlier items suspended and may have changed the panel, so a target is checked again
        // just before it is acted on. The first that fails ends the loop, and the targets after it
        // are left untouched.
        if (!remoteTargetValid(weak, command, permitted, target)) break;
        switch (action) {
        case RemoteAction::activate: {
            auto activating = remoteActivate(weak, target.card);
            const bool confirmed = co_await std::move(activating);
            if (confirmed) completed->push_back(itemID);
            else uncertain = true;
            break;
        }
        case RemoteAction::open: {
            std::shared_ptr<WorkspaceController> self = weak.lock();
            // Leaves the switch, not the loop; the next target's check then finds the controller
            // gone and ends the loop.
            if (!self) break;
            // Asked again while the opening runs, so a command that expires or loses its
            // permission halfway stops counting as allowed. Window and catalog checks are left out
            // because runRemoteOpen has its own test of the file and panel.
            RemotePermission mayOpen = [permitted, command] { return permitted && permitted() && remoteBeforeExpiry(command); };
            std::function<void()> needsMac = [progress, command, completed] {
                if (progress)
                    progress(remoteResult(command, CommandStatus::needsMac, RemoteResultCode::editorDialog, *completed));
            };
            auto opening = self->remoteOpen(target, std::move(mayOpen), std::move(needsMac));
            // The strong reference was needed just to make the call; kept over the wait, it would
            // hold the controller alive for as long as the opening takes.
            self.reset();
            const RemoteOpenOutcome outcome = co_await std::move(opening);
            // An opening that reports notOpened adds neither a completed item nor doubt.
            if (outcome == RemoteOpenOutcome::opened) completed->push_back(itemID);
            else if (outcome == RemoteOpenOutcome::unconfirmed) uncertain = true;
            break;
        }
        case RemoteAction::pin:
        case RemoteAction::unpin:
        case RemoteAction::addToFolder: {
            std::shared_ptr<WorkspaceController> self = weak.lock();
            if (!self) break;
            // Passes no shared catalog, so each call builds a fresh one. That is needed because
            // the callback is asked on both sides of background work.
            RemotePermission stillValid = [weak, command, permitted, target] {
                return remoteTargetValid(weak, command, permitted, target);
            };
            auto saving = self->remoteSaveReference(target, action, destination, std::move(stillValid));
            self.reset();
            const bool saved = co_await std::move(saving);
            if (saved) completed->push_back(itemID);
            break;
        }
        case RemoteAction::saveAndClose:
        case RemoteAction::closeWithoutSaving:
            break;
        }
    }

    // Success requires one completed item per target. With three targets, two completed give
    // "partial"; none completed gives "unknown" if one was unconfirmed and "rejected" if not.
    if (completed->size() == targets.size())
        co_return remoteResult(command, CommandStatus::completed, std::nullopt, std::move(*completed));
    const CommandStatus status = !completed->empty() ? CommandStatus::partial
                                 : uncertain         ? CommandStatus::unknown
                                                     : CommandStatus::rejected;
    co_return remoteResult(command, status, RemoteResultCode::operationUnconfirmed, std::move(*completed));
}

// ---- Opening a saved card ----

// What an opening captured when it started.
struct RemoteOpening {
    // A copy of the library's record, so it stays usable if the library changes while the opening
    // runs; remoteOpeningHolds compares the current record against it.
    SavedFileReference reference;
    SavedCardOpeningConfiguration configuration;
    std::uint32_t panelID = 0;
    // May be empty; the space, the panel number and the frame are handed together to
    // savedSetContextValid, which judges whether the panel still stands as it did.
    std::optional<std::uint64_t> space;
    Rect frame;
    std::uint64_t fileID = 0;
    std::optional<Uuid> folder;
};

// Whether the opening may still act: the panel stands where it stood, shows icons, and the card's file is still the
// same file in the same folder, to be opened the same way.
bool remoteOpeningHolds(const std::weak_ptr<WorkspaceController>& weak, const RemotePermission& permitted,
                        const RemoteOpening& opening) {
    const auto self = weak.lock();
    if (!self) return false;
    if (!permitted || !permitted()) return false;
    if (self->preferences->cardDisplayMode != CardDisplayMode::icons) return false;
    if (!self->savedSetContextValid(opening.panelID, opening.space, opening.frame)) return false;
    const SavedSetsLibrary& library = *self->savedSets.library;
    const SavedFileReference* file = library.file(opening.fileID);
    // The id alone is not enough: the record under it must still carry the identity of the file
    // that was captured.
    if (!file || !file->identity.matches(opening.reference.identity)) return false;
    // Without a folder there is no membership to lose, so this test applies just to cards found in
    // one.
    if (opening.folder) {
        const SavedSet* folder = library.folder(opening.folder);
        if (!folder || std::find(folder->fileIDs.begin(), folder->fileIDs.end(), opening.fileID) == folder->fileIDs.end())
            return false;
    }
    // Works the configuration out afresh, so a rule edited during the opening, be it the card's
    // own or an inherited one, makes the opening invalid.
    return self->openingConfiguration(opening.reference, opening.folder) == opening.configuration;
}

// The opening itself, bounded by the deadline's cancellation.
Task<SavedSetOpenService::Result> remoteOpenOnce(std::shared_ptr<SavedSetOpenService> service,
                                                 std::shared_ptr<const RemoteOpening> opening,
                                                 std::weak_ptr<WorkspaceController> weak,
                                                 std::function<bool()> contextValid) {
    // Taken inside the coroutine so that it belongs to the operation the deadline runs. Once that
    // is cancelled, the combined test below refuses before it looks at the panel at all.
    const CancellationView cancellation = currentCancellation();
    std::function<bool()> bounded = [contextValid, cancellation] {
        return !cancellation.isCancelled() && contextValid();
    };
    // The service takes configurations by file id; this opening has one file, so the map has one
    // entry.
    std::map<std::uint64_t, SavedCardOpeningConfiguration> configurations{{opening->fileID, opening->configuration}};
    auto opened = service->open({opening->reference}, weak, std::nullopt, std::move(configurations), std::move(bounded));
    SavedSetOpenService::Result result = co_await std::move(opened);
    co_return result;
}

// Keeps the panel's opening flag set while the opening runs, and clears it on every way out. An opening the user
// starts at the Mac meanwhile renews the opening generation and owns the flag from then on: it stays up for it.
struct RemoteOpeningFlag {
    std::weak_ptr<WorkspaceController> weak;
    // Stays false if the controller was already gone in raise, and lower then does nothing. It
    // also makes lower harmless the second time, when the destructor follows an explicit call.
    bool set = false;
    Uuid generation{};
    void raise() {
        if (const auto self = weak.lock()) {
            generation = self->savedSetOpenGeneration;
            self->openingSavedSet = true;
            self->updateCloseButton();
            set = true;
        }
    }
    void lower() {
        if (!set) return;
        set = false;
        // An unchanged generation shows that no other opening took over the flag. Clearing it
        // without this test would end the busy state of an opening that still runs.
        if (const auto self = weak.lock(); self && self->savedSetOpenGeneration == generation) {
            self->openingSavedSet = false;
            self->updateCloseButton();
        }
    }
    ~RemoteOpeningFlag() { lower(); }
};

// Captures the file and the panel's place, races the opening against a time limit, and then
// settles the answer: by waiting for the user if an editor shows a dialog, or else from the
// service's count. Before the opening starts, failures give notOpened; after it, a lost controller
// or a timeout gives unconfirmed, because the file may have opened all the same.
Task<RemoteOpenOutcome> runRemoteOpen(std::weak_ptr<WorkspaceController> weak, RemoteCardTarget target,
                                      RemotePermission permitted, std::function<void()> needsMac) {
    auto opening = std::make_shared<RemoteOpening>();
    std::shared_ptr<SavedSetOpenService> service;
    {
        const auto self = weak.lock();
        // A card without a saved file or a configuration cannot be opened this way, and a missing
        // panel leaves no place to capture.
        if (!self || !self->panel || !target.card.savedFileID || !target.configuration) co_return RemoteOpenOutcome::notOpened;
        const SavedFileReference* file = self->savedSets.library->file(*target.card.savedFileID);
        if (!file) co_return RemoteOpenOutcome::notOpened;
        opening->reference = *file;
        opening->configuration = *target.configuration;
        opening->panelID = self->panel->windowNumber();
        opening->space = self->workspaceSpaceID();
        opening->frame = self->panel->frame();
        opening->fileID = *target.card.savedFileID;
        opening->folder = target.folder;
        service = std::make_shared<SavedSetOpenService>(self->office.sources());
    }
    // Shared and read-only from here on, so the checks and the opening itself work from the same
    // captured state.
    const std::shared_ptr<const RemoteOpening> captured = opening;
    const std::function<bool()> contextValid = [weak, permitted, captured] {
        return remoteOpeningHolds(weak, permitted, *captured);
    };
    // Tested before the flag goes up, so a refused opening never shows the panel as busy.
    if (!contextValid()) co_return RemoteOpenOutcome::notOpened;

    RemoteOpeningFlag flag{weak};
    flag.raise();
    std::function<Task<SavedSetOpenService::Result>()> operation = [service, captured, weak, contextValid] {
        return remoteOpenOnce(service, captured, weak, contextValid);
    };
    auto racing = RemoteOperationDeadline::run<SavedSetOpenService::Result>(WorkspaceController::remoteOpenLimit,
                                                                             std::move(operation));
    const std::optional<SavedSetOpenService::Result> result = co_await std::move(racing);
    // Lowered here and not left to the destructor, because the wait for a dialog below can be long
    // and the opening itself is over.
    flag.lower();
    auto self = weak.lock();
    if (!self) co_return RemoteOpenOutcome::unconfirmed;
    self->refresh();
    // No result means that the time limit or a cancellation won the race, which does not tell
    // whether the editor opened the file.
    if (!result) co_return RemoteOpenOutcome::unconfirmed;

    if (result->needsMac) {
        // Released before the polling loop, which locks the controller again on each pass so that
        // the panel can go away during the wait.
        self.reset();
        if (needsMac) needsMac();
        const double deadline = remoteWallNow() + WorkspaceController::remoteDialogWait;
        while (remoteWallNow() < deadline) {
            const bool slept = co_await sleepFor(WorkspaceController::remoteDialogPoll);
            // A cancelled command must not spin until the deadline.
            if (!slept && isCancelled()) co_return RemoteOpenOutcome::unconfirmed;
            const auto current = weak.lock();
            if (!current || current->preferences->cardDisplayMode != CardDisplayMode::icons)
                co_return RemoteOpenOutcome::unconfirmed;
            current->refresh();
            // Searches the folder the card came from, by saved file and not by card id, since the
            // card that was saved-only is replaced by one for a live window.
            const std::vector<OfficeDocument> cards = current->documentsInSavedSet(target.folder);
            const auto card = std::find_if(cards.begin(), cards.end(), [&](const OfficeDocument& shown) {
                return shown.savedFileID == target.card.savedFileID;
            });
            // While the card is still saved-only, or its window still has a sheet, the loop goes
            // on. Once neither holds, the window must also be exact, or the opening remains
            // unconfirmed.
            if (card != cards.end() && !card->savedOnly && !card->hasSheet)
                co_return current->remoteWindowIsExact(*card) ? RemoteOpenOutcome::opened : RemoteOpenOutcome::unconfirmed;
        }
        co_return RemoteOpenOutcome::unconfirmed;
    }
    if (result->focusTarget) {
        // Uses the same context test, so the window is not brought forward on behalf of a panel or
        // file that has changed since the opening began.
        auto focusing = self->focusOpenedSavedWindow(*result->focusTarget, target.folder, contextValid);
        self.reset();
        co_await std::move(focusing);
    }
    // One reference was asked for, so exactly one must have opened. A note from the service turns
    // even a count of 1 into notOpened.
    co_return result->opened == 1 && result->notes.empty() ? RemoteOpenOutcome::opened : RemoteOpenOutcome::notOpened;
}

// ---- Pins and folders ----

// The opening rule the edit stores: the card's own, else its kind's editor; none for folders and applications.
std::optional<SavedOpeningRule> remoteStoredRule(const RemoteCardTarget& target) {
    // An inherited rule is not copied: a card that has only that one gets its kind's editor stored
    // instead.
    if (target.configuration && target.configuration->rule) return target.configuration->rule;
    if (target.card.kind == OfficeKind::folders || target.card.kind == OfficeKind::applications) return std::nullopt;
    return SavedOpeningRule{OpeningDecision::ownApplication(target.card.kind)};
}

// Unpinning finishes in the first block without a suspension. Pinning and adding to a folder first
// need a file reference, which is fetched or made in the background, and then repeat their checks
// before they write to the library.
Task<bool> runRemoteSaveReference(std::weak_ptr<WorkspaceController> weak, RemoteCardTarget target,
                                  RemoteAction action, std::optional<Uuid> destination, RemotePermission permitted) {
    std::optional<SavedFileReference> existing;
    {
        const auto self = weak.lock();
        if (!self || !self->canEditSavedSets() || !permitted || !permitted()) co_return false;
        if (action == RemoteAction::unpin) {
            const auto pinned = self->pinnedReferenceID(target.card);
            if (!pinned) co_return false;
            co_return self->commitUnpin(*pinned).has_value();
        }
        if (action != RemoteAction::pin && action != RemoteAction::addToFolder) co_return false;
        // A card already in the library reuses its record, copied so that the background work does
        // not touch the library itself.
        if (target.card.savedFileID)
            if (const SavedFileReference* file = self->savedSets.library->file(*target.card.savedFileID))
                existing = *file;
    }
    // A new reference reads the disk (bookmark, identity), so it is made off the main thread over copies.
    auto work = [existing, url = target.card.fileURL, kind = std::string(toString(target.card.kind)),
                 directory = target.card.kind == OfficeKind::folders](
                    const CancellationView&) -> std::expected<SavedFileReference, SavedFileReferenceError> {
        // An existing record passes straight through without reading the disk; a card with neither
        // a record nor a file URL fails as an invalid file.
        if (existing) return *existing;
        if (!url) return std::unexpected(SavedFileReferenceError(SavedSetsError::invalidFile));
        return SavedFileReference::make(*url, kind, std::nullopt, directory);
    };
    auto making = runInBackground(std::move(work));
    const std::expected<SavedFileReference, SavedFileReferenceError> made = co_await std::move(making);
    const auto self = weak.lock();
    if (!self || !made) co_return false;
    // The library may have become locked for editing, or the card may have changed, while the
    // reference was being made. The permission function was found to be set before the wait, so it
    // is called directly here.
    if (!self->canEditSavedSets() || !permitted()) co_return false;
    const SavedSetsLibrary& library = *self->savedSets.library;
    // The record copied earlier must still be in the library under the same identity; otherwise
    // the edit would bring back a file that was removed or replaced meanwhile. A newly made
    // reference has no such record to compare.
    if (existing) {
        const SavedFileReference* file = library.file(made->id);
        if (!file || !file->identity.matches(made->identity)) co_return false;
    }
    const std::optional<SavedOpeningRule> rule = remoteStoredRule(target);
    if (action == RemoteAction::pin) co_return self->commitPin(*made, target.card, rule).has_value();
    // The destination was chosen before the wait, so the folder is looked up again; if it has been
    // deleted, the library is left as it is.
    if (!destination || !library.folder(destination)) co_return false;
    SavedSetsRepository::IncomingRules rules;
    // Left empty for folder and application cards without a rule of their own, so the file is
    // added with no opening rule.
    if (rule) rules.emplace(made->id, *rule);
    const auto added = self->savedSets.repository().add({*made}, *destination, rules);
    if (!added) co_return false;
    // Comes after a successful add only, so a refused edit announces nothing.
    self->savedSets.publish();
    co_return true;
}

}  // namespace

// Being on the active Space is not enough, since a minimised panel or a hidden application shows
// the user nothing. The panel pointer is tested first because the next test uses it.
bool WorkspaceController::remotePanelVisible() const {
    return panel && panel->isOnActiveSpace() && !*panelMinimized && !applicationHidden;
}

// Passes a weak reference, so a running command does not keep the controller alive; the flows
// answer with a rejection or an unconfirmed result when it goes away.
Task<CommandResult> WorkspaceController::performRemote(RemoteCommand command, std::vector<RemoteTarget> targets,
                                                       std::optional<Uuid> destination, RemotePermission permitted,
                                                       RemoteProgress progress) {
    return runRemoteCommand(weak_from_this(), std::move(command), std::move(targets), std::move(destination),
                            std::move(permitted), std::move(progress));
}

Task<WorkspaceController::RemoteOpenOutcome> WorkspaceController::remoteOpen(RemoteCardTarget target,
                                                                             RemotePermission permitted,
                                                                             std::function<void()> needsMac) {
    return runRemoteOpen(weak_from_this(), std::move(target), std::move(permitted), std::move(needsMac));
}

Task<bool> WorkspaceController::remoteSaveReference(RemoteCardTarget target, RemoteAction action,
                                                    std::optional<Uuid> destination, RemotePermission permitted) {
    return runRemoteSaveReference(weak_from_this(), std::move(target), action, std::move(destination),
                                  std::move(permitted));
}

}  // namespace zorlan
