/*
 * Brings document windows onto one user desktop and gives them all the same frame. A run first
 * brings the discovery cache up to date where application windows are wanted, reads the
 * Accessibility records, matches them with the window-server catalog and lets WindowCollectionPlan
 * pick the eligible windows. Only then are windows touched, one after another: claim, move, wait,
 * read again, restore, place. What a run knows sits in a Run local to the collect coroutine, and
 * collectWindow works on it by reference. The polling loops recheck cancellation, the caller's
 * context and Accessibility trust, because these can change while the coroutine sleeps. The counts
 * end in the report, which text() turns into a status line.
 */
#include "Zorlan/Windows/OfficeWindowCollectionService.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "MacPlatform/PrivateSpaces.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Automation/ExtensionSettings.hpp"
#include "Zorlan/Windows/ApplicationWindowDiscovery.hpp"
#include "Zorlan/Windows/OfficeWindowService.hpp"
#include "ZorlanCore/DocumentTypeFilter.hpp"
#include "ZorlanCore/PanelGeometry.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"
#include "ZorlanWindowPlatform/Panel/WindowFrameMutation.hpp"

namespace zorlan {

namespace {

bool contains(const std::vector<OfficeKind>& kinds, OfficeKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The window lies on exactly one desktop, a user desktop, and it is the target.
bool onTarget(std::uint32_t windowID, std::uint64_t spaceID) {
    const std::vector<std::uint64_t> spaces = SpaceTransferService::spaces(windowID);
    // The set folds repeated numbers: {7, 7} counts as one desktop, while {7, 9}, a window
    // assigned to two, does not. The size is tested first below because the first element of an
    // empty set must not be read.
    const std::set<std::uint64_t> distinct(spaces.begin(), spaces.end());
    return distinct.size() == 1 && VRNSpaceType(*distinct.begin()) == mac::kSpaceTypeUser &&
           *distinct.begin() == spaceID;
}

// The map has no entry for a reason that did not occur, so absence is read as 0 and text() can ask
// about any reason.
std::int64_t count(const std::map<CollectionExclusion, std::int64_t>& excluded, CollectionExclusion reason) {
    const auto found = excluded.find(reason);
    return found == excluded.end() ? 0 : found->second;
}

}  // namespace

// The sentences are gathered in a fixed order and then joined with single spaces. With 3
// collected, 1 failed and an interruption the line has three of them: the count, the failure and
// the stop notice. The count is there even at 0, so a run that found nothing still says so. A
// reason without a branch here stays in the report but gets no sentence.
std::string OfficeCollectionReport::text() const {
    std::vector<std::string> sentences;
    sentences.push_back(L("Собрано окон: %1$@.", std::to_string(collected)));
    if (failed > 0) sentences.push_back(L("Не удалось перенести: %1$@. Попробуйте ещё раз.", std::to_string(failed)));
    if (layoutFailures > 0)
        sentences.push_back(L("Приложение ограничило размер окон: %1$@.", std::to_string(layoutFailures)));
    // The advice depends on the permission read at the start of the run. Without screen recording
    // access macOS withholds the titles of other applications' windows, and a window without a
    // record can be recognised by its title alone.
    if (count(excluded, CollectionExclusion::unknownDocument) > 0)
        sentences.push_back(captureAllowed ? L("Некоторые окна не удалось распознать как документы.")
                                           : L("Для обнаружения всех документов разрешите миниатюры."));
    if (count(excluded, CollectionExclusion::modalWindow) > 0)
        sentences.push_back(L("Закройте диалоги приложений и повторите сбор."));
    if (count(excluded, CollectionExclusion::fullScreen) > 0)
        sentences.push_back(L("Выйдите из полноэкранного режима приложений и повторите сбор."));
    if (count(excluded, CollectionExclusion::sharedOrUnknownSpace) > 0)
        sentences.push_back(L("У части окон недоступен рабочий стол или назначены все столы."));
    if (const std::int64_t others = count(excluded, CollectionExclusion::managedByOtherInstance); others > 0)
        sentences.push_back(L("Остались у других экземпляров Zorlan: %1$@.", std::to_string(others)));
    if (interrupted) sentences.push_back(L("Сбор остановлен. Уже перенесённые окна остаются здесь."));
    std::string line;
    for (const std::string& sentence : sentences) {
        if (!line.empty()) line += ' ';
        line += sentence;
    }
    return line;
}

namespace {

// Awaits `task` while holding what it runs on.
template <typename T, typename Owner>
Task<T> holding(std::shared_ptr<Owner> owner, Task<T> task) {
    // Coroutine parameters live in the coroutine's frame, so `owner` stays alive across this
    // suspension even when the service that started the run is gone. The inner task is a member
    // coroutine with nothing but a plain `this`, which is why both public entry points wrap it
    // here.
    T result = co_await task;
    (void)owner;
    co_return result;
}

}  // namespace

// Shared by the service and its running tasks. Holding it keeps the logger and the provider
// function alive, but office_ and discovery_ are only borrowed, so their owners must keep them
// until the last run has ended.
struct OfficeWindowCollectionService::Core {
    using Callbacks = OfficeWindowCollectionService::Callbacks;
    // moveOn: the window is finished, whether placed, failed or excluded, and is still claimed, so
    // the caller releases it. unclaimed: the claim was not obtained, so there is nothing to
    // release. interrupt: the whole run ends, and a claim already taken has been given back.
    enum class Outcome { moveOn, unclaimed, interrupt };

