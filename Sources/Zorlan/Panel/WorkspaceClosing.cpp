// Closing documents from the panel: a group's cards (or selected or remote cards) saved and closed, or closed
// without saving, in one batch; and one card's window closed through its own close button.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Zorlan/Automation/DocumentWindowCloseService.hpp"
#include "Zorlan/Automation/OfficeSaveAutomation.hpp"
#include "Zorlan/Automation/OfficeSaveCloseService.hpp"
#include "Zorlan/Automation/SublimeBridge.hpp"
#include "Zorlan/Automation/SublimeSaveCloseDriver.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanCore/GroupSaveCloseDriver.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/DesktopSession.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan {

namespace {

// Closes documents by two routes that share the instance's fresh reading of windows and its
// messages. A batch starts in closeGroup or directly in runCloseGroup, which freezes targets and
// drivers in a CloseBatch; SaveCloseBatch works through them with canSaveClose as the check on a
// target, and publishResult turns the outcome into a notice. A single close starts in
// closeDocument and reads the window again through currentCloseRecord before sending its request.
// Both routes run as spawned coroutines, with guards whose destructors bring the instance back to
// idle if the work ends early.
constexpr long discardResponse = PanelAlert::firstButtonResponse + 1;

// The group the kind's windows fall into under the current rules: by the kind alone, not by a card's own bundle.
DocumentGroup kindGroup(const WorkspaceController& instance, OfficeKind kind) {
    return DocumentGroupRule::groupForKind(*instance.applicationGroups.rules, kind);
}

// The editor tab a record stands for, as "session:viewID"; none for an ordinary window.
std::optional<std::string> tabIdentity(const AXWindowRecord& record) {
    if (!record.sublimeView) return std::nullopt;
    // Both parts are needed for comparison: view 7 of session "a" gives "a:7", which differs from
    // view 7 of any other session.
    return record.sublimeView->session + ":" + std::to_string(record.sublimeView->viewID);
}

// The desktop a window stands on: the one ordinary desktop the window server reports, else none.
std::optional<std::uint64_t> windowDesktop(std::uint32_t windowID) {
    const auto spaces = SpaceTransferService::spaces(windowID);
    // A window reported on two desktops at once yields none, just like one reported on no desktop.
    // The comparisons with the panel's desktop then fail and the window is left alone.
    if (spaces.size() != 1 || VRNSpaceType(spaces.front()) != 0) return std::nullopt;
    return spaces.front();
}

// The windows of the instance's kinds that its group rules accept, read afresh.
std::vector<AXWindowRecord> freshRecords(WorkspaceController& instance) {
    std::vector<AXWindowRecord> result;
    // The result does not tell whether the reading was complete. Callers ask
    // office.snapshotComplete() straight afterwards, before they draw conclusions from a window
    // being absent.
    for (auto& record : instance.office.records(instance.enabledKinds()))
        if (instance.recordEnabled(record)) result.push_back(std::move(record));
    return result;
}

// Picks the driver for one kind: Sublime works on the given tabs, any other kind on the first
// provider of that kind that has automation. Null means that the kind cannot be closed this way,
// and the caller then leaves its cards without a driver.
std::shared_ptr<SaveCloseDriver> programDriver(WorkspaceController& instance, OfficeKind kind,
                                               const std::map<std::uint64_t, SublimeViewReference>& tabs) {
    if (kind == OfficeKind::sublime) return std::make_shared<SublimeSaveCloseDriver>(tabs);
    for (const auto& provider : instance.providers) {
        if (provider.kind != kind || !provider.automation) continue;
        return std::make_shared<OfficeSaveCloseService>(std::make_shared<OfficeSaveAutomation>(*provider.automation),
                                                        instance.office, kind);
    }
    return nullptr;
}

// The batch's one driver: forwards to each card's own driver and remembers the card whose driver asked for the
// Automation permission, so the notice sends the user to that application and not to a card skipped before it.
class PermissionNotingDriver final : public SaveCloseDriver {
public:
    explicit PermissionNotingDriver(std::map<std::uint64_t, std::shared_ptr<SaveCloseDriver>> drivers)
        : group_(std::move(drivers)) {}

    // Empty until a driver refuses for lack of permission; publishResult reads it after the batch
    // has ended.
    std::optional<std::uint64_t> refusedCard;

