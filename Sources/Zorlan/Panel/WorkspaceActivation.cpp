// Bringing a card's window to the front in its slot beside the panel, keeping the other column fronts raised behind
// it, and confirming the activation against applications that take the focus back. Writes no log lines.
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MacPlatform/InputEvents.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Automation/SublimeBridge.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/DesktopSession.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowFrameMutation.hpp"

namespace zorlan {

namespace {

constexpr const char* windowUnavailable = "Окно сейчас недоступно. Проверьте приложение и разрешение доступа.";
constexpr const char* tabUnavailable = "Вкладка Sublime сейчас недоступна. Попробуйте ещё раз.";
constexpr std::int64_t fullScreenSpaceType = 4;

// The result is dropped: raising is a best effort, and one window that refuses must not stop the
// rest.
void raise(const AXWindowRecord& record) {
    (void)mac::System::current().accessibility().performAction(record.element, "AXRaise");
}

bool isHidden(std::int32_t pid) {
    const auto application = mac::System::current().workspace().runningApplication(pid);
    return application && application->isHidden();
}

// Asks the editor to show the tab; true when it did. A cancelled wait ends the caller's task.
Task<bool> focusTab(std::weak_ptr<WorkspaceController> weak, SublimeViewReference view) {
    Task<SaveCloseOutcome<std::optional<std::string>>> request;
    {
        // The strong reference ends with this block, before the wait, so a slow editor cannot keep
        // the controller alive.
        const auto self = weak.lock();
        if (!self) co_return false;
        request = self->extensionSettings.bridge().request("focus", std::move(view));
    }
    bool focused = false;
    try {
        const auto outcome = co_await std::move(request);
        // Having a value is enough; the string the answer may carry is not looked at.
        focused = outcome.has_value();
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        focused = false;
    }
    co_return focused;
}

// The tab is switched before the window is activated, so activateWindow reads the window records
// after the editor has answered.
Task<void> activateTab(std::weak_ptr<WorkspaceController> weak, SublimeViewReference view, std::uint64_t id) {
    const bool focused = co_await focusTab(weak, std::move(view));
    const auto self = weak.lock();
    if (isCancelled() || !self) co_return;
    if (!focused) {
        self->message = L(tabUnavailable);
        co_return;
    }
    // activateWindow and not activate: activate would cancel this very task and ask for the tab
    // again.
    self->activateWindow(id);
}

// What the confirmation compares against: the situation right after the activation.
struct Confirmation {
    std::uint64_t id = 0;
    std::int32_t pid = 0;
    std::optional<std::uint32_t> window;
    mac::Rect panelFrame;
    double start = 0;
};

// Whether the activated window may be raised again; any change of the situation ends the confirmation.
bool confirmationHolds(WorkspaceController& self, const Confirmation& confirmation) {
    if (self.stopped || self.mutatingDocuments() || !*self.workspaceAvailable) return false;
    if (!self.panel || !self.panel->isOnActiveSpace() || self.panel->frame() != confirmation.panelFrame) return false;
    const auto known = self.windowIDs.find(confirmation.id);
    const std::optional<std::uint32_t> window =
        known == self.windowIDs.end() ? std::nullopt : std::optional(known->second);
    if (window != confirmation.window) return false;
    const auto record = self.managed.find(confirmation.id);
    if (record == self.managed.end() || record->second.pid != confirmation.pid) return false;
    if (record->second.fullScreen || record->second.hasSheet || record->second.minimized) return false;
    // A card without a known window id passes the comparison above when it had none at the start
    // either, but it ends here, as its desktops cannot be checked.
    if (!confirmation.window) return false;
    const auto spaces = SpaceTransferService::spaces(*confirmation.window);
    // all_of is true for an empty list, so without the first test a window whose desktops are not
    // known would count as being in full screen.
    if (!spaces.empty() && std::all_of(spaces.begin(), spaces.end(),
                                       [](std::uint64_t space) { return VRNSpaceType(space) == fullScreenSpaceType; }))
        return false;
    if (!self.ownsDocumentWindow(confirmation.id)) return false;
    // The user clicked or typed since: whatever came forward is theirs.
    const double elapsed = Clock::current().uptime() - confirmation.start;
    const auto& input = mac::System::current().inputEvents();
    // Input older than the activation does not count, such as the click that caused it. With 0.5
    // seconds elapsed, a click 0.7 seconds ago came before the start and is ignored, while one 0.2
    // seconds ago came after it and ends the confirmation.
    for (const std::uint32_t type : {mac::kCGEventLeftMouseDown, mac::kCGEventRightMouseDown, mac::kCGEventKeyDown})
        if (elapsed > input.secondsSinceLastEvent(type)) return false;
    auto& workspace = mac::System::current().workspace();
    const auto front = workspace.frontmostApplication();
    if (!front) return false;
    // A third application in front ends the confirmation, so the raising below never covers what
    // the user may have turned to.
    return front->processIdentifier() == confirmation.pid ||
           front->processIdentifier() == workspace.ownProcessIdentifier();
}

// The controller is locked anew after each sleep and released before the next one. The first check
// that fails ends the whole confirmation; the remaining delays are not tried.
Task<void> confirmActivation(std::weak_ptr<WorkspaceController> weak, Confirmation confirmation) {
    for (const double delay : WorkspaceController::activationConfirmationDelays) {
        const bool slept = co_await sleepFor(delay);
        if (!slept) co_return;
        const auto self = weak.lock();
        if (!self || !confirmationHolds(*self, confirmation)) co_return;
        const auto& layout = self->windowLayout;
        // The other column fronts are raised only when the confirmed card is a column of its own.
        // They go first and the confirmed window after them, so that it ends up above them.
        if (layout && std::ranges::find(layout->columnIDs, confirmation.id) != layout->columnIDs.end()) {
            for (const std::uint64_t other : self->windowStacks.visibleIDs()) {
                if (other == confirmation.id) continue;
                const auto record = self->managed.find(other);
                if (record == self->managed.end() || !self->ownsDocumentWindow(other)) continue;
                if (record->second.hasSheet || record->second.minimized || record->second.fullScreen) continue;
                raise(record->second);
            }
        }
        if (const auto activated = self->managed.find(confirmation.id); activated != self->managed.end())
            raise(activated->second);
        if (self->panel) self->panel->orderFront();
    }
}

Task<void> activateFullScreen(std::weak_ptr<WorkspaceController> weak, AXWindowRecord record, OfficeDocument card) {
    if (record.sublimeView) {
        const bool focused = co_await focusTab(weak, *record.sublimeView);
        if (!focused) {
            const auto self = weak.lock();
            if (!isCancelled() && self) self->message = L(tabUnavailable);
            co_return;
        }
    }
    const auto self = weak.lock();
    if (isCancelled() || !self || self->stopped || self->mutatingDocuments()) co_return;
    // The element must still be the card's window: a full-screen desktop may have been rebuilt under it.
    const std::uint32_t window = VRNAXWindowID(record.element);
    // An element with window id 812 matches a card with 812. An element that yields 0 matches only
    // a card that has no window id either.
    const bool matches = window != 0 ? card.windowID == window : !card.windowID;
    if (!matches) co_return;
    if (!self->office.activateFullScreen(record)) self->refresh();
}

}  // namespace

void WorkspaceController::activate(std::uint64_t id) {
    // Both tasks are cancelled before any check, so even a refused activation stops an earlier
    // card's confirmation from raising its window again.
    activationTask.cancel();
    windowActivationTask.cancel();
    if (const auto owner = manager.lock(); owner && !owner->validate(*this)) return refresh();
    if (!cardsAvailable() || !ownsDocumentWindow(id)) return refresh();
    if (const auto record = managed.find(id); record != managed.end() && record->second.sublimeView) {
        activationTask = spawn(activateTab(weak_from_this(), *record->second.sublimeView, id), "card activation");
        return;
    }
    activateWindow(id);
}

// Fits the panel, reads the windows afresh, places the other column fronts and then activates the
// card's window in its slot. The early checks return silently; once the windows have been read, a
// situation that no longer fits ends in a refresh.
void WorkspaceController::activateWindow(std::uint64_t id) {
    windowActivationTask.cancel();
    if (mutatingDocuments()) return;
    if (const auto owner = manager.lock(); owner && !owner->validate(*this)) return;
    if (!*workspaceAvailable || !panel || !panel->isOnActiveSpace()) return;
    // Must come before the frame is noted below, or the fitting itself could look like a panel
    // that moved.
    fitPanel(nullptr);
    if (!managed.contains(id) || !layout) return;

    const WorkspaceLayout startLayout = *layout;
    const auto startSpace = workspaceSpaceID();
    const mac::Rect startFrame = panel->frame();

    std::vector<AXWindowRecord> records = office.records(enabledKinds());
    std::erase_if(records, [&](const AXWindowRecord& record) { return !recordEnabled(record); });
    // The target frames below are computed from startLayout. If the desktop changed or the panel
    // moved beyond the tolerance during the reading, they would send windows to outdated places.
    if (!panel->isOnActiveSpace() || workspaceSpaceID() != startSpace ||
        !WorkspaceLayout::approximatelyEqual(panel->frame(), startFrame, activationFrameTolerance))
        return refresh();
    const auto resolution = resolveMembership(records);
    const auto& local = resolution.localIDs;

    const auto current = currentRecords.find(id);
    // Full-screen windows are not placed in a slot; activateFullScreenCard handles them.
    if (current == currentRecords.end() || current->second.fullScreen) return refresh();
    if (!ownsDocumentWindow(id)) return refresh();
    const AXWindowRecord record = current->second;
    // A minimised window or one of a hidden application comes to this desktop when activated; a visible window
    // on another desktop would pull the user away.
    const bool wasMinimized = record.minimized;
    if (!wasMinimized && !isHidden(managed.at(id).pid) && !local.contains(id)) return refresh();

    std::vector<std::uint64_t> shownIDs;
    for (const auto& card : shownDocuments()) shownIDs.push_back(card.id);
    const auto orderedIDs = PhysicalWindowOrder::unique(shownIDs, windowIDs);
    // Two ids are in use from here on: the representative stands for the card in columns, stacks,
    // size constraints and the confirmation, while id still selects the record and the target
    // frame.
    const std::uint64_t representative = layoutRepresentative(id, orderedIDs);
    const std::vector<std::uint64_t> columnIDs = windowLayout ? windowLayout->columnIDs : orderedIDs;

    // A column front behind the activated window: on this desktop, this panel's, and able to come forward.
    const auto raisableFront = [&](std::uint64_t other) -> const AXWindowRecord* {
        // The pointer leads into currentRecords and is good only until that map changes. Minimised
        // and full-screen windows are let through, since the first pass below sets their frame too
        // and merely skips raising them.
        const auto found = currentRecords.find(other);
        if (found == currentRecords.end() || !local.contains(other) || !ownsDocumentWindow(other) ||
            found->second.hasSheet)
            return nullptr;
        return &found->second;
    };
    bool stacksHandled = false;
    if (*effectiveWindowColumnCount >= 2 && std::ranges::find(columnIDs, representative) != columnIDs.end()) {
        std::set<std::uint64_t> available;
        for (const std::uint64_t column : columnIDs) {
            const auto found = currentRecords.find(column);
            if (found == currentRecords.end()) continue;
            // The representative counts as available even when minimised or on another desktop,
            // because the activation is about to bring it forward. Any other column must be on
            // this desktop, not minimised and without a sheet.
            if (column == representative ||
                (local.contains(column) && !found->second.minimized && !found->second.hasSheet))
                available.insert(column);
        }
        windowStacks.reconcile(columnIDs, available, representative, *effectiveWindowColumnCount);
        // Read after reconcile, which has just been given the activated column. Each front gets
        // its frame before it is raised, so it comes forward in its place.
        for (const std::uint64_t other : windowStacks.visibleIDs()) {
            if (other == representative) continue;
            const AXWindowRecord* front = raisableFront(other);
            if (!front) continue;
            const mac::Rect frame = accessibilityFrame(targetFrame(other, orderedIDs, startLayout), other);
            (void)WindowFrameMutation::setFrame(frame, front->element);
            if (!front->minimized && !front->fullScreen) raise(*front);
        }
        stacksHandled = true;
    }

    const mac::Rect frame = accessibilityFrame(targetFrame(id, orderedIDs, startLayout), representative);
    if (office.activate(record, frame)) {
        message = std::nullopt;
        // Confirmation starts only after a successful activation. On failure the message is set,
        // yet the raising, the panel order and the refresh below still take place.
        finishWindowActivation(representative, record.pid);
    } else {
        message = L(windowUnavailable);
    }

    // The activation may have changed the order set by the first pass, so the fronts are raised
    // once more. With fronts 1, 2 and 3 and card 2 activated, 1 and 3 are raised first and 2 last,
    // which leaves 2 on top.
    if (stacksHandled) {
        for (const std::uint64_t other : windowStacks.visibleIDs()) {
            if (other == representative) continue;
            const AXWindowRecord* front = raisableFront(other);
            if (front && !front->minimized && !front->fullScreen) raise(*front);
        }
        // record is a copy from before the activation, so a window that was minimised then is left
        // to office.activate alone.
        if (!wasMinimized && !record.hasSheet) raise(record);
    }
    panel->orderFront();
    scheduleRefresh(changeRefreshDelay);
}

// The id is the layout representative, while pid comes from the activated record.
// confirmationHolds compares both with the managed record, so the confirmation ends at once if
// they belong to different processes.
void WorkspaceController::finishWindowActivation(std::uint64_t id, std::int32_t pid) {
    const auto window = windowIDs.find(id);
    Confirmation confirmation{
        .id = id,
        .pid = pid,
        .window = window == windowIDs.end() ? std::nullopt : std::optional(window->second),
        .panelFrame = panel ? panel->frame() : mac::Rect{},
        .start = now(),
    };
    windowActivationTask = spawn(confirmActivation(weak_from_this(), confirmation), "activation confirmation");
}

void WorkspaceController::activateFullScreenCard(const OfficeDocument& document) {
    const auto record = currentRecords.find(document.id);
    const auto window = windowIDs.find(document.id);
    // The document passed in may be older than the current state. Both sides must name the same
    // window or both must name none; a card without an id does not match a known window 812.
    const bool sameWindow =
        window != windowIDs.end() ? document.windowID == window->second : !document.windowID.has_value();
    if (stopped || mutatingDocuments() || *resizingPanel || !*workspaceAvailable || !*workspaceActive ||
        !DesktopSession::isUnlocked() || !office.isTrusted() || record == currentRecords.end() ||
        !record->second.fullScreen || !sameWindow)
        return refresh();
    // Unlike in activate, cancelling follows the checks, so a refused request leaves a running
    // activation alone.
    activationTask.cancel();
    windowActivationTask.cancel();
    activationTask = spawn(activateFullScreen(weak_from_this(), record->second, document), "full-screen activation");
}

mac::Rect WorkspaceController::accessibilityFrame(const mac::Rect& frame, std::uint64_t id) const {
    // Without a known constraint the frame passes through unchanged; otherwise the window's insets
    // turn the slot's frame into the one to set through accessibility.
    const auto constraint = sizeConstraints.find(id);
    return constraint == sizeConstraints.end() ? frame : constraint->second.frameInsets.accessibilityFrame(frame);
}

}  // namespace zorlan
