// Closing cards at the companion's request: the exactness test of a card, the probe that later tells what became of
// each window, and the batch itself.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/DesktopSession.hpp"

namespace zorlan {

namespace {

// Session and view number together name one editor tab, so view 7 of session "a" gives "a:7".
// Other windows give no value, and two missing values compare equal, so for them the observer's
// match rests on process and window number alone.
std::optional<std::string> remoteCloseTabIdentity(const AXWindowRecord& record) {
    if (!record.sublimeView) return std::nullopt;
    return record.sublimeView->session + ":" + std::to_string(record.sublimeView->viewID);
}

// Whether the element's object is certainly gone; any other answer (even an error) leaves it possibly alive.
bool remoteCloseElementGone(const mac::AXUIElement& element) {
    mac::Value role;
    return mac::System::current().accessibility().copyAttributeValue(element, "AXRole", &role) ==
           mac::AXError::invalidUIElement;
}

// The manager is consulted only while it exists: a controller whose manager has gone passes that
// step, and the remaining conditions decide.
bool mayAct(WorkspaceController& instance) {
    const auto owner = instance.manager.lock();
    return !instance.stopped && DesktopSession::isUnlocked() && instance.office.isTrusted() &&
           (!owner || owner->validate(instance)) && !instance.mutatingDocuments();
}

}  // namespace

// Compares the card as it was handed in with what the controller knows now. The first difference
// refuses the card, so a stale card cannot select a window that has since changed.
bool WorkspaceController::remoteWindowIsExact(const OfficeDocument& card) {
    if (!mayAct(*this)) return false;
    const auto found = currentRecords.find(card.id);
    if (found == currentRecords.end() || found->second.kind != card.kind) return false;
    const AXWindowRecord& record = found->second;
    if (card.isApplicationShortcut ? record.applicationBundleID != card.applicationBundleID
                                   : record.title != card.title)
        return false;

    const std::uint32_t elementWindow = VRNAXWindowID(record.element);
    const auto window = windowIDs.find(card.id);
    // Three sources must agree on a known window: the card, the map and the live element. Without
    // a map entry both others must lack a number too: no card number with element 0 passes, while
    // element 41 is refused.
    if (window != windowIDs.end()) {
        if (card.windowID != window->second || elementWindow == 0 || elementWindow != window->second) return false;
    } else if (card.windowID || elementWindow != 0) {
        return false;
    }
    if (remoteCloseElementGone(record.element)) return false;
    if (record.hasSheet || record.fullScreen != card.fullScreen) return false;
    // Equal titles do not prove equal files, so the path is compared as well. A record whose path
    // cannot be read is refused rather than assumed to match.
    if (card.fileURL && card.kind != OfficeKind::applications && !card.importedFileID) {
        const auto path = documentPath(record);
        if (!path || *path != card.fileURL->standardized().path()) return false;
    }
    return card.fullScreen || ownsDocumentWindow(card.id);
}

// Copies the records at the time of the call, so it has to be called before the closing starts.
// The returned function compares that copy with a fresh listing each time it runs; a card absent
// from its result is undecided, not closed.
std::function<std::map<std::uint64_t, RemoteCloseObservation>()> WorkspaceController::remoteCloseObserver(
    const std::vector<OfficeDocument>& cards) {
    std::map<std::uint64_t, AXWindowRecord> before;
    std::vector<OfficeKind> kinds;
    for (const auto& card : cards) {
        if (const auto found = currentRecords.find(card.id); found != currentRecords.end())
            before.emplace(card.id, found->second);
        if (std::find(kinds.begin(), kinds.end(), card.kind) == kinds.end()) kinds.push_back(card.kind);
    }
    // Held weakly so that a stored observer does not keep the controller alive.
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    return [weak, cards, kinds, before]() {
        std::map<std::uint64_t, RemoteCloseObservation> result;
        const auto self = weak.lock();
        if (!self || !DesktopSession::isUnlocked() || !self->office.isTrusted()) return result;
        // Every window of those applications: a window that left the panel's groups is still not closed.
        const std::vector<AXWindowRecord> records = self->office.records(kinds);
        // In an incomplete listing a missing window could be mistaken for a closed one, so nothing
        // is reported.
        if (!self->office.snapshotComplete()) return result;
        for (const auto& card : cards) {
            const auto earlier = before.find(card.id);
            if (earlier == before.end()) continue;
            const AXWindowRecord& was = earlier->second;
            // The copied record already differed from the card, so its fate would say nothing
            // about the card.
            if (was.kind != card.kind || was.title != card.title) continue;
            const std::uint32_t wantedWindow = card.windowID.value_or(0);
            const AXWindowRecord* current = nullptr;
            for (const auto& record : records) {
                if (record.pid == was.pid && VRNAXWindowID(record.element) == wantedWindow &&
                    remoteCloseTabIdentity(record) == remoteCloseTabIdentity(was)) {
                    current = &record;
                    break;
                }
            }
            // A window neither listed nor certainly gone gets no entry. The modal test goes by
            // kind, so one modal window marks each listed card of that kind as showing a dialog.
            if (current) {
                const bool dialog = current->hasSheet || self->office.hasModalWindow(card.kind);
                result[card.id] = dialog ? RemoteCloseObservation::dialog : RemoteCloseObservation::open;
            } else if (was.sublimeView || remoteCloseElementGone(was.element)) {
                // A closed editor tab leaves its window alive.
                result[card.id] = RemoteCloseObservation::closed;
            }
        }
        return result;
    };
}

namespace {

// Parameters are taken by value because the coroutine outlives the call that made it. An empty
// result means the batch never started.
Task<std::optional<SaveCloseBatchResult>> runRemoteClose(std::weak_ptr<WorkspaceController> weak,
                                                         std::vector<OfficeDocument> cards, DocumentCloseMode mode) {
    std::vector<std::uint64_t> ids;
    ids.reserve(cards.size());
    for (const auto& card : cards) ids.push_back(card.id);
    // A switch to the thumbnails view stops the batch at its next step.
    const std::function<bool()> stillIcons = [weak] {
        const auto self = weak.lock();
        return self && self->preferences->cardDisplayMode == CardDisplayMode::icons;
    };
    auto finished = withCompletion<std::optional<SaveCloseBatchResult>>(
        [&](Completion<std::optional<SaveCloseBatchResult>> done) {
            // The strong reference ends with this lambda, so waiting for the batch does not itself
            // hold the controller.
            const auto self = weak.lock();
            const bool started =
                self && self->runCloseGroup(
                            std::nullopt, ids, mode, true, cards,
                            [done](const SaveCloseBatchResult& result) { done(result); }, stillIcons);
            // A refused start must still complete the wait, or the coroutine would stay suspended.
            if (!started) done(std::nullopt);
        });
    co_return co_await std::move(finished);
}

}  // namespace

Task<std::optional<SaveCloseBatchResult>> WorkspaceController::remoteClose(std::vector<OfficeDocument> cards,
                                                                           DocumentCloseMode mode) {
    return runRemoteClose(weak_from_this(), std::move(cards), mode);
}

}  // namespace zorlan