    Task<SaveCloseOutcome<void>> prepare(SaveCloseTarget target) override {
        return forward(&GroupSaveCloseDriver::prepare, std::move(target));
    }
    Task<SaveCloseOutcome<bool>> closeSaving(SaveCloseTarget target) override {
        return forward(&GroupSaveCloseDriver::closeSaving, std::move(target));
    }
    Task<SaveCloseOutcome<void>> prepareDiscarding(SaveCloseTarget target) override {
        return forward(&GroupSaveCloseDriver::prepareDiscarding, std::move(target));
    }
    Task<SaveCloseOutcome<bool>> closeDiscarding(SaveCloseTarget target) override {
        return forward(&GroupSaveCloseDriver::closeDiscarding, std::move(target));
    }

private:
    // Runs one step of the group driver and notes the card whose driver asked for a permission.
    template <typename T>
    Task<SaveCloseOutcome<T>> forward(Task<SaveCloseOutcome<T>> (GroupSaveCloseDriver::*step)(SaveCloseTarget),
                                      SaveCloseTarget target) {
        // Read before the target is moved into the step, because the id is still needed when the
        // outcome arrives.
        const std::uint64_t id = target.id;
        auto running = (group_.*step)(std::move(target));
        SaveCloseOutcome<T> outcome = co_await std::move(running);
        note(id, outcome);
        co_return outcome;
    }

    template <typename T>
    void note(std::uint64_t id, const SaveCloseOutcome<T>& outcome) {
        // Only the first refusal is kept. If cards 4 and 9 are both refused, 4 stays noted and the
        // notice names its application.
        if (!outcome && outcome.error().is(SaveCloseFailure::permissionRequired) && !refusedCard) refusedCard = id;
    }

