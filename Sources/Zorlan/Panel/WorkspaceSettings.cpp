// How the user changes what one panel instance shows: groups on and off, collapsed sections, card pictures, card
// and window columns, the panel's width and edge, and the search.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"

namespace zorlan {

namespace {

constexpr double groupSwitchRefreshDelay = 0.25;
constexpr double widthSettle = 0.1;
constexpr double widthRefreshDelay = 0.15;
constexpr double edgeSettle = 0.3;
constexpr double edgeRefreshDelay = 0.4;
// A smaller change of the width fraction is taken for no change, so a grip that reports the same place again
// neither moves the panel nor clears the layout.
constexpr double fractionTolerance = 1e-6;

}  // namespace

void WorkspaceController::setGroupEnabled(const DocumentGroup& group, bool enabled) {
    if (mutatingDocuments() || preferences->isEnabled(group) == enabled) return;
    preferences.modify([&](WorkspacePreferences& each) { each.setEnabled(enabled, group); });
    if (const auto owner = manager.lock()) owner->updateGroups(enabledGroups(), instanceID);
    preferences->save(*workspaceDefaults);
    activationTask.cancel();
    windowActivationTask.cancel();

    // The cards go within this call: the pass below may stop at its settle check, and a switched-off group must
    // not stay on screen until a later one.
    const auto& excluded = applicationGroups.rules->excludedApplications;
    documents.modify([&](std::vector<OfficeDocument>& cards) {
        std::erase_if(cards, [&](const OfficeDocument& card) {
            return !preferences->isEnabled(this->group(card)) || excluded.contains(bundleID(card).value_or(""));
        });
    });
    std::erase_if(managed, [&](const auto& entry) { return !recordEnabled(entry.second); });
    std::erase_if(currentRecords, [&](const auto& entry) { return !recordEnabled(entry.second); });

    resetMembership();
    refresh();
    scheduleRefresh(groupSwitchRefreshDelay);
}

void WorkspaceController::setGroupCollapsed(const DocumentGroup& group, bool collapsed) {
    if (collapsed) deselectCards(group);
    if (cardSearch.isActive()) {
        searchCollapsedGroups.modify([&](std::set<DocumentGroup>& groups) {
            if (collapsed) {
                groups.insert(group);
            } else {
                groups.erase(group);
            }
        });
        return;
    }
    collapsedGroups.modify([&](std::set<DocumentGroup>& groups) {
        if (collapsed) {
            groups.insert(group);
        } else {
            groups.erase(group);
        }
    });
    std::vector<std::string> stored;
    for (const auto& each : *collapsedGroups) stored.push_back(each.rawValue());
    std::sort(stored.begin(), stored.end());
    workspaceDefaults->set("collapsedDocumentGroups", stored);
}

void WorkspaceController::setCardDisplayMode(CardDisplayMode mode) {
    if (preferences->cardDisplayMode == mode) return;
    preferences.modify([&](WorkspacePreferences& each) { each.cardDisplayMode = mode; });
    preferences->save(*workspaceDefaults);
    // The cards hold no pictures themselves: dropping the service's pictures is what the views see.
    thumbnails.reset();
    lastThumbnailRefresh = distantPast;
    if (mode == CardDisplayMode::thumbnails) {
        requestThumbnailPermission();
    } else {
        permissionOwner()->continuePermissionSetup();
    }
    scheduleRefresh(changeRefreshDelay);
}

void WorkspaceController::setColumnCount(std::int64_t count) {
    columnCount = ColumnCount::normalized(count);
    workspaceDefaults->set("documentColumns", *columnCount);
}

void WorkspaceController::setWindowColumnCount(std::int64_t count) {
    if (*message == layoutFailureMessage) message = std::nullopt;
    layoutFailureMessage.reset();
    lastWideWindowIDs.clear();
    if (!wideWindowNotice->empty()) wideWindowNotice = std::vector<WideWindowNoticeItem>{};

    const int next = ColumnCount::normalized(count);
    // Choosing the same count again is how the user asks the layout to learn every window's limits afresh.
    if (next == *windowColumnCount) {
        sizeConstraints.clear();
    } else {
        for (auto& [card, constraint] : sizeConstraints) constraint.invalidateProbe();
    }
    windowColumnCount = next;
    workspaceDefaults->set("windowColumns", next);

    lastRequestedFrame.clear();
    needsWindowLayout = true;
    lastLayoutAttempt.clear();
    windowLayoutAttempts.clear();
    refresh();
    scheduleRefresh(changeRefreshDelay);
}

void WorkspaceController::setPanelFraction(double fraction) {
    if (mutatingDocuments()) return;
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, PanelWidth::minimum, PanelWidth::maximum)
                                                   : PanelWidth::defaultFraction;
    if (std::abs(clamped - preferences->panelFraction()) <= fractionTolerance) return;
    preferences.modify([&](WorkspacePreferences& each) { each.setPanelFraction(clamped); });
    if (!*resizingPanel) preferences->save(*workspaceDefaults);
    fitPanel(nullptr);

