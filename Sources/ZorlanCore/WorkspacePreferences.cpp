/*
 * Holds the panel's settings and carries them to and from UserDefaults. The other constructors
 * delegate to the one taking raw values, which turns missing or unknown input into defaults.
 * reconcileGroups aligns the group order and the hidden groups with the groups that exist, and
 * save writes the state back. The instance functions name a separate store and fill it once from
 * another.
 */
#include "ZorlanCore/WorkspacePreferences.hpp"

#include <algorithm>

#include "ZorlanCore/DocumentOrder.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

std::string_view toString(CardDisplayMode mode) {
    return mode == CardDisplayMode::thumbnails ? "thumbnails" : "icons";
}

std::optional<CardDisplayMode> cardDisplayModeFromString(std::string_view rawValue) {
    if (rawValue == "thumbnails") return CardDisplayMode::thumbnails;
    if (rawValue == "icons") return CardDisplayMode::icons;
    return std::nullopt;
}

std::string title(CardDisplayMode mode) {
    return mode == CardDisplayMode::thumbnails ? L("Миниатюры") : L("Значки");
}

WorkspacePreferences::WorkspacePreferences()
    : WorkspacePreferences({}, std::nullopt, std::nullopt, std::nullopt, {}, false) {}

// Absent arrays are read as empty and an absent flag as false, so an empty store gives the same
// settings as the default constructor.
WorkspacePreferences::WorkspacePreferences(const UserDefaults& defaults)
    : WorkspacePreferences(defaults.stringArray(disabledGroupsKey).value_or(std::vector<std::string>{}),
                           defaults.string(panelEdgeKey), defaults.number(panelFractionKey),
                           defaults.string(cardDisplayModeKey),
                           defaults.stringArray(groupOrderKey).value_or(std::vector<std::string>{}),
                           defaults.boolean(showsGroupNavigationKey).value_or(false)) {}

// An empty optional never equals a string, so a missing value and an unknown one both fall back to
// the right edge and to icons. The match is exact: "Left" also gives the right edge.
WorkspacePreferences::WorkspacePreferences(const std::vector<std::string>& disabledGroupKeys,
                                           const std::optional<std::string>& panelEdgeRawValue,
                                           std::optional<double> panelFraction,
                                           const std::optional<std::string>& cardDisplayModeRawValue,
                                           const std::vector<std::string>& groupOrderKeys, bool showsGroupNavigation)
    : panelEdge(panelEdgeRawValue == "left" ? PanelEdge::left : PanelEdge::right),
      cardDisplayMode(cardDisplayModeRawValue == "thumbnails" ? CardDisplayMode::thumbnails : CardDisplayMode::icons),
      showsGroupNavigation(showsGroupNavigation),
      disabledGroups_(DocumentGroup::restoring(disabledGroupKeys)),
      panelFraction_(PanelWidth::normalized(panelFraction.value_or(PanelWidth::defaultFraction))),
      groupOrder_(DocumentGroupOrder::restoring(groupOrderKeys)) {}

// Only hidden groups are stored, so a group not met before counts as enabled.
bool WorkspacePreferences::isEnabled(const DocumentGroup& group) const {
    return !disabledGroups_.contains(group);
}

void WorkspacePreferences::setEnabled(bool enabled, const DocumentGroup& group) {
    if (enabled) {
        disabledGroups_.erase(group);
    } else {
        disabledGroups_.insert(group);
    }
}

void WorkspacePreferences::setPanelFraction(double fraction) {
    panelFraction_ = PanelWidth::normalized(fraction);
}

void WorkspacePreferences::moveGroup(const DocumentGroup& group, const DocumentGroup& target) {
    groupOrder_ = DocumentGroupOrder::moving(group, target, std::move(groupOrder_));
}

void WorkspacePreferences::reconcileGroups(const std::vector<DocumentGroup>& groups) {
    const auto exists = [&](const DocumentGroup& group) {
        return std::find(groups.begin(), groups.end(), group) != groups.end();
    };
    // Surviving groups keep their relative order and new ones go to the end: a stored order A, B,
    // C reconciled with B, D, C becomes B, C, D.
    std::erase_if(groupOrder_, [&](const DocumentGroup& group) { return !exists(group); });
    for (const DocumentGroup& group : groups) {
        if (std::find(groupOrder_.begin(), groupOrder_.end(), group) == groupOrder_.end()) groupOrder_.push_back(group);
    }
    // A group that disappears also loses its hidden state, so it is enabled if it comes back
    // later. An empty list clears both collections.
    std::erase_if(disabledGroups_, [&](const DocumentGroup& group) { return !exists(group); });
}

bool WorkspacePreferences::save(UserDefaults& defaults) const {
    // A std::set iterates in ascending key order, which is the stored order of the hidden groups.
    Json disabled = Json::array();
    for (const DocumentGroup& group : disabledGroups_) disabled.push_back(group.rawValue());
    Json order = Json::array();
    for (const DocumentGroup& group : groupOrder_) order.push_back(group.rawValue());

    bool saved = defaults.set(disabledGroupsKey, std::move(disabled));
    // The call to set stands to the left of && so that it runs even after an earlier failure; the
    // other way round, one failed key would keep the rest from being written.
    saved = defaults.set(panelEdgeKey, std::string(toString(panelEdge))) && saved;
    saved = defaults.set(panelFractionKey, panelFraction_) && saved;
    saved = defaults.set(cardDisplayModeKey, std::string(toString(cardDisplayMode))) && saved;
    saved = defaults.set(groupOrderKey, std::move(order)) && saved;
    saved = defaults.set(showsGroupNavigationKey, showsGroupNavigation) && saved;
    return saved;
}

namespace WorkspaceInstancePreferences {

std::string suiteName(int instanceNumber) {
    return "com.varnel.app.workspace." + std::to_string(instanceNumber);
}

// The flag in the target makes this a one-time copy: later calls return at once and leave changes
// made in the target since then alone.
void seed(UserDefaults& target, const UserDefaults& source) {
    if (target.boolean(initializedKey).value_or(false)) return;
    for (std::string_view key : keys) {
        // A key the source lacks is skipped, so the target keeps whatever it has there.
        if (auto value = source.object(key)) target.set(key, std::move(*value));
    }
    // Set last, so a run cut short before this point is repeated by the next call.
    target.set(initializedKey, true);
}

}  // namespace WorkspaceInstancePreferences

}  // namespace zorlan