    GroupSaveCloseDriver group_;
};

// What a batch keeps from the moment it is planned.
struct CloseBatch {
    // None for a batch of selected cards, which need not share a group; the group checks are then
    // skipped and the notices speak of selected documents.
    std::optional<DocumentGroup> group;
    std::string title;
    std::vector<SaveCloseTarget> targets;
    // Taken from the records at planning time. A card that had no record then has no entry here,
    // and the batch's check refuses it.
    std::map<std::uint64_t, OfficeKind> kinds;
    // The panel's desktop at planning time. Both the panel and the target window must still be on
    // it when a card is checked.
    std::uint64_t space = 0;
    std::shared_ptr<PermissionNotingDriver> driver;
    DocumentCloseMode mode = DocumentCloseMode::saving;
    // Affects only the wording of the notice: found documents instead of the whole group.
    bool filtered = false;
    // The cards as the caller saw them, when it supplied them; used at the end to take the closed
    // ones out of the selection.
    std::optional<std::vector<OfficeDocument>> expectedCards;
    std::function<void(const SaveCloseBatchResult&)> completion;
    // An extra condition of the caller, asked again at each check of a target; false refuses that
    // target.
    std::function<bool()> additionalValidation;
};

std::string decimal(std::size_t value) {
    return std::to_string(value);
}

// Runs inside the batch's own task, after the last card. The instance goes back to idle before the
// notice is set and the refresh is made, so neither the refresh nor the completion finds it still
// marked as closing.
void publishResult(WorkspaceController& instance, const CloseBatch& batch, const SaveCloseBatchResult& result) {
    if (batch.expectedCards && !instance.selectedCardKeys->empty()) {
        const std::set<std::uint64_t> closed(result.closed.begin(), result.closed.end());
        // Only cards reported as closed leave the selection; those left open stay selected.
        instance.selectedCardKeys.modify([&](std::set<CardSelectionKey>& keys) {
            for (const auto& card : *batch.expectedCards)
                if (closed.contains(card.id)) keys.erase(instance.selectionKey(card));
        });
    }
    const std::string done =
        batch.mode == DocumentCloseMode::saving ? L("Сохранено и закрыто") : L("Закрыто без сохранения");
    instance.closingDocuments = false;
    instance.updateCloseButton();
    // Released and not cancelled, since this call is itself running inside that task.
    instance.saveCloseTask.release();
    instance.saveCloseProgress = std::string();

    const std::string closedCount = decimal(result.closed.size());
    const std::string remainingCount = decimal(result.remaining.size());
    OperationNotice notice;
    // The order of the cases sets their precedence: a missing permission is reported even if the
    // batch was also interrupted, and an interruption even if no card remains.
    if (result.permissionRequired) {
        // The application whose driver refused; the first card left open only when no driver said which.
        std::optional<OfficeKind> kind;
        const auto kindOf = [&](std::uint64_t id) -> std::optional<OfficeKind> {
            const auto found = batch.kinds.find(id);
            return found == batch.kinds.end() ? std::nullopt : std::optional<OfficeKind>(found->second);
        };
        if (batch.driver->refusedCard) kind = kindOf(*batch.driver->refusedCard);
        if (!kind && !result.remaining.empty()) kind = kindOf(result.remaining.front());
        // A card without a record at planning time gives no kind, so the batch title stands in for
        // the application's name.
        const std::string app = kind ? applicationTitle(*kind) : batch.title;
        notice.title = L("Нужен доступ к %1$@", app);
        notice.detail =
            L("Разрешите Zorlan управлять %1$@ в разделе «Автоматизация». %2$@: %3$@. Остались открыты: %4$@.", app,
              done, closedCount, remainingCount);
    } else if (result.interrupted) {
        notice.title = batch.group ? L("Закрытие группы «%1$@» остановлено", batch.title)
                                   : L("Закрытие выбранных документов остановлено");
        notice.detail = L("%1$@: %2$@. Остались открыты: %3$@.", done, closedCount, remainingCount);
    } else if (result.remaining.empty()) {
        if (!batch.group) notice.title = L("Выбранные документы закрыты");
        else if (batch.filtered) notice.title = L("Найденные документы «%1$@» закрыты", batch.title);
        else notice.title = L("Группа «%1$@» закрыта", batch.title);
        notice.detail = done + ": " + closedCount + ".";
    } else {
        if (!batch.group) notice.title = L("Часть выбранных документов осталась открыта");
        else if (batch.filtered) notice.title = L("Часть найденных документов осталась открыта");
        else notice.title = L("Часть группы «%1$@» осталась открыта", batch.title);
        notice.detail = L("%1$@: %2$@. Не удалось закрыть: %3$@.", done, closedCount, remainingCount);
    }
    // The warning follows the cards left open and not the case chosen above: an interrupted batch
    // with nothing remaining carries no warning.
    notice.warning = !result.remaining.empty();
    notice.needsAutomation = result.permissionRequired;
    instance.operationNotice = notice;

    instance.needsWindowLayout = true;
    // A deadline in the distant past has already expired, so no earlier settling period stretches
    // over the layout requested here.
    instance.settleUntil = WorkspaceController::distantPast;
    instance.refresh();
    instance.scheduleRefresh(0);
    // Called last, so the caller finds the notice already set and the first refresh done.
    if (batch.completion) batch.completion(result);
}

// Puts the instance back to idle if the batch task unwinds before its result is handled (it is destroyed or its
// wait throws); a waiting caller still hears that nothing more was closed.
struct CloseBatchEnd {
    std::weak_ptr<WorkspaceController> owner;
    // Points to the coroutine's own batch parameter. The guard is a local of that coroutine and is
    // destroyed first, so the pointer is still valid in the destructor.
    const CloseBatch* batch = nullptr;
    bool handled = false;
    ~CloseBatchEnd() {
        // Once the result is being published, publishResult has charge of both the reset and the
        // completion; running them here too would report the batch twice.
        if (handled) return;
        if (const auto self = owner.lock()) {
            self->closingDocuments = false;
            self->updateCloseButton();
            self->saveCloseTask.release();
            self->saveCloseProgress = std::string();
        }
        if (batch->completion) {
            SaveCloseBatchResult result;
            // Which targets had already closed is not known here, so every planned id is listed as
            // remaining and the closed list stays empty.
            for (const auto& target : batch->targets) result.remaining.push_back(target.id);
            result.interrupted = true;
            batch->completion(result);
        }
    }
};

// Runs a planned batch to its end and publishes the result. The batch is taken by value and lives
// in the coroutine's frame, which is why the callbacks below may hold it by reference across the
// wait.
Task<void> runCloseBatch(std::weak_ptr<WorkspaceController> weak, CloseBatch batch) {
    // Weakly until the task starts, strongly until its result is handled.
    const auto self = weak.lock();
    if (!self) co_return;
    // Must exist before the wait begins, so that a cancelled or failed wait still resets the
    // instance.
    CloseBatchEnd end{weak, &batch};
    const auto canOperate = [weak, &batch](const SaveCloseTarget& target) {
        // The checks go from cheap to costly: a known kind, the group, the caller's condition, and
        // last the fresh reading of windows in canSaveClose.
        const auto found = batch.kinds.find(target.id);
        if (found == batch.kinds.end()) return false;
        const auto instance = weak.lock();
        // The group is worked out again under the current rules. If they change during the batch
        // and the kind moves to another group, its remaining cards are refused.
        if (batch.group && (!instance || kindGroup(*instance, found->second) != *batch.group)) return false;
        if (batch.additionalValidation && !batch.additionalValidation()) return false;
        if (!instance) return false;
        return instance->canSaveClose(target, found->second, batch.space);
    };
    const auto progress = [weak, &batch](int done, int total) {
        if (const auto instance = weak.lock())
            instance->saveCloseProgress =
                L("%1$@: %2$@ из %3$@", batch.title, std::to_string(done), std::to_string(total));
    };
    auto run = SaveCloseBatch::run(batch.targets, *batch.driver, batch.mode, canOperate, progress);
    const SaveCloseBatchResult result = co_await std::move(run);
    // Set before publishing, so the guard stays idle from here on and the completion cannot be
    // called a second time by it.
    end.handled = true;
    publishResult(*self, batch, result);
}

PanelAlert discardAlert(const std::string& message, std::size_t count, bool keynote) {
    PanelAlert alert;
    alert.style = PanelAlert::Style::warning;
    alert.messageText = message;
    alert.informativeText = L("Документов: %1$@. Несохранённые изменения будут потеряны.", decimal(count));
    if (keynote) alert.informativeText += L("\n\nУже автоматически сохранённые изменения Keynote останутся в файле.");
    // The order is tied to discardResponse: the first button answers with firstButtonResponse and
    // the second with one more. Swapping them would make the cancel button discard the changes.
    alert.buttons = {L("Отмена"), L("Закрыть без сохранения")};
    // Counted from zero, so 1 marks the second button, the one that closes without saving.
    alert.destructiveButton = 1;
    // As the selection's question: Escape cancels, and Return must not close anything without saving.
    alert.buttonKeys = {PanelAlert::Key::escape, PanelAlert::Key::none};
    return alert;
}

}  // namespace

