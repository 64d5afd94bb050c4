#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/PanelGeometry.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"

namespace zorlan {

// How cards look: window pictures or application icons.
enum class CardDisplayMode { thumbnails, icons };

inline constexpr std::array<CardDisplayMode, 2> allCardDisplayModes = {CardDisplayMode::thumbnails,
                                                                       CardDisplayMode::icons};

std::string_view toString(CardDisplayMode mode);
std::optional<CardDisplayMode> cardDisplayModeFromString(std::string_view rawValue);
// "Миниатюры" / "Значки", through the string table.
std::string title(CardDisplayMode mode);

// One panel instance's own settings, read from and written to the instance's user-defaults store. Reading never
// fails: a missing, mistyped or invalid value falls back to its default on its own.
class WorkspacePreferences {
public:
    // The defaults: nothing hidden, right edge, the narrowest width, icons, no jump bar, built-in groups in order.
    WorkspacePreferences();
    explicit WorkspacePreferences(const UserDefaults& defaults);
    // From stored raw values, by the same rules as reading a store.
    WorkspacePreferences(const std::vector<std::string>& disabledGroupKeys,
                         const std::optional<std::string>& panelEdgeRawValue, std::optional<double> panelFraction,
                         const std::optional<std::string>& cardDisplayModeRawValue,
                         const std::vector<std::string>& groupOrderKeys, bool showsGroupNavigation);

    const std::set<DocumentGroup>& disabledGroups() const { return disabledGroups_; }
    double panelFraction() const { return panelFraction_; }
    const std::vector<DocumentGroup>& groupOrder() const { return groupOrder_; }

    PanelEdge panelEdge = PanelEdge::right;
    CardDisplayMode cardDisplayMode = CardDisplayMode::icons;
    bool showsGroupNavigation = false;

    bool isEnabled(const DocumentGroup& group) const;
    void setEnabled(bool enabled, const DocumentGroup& group);
    // Stores the fraction brought into the panel's width limits.
    void setPanelFraction(double fraction);
    void moveGroup(const DocumentGroup& group, const DocumentGroup& target);
    // Aligns the order and the hidden groups with the groups that exist: deleted groups vanish from both, new ones
    // are appended to the order, shown.
    void reconcileGroups(const std::vector<DocumentGroup>& groups);

    // Writes all six keys; a persisted store saves them in one write of its file after the turn. False when a
    // persisted store cannot save its file.
    bool save(UserDefaults& defaults) const;

    friend bool operator==(const WorkspacePreferences&, const WorkspacePreferences&) = default;

    static constexpr std::string_view disabledGroupsKey = "disabledDocumentGroups";
    static constexpr std::string_view panelEdgeKey = "panelEdge";
    static constexpr std::string_view panelFractionKey = "panelFraction";
    static constexpr std::string_view cardDisplayModeKey = "cardDisplayMode";
    static constexpr std::string_view groupOrderKey = "documentGroupOrder";
    static constexpr std::string_view showsGroupNavigationKey = "showsGroupNavigation";

private:
    std::set<DocumentGroup> disabledGroups_;
    double panelFraction_ = 0.15;
    std::vector<DocumentGroup> groupOrder_;
};

// Prepares the store of a newly opened panel instance from the instance it was opened from.
namespace WorkspaceInstancePreferences {

// The keys a new instance takes over, in order. (The chosen folder tab, "selectedSavedSetID", is not among them.)
inline constexpr std::array<std::string_view, 10> keys = {
    "disabledDocumentGroups", "panelEdge",     "panelFraction",           "cardDisplayMode",  "documentGroupOrder",
    "documentColumns",        "windowColumns", "collapsedDocumentGroups", "panelDisplayUUID", "showsGroupNavigation",
};

// Marks a store that has been seeded; a store is seeded once in its life, even when its instance number is reused.
inline constexpr std::string_view initializedKey = "workspaceProfileInitialized";

// The defaults suite of instance n ≥ 2 ("com.varnel.app.workspace.2", …); instance 1 uses the standard store.
std::string suiteName(int instanceNumber);

// Copies the source's values under `keys` into the target unless the target is already seeded, then marks it.
void seed(UserDefaults& target, const UserDefaults& source);

}  // namespace WorkspaceInstancePreferences

}  // namespace zorlan