    OfficeWindowService& office_;
    Logger logger_;
    ApplicationWindowDiscovery* discovery_;
    std::function<std::vector<OfficeDocumentProvider>()> activeProviders_;

    // Everything one run knows; it lives in the frame of `collect` while the windows are handled.
    struct Run {
        std::vector<OfficeKind> kinds;
        std::uint64_t to = 0;
        mac::Rect frame;
        Callbacks callbacks;
        OfficeCollectionReport report;
        // Records read before the first move. After planning they serve one purpose: telling
        // whether a window that cannot be read after its move counts as failed or as an unknown
        // document.
        std::map<std::uint32_t, AXWindowRecord> recordsByNumber{};
        // The kind a window is claimed under, taken from its record or, where there is none, from
        // its title.
        std::map<std::uint32_t, OfficeKind> kindByWindow{};
        // The owner at planning time. A different pid later shows that the number no longer names
        // the window that was planned.
        std::map<std::uint32_t, std::int32_t> processByWindow{};
    };

    Task<OfficeCollectionReport> collect(std::vector<OfficeKind> kinds, std::uint64_t to, mac::Rect frame,
                                         Callbacks callbacks);
    Task<std::pair<bool, bool>> place(AXWindowRecord record, std::uint32_t windowID, std::uint64_t spaceID,
                                      mac::Rect frame, std::function<bool()> contextValid);
    Task<bool> waitUntil(std::function<bool()> contextValid, std::function<bool()> condition);
    Task<Outcome> collectWindow(Run& run, std::uint32_t window);
    std::vector<OfficeDocumentProvider> providers() const {
        return activeProviders_ ? activeProviders_() : activeDocumentProviders();
    }
    // Resolved at each call, so a run that needs no application windows does not touch the shared
    // instance.
    ApplicationWindowDiscovery& discovery() const {
        return discovery_ ? *discovery_ : ApplicationWindowDiscovery::shared();
    }
};

OfficeWindowCollectionService::OfficeWindowCollectionService(
    OfficeWindowService& office, Logger logger, ApplicationWindowDiscovery* discovery,
    std::function<std::vector<OfficeDocumentProvider>()> activeProviders)
    : core_(std::make_shared<Core>(Core{office, std::move(logger), discovery, std::move(activeProviders)})) {}

Task<OfficeCollectionReport> OfficeWindowCollectionService::collect(std::vector<OfficeKind> kinds, std::uint64_t to,
                                                                    mac::Rect frame, Callbacks callbacks) {
    return holding(core_, core_->collect(std::move(kinds), to, frame, std::move(callbacks)));
}

Task<std::pair<bool, bool>> OfficeWindowCollectionService::place(AXWindowRecord record, std::uint32_t windowID,
                                                                 std::uint64_t spaceID, mac::Rect frame,
                                                                 std::function<bool()> contextValid) {
    return holding(core_, core_->place(std::move(record), windowID, spaceID, frame, std::move(contextValid)));
}

Task<OfficeCollectionReport> OfficeWindowCollectionService::Core::collect(std::vector<OfficeKind> kinds,
                                                                          std::uint64_t to, mac::Rect frame,
                                                                          Callbacks callbacks) {
    const double start = Clock::current().continuous();
    // `kinds` is copied because it is used again below, while `callbacks` is moved and must from
    // here on be reached through `call`. The references into `run` survive the suspensions, since
    // `run` lives in the coroutine frame.
    Run run{.kinds = kinds, .to = to, .frame = frame, .callbacks = std::move(callbacks), .report = {}};
    const Callbacks& call = run.callbacks;
    OfficeCollectionReport& report = run.report;
    // Preflight only asks whether access was granted; it shows no prompt.
    report.captureAllowed = mac::System::current().screenCapture().preflightAccess();
    const bool withApplications = contains(kinds, OfficeKind::applications);

    if (withApplications) {
        // Only brings the discovery's cache up to date; its records are read below.
        const std::vector<AXWindowRecord> refreshed = co_await discovery().refreshed();
        (void)refreshed;
    }

    std::set<OfficeKind> providerKinds;
    for (const OfficeDocumentProvider& provider : providers()) providerKinds.insert(provider.kind);
    // One process can serve several requested kinds: the viewer's pid gets two entries when both
    // PDF and images are asked for. The catalog pass below looks only at windows of pids in this
    // map.
    std::map<std::int32_t, std::vector<OfficeKind>> kindsByProcess;
    mac::Workspace& workspace = mac::System::current().workspace();
    for (const OfficeKind kind : kinds) {
        if (!providerKinds.contains(kind)) continue;
        for (const auto& application : workspace.runningApplications(std::string(bundleID(kind))))
            if (application) kindsByProcess[application->processIdentifier()].push_back(kind);
    }
    // The assignment replaces the list instead of adding to it. A pid from the discovery is thus
    // treated purely as an application, and its windows without a record are passed over silently
    // below rather than counted as unknown documents.
    if (withApplications)
        for (const AXWindowRecord& record : discovery().currentRecords())
            if (call.acceptsRecord(record)) kindsByProcess[record.pid] = {OfficeKind::applications};
    // With no process to look at, the caller gets the report without a single progress call.
    if (kindsByProcess.empty()) co_return report;

    const std::set<OfficeKind> requested(kinds.begin(), kinds.end());
    std::set<std::string> requestedBundles;
    for (const OfficeKind kind : kinds) requestedBundles.insert(std::string(bundleID(kind)));
    // Asking for PDF also reads the viewer's images, and the other way round: both come from the same windows.
    std::vector<OfficeKind> readKinds;
    // Comparing bundles instead of kinds is what brings in the sibling kinds of one application;
    // `requested` filters their windows out again in the catalog pass.
    for (const OfficeDocumentProvider& provider : providers())
        if (requestedBundles.contains(std::string(bundleID(provider.kind)))) readKinds.push_back(provider.kind);
    // Copied before `applications` is added, because the title rules below are built from document
    // kinds alone.
    const std::vector<OfficeKind> documentProviderKinds = readKinds;
    if (withApplications) readKinds.push_back(OfficeKind::applications);

    std::vector<AXWindowRecord> accepted;
    // This read also renews snapshotComplete() and nonDocumentWindowIDs() of the office service,
    // so it has to come before the catalog pass, which relies on both.
    for (AXWindowRecord& record : office_.records(readKinds))
        if (call.acceptsRecord(record)) accepted.push_back(std::move(record));
    std::set<OfficeKind> modalKinds;
    // Asked once per kind and kept, since each question goes out to the running applications and
    // would be costly per window.
    for (const OfficeKind kind : kinds)
        if (office_.hasModalWindow(kind)) modalKinds.insert(kind);
    // An editor window gives one record per tab, all with the same element, so several records can
    // share a number. try_emplace keeps the first, and the window is handled once. A record with
    // number 0 cannot be matched to the catalog.
    for (const AXWindowRecord& record : accepted)
        if (const std::uint32_t number = VRNAXWindowID(record.element); number != 0)
            run.recordsByNumber.try_emplace(number, record);

    std::vector<CatalogWindow> considered;
    for (const CatalogWindow& window : WindowCatalog::windows(false)) {
        // Layer 0 is the level of ordinary windows, which keeps menus and floating panels out. The
        // size limit is the one classify() uses: 99 is too small, 100 passes.
        if (!kindsByProcess.contains(window.pid) || window.layer != 0 || window.frame.width < 100 ||
            window.frame.height < 100 || office_.nonDocumentWindowIDs().contains(window.id))
            continue;
        const std::vector<OfficeKind>& processKinds = kindsByProcess.at(window.pid);
        const auto record = run.recordsByNumber.find(window.id);
        // A readable window of a sibling kind, such as an image when only PDF was asked for, is
        // left out without being counted.
        if (record != run.recordsByNumber.end() && !requested.contains(record->second.kind)) continue;
        // Every window of an application showing a dialog is left alone: moving one would hide the dialog.
        if (std::any_of(processKinds.begin(), processKinds.end(),
                        [&](OfficeKind kind) { return modalKinds.contains(kind); })) {
            ++report.excluded[CollectionExclusion::modalWindow];
            continue;
        }
        if (record != run.recordsByNumber.end()) {
            run.kindByWindow[window.id] = record->second.kind;
            considered.push_back(window);
            continue;
        }
        // After an incomplete read a window without a record may simply not have answered, so its
        // title is not judged. A process known only as an application has no title rules to judge
        // by.
        if (processKinds == std::vector<OfficeKind>{OfficeKind::applications} || !office_.snapshotComplete()) continue;
        // Not readable as a record (perhaps on another desktop): its title may still name a document.
        std::vector<DocumentTypeRule<OfficeKind>> rules;
        // The kinds listed for one process share its bundle, so the first is enough to select the
        // rules. The rules cover unrequested siblings too, so that a title can resolve to its real
        // kind.
        for (const OfficeKind kind : documentProviderKinds)
            if (bundleID(kind) == bundleID(processKinds.front())) rules.push_back({kind, allowedExtensions(kind)});
        const auto resolution = DocumentTypeFilter::resolve(std::nullopt, window.title, rules);
        if (resolution.outcome == DocumentTypeResolution<OfficeKind>::Outcome::matched &&
            requested.contains(*resolution.kind)) {
            run.kindByWindow[window.id] = *resolution.kind;
            considered.push_back(window);
        } else {
            ++report.excluded[CollectionExclusion::unknownDocument];
        }
    }
    for (const CatalogWindow& window : considered) run.processByWindow.try_emplace(window.id, window.pid);

    std::vector<CollectionWindowCandidate> candidates;
    for (const CatalogWindow& window : considered) {
        const auto record = run.recordsByNumber.find(window.id);
        const bool known = record != run.recordsByNumber.end();
        const auto kind = run.kindByWindow.find(window.id);
        // A sheet or full screen can be told only from a record. A window without one enters the
        // plan with both flags false, and collectWindow checks them after the move, once it has
        // been read. mayCollect is just a question here; the claim follows when the window's turn
        // comes.
        candidates.push_back(CollectionWindowCandidate{
            .id = window.id,
            .title = window.title,
            .spaces = SpaceTransferService::spaces(window.id),
            .knownDocument = known,
            .hasSheet = known && record->second.hasSheet,
            .fullScreen = known && record->second.fullScreen,
            .managedByOtherInstance = !(kind != run.kindByWindow.end() && call.mayCollect(window.id, kind->second)),
        });
    }
    std::set<std::string> serviceTitles;
    for (const OfficeKind kind : kinds) serviceTitles.insert(title(kind));
    for (const auto& [pid, processKinds] : kindsByProcess) {
        const auto application = workspace.runningApplication(pid);
        if (!application || application->isTerminated()) continue;
        if (const auto name = application->localizedName()) serviceTitles.insert(*name);
    }
    const WindowCollectionPlan plan(candidates, SpaceTransferService::userSpaces(), serviceTitles);
    for (const auto& [window, reason] : plan.excluded) ++report.excluded[reason];

    logger_.notice("start target=" + std::to_string(to) + " candidates=" + std::to_string(candidates.size()) +
                   " eligible=" + std::to_string(plan.eligible.size()));
    const auto total = static_cast<std::int64_t>(plan.eligible.size());
    // Gives the caller the total before the first slow window. With an empty plan (0, 0) is the
    // only progress call.
    call.progress(0, total);

    for (std::int64_t i = 0; i < total; ++i) {
        const std::uint32_t window = plan.eligible[static_cast<std::size_t>(i)];
        const Outcome outcome = co_await collectWindow(run, window);
        if (outcome == Outcome::interrupt) {
            report.interrupted = true;
            break;
        }
        // An unclaimed window advances the count too, so `done` reaches `total` in a run that is
        // not interrupted.
        call.progress(i + 1, total);
        if (outcome == Outcome::moveOn) call.release(window);
    }

    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.3fs", Clock::current().continuous() - start);
    logger_.notice("finish target=" + std::to_string(to) + " collected=" + std::to_string(report.collected) +
                   " failed=" + std::to_string(report.failed) +
                   " layoutFailures=" + std::to_string(report.layoutFailures) +
                   " interrupted=" + (report.interrupted ? "true" : "false") + " elapsed=" + elapsed);
    co_return report;
}

// One eligible window, reserved before anything else is read about it. An interruption releases the window here;
// moving on leaves the release to the caller, after the progress report.
Task<OfficeWindowCollectionService::Core::Outcome> OfficeWindowCollectionService::Core::collectWindow(
    Run& run, std::uint32_t window) {
    const Callbacks& call = run.callbacks;
    OfficeCollectionReport& report = run.report;
    // Nothing is claimed yet, so this exit needs no release. Interruptions after the claim must go
    // through the `interrupt` lambda.
    if (isCancelled() || !call.contextValid() || !office_.isTrusted()) co_return Outcome::interrupt;

    const auto kindEntry = run.kindByWindow.find(window);
    // The plan's answer from mayCollect may be outdated: another panel can have taken this window
    // while earlier ones were handled.
    if (kindEntry == run.kindByWindow.end() || !call.claim(window, kindEntry->second)) {
        ++report.excluded[CollectionExclusion::managedByOtherInstance];
        co_return Outcome::unclaimed;
    }
    const OfficeKind kind = kindEntry->second;
    const auto interrupt = [&] {
        call.release(window);
        return Outcome::interrupt;
    };
    // Also turns false when only this window is lost to the panel. That is why the code after a
    // wait asks contextValid again: it separates a run that has ended from a single window that
    // failed.
    const std::function<bool()> guard = [&call, window, kind] {
        return call.contextValid() && call.mayCollect(window, kind);
    };

    const auto process = run.processByWindow.find(window);
    const auto entry = WindowCatalog::window(window);
    if (process == run.processByWindow.end() || !entry || entry->window.pid != process->second) {
        ++report.failed;
        co_return Outcome::moveOn;
    }
    const std::int32_t pid = process->second;

    // The record of an application window may come from the discovery's cache, so it is read
    // afresh before anything moves. A document window gets its fresh read after the move.
    if (kind == OfficeKind::applications) {
        const WindowLookup lookup = office_.record(window, pid, run.kinds);
        if (lookup.outcome != WindowLookup::Case::found || !call.acceptsRecord(*lookup.record) ||
            lookup.record->fullScreen || lookup.record->hasSheet) {
            ++report.failed;
            co_return Outcome::moveOn;
        }
    }

    const std::optional<std::uint64_t> desktop = SpaceTransferService::desktop(window);
    // An empty optional differs from any number, so a window whose desktop is unknown counts as
    // one that has to be moved.
    const bool moved = desktop != run.to;
    bool requested = false;
    if (guard()) requested = !moved || VRNRequestWindowMove(window, run.to);
    // A refused move or a lost window costs only this window, while cancellation or an invalid
    // context ends the run. The same split follows the waits below.
    if (!requested) {
        if (isCancelled() || !call.contextValid()) co_return interrupt();
        ++report.failed;
        co_return Outcome::moveOn;
    }

    const std::uint64_t to = run.to;
    // Conditions are named locals: g++ 12 frees a capturing lambda made inside the awaited expression twice.
    const std::function<bool()> onDesktop = [window, to] { return onTarget(window, to); };
    // Also awaited when no move was needed, because onTarget demands in addition that the target
    // is a user desktop and the window's only one.
    const bool arrived = co_await waitUntil(guard, onDesktop);
    if (!arrived) {
        if (isCancelled() || !call.contextValid()) co_return interrupt();
        ++report.failed;
        co_return Outcome::moveOn;
    }
    if (moved) {
        // The application settles its window on the new desktop before it answers reliably.
        const bool slept = co_await sleepFor(settleAfterMove);
        if (!slept) co_return interrupt();
    }

    std::optional<AXWindowRecord> fresh;
    // Stores the record in `fresh` as a side effect, so `fresh` may be dereferenced once the wait
    // has returned true.
    const std::function<bool()> readAgain = [&] {
        WindowLookup lookup = office_.record(window, pid, run.kinds);
        if (lookup.outcome != WindowLookup::Case::found) return false;
        fresh = std::move(lookup.record);
        return true;
    };
    const bool readable = co_await waitUntil(guard, readAgain);
    if (!readable) {
        if (isCancelled() || !call.contextValid()) co_return interrupt();
        // A window that had a record before the move is expected to be readable, so this is a
        // failure. One picked by its title alone has not been confirmed as a document.
        if (run.recordsByNumber.contains(window))
            ++report.failed;
        else
            ++report.excluded[CollectionExclusion::unknownDocument];
        co_return Outcome::moveOn;
    }

    // The window changed under the run: stop rather than act on a picture that is no longer true.
    const auto current = WindowCatalog::window(window);
    if (isCancelled() || !call.contextValid() || !call.mayCollect(window, kind) || !call.acceptsRecord(*fresh) ||
        !current || current->window.pid != pid)
        co_return interrupt();
    // The record covers a sheet on this window or a modal focused window. hasModalWindow adds a
    // sheet that hangs on another, focused window of the application.
    if (fresh->hasSheet || office_.hasModalWindow(fresh->kind)) {
        ++report.excluded[CollectionExclusion::modalWindow];
        co_return Outcome::moveOn;
    }
    if (fresh->fullScreen) {
        ++report.excluded[CollectionExclusion::fullScreen];
        co_return Outcome::moveOn;
    }
    // Sheets and full screen are ruled out by now, so a refusal here means the window could not be
    // taken out of the Dock. It must come before place(), which accepts only a window that is on
    // screen.
    if (!office_.restoreForCollection(*fresh)) {
        ++report.failed;
        co_return Outcome::moveOn;
    }

    const auto [local, fitted] = co_await place(*fresh, window, run.to, run.frame, guard);
    if (local) {
        ++report.collected;
        if (!fitted) ++report.layoutFailures;
        co_return Outcome::moveOn;
    }
    if (isCancelled() || !call.contextValid()) co_return interrupt();
    ++report.failed;
    co_return Outcome::moveOn;
}

// Tries the condition up to 50 times, 0.05 s apart, so about 2.5 s plus the time the condition
// itself takes. It is tried before the first sleep, so a condition that already holds returns at
// once, and a last time after the final sleep.
Task<bool> OfficeWindowCollectionService::Core::waitUntil(std::function<bool()> contextValid,
                                                    std::function<bool()> condition) {
    for (int attempt = 0; attempt < waitTries; ++attempt) {
        if (isCancelled() || !contextValid() || !office_.isTrusted()) co_return false;
        if (condition()) co_return true;
        const bool slept = co_await sleepFor(pause);
        if (!slept) co_return false;
    }
    co_return !isCancelled() && contextValid() && condition();
}

// Asks for five settled sightings in a row, because an application can still change its window
// after accepting a frame. A window found in place at once has stable = 1 and is done after four
// more sightings, about 0.2 s. At most 70 pauses are made, about 3.5 s, before the final
// judgement.
Task<std::pair<bool, bool>> OfficeWindowCollectionService::Core::place(AXWindowRecord record, std::uint32_t windowID,
                                                                       std::uint64_t spaceID, mac::Rect frame,
                                                                       std::function<bool()> contextValid) {
    constexpr std::pair<bool, bool> givenUp{false, false};
    std::optional<CatalogLookup> entry;
    // Reads the entry afresh; false when placing must be given up.
    const auto mayGoOn = [&] {
        if (isCancelled() || !contextValid() || !office_.isTrusted()) return false;
        entry = WindowCatalog::window(windowID);
        return entry && entry->window.pid == record.pid;
    };
    // Uses `entry`, so it may run only after mayGoOn has returned true. The window server and
    // Accessibility must both report the frame, since the two can be out of step while a window is
    // moving.
    const auto settled = [&] {
        if (!onTarget(windowID, spaceID) || !entry->onScreen ||
            !WorkspaceLayout::approximatelyEqual(entry->window.frame, frame, frameTolerance))
            return false;
        const auto accessibilityFrame = AXRead::frame(record.element);
        return accessibilityFrame && WorkspaceLayout::approximatelyEqual(*accessibilityFrame, frame, frameTolerance);
    };
    // Writes the frame and, while the window is elsewhere, asks for the move again; false: give up.
    const auto nudge = [&] {
        (void)WindowFrameMutation::setFrame(frame, record.element);
        // On the target only the frame had to be written. Elsewhere the move is requested again,
        // and a refusal is ignored because a later nudge repeats it.
        if (onTarget(windowID, spaceID)) return true;
        if (!contextValid()) return false;
        (void)VRNRequestWindowMove(windowID, spaceID);
        return true;
    };

    if (!mayGoOn()) co_return givenUp;
    int stable = 0;
    if (settled()) {
        stable = 1;
    } else if (!nudge()) {
        co_return givenUp;
    }
    for (int attempt = 1;; ++attempt) {
        const bool slept = co_await sleepFor(pause);
        if (!slept) co_return givenUp;
        // Leaves before looking again: the last pause leads straight to the judgement after the
        // loop.
        if (attempt == placeAttempts) break;
        if (!mayGoOn()) co_return givenUp;
        if (settled()) {
            if (++stable >= settledObservations) co_return std::pair{true, true};
            continue;
        }
        // One miss starts the count of sightings over. The frame is written again only when a miss
        // falls on attempt 3, 6, 9 and so on, which leaves the application time to react in
        // between.
        stable = 0;
        if (attempt % 3 == 0 && !nudge()) co_return givenUp;
    }

    // Out of time: the window counts as collected when it is here with its centre inside the frame.
    if (isCancelled() || !contextValid()) co_return givenUp;
    if (!onTarget(windowID, spaceID)) co_return givenUp;
    const auto last = WindowCatalog::window(windowID);
    if (!last || last->window.pid != record.pid || !last->onScreen) co_return givenUp;
    // For an 800 by 600 frame at the origin, a window that insists on 1000 by 700 there has its
    // centre at (500, 350), inside the frame, and gives (true, false): collected, with a layout
    // failure.
    co_return std::pair{frame.contains({last->window.frame.midX(), last->window.frame.midY()}), false};
}

}  // namespace zorlan