// ---- A batch ----

void WorkspaceController::closeGroup(const DocumentGroup& group, DocumentCloseMode mode) {
    // These refusals are silent: neither a notice nor a message is set, and the request is simply
    // dropped.
    if (stopped || mutatingDocuments() || *resizingPanel || *membershipStale || !*workspaceActive ||
        !*workspaceAvailable || !office.isTrusted() || !preferences->isEnabled(group))
        return;
    std::vector<std::uint64_t> ids;
    for (const auto& card : cardDocuments(group)) {
        // A full-screen window would be refused by canSaveClose anyway and then be counted as left
        // open. Leaving it out here, along with saved-only cards, folders and application
        // shortcuts, keeps it out of the counts.
        if (card.fullScreen || card.savedOnly || card.kind == OfficeKind::folders || card.isApplicationShortcut)
            continue;
        ids.push_back(card.id);
    }
    if (ids.empty()) return;
    // Taken at the same moment as the ids, so the question and the final notice describe the set
    // that was shown even if the search is cleared meanwhile.
    const bool filtered = cardSearch.isActive() || activeSavedSetID().has_value();

    // Saving loses nothing and starts without a question. Discarding needs a panel to carry the
    // sheet and an alert presenter, and does nothing without them.
    if (mode == DocumentCloseMode::saving) {
        runCloseGroup(group, ids, DocumentCloseMode::saving, filtered);
        return;
    }
    if (!panel || !environment_.alerts) return;
    const std::string title = applicationGroups.rules->title(group);
    const std::set<std::uint64_t> wanted(ids.begin(), ids.end());
    bool keynote = false;
    // One Keynote card among the chosen ones is enough to add the sentence about changes already
    // saved automatically.
    for (const auto& card : *documents)
        if (wanted.contains(card.id) && card.kind == OfficeKind::keynote) keynote = true;
    const std::string message = filtered ? L("Закрыть найденные документы «%1$@» без сохранения?", title)
                                         : L("Закрыть группу «%1$@» без сохранения?", title);
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    // The answer may come much later, so the callback holds the controller weakly and carries
    // copies of the group and ids. Documents that appear while the sheet is open are not added to
    // the batch.
    environment_.alerts->beginSheet(*panel, discardAlert(message, ids.size(), keynote),
                                    [weak, group, ids, filtered](long response) {
                                        // Only the second button's response goes on; any other
                                        // answer leaves all the documents open.
                                        if (response != discardResponse) return;
                                        if (const auto self = weak.lock())
                                            self->runCloseGroup(group, ids, DocumentCloseMode::discarding, filtered);
                                    });
}

