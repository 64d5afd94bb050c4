// The refresh pass: reads the windows of the panel's desktop, decides which are members, lays them out and
// publishes the cards, full-screen cards and pictures the side panel shows.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Windows/SublimeTabBridge.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanCore/DocumentOrder.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"

namespace zorlan {

namespace {

// The session is part of the key because a view number alone need not be unique across sessions:
// session "a" and view 12 give "a:12".
std::string sublimeKey(const SublimeViewReference& view) {
    return view.session + ":" + std::to_string(view.viewID);
}

// An absent path and one that cannot be turned into a URL both end as no URL, so callers need no
// separate error case.
std::optional<FileUrl> fileURL(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    const auto url = FileUrl::fromPath(*path);
    if (!url) return std::nullopt;
    return url->standardized();
}

// Whether the editor's current session lists the tab as the one its window shows.
bool sublimeViewShown(SublimeTabBridge& bridge, const AXWindowRecord& record) {
    const auto snapshot = bridge.snapshot(record.pid);
    if (!snapshot) return false;
    // The record must carry a tab reference; the caller tests for it first.
    const std::string key = sublimeKey(*record.sublimeView);
    for (const auto& window : snapshot->windows)
        for (const auto& view : window.views)
            if (view.active && sublimeKey(view) == key) return true;
    return false;
}

// The capture of one refresh pass: pictures of the eligible cards given, written to the cards still shown.
Task<void> captureThumbnails(std::weak_ptr<WorkspaceController> weak, std::vector<OfficeDocument> given) {
    // The ids outlive the wait below, because the cards on show afterwards may not be the ones the
    // capture started with.
    std::set<std::uint64_t> eligibleIDs;
    Task<bool> capture;
    {
        // The strong reference ends with this block, so a capture in progress does not keep the
        // controller alive.
        const auto self = weak.lock();
        if (!self || *self->panelMinimized || self->applicationHidden || !self->showsThumbnails()) co_return;
        std::vector<OfficeDocument> eligible;
        for (auto& card : given) {
            if (!card.captureEligible) continue;
            // The id is noted before the card is moved out of the given list.
            eligibleIDs.insert(card.id);
            eligible.push_back(std::move(card));
        }
        capture = self->thumbnails.refresh(std::move(eligible));
    }
    const bool changed = co_await capture;
    // The controller may have gone, or the panel may have been minimised or hidden, during the
    // wait, so the conditions are tested again before anything is written.
    const auto self = weak.lock();
    if (!self || !changed) co_return;
    if (!self->showsThumbnails() || *self->panelMinimized || self->applicationHidden) co_return;
    const auto& captured = self->thumbnails.lastCapturedIDs();
    // Starting from the current pictures keeps those of cards that this capture did not cover.
    auto pictures = *self->cardThumbnails;
    bool updated = false;
    for (const auto& card : *self->documents) {
        // A card must have been eligible both when the capture began and now, and its window must
        // really have been captured. One that became eligible meanwhile waits for a later capture.
        if (!card.captureEligible || !eligibleIDs.contains(card.id) || !card.windowID ||
            !captured.contains(*card.windowID))
            continue;
        const auto member = self->managed.find(card.id);
        // Tabs share their window: the picture is the tab's only while the editor shows that tab.
        if (member != self->managed.end() && member->second.sublimeView &&
            !sublimeViewShown(self->office.bridge(), member->second))
            continue;
        if (auto image = self->thumbnailImage(*card.windowID)) {
            pictures[card.id] = std::move(image);
            updated = true;
        }
    }
    if (updated) self->cardThumbnails = std::move(pictures);
}

}  // namespace

// The pass has three stages: gates that can end it before any window is read, a reading checked
// against the desktop and the membership gate, then layout and publication. This function itself
// replaces the document cards in two places only: when Accessibility is not granted and when a
// reading has been accepted. The other early exits leave that assignment undone, so the side panel
// does not flicker to a half-read state.
void WorkspaceController::refresh() {
    if (stopped || !panel) return;
    ++passCount_;
    // The windows' desktops asked during this pass are kept for it alone: the next pass asks again.
    struct PassDesktops {
        WorkspaceController& owner;
        // The destructor clears the table, so each of the many early returns below also ends the
        // cache.
        explicit PassDesktops(WorkspaceController& instance) : owner(instance) { owner.passDesktops.emplace(); }
        ~PassDesktops() { owner.passDesktops.reset(); }
    } passDesktopsScope(*this);
    auto& system = mac::System::current();

    savedSets.refreshIfNeeded(false);
    if (!*panelMinimized && !applicationHidden && showsThumbnails()) {
        // The pictures wanted are those of the selected folder, or of the pins when no folder is
        // found; without pins the list is empty.
        const SavedSetsLibrary& library = savedSets.library.get();
        if (const auto* folder = library.folder(*selectedSavedSetID)) savedSets.prepareThumbnails(folder->fileIDs);
        else savedSets.prepareThumbnails(library.pins ? library.pins->fileIDs : std::vector<std::uint64_t>{});
    }
    // When the manager is gone there is nobody to ask, and the pass goes on.
    if (const auto owner = manager.lock(); owner && !owner->validate(*this)) return;
    pruneTransferredDocuments();
    // While the presentation task holds its handle it is placing windows itself, and a pass would
    // compete with it. That task releases the handle and schedules a refresh when it ends.
    if (!managesDocuments || mutatingDocuments() || *resizingPanel || !presentationLayoutTask.isEmpty()) return;

    const bool trusted = office.isTrusted();
    if (trusted != *accessibilityAllowed) {
        // Asked separately from the office's answer and only on a change, so that the log shows
        // whether the two agree.
        const bool query = system.accessibility().isProcessTrusted();
        permissionLogger.notice(std::string("AX permission changed. allowed=") + (trusted ? "true" : "false") +
                                " trustedQuery=" + (query ? "true" : "false"));
    }
    accessibilityAllowed.setIfChanged(trusted);
    const bool capture = system.screenCapture().preflightAccess();
    // Must come before the stored value is updated, since the loss of permission is recognised by
    // comparing old with new.
    if (*captureAllowed && !capture) thumbnails.reset();
    captureAllowed.setIfChanged(capture);
    continuePermissionSetup();

    const bool active = workspaceIsActive();
    workspaceActive.setIfChanged(active);
    // An unset previous state marks the first pass. Both a first pass and a flip push the settle
    // time forward, which the test further down uses to stop this pass and those that follow too
    // soon.
    if (!previousActive || *previousActive != active) {
        // The first pass only waits; a later flip means the user switched desktops, so what was read is stale.
        if (previousActive) resetMembership();
        previousActive = active;
        settleUntil = now() + activeFlipSettle;
    }
    // A held button may be a window drag: nothing is read or moved until it is released.
    if (system.pointer().pressedMouseButtons() != 0) {
        settleUntil = now() + pointerSettle;
        return;
    }
    if (!active || !*workspaceAvailable) return;
    // The settle time is shared by desktop switches and held mouse buttons; the later writer sets
    // it.
    if (now() < settleUntil) return;
    fitPanel(nullptr);

    if (!*accessibilityAllowed) {
        resetMembership();
        desktopRead.setIfChanged(true);  // without Accessibility a reading finds no window
        documents = std::vector<OfficeDocument>{};
        fullScreenDocuments = std::vector<OfficeDocument>{};
        documentOrder.clear();
        thumbnails.reset();
        cardThumbnails.setIfChanged(std::map<std::uint64_t, std::shared_ptr<const mac::Image>>{});
        // The tables keyed by card id are emptied along with the cards, so no later pass compares
        // a new window with an entry from before the permission was lost.
        tracked.clear();
        currentRecords.clear();
        lastSeen.clear();
        windowIDs.clear();
        return;
    }
    if (!layout) return;

    // A reading that spans a desktop switch or a panel move describes neither state: it is dropped.
    const WorkspaceLayout layoutCopy = *layout;
    const auto firstSpace = workspaceSpaceID();
    const mac::Rect firstFrame = panel->frame();
    auto records = office.records(enabledKinds());
    std::erase_if(records, [&](const AXWindowRecord& record) { return !recordEnabled(record); });
    // Ownership of the desktop can change while the windows are read. Unlike the check at the
    // start of the pass, a refusal here schedules a retry, because a reading was already under
    // way.
    if (const auto owner = manager.lock(); owner && !owner->validate(*this)) {
        scheduleRefresh(interruptedReadingRetry);
        return;
    }
    // Validation calls out to other objects, so the stop flag and the panel are tested again
    // before the frame is read.
    if (stopped || !panel) return;
    if (!workspaceIsActive() || workspaceSpaceID() != firstSpace ||
        !WorkspaceLayout::approximatelyEqual(panel->frame(), firstFrame, panelFrameTolerance)) {
        scheduleRefresh(interruptedReadingRetry);
        return;
    }

    // One window list serves the whole pass: membership, departures and layout read the same state.
    const auto windowList = WindowCatalog::windows(false);
    const auto resolution = resolveMembership(records, windowList);
    std::vector<OfficeDocument> fullScreen;
    for (const auto& [id, record] : currentRecords)
        if (record.fullScreen) fullScreen.push_back(fullScreenCard(id, record));
    // Published ahead of the membership gate, so full-screen cards are brought up to date even in
    // a pass whose document cards are turned down.
    fullScreenDocuments = std::move(fullScreen);

    const auto candidates = membershipCandidates(resolution);
    // A copy, because the map below keeps pointers into it and the published cards are replaced
    // before the pass ends.
    const std::vector<OfficeDocument> previousCards = *documents;
    std::map<std::uint64_t, const OfficeDocument*> previous;  // the first card of an id wins
    for (const auto& card : previousCards) previous.emplace(card.id, &card);
    std::set<std::uint64_t> departed;
    for (const auto& [id, card] : previous)
        if (!candidates.contains(id)) departed.insert(id);
    const auto confirmed = confirmedDepartures(departed, windowList);
    // Departures not yet confirmed. With cards 1, 2, 3 before and candidates 1, 4 now, 2 and 3
    // have departed; if only 2 is confirmed, 3 is pending. Both inputs of the difference must be
    // sorted by id.
    std::set<std::uint64_t> pending;
    std::set_difference(departed.begin(), departed.end(), confirmed.begin(), confirmed.end(),
                        std::inserter(pending, pending.end()));
    // An unconfirmed document window may come back any moment where it was: nothing moves until it is settled.
    const bool layoutAllowed = std::all_of(pending.begin(), pending.end(), [&](std::uint64_t id) {
        // An id that is no longer tracked counts as a document window and blocks the layout.
        // Pending application windows do not, and with nothing pending the layout is allowed.
        const auto found = tracked.find(id);
        return found != tracked.end() && found->second.kind == OfficeKind::applications;
    });
    // What the panel would show next: candidates and pending ids together. In the example above
    // that is 1, 3, 4 against 1, 2, 3 on display.
    std::set<std::uint64_t> snapshot = pending;
    for (const auto& [id, record] : candidates) snapshot.insert(id);
    std::set<std::uint64_t> displayed;
    for (const auto& [id, card] : previous) displayed.insert(id);
    // A refusal leaves the order, the members and the document cards as they were, marks them as
    // stale and tries again later.
    if (!membershipGate.accepts(snapshot, displayed, confirmed, now())) {
        membershipStale = true;
        scheduleRefresh(staleMembershipRetry);
        return;
    }

    // The earlier order goes in as the base, and the snapshot follows in ascending id order
    // because it comes from a set.
    documentOrder =
        DocumentOrder::merging(documentOrder, std::vector<std::uint64_t>(snapshot.begin(), snapshot.end()));
    std::map<std::uint64_t, DocumentGroup> groups;
    std::vector<WindowCardOrder::Item> items;
    for (const std::uint64_t id : documentOrder) {
        // The group table doubles as the list of ids already handled, so a repeated id yields one
        // item. An id that is neither a candidate nor pending gets no item and therefore no card.
        if (groups.contains(id)) continue;
        if (const auto member = candidates.find(id); member != candidates.end()) {
            const AXWindowRecord& record = member->second;
            WindowCardOrder::Item item{.id = id, .group = group(record), .applicationID = std::nullopt};
            if (record.kind == OfficeKind::applications) item.applicationID = applicationIdentity(record);
            groups.emplace(id, item.group);
            items.push_back(std::move(item));
        } else if (const auto card = previous.find(id); card != previous.end() && pending.contains(id)) {
            // A pending window has no record in this pass, so its item is made from the old card.
            // One card gives exactly one item, which is why taking the front is valid.
            auto item = windowCardItems({*card->second}).front();
            groups.emplace(id, item.group);
            items.push_back(std::move(item));
        }
    }
    std::vector<std::uint64_t> cardOrder;
    cardOrder.reserve(items.size());
    for (const auto& item : WindowCardOrder::ordered(items)) cardOrder.push_back(item.id);

    membershipStale.setIfChanged(false);
    uncertainDocumentIDs.setIfChanged(pending);
    std::optional<std::int32_t> frontmost;
    if (const auto application = system.workspace().frontmostApplication())
        frontmost = application->processIdentifier();

    layoutWindows(LayoutPass{.candidates = candidates,
                             .cardOrder = cardOrder,
                             .windowList = windowList,
                             .layoutAllowed = layoutAllowed,
                             .frontmost = frontmost,
                             .layout = layoutCopy});
    // Replaced only after the layout, which receives the new members as candidates and can still
    // find the earlier ones here.
    managed = candidates;

    // Counted before any card is built, because a card's eligibility for a picture depends on how
    // many windows its application has in total.
    std::map<std::string, int> applicationWindows;
    for (const auto& [id, record] : candidates)
        if (record.kind == OfficeKind::applications) ++applicationWindows[applicationIdentity(record)];
    // Built from nothing each pass, so the picture of a card that has gone is not carried over.
    std::map<std::uint64_t, std::shared_ptr<const mac::Image>> pictures;
    std::vector<OfficeDocument> cards;
    cards.reserve(cardOrder.size());
    // Groups come first and the card order applies within each. If 4 and 3 belong to the second
    // group and 1 to the first, the order 4, 1, 3 becomes 1, 4, 3. An id whose group is not among
    // those shown gets no card.
    for (const auto& shown : configurableGroups()) {
        for (const std::uint64_t id : cardOrder) {
            if (groups.at(id) != shown) continue;
            if (const auto member = candidates.find(id); member != candidates.end()) {
                cards.push_back(windowCard(id, member->second, frontmost, applicationWindows, pictures));
            } else if (const auto card = previous.find(id); card != previous.end()) {
                // An unconfirmed departure keeps its card and picture as they were.
                cards.push_back(*card->second);
                if (const auto picture = cardThumbnails->find(id); picture != cardThumbnails->end())
                    pictures.emplace(id, picture->second);
            }
        }
    }
    desktopRead.setIfChanged(true);
    documents = std::move(cards);
    // The comparison is by pointer, not by image content. It finds equality only because
    // thumbnailImage hands out the same object until the thumbnails' revision changes.
    if (pictures != *cardThumbnails) cardThumbnails = std::move(pictures);

    std::set<std::uint32_t> shownWindows;
    for (const auto& card : *documents)
        if (card.windowID) shownWindows.insert(*card.windowID);
    // Only windows that still have a card are named here, so this has to follow the publication of
    // the cards.
    thumbnails.retain(shownWindows);

    std::optional<std::string> notice;
    if (!resolution.unresolvedLocalIDs.empty()) {
        if (!discoveryNoticeDismissed)
            notice = L("Часть окон пока не удалось отличить от окон на других столах. Проверьте доступ к записи "
                       "экрана или временно сдвиньте такое окно.");
    } else {
        // A dismissal lasts as long as some window stays unresolved. One pass with none ends it,
        // and a later case is announced again.
        discoveryNoticeDismissed = false;
    }
    discoveryNotice.setIfChanged(notice);

    if (!*panelMinimized && !applicationHidden && showsThumbnails() && *captureAllowed &&
        now() - lastThumbnailRefresh >= thumbnailInterval) {
        // Noted at the start of the capture, so the interval runs from start to start however long
        // a capture takes.
        lastThumbnailRefresh = now();
        thumbnailTask = spawn(captureThumbnails(weak_from_this(), *documents), "panel thumbnails");
    }
}

// Outside a pass the system is asked directly. Inside one, a window's first answer is reused, and
// "no desktop" is stored like any other answer, so such a window is not asked about twice.
std::optional<std::uint64_t> WorkspaceController::passWindowDesktop(std::uint32_t windowID) const {
    if (!passDesktops) return SpaceTransferService::desktop(windowID);
    if (const auto known = passDesktops->find(windowID); known != passDesktops->end()) return known->second;
    const auto desktop = SpaceTransferService::desktop(windowID);
    passDesktops->emplace(windowID, desktop);
    return desktop;
}

// Without a bundle identifier the process stands in, so windows of one process still count
// together, as in "pid:412".
std::string WorkspaceController::applicationIdentity(const AXWindowRecord& record) const {
    if (auto bundle = bundleID(record)) return *bundle;
    return "pid:" + std::to_string(record.pid);
}

// Gives the picture as a shared object that stays the same between calls while the revision
// stands, which the comparison before publishing relies on. A window without an image gives null
// and leaves no entry behind.
std::shared_ptr<const mac::Image> WorkspaceController::thumbnailImage(std::uint32_t window) {
    // A new revision drops every copy, as the number does not tell which image changed.
    if (thumbnailCopiesRevision != thumbnails.revision()) {
        thumbnailCopies.clear();
        thumbnailCopiesRevision = thumbnails.revision();
    }
    const auto& images = thumbnails.images();
    const auto image = images.find(window);
    if (image == images.end()) return nullptr;
    auto& copy = thumbnailCopies[window];
    if (!copy) copy = std::make_shared<const mac::Image>(image->second);
    return copy;
}

// Builds the card of a current member and adds its picture, if there is one, to the given map. The
// window counts must be complete before the first call.
OfficeDocument WorkspaceController::windowCard(std::uint64_t id, const AXWindowRecord& record,
                                               std::optional<std::int32_t> frontmost,
                                               const std::map<std::string, int>& applicationWindows,
                                               std::map<std::uint64_t, std::shared_ptr<const mac::Image>>& pictures) {
    OfficeDocument card;
    card.id = id;
    if (const auto window = windowIDs.find(id); window != windowIDs.end()) card.windowID = window->second;
    card.kind = record.kind;
    card.title = record.title;
    card.minimized = record.minimized;
    card.hasSheet = record.hasSheet;
    // Focus alone is not enough, since an application in the background can have a focused window
    // too; its process must also be the frontmost one.
    card.active = frontmost && record.focused && record.pid == *frontmost;
    if (record.kind == OfficeKind::applications) {
        const auto count = applicationWindows.find(applicationIdentity(record));
        // A single window shows its application's icon; several need pictures to be told apart.
        card.captureEligible = count != applicationWindows.end() && count->second > 1;
    } else {
        // A tab can be pictured only while it is the active one, because its window shows no
        // other.
        card.captureEligible = !record.sublimeView || record.sublimeView->active;
    }
    if (showsThumbnails()) {
        // A tab keeps the picture it already had and is not given the window's image, which may
        // show another tab. New tab pictures come from captureThumbnails, after it has checked
        // which tab is shown.
        if (record.sublimeView) {
            if (const auto kept = cardThumbnails->find(id); kept != cardThumbnails->end() && kept->second)
                pictures.emplace(id, kept->second);
        } else if (card.windowID) {
            if (auto image = thumbnailImage(*card.windowID)) pictures.emplace(id, std::move(image));
        }
    }
    // A document window's record was read this pass, "AXDocument" with it: asking again per card repeats the read.
    const bool readWithRecord = record.kind != OfficeKind::applications && !record.sublimeView;
    card.fileURL = fileURL(readWithRecord ? record.filePath : documentPath(record));
    card.importedFileID = savedSets.importedFileID(record);
    card.applicationBundleID = bundleID(record);
    if (record.kind == OfficeKind::applications) {
        card.openingIcon = CardIconSource::runningApplication(card.applicationBundleID.value_or(""));
        // The process may have ended since it was read; the card then has no application name.
        if (const auto application = mac::System::current().workspace().runningApplication(record.pid))
            card.applicationName = application->localizedName();
        // A Finder window shows a folder: its card names the folder and where it lies, as a folder card does.
        if (card.applicationBundleID == DocumentGroupRule::finderBundleID)
            card.folderPath = AXRead::documentPath(record.element);
    }
    return card;
}

// Sets no active state, capture eligibility or picture; those fields keep their defaults.
OfficeDocument WorkspaceController::fullScreenCard(std::uint64_t id, const AXWindowRecord& record) {
    OfficeDocument card;
    card.id = id;
    if (const auto window = windowIDs.find(id); window != windowIDs.end()) card.windowID = window->second;
    card.kind = record.kind;
    card.title = record.title;
    card.hasSheet = record.hasSheet;
    // A tab without a path of its own falls back to the record's path here, whereas documentPath
    // returns the tab's path even when it is empty.
    std::optional<std::string> path;
    if (record.kind == OfficeKind::applications) path = documentPath(record);
    else if (record.sublimeView && record.sublimeView->path) path = record.sublimeView->path;
    else path = record.filePath;
    card.fileURL = fileURL(path);
    card.importedFileID = savedSets.importedFileID(record);
    card.fullScreen = true;
    card.applicationBundleID = bundleID(record);
    if (record.kind == OfficeKind::applications)
        card.openingIcon = CardIconSource::runningApplication(card.applicationBundleID.value_or(""));
    return card;
}

// The source depends on the kind: the office's URL for an application window, the tab's own path
// for an editor tab, and otherwise a fresh Accessibility read of the element.
std::optional<std::string> WorkspaceController::documentPath(const AXWindowRecord& record) const {
    if (record.kind == OfficeKind::applications) {
        const auto url = office.applicationURL(record);
        if (!url) return std::nullopt;
        return url->path();
    }
    if (record.sublimeView) return record.sublimeView->path;
    return AXRead::documentPath(record.element);
}

// Yields one item per card in the same order, working from cards alone, so it also serves windows
// that have no record any more.
std::vector<WindowCardOrder::Item> WorkspaceController::windowCardItems(const std::vector<OfficeDocument>& cards) const {
    std::vector<WindowCardOrder::Item> items;
    items.reserve(cards.size());
    for (const auto& card : cards) {
        WindowCardOrder::Item item{
            .id = card.id, .group = group(card), .applicationID = std::nullopt, .isShortcut = card.isApplicationShortcut};
        // A shortcut gets no application id. For a window the bundle identifier is preferred, then
        // the standardised file path, then an id of its own such as "window:42".
        if (card.kind == OfficeKind::applications && !card.isApplicationShortcut) {
            if (auto bundle = bundleID(card)) item.applicationID = std::move(*bundle);
            else if (card.fileURL) item.applicationID = card.fileURL->standardized().path();
            // Unknown applications count one per window, so they never cluster by accident.
            else item.applicationID = "window:" + std::to_string(card.id);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Returns copies of the cards in display order. The lookup table points into the argument, which
// must stay unchanged during the call, and keeps the first card of an id.
std::vector<OfficeDocument> WorkspaceController::orderedWindowCards(const std::vector<OfficeDocument>& cards) const {
    std::map<std::uint64_t, const OfficeDocument*> byID;
    for (const auto& card : cards) byID.emplace(card.id, &card);
    std::vector<OfficeDocument> ordered;
    ordered.reserve(cards.size());
    for (const auto& item : WindowCardOrder::ordered(windowCardItems(cards))) {
        if (const auto card = byID.find(item.id); card != byID.end()) ordered.push_back(*card->second);
    }
    return ordered;
}

}  // namespace zorlan