    needsWindowLayout = true;
    pendingWindowLayout.clear();
    windowLayoutAttempts.clear();
    lastLayoutAttempt.clear();
    lastRequestedFrame.clear();
    for (auto& [card, constraint] : sizeConstraints) constraint.invalidateProbe();
    if (*resizingPanel) return;
    settleUntil = now() + widthSettle;
    scheduleRefresh(widthRefreshDelay);
}

bool WorkspaceController::beginPanelResize() {
    if (stopped || mutatingDocuments() || *resizingPanel) return false;
    resizingPanel = true;
    activationTask.cancel();
    windowActivationTask.cancel();
    return true;
}

void WorkspaceController::endPanelResize() {
    if (!*resizingPanel) return;
    resizingPanel = false;
    preferences->save(*workspaceDefaults);
    settleUntil = now() + widthSettle;
    scheduleRefresh(widthRefreshDelay);
}

void WorkspaceController::setPanelEdge(PanelEdge edge) {
    if (mutatingDocuments() || *resizingPanel || preferences->panelEdge == edge) return;
    preferences.modify([&](WorkspacePreferences& each) { each.panelEdge = edge; });
    preferences->save(*workspaceDefaults);
    activationTask.cancel();
    windowActivationTask.cancel();
    resetMembership();
    fitPanel(nullptr);
    settleUntil = now() + edgeSettle;
    scheduleRefresh(edgeRefreshDelay);
}

// ---- Search ----

void WorkspaceController::setSearchQuery(std::string text) {
    const bool changed = text != *searchQuery;
    searchQuery = std::move(text);
    if (changed) clearCardSelection();
    cardSearch = DocumentSearch(*searchQuery);
    searchCollapsedGroups = std::set<DocumentGroup>{};
    // Only hideUnusedSearch and the field's own clear action hide it: deleting the last letter keeps the field.
    if (!searchQuery->empty() && !*searchVisible) searchVisible = true;
}

bool WorkspaceController::searchPresented() const {
    return *searchVisible || !searchQuery->empty();
}

void WorkspaceController::focusSearch() {
    if (!*searchVisible) searchVisible = true;
    searchFocusRequest = *searchFocusRequest + 1;
}

void WorkspaceController::hideUnusedSearch() {
    if (searchQuery->empty() && !searchEditing && *searchVisible) searchVisible = false;
}

// ---- Opening services ----

bool WorkspaceController::isPinnedOnAll(std::uint64_t fileID) const {
    if (activeSavedSetID()) return false;
    const auto& pins = savedSets.library->pins;
    return pins && std::ranges::find(pins->fileIDs, fileID) != pins->fileIDs.end();
}

void WorkspaceController::registerApplicationCard(const AXWindowRecord& window, const SavedFileReference& file,
                                                  const FileUrl&) {
    const std::uint32_t number = VRNAXWindowID(window.element);
    if (number == 0) return;
    applicationCardWindows[file.id] = number;
}

}  // namespace zorlan