// Plans a batch and starts it. True means only that the task was spawned; the outcome arrives
// through completion. False is returned before the instance is marked as closing, and completion
// is then not called. Each id becomes a target, even one whose window has gone, so that it is
// still counted in the result.
bool WorkspaceController::runCloseGroup(const std::optional<DocumentGroup>& group,
                                        const std::vector<std::uint64_t>& ids, DocumentCloseMode mode, bool filtered,
                                        const std::optional<std::vector<OfficeDocument>>& expectedCards,
                                        std::function<void(const SaveCloseBatchResult&)> completion,
                                        std::function<bool()> additionalValidation) {
    const std::string title = group ? applicationGroups.rules->title(*group) : L("Выбранные документы");
    // Trust and the group setting are checked again although closeGroup has done so, because a
    // discard sheet may have been open in between and other callers may enter here directly.
    if (!cardsAvailable() || !office.isTrusted() || (group && !preferences->isEnabled(*group))) return false;
    const auto space = workspaceSpaceID();
    if (!space) return false;

    const std::vector<AXWindowRecord> records = freshRecords(*this);
    // With an incomplete snapshot, a missing window could just as well be one that was not read,
    // so no batch is planned from it.
    if (!office.snapshotComplete()) return false;
    // Has to come before the matching and the target loop, which look up currentRecords and
    // windowIDs by card id.
    resolveMembership(records);

    // Two expected cards under one id: the first one stands.
    std::map<std::uint64_t, const OfficeDocument*> expected;
    if (expectedCards)
        for (const auto& card : *expectedCards) expected.emplace(card.id, &card);
    // Tells whether a card is still the one the caller saw; without an expected list every id
    // passes. Kind, window number and the absence of a sheet or full screen are compared first,
    // then the document itself.
    const auto matchesExpected = [&](std::uint64_t id) {
        if (!expectedCards) return true;
        const auto card = expected.find(id);
        const auto record = currentRecords.find(id);
        if (card == expected.end() || record == currentRecords.end()) return false;
        const OfficeDocument& wantedCard = *card->second;
        const AXWindowRecord& current = record->second;
        if (current.kind != wantedCard.kind) return false;
        const auto window = windowIDs.find(id);
        const std::optional<std::uint32_t> windowID =
            window == windowIDs.end() ? std::nullopt : std::optional<std::uint32_t>(window->second);
        if (wantedCard.windowID != windowID) return false;
        if (current.hasSheet || current.fullScreen) return false;
        const auto path = documentPath(current);
        // A card with a file is matched by its standardized path. One without a file must still
        // have no path and the same title: an untitled document saved in the meantime now has a
        // path and no longer matches.
        if (wantedCard.fileURL) return path && *path == wantedCard.fileURL->standardized().path();
        return !path && current.title == wantedCard.title;
    };

    std::vector<SaveCloseTarget> targets;
    targets.reserve(ids.size());
    for (const std::uint64_t id : ids) {
        SaveCloseTarget target;
        target.id = id;
        target.hasSheet = true;  // without a record the batch skips it
        const auto window = windowIDs.find(id);
        if (window != windowIDs.end()) target.windowID = window->second;
        const auto record = currentRecords.find(id);
        // A card that fails the match keeps the preset hasSheet and an empty path, so it is held
        // back like a card without a record but remains among the targets.
        if (record != currentRecords.end() && matchesExpected(id)) {
            target.pid = record->second.pid;
            target.path = documentPath(record->second);
            target.hasSheet = record->second.hasSheet;
            target.title = record->second.title;
        }
        targets.push_back(std::move(target));
    }

    // Set before the task is spawned, so that the reset at the task's end cannot come before it.
    // No refusal follows from here on.
    closingDocuments = true;
    updateCloseButton();
    operationNotice = std::nullopt;
    message = std::nullopt;
    showingCollectionReport = false;
    saveCloseProgress = L("Проверка %1$@…", title);

    std::map<std::uint64_t, OfficeKind> kinds;
    std::map<std::uint64_t, SublimeViewReference> tabs;
    for (const std::uint64_t id : ids) {
        const auto record = currentRecords.find(id);
        if (record == currentRecords.end()) continue;
        // Cards that failed the match get a kind as well, which lets a permission notice name
        // their application.
        kinds.emplace(id, record->second.kind);
        if (record->second.sublimeView) tabs.emplace(id, *record->second.sublimeView);
    }
    std::map<OfficeKind, std::shared_ptr<SaveCloseDriver>> drivers;
    const auto makeDriver = [&](OfficeKind kind) {
        // A factory supplied by the environment replaces the built-in choice for every kind,
        // Sublime included.
        return environment_.makeSaveCloseDriver ? environment_.makeSaveCloseDriver(kind, tabs)
                                                : programDriver(*this, kind, tabs);
    };
    // One driver is made per kind and shared by all its cards. A kind whose driver comes back null
    // gets no entry.
    for (const auto& provider : providers)
        if (provider.automation)
            if (auto driver = makeDriver(provider.kind)) drivers[provider.kind] = std::move(driver);
    // Sublime is asked for separately because its driver does not depend on a provider with
    // automation.
    if (auto driver = makeDriver(OfficeKind::sublime)) drivers[OfficeKind::sublime] = std::move(driver);

    std::map<std::uint64_t, std::shared_ptr<SaveCloseDriver>> perCard;
    for (const std::uint64_t id : ids) {
        const auto kind = kinds.find(id);
        if (kind == kinds.end()) continue;
        // A card whose kind has left the group gets no driver. Its target stays in the batch,
        // where the check refuses it for the same reason.
        if (group && kindGroup(*this, kind->second) != *group) continue;
        const auto driver = drivers.find(kind->second);
        if (driver == drivers.end()) continue;
        perCard.emplace(id, driver->second);
    }

    CloseBatch batch{
        .group = group,
        .title = title,
        .targets = std::move(targets),
        .kinds = std::move(kinds),
        .space = *space,
        .driver = std::make_shared<PermissionNotingDriver>(std::move(perCard)),
        .mode = mode,
        .filtered = filtered,
        .expectedCards = expectedCards,
        .completion = std::move(completion),
        .additionalValidation = std::move(additionalValidation),
    };
    saveCloseTask = spawn(runCloseBatch(weak_from_this(), std::move(batch)), "close batch");
    return true;
}

