// Which of the windows read through Accessibility belong to this panel: card ids, window-server ids, the desktop
// test, departures and the registry's claims.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"

namespace zorlan {

namespace {

// An application object can still be listed after its process has ended, so terminated ones are
// left out.
std::set<std::int32_t> runningPIDs() {
    std::set<std::int32_t> pids;
    for (const auto& application : mac::System::current().workspace().runningApplications())
        if (application && !application->isTerminated()) pids.insert(application->processIdentifier());
    return pids;
}

// The entries of the pass's window list that can be document windows; they point into `windows`.
std::vector<const CatalogWindow*> eligibleWindows(const std::vector<CatalogWindow>& windows) {
    // The result points into the caller's vector, which must therefore outlive it and not change
    // meanwhile.
    std::vector<const CatalogWindow*> eligible;
    eligible.reserve(windows.size());
    for (const auto& window : windows)
        if (window.layer == 0 && window.frame.width >= WorkspaceController::minimumWindowSide &&
            window.frame.height >= WorkspaceController::minimumWindowSide)
            eligible.push_back(&window);
    return eligible;
}

// The eligible windows by number and owner, so a record's number is checked without a scan.
using ListedWindows = std::vector<std::pair<std::uint32_t, std::int32_t>>;  // sorted

// Sorted by number, then process, which the binary search in listed depends on.
ListedWindows listedWindows(const std::vector<const CatalogWindow*>& windows) {
    ListedWindows listed;
    listed.reserve(windows.size());
    for (const auto* window : windows) listed.emplace_back(window->id, window->pid);
    std::ranges::sort(listed);
    return listed;
}

// Number and process must both match: a window 340 listed under process 50 does not confirm a
// record of process 60 that reports 340.
bool listed(const ListedWindows& windows, std::uint32_t id, std::int32_t pid) {
    return std::ranges::binary_search(windows, std::pair{id, pid});
}

// The view number is joined to its session, so equal view numbers in two sessions stay apart.
std::string membershipSublimeKey(const SublimeViewReference& view) {
    return view.session + ":" + std::to_string(view.viewID);
}

bool visible(const AXWindowRecord& record) { return !record.fullScreen && !record.minimized; }

// Reading the role is the last word on a vanished window: only the invalid-element answer proves it gone.
bool elementGone(const AXWindowRecord& record) {
    // Other errors, such as an application that does not answer, count as not gone, so a busy
    // application does not lose its cards.
    mac::Value role;
    return mac::System::current().accessibility().copyAttributeValue(record.element, "AXRole", &role) ==
           mac::AXError::invalidUIElement;
}

}  // namespace

// Reads the window list including windows that are not on screen, which lets hidden and minimised
// ones keep their numbers; the on-screen list is read separately later in the pass.
WindowMembershipResolution WorkspaceController::resolveMembership(const std::vector<AXWindowRecord>& records) {
    return resolveMembership(records, WindowCatalog::windows(false));
}

// Gives the records lasting card ids by matching them to tracked ones, works out which listed
// windows stand on this panel's display and desktop, then pairs visible records with those
// windows. It updates tracked, currentRecords, lastSeen and windowIDs, which membershipCandidates
// and confirmedDepartures read afterwards.
WindowMembershipResolution WorkspaceController::resolveMembership(const std::vector<AXWindowRecord>& records,
                                                                  const std::vector<CatalogWindow>& windowList) {
    const auto eligible = eligibleWindows(windowList);
    const auto eligibleByID = listedWindows(eligible);
    const auto pids = runningPIDs();
    const double at = now();
    std::set<std::uint64_t> cardIDs;
    for (const auto& card : *documents) cardIDs.insert(card.id);

    // An entry with a card stays whatever its age. Without one it stays only while its process
    // runs and it was seen less than forgetTrackedAfter ago; an entry with no recorded sighting
    // counts as seen in the distant past and goes.
    std::erase_if(tracked, [&](const auto& entry) {
        if (cardIDs.contains(entry.first)) return false;
        const auto seen = lastSeen.find(entry.first);
        const double last = seen == lastSeen.end() ? distantPast : seen->second;
        return !(pids.contains(entry.second.pid) && at - last < forgetTrackedAfter);
    });

    // Tracked windows by process, in id order, with the editor tab's key made once.
    // The window id known for each entry is looked up once here and kept current below.
    struct TrackedEntry {
        std::uint64_t id;
        // Points into tracked. That map is not changed until the matching loop has finished, so
        // the pointer holds for as long as it is used.
        const AXWindowRecord* stored;
        std::optional<std::string> key;
        std::optional<std::uint32_t> knownWindowID;
    };
    // Records are compared with entries of their own process alone, which saves work and keeps a
    // window number from matching across applications.
    std::map<std::int32_t, std::vector<TrackedEntry>> trackedByProcess;
    for (const auto& [id, stored] : tracked) {
        const auto known = windowIDs.find(id);
        trackedByProcess[stored.pid].push_back(TrackedEntry{
            .id = id,
            .stored = &stored,
            .key = stored.sublimeView ? std::optional<std::string>(membershipSublimeKey(*stored.sublimeView)) : std::nullopt,
            .knownWindowID = known == windowIDs.end() ? std::nullopt : std::optional<std::uint32_t>(known->second),
        });
    }
    std::vector<TrackedEntry> noEntries;

    std::map<std::uint64_t, AXWindowRecord> current;
    for (const auto& record : records) {
        // Zero is treated as no number: it takes no part in matching and is not stored.
        const std::uint32_t axID = VRNAXWindowID(record.element);
        std::optional<std::uint64_t> match;
        TrackedEntry* matched = nullptr;
        const auto sameProcess = trackedByProcess.find(record.pid);
        const std::optional<std::string> recordKey =
            record.sublimeView ? std::optional<std::string>(membershipSublimeKey(*record.sublimeView)) : std::nullopt;
        for (auto& entry : sameProcess == trackedByProcess.end() ? noEntries : sameProcess->second) {
            const AXWindowRecord& stored = *entry.stored;
            bool same = false;
            // An editor tab is recognised by session and view alone. Tabs share one window, so
            // comparing its element or number would confuse a tab with its neighbours.
            if (record.sublimeView) {
                same = entry.key && *entry.key == *recordKey;
            } else if (!stored.sublimeView) {
                // An application may hand out a new element for the same window, so the number
                // serves as second proof: an entry 12 known as window 340 still matches a new
                // element reporting 340. An editor tab's entry is not considered for an ordinary
                // record.
                same = stored.element == record.element || (axID != 0 && entry.knownWindowID == axID);
            }
            if (same) {
                match = entry.id;
                matched = &entry;
                break;
            }
        }
        // The counter advances only when nothing matched, so a known window keeps its id, and with
        // it its card, from pass to pass.
        const std::uint64_t id = match ? *match : nextDocumentID++;
        current[id] = record;
        lastSeen[id] = at;
        // A number the window server lists under another process is not this record's window.
        if (axID != 0 && listed(eligibleByID, axID, record.pid)) {
            windowIDs[id] = axID;
            // Later records in this pass compare against the entry too, so it must carry the new
            // number and not the one read before the loop.
            if (matched) matched->knownWindowID = axID;
        }
    }

    // Merged rather than replaced: a window missing from this reading stays tracked until the
    // forgetting rule or a confirmed departure deals with it, while currentRecords holds this
    // reading alone.
    for (const auto& [id, record] : current) tracked[id] = record;
    currentRecords = std::move(current);
    // Both side maps follow tracked, so forgotten ids leave no sighting or window number behind.
    std::erase_if(lastSeen, [&](const auto& entry) { return !tracked.contains(entry.first); });
    std::erase_if(windowIDs, [&](const auto& entry) { return !tracked.contains(entry.first); });

    std::vector<std::uint32_t> onScreen;  // sorted
    for (const auto& window : WindowCatalog::windows(true)) onScreen.push_back(window.id);
    std::ranges::sort(onScreen);
    const auto space = workspaceSpaceID();
    mac::ScreenRef display;
    if (screenID) {
        for (const auto& screen : mac::System::current().screens().screens())
            if (displayID(*screen) == *screenID) display = screen;
    }
    const double top = primaryScreenTop();
    const auto owner = manager.lock();
    // With a single instance there is no other panel a window could belong to, which permits a
    // weaker proof below.
    const bool alone = !owner || owner->instanceCount() < 2;
    std::set<std::uint32_t> local;
    for (const auto* window : eligible) {
        // A window off screen cannot be local, and without a known display none can.
        if (!std::ranges::binary_search(onScreen, window->id) || !display) continue;
        if (!WorkspaceLayout::belongsToScreen(WorkspaceLayout::appKitFrame(window->frame, top), display->frame))
            continue;
        // A known desktop must equal the panel's: for a panel on desktop 5, a window on 5 is local
        // and one on 6 is not. If either desktop is unknown, the window counts only when alone is
        // true.
        const auto desktop = space ? passWindowDesktop(window->id) : std::nullopt;
        // A desktop that cannot be told proves nothing: the display test alone admits only while one instance runs.
        if (space && desktop ? *desktop == *space : alone) local.insert(window->id);
    }

    // Numbers held by tracked windows that are now unread, full-screen or minimised. They are
    // withheld from the pairing, so a visible window with a similar title or frame is not given
    // one of them.
    std::set<std::uint32_t> reserved;
    for (const auto& [id, record] : tracked) {
        const auto read = currentRecords.find(id);
        const bool outOfSight = read == currentRecords.end() || read->second.fullScreen || record.minimized;
        const auto known = windowIDs.find(id);
        if (outOfSight && known != windowIDs.end()) reserved.insert(known->second);
    }
    // A visible record that itself reports a number frees it again; otherwise an old entry's claim
    // would hide the window from its present holder.
    for (const auto& [id, record] : currentRecords)
        if (visible(record)) reserved.erase(VRNAXWindowID(record.element));

    WindowMembershipResolution resolution;
    // Ordinary records are paired process by process, with the remembered number passed along as a
    // hint beside title and frame.
    std::map<std::int32_t, std::vector<TrackedWindowCandidate>> byProcess;
    for (const auto& [id, record] : currentRecords) {
        if (!visible(record)) continue;
        const auto known = windowIDs.find(id);
        if (record.sublimeView) {
            // Editor tabs share their window: the window id they had stays theirs while the window is listed.
            if (known != windowIDs.end() && listed(eligibleByID, known->second, record.pid)) {
                // The tab gets its window number even when the window is elsewhere; it becomes
                // local only if that window is.
                resolution.windowIDs[id] = known->second;
                if (local.contains(known->second)) resolution.localIDs.insert(id);
            }
            // Tabs stay out of the pairing below, where several records for one window would
            // compete for it.
            continue;
        }
        byProcess[record.pid].push_back(TrackedWindowCandidate{
            .id = id,
            .title = record.title,
            .frame = record.frame,
            .knownWindowID = known == windowIDs.end() ? std::nullopt : std::optional<std::uint32_t>(known->second),
        });
    }
    for (const auto& [pid, candidates] : byProcess) {
        std::vector<WindowCandidate> windows;
        for (const auto* window : eligible)
            if (window->pid == pid && !reserved.contains(window->id))
                windows.push_back(WindowCandidate{.id = window->id, .title = window->title, .frame = window->frame});
        // The resolver sees all free windows of the process, not just local ones, and learns
        // separately which are local. A record can thus be paired with a window on another desktop
        // instead of being forced onto one here.
        const auto found = WindowMembershipResolver::resolve(candidates, windows, local);
        resolution.localIDs.insert(found.localIDs.begin(), found.localIDs.end());
        resolution.unresolvedLocalIDs.insert(found.unresolvedLocalIDs.begin(), found.unresolvedLocalIDs.end());
        for (const auto& [id, window] : found.windowIDs) resolution.windowIDs[id] = window;
    }
    // Remembered for the next pass, where the numbers serve matching, reservation and the
    // departure test.
    for (const auto& [id, window] : resolution.windowIDs) windowIDs[id] = window;

    // The logged count covers processes whose windows were read, so it can be compared with the
    // number of admitted records; windows of other applications would only inflate it.
    std::set<std::int32_t> readPIDs;
    for (const auto& record : records) readPIDs.insert(record.pid);
    const auto localCount = std::count_if(eligible.begin(), eligible.end(), [&](const CatalogWindow* window) {
        return local.contains(window->id) && readPIDs.contains(window->pid);
    });
    const std::string state = "display=" + std::to_string(screenID.value_or(0)) +
                              " AX=" + std::to_string(records.size()) + " localCG=" + std::to_string(localCount) +
                              " admitted=" + std::to_string(resolution.localIDs.size()) +
                              " unresolved=" + std::to_string(resolution.unresolvedLocalIDs.size());
    // Logged when the line differs from the last one, so a steady state does not fill the log pass
    // after pass.
    if (state != lastWorkspaceState) {
        lastWorkspaceState = state;
        workspaceLogger.notice(state);
    }
    return resolution;
}

// Picks the records that may be members: those the resolution found local, plus earlier members
// that are minimised or hidden and still on this desktop. Reads the state resolveMembership left,
// so it has to run after it.
std::map<std::uint64_t, AXWindowRecord> WorkspaceController::membershipCandidates(
    const WindowMembershipResolution& resolution) const {
    std::map<std::uint64_t, AXWindowRecord> candidates;
    std::set<std::uint64_t> cardIDs;
    for (const auto& card : *documents) cardIDs.insert(card.id);
    auto& workspace = mac::System::current().workspace();
    for (const auto& [id, record] : currentRecords) {
        // Tested before the local ids, so a full-screen window is left out in either case.
        if (record.fullScreen) continue;
        if (resolution.localIDs.contains(id)) {
            candidates.emplace(id, record);
            continue;
        }
        // The window server does not show a minimised window or one of a hidden application on screen: such a
        // window stays a member only when it was one before and stays on this desktop.
        if (!managed.contains(id) && !cardIDs.contains(id)) continue;
        const auto application = workspace.runningApplication(record.pid);
        // A window that is neither minimised nor hidden should have been found local; if it was
        // not, its past membership does not bring it back.
        if (!record.minimized && !(application && application->isHidden())) continue;
        if (!belongsToCurrentScreen(record.frame)) continue;
        const auto window = windowIDs.find(id);
        // Without a number the window's desktop cannot be asked for, so nothing would show that it
        // is still here.
        if (window == windowIDs.end()) continue;
        const auto desktop = passWindowDesktop(window->second);
        const auto space = workspaceSpaceID();
        // An unknown desktop on either side leaves the window out, even with a single instance;
        // this is stricter than the test for windows in view.
        if (desktop && space && *desktop == *space) candidates.emplace(id, record);
    }
    return candidates;
}

std::set<std::uint64_t> WorkspaceController::confirmedDepartures(const std::set<std::uint64_t>& ids) const {
    if (ids.empty()) return {};  // most passes: nothing to confirm, so no window list to read
    return confirmedDepartures(ids, WindowCatalog::windows(false));
}

// Decides which of the given ids have really left, as a window missing from one reading may merely
// be late. Each id needs positive proof, tried from the cheap to the costly; an id without proof,
// or one no longer tracked, is not returned.
std::set<std::uint64_t> WorkspaceController::confirmedDepartures(const std::set<std::uint64_t>& ids,
                                                                 const std::vector<CatalogWindow>& windows) const {
    if (ids.empty()) return {};
    const auto space = workspaceSpaceID();
    const auto pids = runningPIDs();
    // Verdicts are kept by window number, so editor tabs in one window cost a single set of
    // queries.
    std::map<std::uint32_t, bool> memo;
    std::set<std::uint64_t> departed;
    for (const std::uint64_t id : ids) {
        const auto found = tracked.find(id);
        if (found == tracked.end()) continue;
        const AXWindowRecord& record = found->second;
        // A tab missing from the snapshot has gone only if the snapshot is complete; a partial one
        // may just not have reached it.
        if (record.sublimeView && office.sublimeSnapshotComplete() &&
            !office.sublimeViewIdentities().contains(membershipSublimeKey(*record.sublimeView))) {
            departed.insert(id);
            continue;
        }
        if (!pids.contains(record.pid)) {
            departed.insert(id);
            continue;
        }
        const auto read = currentRecords.find(id);
        if (read != currentRecords.end() && read->second.fullScreen) {
            departed.insert(id);
            continue;
        }
        const auto known = windowIDs.find(id);
        // With no number there is no desktop or list entry to look up, so the element's own answer
        // is the one proof left.
        if (known == windowIDs.end()) {
            if (elementGone(record)) departed.insert(id);
            continue;
        }
        const std::uint32_t window = known->second;
        const auto memoised = memo.find(window);
        bool verdict = false;
        if (memoised != memo.end()) {
            verdict = memoised->second;
        } else {
            const auto desktop = passWindowDesktop(window);
            // The process must match as well, so an entry of another application under the same
            // number is not taken for this window.
            const auto entry = std::find_if(windows.begin(), windows.end(), [&](const CatalogWindow& each) {
                return each.id == window && each.pid == record.pid;
            });
            // Any of these proves departure: the window is on full-screen desktops alone, is known
            // not to be a document, stands on a different known desktop, or lies off this display
            // in both the window list and the Accessibility reading. Requiring both frames keeps a
            // window in mid-move from being dropped. Failing these, the element itself is asked.
            if (SpaceTransferService::onlyOnFullScreenSpaces(window)) verdict = true;
            else if (office.nonDocumentWindowIDs().contains(window)) verdict = true;
            else if (space && desktop && *desktop != *space) verdict = true;
            else if (entry != windows.end() && read != currentRecords.end() && !belongsToCurrentScreen(entry->frame) &&
                     !belongsToCurrentScreen(read->second.frame))
                verdict = true;
            else verdict = elementGone(record);
            memo[window] = verdict;
        }
        if (verdict) departed.insert(id);
    }
    return departed;
}

// Starts membership afresh, for the panel's place may no longer be the one it was worked out for.
// Tracked windows, their numbers and the cards are left alone, so windows found again keep their
// ids.
void WorkspaceController::resetMembership() {
    presentationGeneration = Uuid::random();
    presentationLayoutTask = ScopedTask();
    // The flag tells whether the message is the collection report; a message from elsewhere stays.
    if (showingCollectionReport) {
        message = std::nullopt;
        showingCollectionReport = false;
    }
    managed.clear();
    membershipStale = true;
    membershipGate.invalidate(now());
    // Past attempts, pending layouts and requested frames are dropped together: they refer to the
    // earlier placement and would otherwise hold back or misdirect the new layout.
    lastLayoutAttempt.clear();
    needsWindowLayout = true;
    pendingWindowLayout.clear();
    windowLayoutAttempts.clear();
    lastRequestedFrame.clear();
    // The constraints themselves stay in the map; only their probes are invalidated.
    for (auto& [id, constraint] : sizeConstraints) constraint.invalidateProbe();
    // Pictures stay on the cards; only a capture already running loses its results.
    thumbnails.advanceGeneration();
    discoveryNotice = std::nullopt;
    discoveryNoticeDismissed = false;
}

// Removes cards whose window now stands on a desktop where another instance holds that kind of
// document. If a card of instance 1 has its window on desktop 8 and instance 2 owns the group
// there, instance 1 lets the card go.
void WorkspaceController::pruneTransferredDocuments() {
    const auto owner = manager.lock();
    if (!owner || !*workspaceAvailable) return;
    std::set<std::uint64_t> transferred;
    for (const auto& card : *documents) {
        // A card without a window number, or whose desktop cannot be told, stays, because nothing
        // shows that it moved.
        if (!card.windowID) continue;
        const auto desktop = passWindowDesktop(*card.windowID);
        if (!desktop) continue;
        const auto holder = owner->owner(desktop, group(*card.windowID, card.kind));
        // No holder means no other panel takes the window over, so the card stays here as well.
        if (holder && *holder != instanceID) transferred.insert(card.id);
    }
    // Returns before documents is assigned, so a pass with nothing to remove does not touch the
    // card list.
    if (transferred.empty()) return;
    std::vector<OfficeDocument> remaining;
    // Collects the windows of the remaining cards; the pictures are then cut down to this set.
    std::set<std::uint32_t> kept;
    for (const auto& card : *documents) {
        if (transferred.contains(card.id)) continue;
        remaining.push_back(card);
        if (card.windowID) kept.insert(*card.windowID);
    }
    documents = std::move(remaining);
    for (const std::uint64_t id : transferred) {
        // The layout state goes with the card, so the panel does not go on placing or resizing a
        // window that another instance now arranges.
        managed.erase(id);
        pendingWindowLayout.erase(id);
        sizeConstraints.erase(id);
        lastRequestedFrame.erase(id);
    }
    thumbnails.retain(kept);
    needsWindowLayout = true;
}

// Takes a frame in the window server's coordinates and converts it before comparing with the
// screen's. The answer is false when the panel's screen is unknown or no longer connected.
bool WorkspaceController::belongsToCurrentScreen(const mac::Rect& frame) const {
    if (!screenID) return false;
    for (const auto& screen : mac::System::current().screens().screens()) {
        if (displayID(*screen) != *screenID) continue;
        return WorkspaceLayout::belongsToScreen(WorkspaceLayout::appKitFrame(frame, primaryScreenTop()),
                                                screen->frame);
    }
    return false;
}

// Asks whether this panel may act on the window now. The manager's validation comes first, since a
// panel out of place owns nothing, whatever its records say.
bool WorkspaceController::ownsDocumentWindow(std::uint64_t id) {
    const auto owner = manager.lock();
    if (owner && !owner->validate(*this)) return false;
    const auto known = windowIDs.find(id);
    const auto space = workspaceSpaceID();
    if (known != windowIDs.end() && space) {
        // Another instance's reservation outweighs the desktop: the window may be standing here
        // while it is already promised to that instance.
        if (owner && owner->isReservedElsewhere(known->second, instanceID)) return false;
        if (const auto desktop = passWindowDesktop(known->second)) return *desktop == *space;
    }
    // Reached when the window's number, its desktop or the panel's desktop is unknown. A lone
    // panel may then claim it; with two or more the answer is no, as it could belong to another.
    return !owner || owner->instanceCount() < 2;
}

}  // namespace zorlan
