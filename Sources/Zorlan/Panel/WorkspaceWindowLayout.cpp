// The layout step of the refresh pass: the member windows in one to three columns beside the panel, what was learnt
// about their sizes, the requests that place them, and the column fronts brought forward.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"
#include "ZorlanWindowPlatform/Panel/WindowFrameMutation.hpp"

namespace zorlan {

namespace {

// The placeholder takes the application's name from layoutApplicationName, not the title of the
// window.
constexpr const char* placementFailure =
    "Не удалось разместить окно «%1$@» в рабочей области. Его можно выбрать в списке.";

// Whether processes hide their windows, asked once per process and pass.
class HiddenApplications {
public:
    // A process with no running application counts as not hidden. The first answer is kept for the
    // rest of the pass, so the measuring loop and the placing loop of layoutWindows judge a
    // process the same way even if it is hidden in between.
    bool operator()(std::int32_t pid) {
        const auto known = hidden_.find(pid);
        if (known != hidden_.end()) return known->second;
        const auto application = mac::System::current().workspace().runningApplication(pid);
        const bool hidden = application && application->isHidden();
        hidden_.emplace(pid, hidden);
        return hidden;
    }

private:
    std::map<std::int32_t, bool> hidden_;
};

// Falls back to the title of the record's kind when the process is no longer running or has no
// localized name, so the messages have something to show.
std::string layoutApplicationName(const AXWindowRecord& record) {
    if (const auto application = mac::System::current().workspace().runningApplication(record.pid)) {
        if (auto name = application->localizedName()) return *name;
    }
    return title(record.kind);
}

}  // namespace

// Works in a fixed order: learn from the answers to earlier requests, rebuild the layout with what
// was learnt, send new requests, then raise the column fronts. When the pass does not allow
// layout, just the clean-up of the per-window maps and the scheduling of a retry remain.
void WorkspaceController::layoutWindows(const LayoutPass& pass) {
    const auto& candidates = pass.candidates;
    std::vector<std::uint64_t> layoutOrder;
    {
        // Sorts by group first and by card order within a group. With cards A (group 2), B (group
        // 1), C (group 2) and the groups shown as 1, 2, the result is B, A, C. A member whose
        // group is not among the configurable ones drops out of the layout.
        std::vector<std::pair<std::uint64_t, DocumentGroup>> members;
        for (const std::uint64_t id : pass.cardOrder)
            if (const auto record = candidates.find(id); record != candidates.end())
                members.emplace_back(id, group(record->second));
        for (const auto& shown : configurableGroups())
            for (const auto& [id, memberGroup] : members)
                if (memberGroup == shown) layoutOrder.push_back(id);
    }
    // Several cards can stand for one window number, so the layout works on this reduced list,
    // while targetFrame receives the full layoutOrder and finds the representative itself.
    const auto orderedIDs = PhysicalWindowOrder::unique(layoutOrder, windowIDs);
    const auto& windowList = pass.windowList;
    std::unordered_map<std::uint32_t, const CatalogWindow*> catalog;  // a window listed twice: the first listing
    catalog.reserve(windowList.size());
    // The map holds pointers into the pass's window list, so that list must not change while the
    // map is in use.
    for (const auto& window : windowList) catalog.emplace(window.id, &window);
    // The frame as the window server lists it. The process must match as well as the number, so
    // that a listing belonging to another process is not taken for this window; without a match
    // the caller gets nothing and decides on its own fallback.
    const auto serverFrame = [&](std::uint64_t id, const AXWindowRecord& record) -> std::optional<mac::Rect> {
        const auto window = windowIDs.find(id);
        if (window == windowIDs.end()) return std::nullopt;
        const auto entry = catalog.find(window->second);
        if (entry == catalog.end() || entry->second->pid != record.pid) return std::nullopt;
        return entry->second->frame;
    };

    std::erase_if(sizeConstraints, [&](const auto& entry) { return !candidates.contains(entry.first); });
    std::erase_if(lastRequestedFrame, [&](const auto& entry) { return !candidates.contains(entry.first); });

    // One reading of the clock serves the whole pass, so the observations and the spacing between
    // requests are measured from the same moment.
    const double at = now();
    HiddenApplications hidden;
    if (pass.layoutAllowed) {
        for (const std::uint64_t id : orderedIDs) {
            const auto member = candidates.find(id);
            if (member == candidates.end()) continue;
            const AXWindowRecord& record = member->second;
            if (record.hasSheet || record.minimized || hidden(record.pid)) continue;
            const auto requested = lastRequestedFrame.find(id);
            const auto attempts = windowLayoutAttempts.find(id);
            // Learning needs an outstanding request under the present layout. A count of zero
            // means that the window already fits or has been reset, so its frame says nothing
            // about how it answers a request.
            if (requested == lastRequestedFrame.end() || attempts == windowLayoutAttempts.end() ||
                attempts->second <= 0)
                continue;
            const auto obtained = serverFrame(id, record);
            if (!obtained) continue;
            WindowSizeConstraint& constraint = sizeConstraints[id];
            // The same requested frame is translated before and after the new observation. If the
            // two results differ, the insets have changed and the last write used outdated
            // coordinates.
            const mac::Rect before = constraint.frameInsets.accessibilityFrame(requested->second);
            constraint.frameInsets.observe(record.frame, *obtained, at);
            if (constraint.frameInsets.accessibilityFrame(requested->second) != before) {
                // New insets make every earlier probe worthless.
                constraint.invalidateProbe();
                // Those attempts were made with the wrong insets, so the window gets its full
                // number of requests again.
                windowLayoutAttempts[id] = 0;
            }
            // The obtained size counts as an answer to the request once the Accessibility frame
            // and the server frame agree on it; otherwise nothing is concluded about the window's
            // limits.
            if (constraint.frameInsets.sizesAgree(record.frame, *obtained))
                constraint.observe(Size{obtained->width, obtained->height},
                                   Size{requested->second.width, requested->second.height}, at);
        }

        // Gathered after the observations above, so a minimum width learnt in this pass already
        // shapes the layout built next. Windows without a known minimum are left out of the map.
        std::map<std::uint64_t, double> minimumWidths;
        for (const auto& [id, constraint] : sizeConstraints)
            if (const auto width = constraint.minimumWidth()) minimumWidths.emplace(id, *width);
        DocumentWindowLayout next(orderedIDs, *windowColumnCount, pass.layout, minimumWidths);
        if (!windowLayout || *windowLayout != next) {
            // The column count must be read before the layout is moved from. It is the count the
            // layout settled on, which the raising rules below go by, not the configured one.
            effectiveWindowColumnCount = next.columns;
            windowLayout = std::move(next);
            needsWindowLayout = true;
            // These frames belonged to the previous layout; keeping them would make the next pass
            // measure windows against sizes that are no longer wanted.
            lastRequestedFrame.clear();
        }
        updateWideWindowNotice(windowLayout->wideIDs, candidates);

        std::optional<std::string> failure;
        for (const std::uint64_t id : orderedIDs) {
            const auto member = candidates.find(id);
            if (member == candidates.end()) continue;
            const AXWindowRecord& record = member->second;
            if (!ownsDocumentWindow(id) || record.hasSheet || record.minimized || hidden(record.pid)) continue;
            const mac::Rect target = targetFrame(id, layoutOrder, pass.layout);
            // A new layout or a window that was not managed before starts afresh, with no attempts
            // used up by an earlier target.
            if (needsWindowLayout || !managed.contains(id)) {
                pendingWindowLayout.insert(id);
                windowLayoutAttempts[id] = 0;
            }
            // The server's frame is preferred; the Accessibility frame stands in when the window
            // has no matching listing.
            const mac::Rect observed = serverFrame(id, record).value_or(record.frame);
            if (WorkspaceLayout::documentFrameFits(observed, target)) {
                pendingWindowLayout.erase(id);
                // Resetting the count gives the window a full set of requests if it leaves its
                // place later, and keeps the measuring loop from learning from it meanwhile.
                windowLayoutAttempts[id] = 0;
                continue;
            }
            const auto counted = windowLayoutAttempts.find(id);
            const int attempts = counted == windowLayoutAttempts.end() ? 0 : counted->second;
            // In one column a settled window the user moved aside stays there unless it is the one in use.
            const bool asked = pendingWindowLayout.contains(id) || record.focused || *effectiveWindowColumnCount >= 2;
            if (asked && attempts < placementRequestLimit) {
                const auto last = lastLayoutAttempt.find(id);
                const double lastAttempt = last == lastLayoutAttempt.end() ? distantPast : last->second;
                // A changed layout is requested at once; otherwise placementSpacing must pass
                // between two requests for one window, which gives it time to respond before an
                // attempt is counted against it.
                if (needsWindowLayout || at - lastAttempt >= placementSpacing) {
                    lastLayoutAttempt[id] = at;
                    pendingWindowLayout.insert(id);
                    windowLayoutAttempts[id] = attempts + 1;
                    // The target is remembered, not the adjusted request written below, so the
                    // next pass compares the obtained size with the size that was wanted.
                    lastRequestedFrame[id] = target;
                    WindowSizeConstraint& constraint = sizeConstraints[id];
                    const mac::Rect request = constraint.resizeRequest(target, observed);
                    // A refused write simply stays unconfirmed and counts as an attempt.
                    (void)WindowFrameMutation::setFrame(constraint.frameInsets.accessibilityFrame(request),
                                                        record.element);
                    // Leaves before the failure check, so the last permitted request still has
                    // until a later pass to take effect. With a limit of 3, the third request is
                    // sent here, and the failure is reported when a later pass finds the count at
                    // 3 and the window still out of place.
                    continue;
                }
            }
            if (attempts >= placementRequestLimit) {
                // Giving up takes the window off the pending set, so it no longer causes retries.
                // The count stays at its limit, so later passes report the failure again until the
                // window fits or is reset. If several windows fail, the last one in order supplies
                // the message.
                pendingWindowLayout.erase(id);
                failure = L(placementFailure, layoutApplicationName(record));
            }
        }

        if (failure) {
            message = *failure;
            layoutFailureMessage = failure;
        } else {
            // Only the footer's own failure text is taken back; another action's message stays.
            if (layoutFailureMessage && *message == layoutFailureMessage) message = std::nullopt;
            layoutFailureMessage = std::nullopt;
        }
    }

    // Wide windows are not among the column members, so they do not take part in the stacks below.
    const std::vector<std::uint64_t>& columnIDs = windowLayout ? windowLayout->columnIDs : orderedIDs;
    if (pass.layoutAllowed) {
        // A minimised window or one showing a sheet is never raised, so it cannot be a front either.
        std::set<std::uint64_t> available;
        for (const std::uint64_t id : columnIDs) {
            const auto member = candidates.find(id);
            if (member != candidates.end() && !member->second.minimized && !member->second.hasSheet)
                available.insert(id);
        }
        std::optional<std::uint64_t> focused;
        if (pass.frontmost) {
            // Finds the card for the first listed window of the frontmost application that belongs
            // to a member; its windows that are not members are passed over.
            std::unordered_map<std::uint32_t, std::uint64_t> cardOfWindow;
            for (const std::uint64_t id : orderedIDs)
                if (const auto window = windowIDs.find(id); window != windowIDs.end())
                    cardOfWindow.emplace(window->second, id);
            for (const auto& window : windowList) {
                if (window.pid != *pass.frontmost) continue;
                if (const auto card = cardOfWindow.find(window.id); card != cardOfWindow.end()) {
                    focused = card->second;
                    break;
                }
            }
        }
        // Copied so that the comparison below can tell whether reconciling changed anything.
        const DocumentWindowStacks before = windowStacks;
        windowStacks.reconcile(columnIDs, available, focused, *effectiveWindowColumnCount);
        if (!presentationChanged && !*panelMinimized && !applicationHidden) {
            // With a single column nothing is raised. With two or more, a new layout raises the
            // fronts unconditionally, while an unchanged one must pass the test below.
            bool raise = *effectiveWindowColumnCount >= 2;
            if (raise && !needsWindowLayout) {
                std::optional<std::int32_t> focusedPID;
                if (focused)
                    if (const auto member = candidates.find(*focused); member != candidates.end())
                        focusedPID = member->second.pid;
                // Another window of the same application came forward: follow it only when that application is
                // the one in use, or a background click would pull its windows over the user's.
                raise = windowStacks != before && focusedPID == pass.frontmost;
            }
            if (raise) {
                // The focused window is raised last so that it ends up on top: with A, B, C
                // visible and B focused, the order is A, C, B.
                std::vector<std::uint64_t> order;
                for (const std::uint64_t id : windowStacks.visibleIDs())
                    if (id != focused) order.push_back(id);
                if (focused) order.push_back(*focused);
                auto& accessibility = mac::System::current().accessibility();
                for (const std::uint64_t id : order) {
                    const auto member = candidates.find(id);
                    if (member == candidates.end() || !ownsDocumentWindow(id)) continue;
                    const AXWindowRecord& record = member->second;
                    if (record.hasSheet || record.minimized || record.fullScreen) continue;
                    (void)accessibility.performAction(record.element, "AXRaise");
                }
                // The panel floats, but it stays above the windows just raised beside it.
                if (panel) panel->orderFront();
            }
        }
        // Cleared just in passes that allow layout, so a layout or presentation change noted while
        // it was not allowed is still acted on later.
        needsWindowLayout = false;
        presentationChanged = false;
    }

    std::erase_if(pendingWindowLayout, [&](std::uint64_t id) { return !candidates.contains(id); });
    std::erase_if(windowLayoutAttempts, [&](const auto& entry) { return !candidates.contains(entry.first); });
    // The retries end by themselves: a window leaves the set when it fits, uses up its attempts or
    // stops being a candidate.
    if (!pendingWindowLayout.empty()) scheduleRefresh(unconfirmedPlacementRetry);
}

// Starts from the whole work area and narrows it to the representative's column when the layout
// has a frame for it. The conversion to Quartz coordinates comes before the learnt size
// constraint, because constraints are observed in those coordinates.
mac::Rect WorkspaceController::targetFrame(std::uint64_t id, const std::vector<std::uint64_t>& orderedIDs,
                                           const WorkspaceLayout& layout) const {
    const std::uint64_t representative = layoutRepresentative(id, orderedIDs);
    mac::Rect column = layout.workArea;
    if (windowLayout) {
        if (const auto frame = windowLayout->frame(representative, layout)) column = *frame;
    }
    const mac::Rect converted = WorkspaceLayout::quartzFrame(column, primaryScreenTop());
    const auto constraint = sizeConstraints.find(representative);
    return constraint == sizeConstraints.end() ? converted : constraint->second.frame(converted);
}

// Cards that share a window number must share one target, or they would pull the window to
// different places. If cards 5 and 9 both stand for window 120 and the columns list 5, both answer
// 5. A card without a window number, or one found in no list, represents itself.
std::uint64_t WorkspaceController::layoutRepresentative(std::uint64_t id,
                                                        const std::vector<std::uint64_t>& orderedIDs) const {
    const auto window = windowIDs.find(id);
    if (window == windowIDs.end()) return id;
    const auto first = [&](const std::vector<std::uint64_t>& candidates) -> std::optional<std::uint64_t> {
        for (const std::uint64_t candidate : candidates) {
            const auto shown = windowIDs.find(candidate);
            if (shown != windowIDs.end() && shown->second == window->second) return candidate;
        }
        return std::nullopt;
    };
    // Columns first, then wide windows; called for every member, so the lists are searched where they stand.
    if (windowLayout) return first(windowLayout->columnIDs).value_or(first(windowLayout->wideIDs).value_or(id));
    return first(PhysicalWindowOrder::unique(orderedIDs, windowIDs)).value_or(id);
}

void WorkspaceController::updateWideWindowNotice(const std::vector<std::uint64_t>& ids,
                                                 const std::map<std::uint64_t, AXWindowRecord>& records) {
    // Compared as a set, so a mere change of order does not bring back a dismissed notice.
    std::set<std::uint64_t> wide(ids.begin(), ids.end());
    const bool same = wide == lastWideWindowIDs;
    lastWideWindowIDs = std::move(wide);
    // The user dismissed the notice for these windows: it stays away until the set changes.
    if (same && wideWindowNotice->empty()) return;
    std::vector<WideWindowNoticeItem> items;
    for (const std::uint64_t id : ids) {
        const auto record = records.find(id);
        if (record == records.end()) continue;
        // An item already on show keeps its application name, which saves a lookup in each pass;
        // the window title is taken fresh from the record.
        const auto shown = std::find_if(wideWindowNotice->begin(), wideWindowNotice->end(),
                                        [&](const WideWindowNoticeItem& item) { return item.id == id; });
        items.push_back(WideWindowNoticeItem{
            .id = id,
            .application = shown != wideWindowNotice->end() ? shown->application : layoutApplicationName(record->second),
            .title = record->second.title,
        });
    }
    wideWindowNotice.setIfChanged(std::move(items));
}

}  // namespace zorlan