// Judges one target from scratch: the workspace first, then a complete new reading of windows,
// then the target's identity, and last whether its file is open only once. Each call that gets as
// far as the reading also resolves the membership anew, so currentRecords and windowIDs change
// under the caller.
bool WorkspaceController::canSaveClose(const SaveCloseTarget& target, OfficeKind kind, std::uint64_t spaceID) {
    const Logger logger("com.zorlan.app", "SaveClose");
    const auto panelSpace = workspaceSpaceID();
    const auto targetSpace = windowDesktop(target.windowID);
    const auto owner = manager.lock();
    const bool trusted = office.isTrusted();
    const bool active = panel && panel->isOnActiveSpace();
    // A missing manager counts as consent, but a present one must validate the instance. Unknown
    // desktops never equal spaceID: with a batch planned on desktop 5, a window moved to 6 or
    // reported on none is refused.
    const bool workspace = (!owner || owner->validate(*this)) && *workspaceAvailable &&
                           preferences->isEnabled(kindGroup(*this, kind)) && trusted && active &&
                           panelSpace == spaceID && targetSpace == spaceID;
    if (!workspace) {
        logger.notice("Close refused: workspace trusted=" + std::string(trusted ? "true" : "false") +
                      " active=" + (active ? "true" : "false") + " panel=" + std::to_string(panelSpace.value_or(0)) +
                      " target=" + std::to_string(targetSpace.value_or(0)) + " expected=" + std::to_string(spaceID));
        return false;
    }

    const std::vector<AXWindowRecord> records = freshRecords(*this);
    const bool complete = office.snapshotComplete();
    // Asked only when the snapshot is complete, so modal=false beside snapshotComplete=false in
    // the log means that the question was not put.
    const bool modal = complete && office.hasModalWindow(kind);
    if (!complete || modal) {
        logger.notice("Close refused: snapshotComplete=" + std::string(complete ? "true" : "false") +
                      " modal=" + (modal ? "true" : "false"));
        return false;
    }

    const WindowMembershipResolution resolution = resolveMembership(records);
    const auto identityHolds = [&] {
        const auto found = currentRecords.find(target.id);
        if (found == currentRecords.end()) return false;
        const AXWindowRecord& record = found->second;
        if (record.pid != target.pid || record.kind != kind) return false;
        // The title decides only for a document without a file; otherwise the path comparison
        // below identifies it and a changed title does no harm.
        if (!target.path && record.title != target.title) return false;
        const auto window = windowIDs.find(target.id);
        if (window == windowIDs.end() || window->second != target.windowID) return false;
        if (record.hasSheet || record.fullScreen) return false;
        // Two absent paths count as equal, so an unsaved document passes while it stays unsaved
        // and fails once it gains a file.
        if (documentPath(record) != target.path) return false;
        // A minimized window is accepted even when the resolution does not list it as local; its
        // desktop has already been compared above.
        return resolution.localIDs.contains(target.id) || record.minimized;
    };
    if (!identityHolds()) {
        logger.notice("Close refused: target identity or membership changed provider=" + std::string(toString(kind)));
        return false;
    }

    // Two windows on one file cannot be told apart by the drivers: neither is touched.
    if (!target.path) return true;
    int sharing = 0;
    for (const auto& record : records)
        if (record.kind == kind && documentPath(record) == target.path) ++sharing;
    // The count includes the target itself, so 1 means that no other window of this kind has the
    // file. Two Keynote windows on one file give 2, and both are refused.
    return sharing == 1;
}

