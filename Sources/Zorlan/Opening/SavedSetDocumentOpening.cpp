// The document branch of the saved-set opening: which application opens the file, handing it over, waiting for its
// window, and claiming and placing that window beside the panel.
#include <algorithm>
#include <utility>

#include "MacPlatform/System.hpp"
#include "Zorlan/Opening/IWorkOpenReceipt.hpp"
#include "Zorlan/Opening/SavedSetOpenService.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "Zorlan/Windows/SublimeTabBridge.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/SavedFileStatus.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/FileServices.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"
#include "ZorlanWindowPlatform/Panel/WindowFrameMutation.hpp"
#include "ZorlanWindowPlatform/Panel/WindowSpacePlacement.hpp"

namespace zorlan {

namespace {

// Standardised, symbolic links resolved and composed: two spellings of one file compare equal, case still counts.
std::string canonicalPath(const std::string& path) {
    // Composition comes last, after both path steps, so accents written in one or two code points
    // end up alike whichever step produced them. `matchingRecord` applies this to the window's
    // side only and expects its `path` argument to have been through it already.
    return nfc(FileServices::current().resolvingSymlinks(standardizedPath(path)));
}

// The file a window shows: its editor tab's path, else its "AXDocument".
std::optional<std::string> candidatePath(const AXWindowRecord& record) {
    // An editor view without a path, such as an unsaved tab, does not end the search here; the
    // window's accessibility attribute is still asked.
    if (record.sublimeView && record.sublimeView->path) return record.sublimeView->path;
    return AXRead::documentPath(record.element);
}

// Whether Numbers or Keynote makes a new document of the file rather than opening it as it is.
bool isImported(OfficeKind managed, const FileUrl& url) {
    // The answer selects the hand-over in `openDocument`. With Numbers managing, "xlsx" gives true
    // and goes through the import receipt, while "numbers" gives false and goes through
    // `openFile`. For Keynote both "key" and "keynote" count as its own format.
    const std::string extension = ApplicationCatalog::formatKey(url);
    if (managed == OfficeKind::numbers) return extension != "numbers";
    if (managed == OfficeKind::keynote) return extension != "key" && extension != "keynote";
    return false;
}

// Gives the claim on a window back on every way out once it was taken, cancellation included.
struct WindowClaim {
    // Both references are weak because the claim lives across the awaited placement and must not
    // prolong the life of a closed panel or its owner. If either is gone by then, the destructor
    // has nothing to release.
    std::weak_ptr<WorkspaceOwner> manager;
    std::weak_ptr<WorkspaceController> controller;
    std::uint32_t windowID = 0;
    WindowClaim(std::weak_ptr<WorkspaceOwner> owner, std::weak_ptr<WorkspaceController> instance, std::uint32_t id)
        : manager(std::move(owner)), controller(std::move(instance)), windowID(id) {}
    // A copy would release the same window a second time, so copying is ruled out and
    // `openDocument` builds the claim in place inside an optional.
    WindowClaim(const WindowClaim&) = delete;
    WindowClaim& operator=(const WindowClaim&) = delete;
    ~WindowClaim() {
        const auto owner = manager.lock();
        const auto instance = controller.lock();
        if (owner && instance) owner->release(windowID, *instance);
    }
};

}  // namespace

// `path` must already be canonical. The first fitting record in the order of `office.records`
// wins, and only windows of the given kinds are looked at.
std::optional<AXWindowRecord> SavedSetOpenService::matchingRecord(const std::string& path,
                                                                  const std::vector<OfficeKind>& kinds,
                                                                  std::uint64_t fileID, SavedSetsStore& store) {
    for (const AXWindowRecord& record : office.records(kinds)) {
        // The stored file id counts only for a window that shows no path. Once a window reports a
        // path, that path alone decides here, even if the store bound the window to this file
        // earlier.
        if (const auto shown = candidatePath(record)) {
            if (canonicalPath(*shown) == path) return record;
        } else if (store.importedFileID(record) == fileID) {
            return record;
        }
    }
    return std::nullopt;
}

// Reads the window's direct children at the moment of the call, whereas the record's own
// `hasSheet` field dates from when the record was taken. A window whose children cannot be read
// counts as having no sheet.
bool SavedSetOpenService::hasSheet(const AXWindowRecord& record) {
    const auto children = AXRead::value<std::vector<mac::AXUIElement>>(record.element, "AXChildren");
    if (!children) return false;
    return std::ranges::any_of(*children, [](const mac::AXUIElement& child) {
        return AXRead::value<std::string>(child, "AXRole") == std::optional<std::string>("AXSheet");
    });
}

// False means the opening itself must stop: it was cancelled, its context no longer holds, or the
// panel is gone. True means this file is settled, whether it opened or only got a note. `result`
// is a reference used after waits, so it has to outlive the task.
Task<bool> SavedSetOpenService::openDocument(DocumentRequest request, Result& result) {
    const CancellationView cancellation = currentCancellation();
    const std::function<bool()> contextValid = request.contextValid;
    const auto mayGoOn = [&] { return !cancellation.isCancelled() && contextValid(); };
    const std::uint64_t fileID = request.reference.id;
    // The request must carry a resolved url; it is read before any status is looked at.
    const FileUrl url = *request.resolution.url;
    const OfficeKind kind = request.kind;
    // Notes are keyed by file id, so a file holds one note at a time and a later one replaces the
    // earlier.
    const auto note = [&](std::string_view text) { result.notes[fileID] = L(text); };

    std::shared_ptr<WorkspaceController> controller = request.controller.lock();
    if (!controller) co_return false;

    // The rule: the caller's configurations when given (an id without an entry has none), else the controller's.
    std::optional<SavedOpeningRule> rule;
    if (*request.openingConfigurations) {
        const auto& configurations = **request.openingConfigurations;
        if (const auto found = configurations.find(fileID); found != configurations.end()) rule = found->second.rule;
    } else {
        rule = controller->openingRule(fileID, controller->activeSavedSetID());
    }
    const std::optional<SavedOpeningRule> fallback =
        controller->savedSets.library->openingDefault(source(kind).rawValue());
    // An inheriting rule chooses nothing.
    std::optional<OpeningApplication> choice = request.application;
    // The first named application wins: the request's, then the card rule's, then the group
    // default's. If the request names none, the card's rule is empty and the default names an
    // editor, `choice` is that editor. When it stays empty, the format check further down is
    // skipped.
    if (!choice && rule && rule->application) choice = rule->application;
    if (!choice && fallback && fallback->application) choice = fallback->application;
    // Which windows may show the file: only the managed kind when anybody chose, even a rule that inherits.
    const bool chosen = request.application || rule || fallback;

    // The task is made while the controller is held, then the strong reference is dropped before
    // the wait and taken again afterwards. The same pattern repeats below; holding the reference
    // across a `co_await` would keep a closed panel alive.
    auto formatting = controller->openingApplications.formatForOpening(url, choice);
    controller.reset();
    const ApplicationCatalog::Format format = co_await std::move(formatting);
    if (!mayGoOn()) co_return false;
    controller = request.controller.lock();
    if (!controller) co_return false;

    // An application given with the request takes the place of the card's own rule for this
    // opening. When there is none, `rule` is passed on as it stands, empty or not.
    const std::optional<SavedOpeningRule> targetRule =
        request.application ? std::optional(SavedOpeningRule{request.application}) : rule;
    const FileOpeningTarget target = controller->openingTarget(request.resolution.reference, targetRule, format);
    if (!target.application) {
        note("Нет приложения для открытия");
        co_return true;
    }
    auto validating = controller->openingApplications.validate(*target.application);
    controller.reset();
    const std::optional<ApplicationCatalog::Located> located = co_await std::move(validating);
    // Tested before `mayGoOn`, so a missing application is noted even when the panel has moved on
    // meanwhile.
    if (!located) {
        note("Приложение не найдено");
        co_return true;
    }
    if (!mayGoOn()) co_return false;
    // It is the located application that is checked, and it need not be `choice`: a group default
    // that cannot open the format may have given way to the system's application. Only bundle
    // identifiers are compared, so another installed copy of the same application passes.
    if (choice && std::ranges::none_of(format.applications, [&](const OpeningApplication& listed) {
            return listed.bundleID == located->application.bundleID;
        })) {
        note("Приложение не поддерживает формат");
        co_return true;
    }

    // Just before the hand-over the file must still be where it was found.
    const SavedFileReference fresh = request.resolution.reference;
    // The reference is copied into the background work, which therefore does not depend on this
    // coroutine's frame. Both branches below call this directly before their own hand-over.
    const auto resolveAgain = [fresh] {
        return runInBackground([fresh](const CancellationView&) { return fresh.resolve(); });
    };
    // Says so when the file is no longer where it was found.
    const auto movedAway = [&](const SavedFileResolution& again) {
        // Stricter than `canonicalPath`: symbolic links are not resolved, so the same file reached
        // by another route counts as moved.
        if (again.status == SavedFileStatus::available && again.url && nfc(again.url->path()) == nfc(url.path()))
            return false;
        note("Файл изменил расположение");
        return true;
    };

    // Without a window to follow, the application may come forward. Passing true for `activates`
    // also makes `openFile` skip its look at the bundle and go straight to the workspace.
    if (!target.managedKind) {
        auto resolving = resolveAgain();
        const SavedFileResolution again = co_await std::move(resolving);
        if (!mayGoOn()) co_return false;
        if (movedAway(again)) co_return true;
        auto opening = openFile(url, located->url, true);
        const bool opened = co_await std::move(opening);
        // The application came forward with the file; nothing more is watched, so no check stands here.
        if (!opened) {
            note("Не удалось открыть файл");
            co_return true;
        }
        ++result.opened;
        const std::string& name = located->application.name;
        // Each name is listed once while the counter rises per file: two files opened in one such
        // application give `opened` 2 and a single entry.
        if (std::ranges::find(result.launchOnlyApplications, name) == result.launchOnlyApplications.end())
            result.launchOnlyApplications.push_back(name);
        co_return true;
    }

    const OfficeKind managed = *target.managedKind;
    std::vector<OfficeKind> kinds;
    if (chosen) {
        // With a choice made, a window of another editor does not count as showing the file.
        // Without one, every enabled kind of the same group is searched, so a file already open in
        // a different editor there is found instead of being opened twice.
        kinds = {managed};
    } else {
        controller = request.controller.lock();
        if (!controller) co_return false;
        for (const OfficeKind enabled : controller->enabledKinds())
            if (source(enabled) == source(kind)) kinds.push_back(enabled);
        controller.reset();
    }

    // This set is what the claim further down is given, so an empty one ends the opening before
    // the file is handed to an application.
    const std::set<std::uint32_t>& baseline = *request.baseline;
    if (baseline.empty()) {
        note("Окно не удалось определить");
        co_return true;
    }
    const std::string path = canonicalPath(url.path());
    // The store is read through the controller each time: it must not be held across a wait.
    const auto match = [&]() -> std::optional<std::optional<AXWindowRecord>> {
        // The two optionals mean different things: an empty outer one says the controller is gone
        // and the opening stops, an empty inner one says no window shows the file.
        const auto self = request.controller.lock();
        if (!self) return std::nullopt;
        return matchingRecord(path, kinds, fileID, self->savedSets);
    };

    std::optional<AXWindowRecord> record;
    bool alreadyOpen = false;
    {
        const auto existing = match();
        if (!existing) co_return false;
        // With an incomplete snapshot, finding no window does not prove that the file is closed,
        // so nothing is handed over.
        if (!office.snapshotComplete()) {
            note("Редактор пока недоступен");
            co_return true;
        }
        record = *existing;
        alreadyOpen = record.has_value();
    }

    if (!alreadyOpen) {
        // A window record carries the path of one tab, so a file sitting in another tab escapes
        // the match above. The bridge's snapshot covers the views of each window; if one holds the
        // file, the user is asked to pick it. A process without a snapshot counts as not listing
        // it.
        if (std::ranges::find(kinds, OfficeKind::sublime) != kinds.end()) {
            const auto listsFile = [&](const mac::RunningApplicationRef& application) {
                const auto snapshot = office.bridge().snapshot(application->processIdentifier());
                if (!snapshot) return false;
                for (const auto& window : snapshot->windows)
                    for (const auto& view : window.views)
                        if (view.path && canonicalPath(*view.path) == path) return true;
                return false;
            };
            const auto running =
                mac::System::current().workspace().runningApplications(std::string(bundleID(OfficeKind::sublime)));
            if (std::ranges::any_of(running, listsFile)) {
                note("Выберите нужное окно в Sublime — файл уже открыт");
                co_return true;
            }
        }

        auto resolving = resolveAgain();
        const SavedFileResolution again = co_await std::move(resolving);
        if (!mayGoOn()) co_return false;
        if (movedAway(again)) co_return true;

        std::optional<IWorkOpenReceipt> receipt;
        if (isImported(managed, url)) {
            auto importing = IWorkOpenReceipt::open(url, located->url);
            const IWorkOpenReceipt::Result received = co_await std::move(importing);
            // A failed receipt is told and logged even when the panel moved meanwhile: the application may have
            // been refused the automation, which the user has to allow. The opening's next check then ends it.
            if (!received) {
                Logger("com.zorlan.app", "FileOpening")
                    .notice("Import receipt failed code=" + std::to_string(received.error().code));
                note(received.error().code == -1743 ? "Разрешите автоматизацию приложения для импорта"
                                                    : "Не удалось определить окно импорта");
                co_return true;
            }
            receipt = *received;
        } else {
            // False for `activates` lets `openFile` use the Sublime tool for that editor, which
            // leaves the panel in front. A missing tool, a failed run and the tool's time limit
            // all come back as false and share the note below.
            auto opening = openFile(url, located->url, false);
            const bool started = co_await std::move(opening);
            if (!mayGoOn()) co_return false;
            if (!started) {
                note("Не удалось открыть файл");
                co_return true;
            }
        }
        if (!mayGoOn()) co_return false;

        // On uptime: a clock set back must not keep the panel waiting.
        Clock& clock = Clock::current();
        const double deadline = clock.uptime() + documentWindowWait;
        while (true) {
            if (!mayGoOn()) co_return false;
            {
                // Let go before the sleep: a closed panel must not live on until the wait ends.
                const auto self = request.controller.lock();
                if (!self) co_return false;
                if (receipt) {
                    // The imported document has no file yet: bind its window so that the match finds it by file id.
                    for (const AXWindowRecord& candidate : office.records(kinds)) {
                        // Process and window number must both agree with the receipt, and 0 stands
                        // for a window whose number could not be had. A window that already shows
                        // a path is left unbound, since the path match handles it.
                        if (candidate.pid != receipt->pid) continue;
                        const std::uint32_t id = VRNAXWindowID(candidate.element);
                        if (id == 0 || id != receipt->windowID) continue;
                        if (!AXRead::documentPath(candidate.element))
                            self->savedSets.bindImportedWindow(candidate, receipt->windowID, fileID);
                        break;
                    }
                }
                // Searching after the binding in the same round finds a freshly bound window at
                // once, without another sleep.
                record = matchingRecord(path, kinds, fileID, self->savedSets);
            }
            // A match from an incomplete snapshot does not end the wait; the next round reads the
            // windows again.
            if (record && office.snapshotComplete()) break;
            const bool slept = co_await sleepFor(documentWindowPoll);
            if (!slept) co_return false;
            // Tested after the sleep, so at least one search always runs. If the deadline passes
            // during a sleep, no further search follows and the last round's `record` stands.
            if (clock.uptime() >= deadline) break;
        }
    }

    // ---- The found window ----
    const std::uint32_t windowID = record ? VRNAXWindowID(record->element) : 0;
    // A record alone is not enough: without a window number it can be neither claimed nor placed.
    // An open dialog may be what holds the window back, hence the look for one before giving up.
    if (!record || !office.snapshotComplete() || windowID == 0) {
        // Only ever raised: an earlier file of this opening may still wait for its dialog.
        if (std::ranges::any_of(kinds, [&](OfficeKind watched) { return office.hasModalWindow(watched); }))
            result.needsMac = true;
        note("Окно не удалось определить");
        co_return true;
    }
    // Stored in the result only on ways out that also count the file as opened. Since the result
    // spans several files, the last one opened decides the focus.
    const FocusTarget focus{windowID, path, fileID, false, std::nullopt, std::nullopt};
    // A full-screen window is neither claimed nor moved. It counts as opened, and its record
    // travels with the focus target.
    if (record->fullScreen || SpaceTransferService::onlyOnFullScreenSpaces(windowID)) {
        ++result.opened;
        result.focusTarget = focus;
        result.focusTarget->fullScreenRecord = record;
        co_return true;
    }
    if (record->hasSheet || office.hasModalWindow(record->kind)) {
        result.needsMac = true;
        note("Завершите диалог редактора");
        co_return true;
    }

    // A panel that moved or a desktop that changed ends the opening quietly: the window is not in another panel.
    if (!mayGoOn()) co_return false;
    controller = request.controller.lock();
    if (!controller) co_return false;
    std::shared_ptr<WorkspaceOwner> manager = controller->manager.lock();
    // A refused claim has two outcomes. For a file pinned on all panels whose window belongs to
    // another instance, the window stays there and becomes the focus target; otherwise the file
    // only gets a note. If the manager is gone, this step is skipped and placement goes ahead.
    if (manager && !manager->claimSavedSetWindow(windowID, record->kind, baseline, *controller)) {
        if (controller->isPinnedOnAll(fileID) &&
            manager->belongsToAnotherInstance(windowID, record->kind, *controller)) {
            ++result.opened;
            result.focusTarget = focus;
            result.focusTarget->existingRecord = record;
        } else {
            note("Открыт в другой панели");
        }
        co_return true;
    }

    bool placed = false;
    {
        std::optional<WindowClaim> claim;
        // The window was claimed above; this object only gives it back. No return or wait may come
        // between the two, or the claim would stay taken. The enclosing block ends before
        // `refresh`, so the window is released by then.
        if (manager) claim.emplace(manager, controller, windowID);
        manager.reset();  // the claim keeps it weakly: the placement waits, and must not keep a manager alive
        mac::System& system = mac::System::current();
        const mac::AXUIElement element = record->element;
        // The outcome is not looked at; whether the window could be placed is decided below.
        if (record->minimized) system.accessibility().setAttributeValue(element, "AXMinimized", mac::Value(false));

        const std::optional<mac::Rect> frame = controller->savedSetTargetFrame();
        if (request.panelSpace && frame) {
            const AXWindowRecord held = *record;
            const std::function<bool()> setFrame = [element, target = *frame] {
                return WindowFrameMutation::setFrame(target, element);
            };
            // Handed to the placement together with `setFrame`, this rereads the window's state
            // instead of relying on `held`, whose fields date from the search. The controller is
            // captured weakly, but `this` is a plain pointer, so the service must outlive the
            // placement.
            const std::function<bool()> stillPlaceable = [this, contextValid, cancellation, weak = request.controller,
                                                          held, windowID, path, fileID] {
                if (!contextValid() || cancellation.isCancelled()) return false;
                mac::System& sys = mac::System::current();
                // With a mouse button down the user may be dragging a window, so the move is
                // refused.
                if (sys.pointer().pressedMouseButtons() != 0) return false;
                const auto self = weak.lock();
                if (!self) return false;
                const auto enabled = self->enabledKinds();
                if (std::ranges::find(enabled, held.kind) == enabled.end() || office.hasModalWindow(held.kind))
                    return false;
                const std::uint32_t id = VRNAXWindowID(held.element);
                // If the element now reports another number or none, it and `windowID` no longer
                // stand for the same window.
                if (id == 0 || id != windowID) return false;
                mac::Value role;
                // Only the error for a vanished element refuses the move; other read errors pass,
                // and the role itself is not used.
                if (sys.accessibility().copyAttributeValue(held.element, "AXRole", &role) ==
                    mac::AXError::invalidUIElement)
                    return false;
                // More lenient than `matchingRecord`: the stored id is accepted even when the
                // window shows a different path. The move is refused only if neither the path nor
                // the id ties the window to this file.
                const auto shown = candidatePath(held);
                if (!(shown && canonicalPath(*shown) == path) && self->savedSets.importedFileID(held) != fileID)
                    return false;
                // An unreadable attribute counts as not full screen.
                if (AXRead::value<bool>(held.element, "AXFullScreen") == std::optional(true)) return false;
                return !hasSheet(held);
            };
            controller.reset();
            auto placing = WindowSpacePlacement::place(windowID, *request.panelSpace, setFrame, stillPlaceable);
            placed = co_await std::move(placing);
        } else {
            bool listed = false;
            // Without a panel space or a frame, no move between desktops is tried. The window gets
            // its frame only if the catalog lists it; otherwise `placed` stays false and the user
            // is told to move it.
            for (const CatalogWindow& window : WindowCatalog::windows(true)) listed = listed || window.id == windowID;
            if (listed && contextValid()) {
                const std::optional<mac::Rect> again = controller->savedSetTargetFrame();
                placed = again && WindowFrameMutation::setFrame(*again, element);
            }
            controller.reset();
        }
    }
    if (!mayGoOn()) co_return false;
    if (!placed) {
        note("Перенесите окно через Mission Control");
        co_return true;
    }
    ++result.opened;
    result.focusTarget = focus;
    // The file already counts as opened, so a panel closed by now loses only its refresh and the
    // answer stays true.
    if (const auto self = request.controller.lock()) self->refresh();
    co_return true;
}

}  // namespace zorlan
