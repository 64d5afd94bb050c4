#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Zorlan/Controls/CardCell.hpp"
#include "Zorlan/Controls/GroupReorderRules.hpp"
#include "Zorlan/Controls/MenuModel.hpp"
#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/OfficeDocument.hpp"

namespace zorlan {

class WorkspaceController;

// Consecutive cards of a group section that are drawn alike: application tiles (`icons`) or document cards. Never
// empty; identified by its first card.
struct CardRun {
    std::vector<OfficeDocument> documents;
    bool icons = false;

    std::uint64_t id() const { return documents.front().id; }
};

// The application key a card is counted under (its bundle id, or none).
using CardApplicationKey = std::function<std::optional<std::string>(const OfficeDocument&)>;

// Whether the card is drawn as an application tile: an application shortcut, or an application card whose
// application has fewer than two windows in the tab (`windows` by application key; no key counts as "") and that
// shows no folder (a Finder window's card names its folder).
bool drawsAsTile(const OfficeDocument& card, const std::map<std::string, int>& windows,
                 const std::optional<std::string>& key);

// Cuts a section's cards into runs of tiles and runs of document cards, keeping the card order.
std::vector<CardRun> cardRuns(const std::vector<OfficeDocument>& documents, const std::map<std::string, int>& windows,
                              const CardApplicationKey& key);
// The same with the panel's own application keys.
std::vector<CardRun> cardRuns(const WorkspaceController& controller, const std::vector<OfficeDocument>& documents,
                              const std::map<std::string, int>& windows);

// While a search is active the sections follow their own collapsed set, so collapsing during a search leaves the
// normal set alone.
bool groupCollapsed(const DocumentGroup& group, bool searchActive, const std::set<DocumentGroup>& collapsed,
                    const std::set<DocumentGroup>& searchCollapsed);
bool groupCollapsed(const WorkspaceController& controller, const DocumentGroup& group);

// The header row of a group section: the collapse button (chevron, group icon, title, count, drag handle) and its
// texts.
struct GroupSectionHeaderModel {
    static constexpr double sectionSpacing = 7, sectionTopPadding = 3;
    static constexpr double collapseSeconds = 0.18;  // a click's collapse or expansion, ease in and out
    static constexpr double rowSpacing = 5, rowMinimumHeight = 24, buttonMinimumHeight = 26;
    static constexpr double chevronPoints = 8, chevronWidth = 9;
    static constexpr double iconSide = 13;
    static constexpr double titlePoints = 10, countPoints = 9;
    static constexpr double handlePoints = 9, handleWidth = 12;
    static constexpr const char* chevronSymbol = "chevron.right";
    static constexpr const char* handleSymbol = "line.3.horizontal";

    std::string title;
    std::string count;         // the number of the section's cards, in decimal
    bool collapsed = false;
    double chevronDegrees = 90;  // 0 when collapsed (pointing right), 90 when expanded (pointing down)
    std::string help;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    std::string rowAccessibilityLabel;  // the whole row, one container

    static GroupSectionHeaderModel make(const std::string& title, std::size_t count, bool collapsed);
};

// The "…" menu of a section: save and close, or close without saving, the group's cards that a batch can close.
struct GroupSectionMenuModel {
    static constexpr double side = 22, symbolPoints = 12;
    static constexpr const char* symbol = "ellipsis";

    bool present = false;  // some card of the section can be closed in a batch
    bool enabled = false;
    std::string accessibilityLabel;
    std::string help;
    std::string saveTitle;
    std::string discardTitle;

    struct Inputs {
        std::string title;  // the group's display name
        bool searchActive = false;
        bool folderShown = false;  // a folder tab, not «Все»
        bool cardsAvailable = false;
        bool accessibilityAllowed = false;
    };
    static GroupSectionMenuModel make(const std::vector<OfficeDocument>& documents, const Inputs& inputs);

    // The two entries with a divider between them; the last one is destructive.
    MenuModel menu(std::function<void()> save, std::function<void()> discard) const;
};

// What one section shows, read from the panel at this moment.
struct GroupSectionState {
    DocumentGroup group;
    GroupSectionHeaderModel header;
    GroupSectionMenuModel menu;
    std::vector<CardRun> runs;  // empty while collapsed
};
GroupSectionState groupSectionState(const WorkspaceController& controller, const DocumentGroup& group,
                                    const std::vector<OfficeDocument>& documents,
                                    const std::map<std::string, int>& applicationWindows);

// The menu of the section with its entries wired to the panel: each closes the group's cards through
// `closeGroup`, as long as the panel lives.
MenuModel groupSectionMenu(const std::weak_ptr<WorkspaceController>& controller, const DocumentGroup& group,
                           const GroupSectionMenuModel& model);

// What the card list hands over for one group's section on every rendering of the list.
struct GroupSectionInputs {
    DocumentGroup group;
    std::vector<OfficeDocument> documents{};  // the group's cards that match the search, in card order
    std::map<std::string, int> applicationWindows{};
    bool inSavedSet = false;
    bool selectionVisible = true;
    bool compact = false;
};

// A run as its cells draw it.
struct CardRunModel {
    bool icons = false;
    std::vector<CardCellModel> cells{};  // never empty
};

// Everything one group section draws: its header (with the reorder marks of the header drag) and its menu, and, unless
// the group is collapsed, its runs of cells in the panel's card columns. It carries the cards it was made from,
// which the menu reads again when it opens.
struct GroupSectionModel {
    DocumentGroup group;
    std::vector<OfficeDocument> documents{};
    GroupSectionHeaderModel header{};
    GroupSectionMenuModel menu{};
    GroupReorderModel reorder{};
    std::vector<CardRunModel> runs{};  // empty while collapsed
    int columnCount = 1;

    // The section of `inputs` as the panel stands, with the panel's view state for its cells (the card drag and the
    // preview's hovered card; the inputs' own flags win over the context's).
    static GroupSectionModel make(const WorkspaceController& controller, const GroupSectionInputs& inputs,
                                  const CardCellContext& view);
};

// What a section's own controls do; its cells' and its header drag's come with it. The side panel binds them to its
// instance (panelGroupSectionActions); a widget test records them.
class GroupSectionActions : public CardCellActions, public GroupReorderActions {
public:
    // The header's click: collapses or expands the group in the set that applies now; whether the group changed.
    virtual bool toggleCollapsed(const DocumentGroup& group) = 0;
    // The "…" menu over the section's cards, built from the panel's state of the moment it opens.
    virtual MenuModel menu(const DocumentGroup& group, const std::vector<OfficeDocument>& documents) = 0;
};

// The section actions of a panel, while it lives: the cells' through the card drag they share, a header reorder
// through `animate`.
std::shared_ptr<GroupSectionActions> panelGroupSectionActions(std::weak_ptr<WorkspaceController> controller,
                                                              std::shared_ptr<CardDragState> drag,
                                                              AnimatedChange animate);

// The columns of a run's grid at a width: tiles fit as many cells of 52 to 72 points as the width allows, 6 apart;
// document cards take `columnCount` equal columns of at least 10 points, 8 apart. The columns are centred.
struct RunGridColumns {
    static constexpr double tileMinimum = 52, tileMaximum = 72, tileSpacing = 6;
    static constexpr double cardMinimum = 10, cardSpacing = 8;
    static constexpr double rowSpacing = 8;

    int count = 1;
    double cellWidth = 0;
    double spacing = 0;
    double leading = 0;  // the offset of the first column

    static RunGridColumns make(bool icons, double width, int columnCount);
    double x(int column) const { return leading + column * (cellWidth + spacing); }
};

}  // namespace zorlan