// ---- One card ----

namespace {

// Puts the instance back to idle however a single close ends.
struct DocumentCloseEnd {
    std::weak_ptr<WorkspaceController> owner;
    ~DocumentCloseEnd() {
        const auto self = owner.lock();
        if (!self) return;
        self->requestingDocumentClose = false;
        self->updateCloseButton();
        self->documentCloseTask.release();
        // The close has only been requested at this point and the window may still be on screen,
        // so the refresh is delayed.
        self->scheduleRefresh(WorkspaceController::closeRefreshDelay);
    }
};

Task<SaveCloseOutcome<std::optional<std::string>>> askTab(const SublimeTabRequest& request, std::string action,
                                                          SublimeViewReference tab) {
    // A request function supplied by the environment takes precedence over the shared bridge. This
    // is a plain function, so the reference to it is used only until the task is returned.
    if (request) return request(std::move(action), std::move(tab));
    return SublimeBridge::shared().request(std::move(action), std::move(tab));
}

// Closes one window or editor tab. An ordinary window is checked, activated, checked again and
// asked to close without any wait in between; a tab needs two requests to the editor, with a fresh
// check between them. The expected record and window number stay fixed throughout, so every check
// compares against what the user chose.
Task<void> runDocumentClose(std::weak_ptr<WorkspaceController> weak, std::uint64_t id, AXWindowRecord expected,
                            std::uint32_t nativeID, SublimeTabRequest request) {
    if (!weak.lock()) co_return;
    DocumentCloseEnd end{weak};
    std::optional<AXWindowRecord> current;
    {
        const auto self = weak.lock();
        current = self->currentCloseRecord(id, expected, nativeID);
        if (!current) {
            self->message = L("Окно сейчас недоступно для закрытия. Проверьте его рабочий стол и открытые диалоги.");
            co_return;
        }
        if (!self->office.activate(*current, current->frame)) co_return;
        if (!current->sublimeView) {
            if (isCancelled()) co_return;
            // Activation can change what is on screen, for instance by bringing up a sheet, so the
            // window is read again and the newer element is the one asked to close.
            const auto again = self->currentCloseRecord(id, expected, nativeID);
            if (!again) co_return;
            // Noted before the request, so a quick second press is held off whatever the answer
            // turns out to be.
            self->lastDocumentClose = std::pair{id, Clock::current().uptime()};
            const auto answer = DocumentWindowCloseService::request(again->element);
            if (answer == DocumentWindowCloseService::Result::notPressed)
                self->message =
                    L("Приложение сейчас не позволяет закрыть это окно. Попробуйте его штатную кнопку закрытия.");
            co_return;
        }
    }

    // An editor tab: the plug-in brings it forward, then closes it if it is still the tab the card stands for.
    bool failed = false;
    try {
        auto focus = askTab(request, "focus", *current->sublimeView);
        const auto focused = co_await std::move(focus);
        // A failed focus is remembered and no close is sent; the message at the end covers both
        // steps.
        failed = !focused.has_value();
        Task<SaveCloseOutcome<std::optional<std::string>>> close;
        {
            // Held only between the waits: a panel closed while the editor answers goes at once.
            const auto self = weak.lock();
            if (!self || isCancelled()) co_return;
            if (!failed) {
                const auto again = self->currentCloseRecord(id, expected, nativeID);
                // If the card no longer stands for the same tab, close stays unset and the task
                // ends without a message, as nothing has failed.
                if (again && again->sublimeView) {
                    self->lastDocumentClose = std::pair{id, Clock::current().uptime()};
                    close = askTab(request, "close", *again->sublimeView);
                }
            }
        }
        // The task is valid only if a close was really sent; awaiting the unset one would have
        // nothing to wait for.
        if (close.isValid()) {
            const auto closed = co_await std::move(close);
            failed = !closed.has_value();
        }
    } catch (const CancelledError&) {
        // Cancellation is not reported as a failure, and the guard still returns the instance to
        // idle.
        co_return;
    }
    // Locked again because the panel may have gone while the editor was answering; there is then
    // nowhere to show the message.
    const auto self = weak.lock();
    if (self && failed && !isCancelled())
        self->message = L("Не удалось запросить закрытие вкладки Sublime. Попробуйте ещё раз.");
}

}  // namespace

// Starts the close of one card. The checks here use the state already known to the instance and
// only weed out hopeless requests; the fresh reading of windows is left to the task.
void WorkspaceController::closeDocument(std::uint64_t id) {
    if (stopped || mutatingDocuments() || *resizingPanel || *membershipStale || !*workspaceActive ||
        !*workspaceAvailable || !office.isTrusted() || !DesktopSession::isUnlocked())
        return;
    const auto record = managed.find(id);
    const auto window = windowIDs.find(id);
    if (record == managed.end() || record->second.hasSheet || record->second.fullScreen || window == windowIDs.end())
        return;
    if (!ownsDocumentWindow(id)) return;
    // Only the last closed id is remembered, so a repeated press on the same card is ignored for
    // the interval while a press on another card goes through.
    if (lastDocumentClose && lastDocumentClose->first == id && now() - lastDocumentClose->second < repeatedCloseInterval)
        return;

    // Activations still under way are cancelled first, so that none of them brings another window
    // forward in the middle of the close.
    activationTask.cancel();
    windowActivationTask.cancel();
    requestingDocumentClose = true;
    updateCloseButton();
    documentCloseTask = spawn(
        runDocumentClose(weak_from_this(), id, record->second, window->second, environment_.sublimeRequest),
        "document close");
}

// Returns a fresh record if the card still stands for the window in expected, and none as soon as
// one condition fails. The caller has to use the returned record, not the old one. Like
// canSaveClose, it resolves the membership anew on the way.
std::optional<AXWindowRecord> WorkspaceController::currentCloseRecord(std::uint64_t id, const AXWindowRecord& expected,
                                                                      std::uint32_t nativeID) {
    const auto owner = manager.lock();
    if (stopped || !DesktopSession::isUnlocked() || !office.isTrusted() || (owner && !owner->validate(*this)) ||
        !*workspaceAvailable || !panel || !panel->isOnActiveSpace() || !recordEnabled(expected) ||
        !ownsDocumentWindow(id))
        return std::nullopt;
    const auto space = workspaceSpaceID();
    // The panel's desktop is known by this point, so a window for which windowDesktop finds none
    // can never match it.
    if (!space || windowDesktop(nativeID) != space) return std::nullopt;

    const std::vector<AXWindowRecord> records = freshRecords(*this);
    if (!office.snapshotComplete() || office.hasModalWindow(expected.kind)) return std::nullopt;
    const WindowMembershipResolution resolution = resolveMembership(records);
    const auto found = currentRecords.find(id);
    if (found == currentRecords.end()) return std::nullopt;
    const AXWindowRecord& current = found->second;
    const auto window = windowIDs.find(id);
    // Process, kind, accessibility element and window number must all agree, so a new window that
    // has taken over the card's id is not mistaken for the old one.
    if (current.pid != expected.pid || current.kind != expected.kind || current.element != expected.element ||
        window == windowIDs.end() || window->second != nativeID || current.hasSheet || current.fullScreen)
        return std::nullopt;
    // Ordinary windows have no identity on either side and pass. If the record now stands for view
    // 8 instead of view 7 of the same session, the close is refused.
    if (tabIdentity(current) != tabIdentity(expected)) return std::nullopt;
    if (!resolution.localIDs.contains(id) && !current.minimized) return std::nullopt;
    if (current.kind != OfficeKind::applications) return current;

    // An application window is read once more on its own, by its window-server number.
    const auto lookup = office.record(nativeID, current.pid, {OfficeKind::applications});
    if (lookup.outcome != WindowLookup::Case::found || !lookup.record) return std::nullopt;
    const AXWindowRecord& fresh = *lookup.record;
    // The rules and the sheet and full-screen tests are applied again to this second reading, and
    // its element must match the first, since the window may have changed between the two.
    if (!recordEnabled(fresh) || fresh.hasSheet || fresh.fullScreen || fresh.element != current.element)
        return std::nullopt;
    return fresh;
}

}  // namespace zorlan
