// A group section of the side panel's card list as plain values: the runs its cards are cut into, its header and
// its close menu, read from the panel at the moment of asking.
#include "Zorlan/Controls/GroupSection.hpp"

#include <algorithm>
#include <cmath>

#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

// The first test that settles the matter wins: a shortcut is a tile whatever its folder or window
// count. For an ordinary application card without a folder, a count of 1 gives a tile and 2 gives
// a document card; an application absent from the map counts as 0 and so gives a tile.
bool drawsAsTile(const OfficeDocument& card, const std::map<std::string, int>& windows,
                 const std::optional<std::string>& key) {
    if (card.kind != OfficeKind::applications) return false;
    if (card.isApplicationShortcut) return true;
    // A Finder window is told from the others by the folder it shows, which only a card names.
    if (card.folderPath) return false;
    const auto found = windows.find(key.value_or(""));
    return (found == windows.end() ? 0 : found->second) < 2;
}

// Compares each card only with the run before it, so equal kinds that are not neighbours stay
// apart: tile, tile, card, tile becomes runs of 2, 1 and 1. No cards give no runs. A run is
// created with its first card already in it, which CardRun::id() relies on when it reads the
// front.
std::vector<CardRun> cardRuns(const std::vector<OfficeDocument>& documents, const std::map<std::string, int>& windows,
                              const CardApplicationKey& key) {
    std::vector<CardRun> runs;
    for (const auto& card : documents) {
        // The key is asked for application cards alone, because drawsAsTile rejects the other
        // kinds before it looks at the key.
        const bool icons = drawsAsTile(card, windows, card.kind == OfficeKind::applications ? key(card) : std::nullopt);
        if (!runs.empty() && runs.back().icons == icons)
            runs.back().documents.push_back(card);
        else
            runs.push_back(CardRun{.documents = {card}, .icons = icons});
    }
    return runs;
}

std::vector<CardRun> cardRuns(const WorkspaceController& controller, const std::vector<OfficeDocument>& documents,
                              const std::map<std::string, int>& windows) {
    // Capturing the panel by reference is enough here, since the key function is used only during
    // this call.
    return cardRuns(documents, windows, [&controller](const OfficeDocument& card) { return controller.bundleID(card); });
}

bool groupCollapsed(const DocumentGroup& group, bool searchActive, const std::set<DocumentGroup>& collapsed,
                    const std::set<DocumentGroup>& searchCollapsed) {
    // Both sets are const references of one type, so the choice picks one of them without copying
    // it.
    return (searchActive ? searchCollapsed : collapsed).contains(group);
}

// Drawing a section and toggling it both ask here, so a click acts on the same set that the header
// shows.
bool groupCollapsed(const WorkspaceController& controller, const DocumentGroup& group) {
    return groupCollapsed(group, controller.cardSearch.isActive(), *controller.collapsedGroups,
                          *controller.searchCollapsedGroups);
}

// The texts name what a click will do, so they run opposite to the state: a collapsed header
// offers to expand. The spoken value reuses the decimal count, so the two can't differ.
GroupSectionHeaderModel GroupSectionHeaderModel::make(const std::string& title, std::size_t count, bool collapsed) {
    GroupSectionHeaderModel model;
    model.title = title;
    model.count = std::to_string(count);
    model.collapsed = collapsed;
    model.chevronDegrees = collapsed ? 0 : 90;
    model.help = collapsed ? L("Нажмите, чтобы развернуть группу. Перетащите заголовок, чтобы изменить порядок.")
                           : L("Нажмите, чтобы свернуть группу. Перетащите заголовок, чтобы изменить порядок.");
    model.accessibilityLabel = collapsed ? L("Развернуть группу %1$@", title) : L("Свернуть группу %1$@", title);
    model.accessibilityValue = L("Документов: %1$@", model.count);
    model.rowAccessibilityLabel = L("Группа %1$@", title);
    return model;
}

GroupSectionMenuModel GroupSectionMenuModel::make(const std::vector<OfficeDocument>& documents,
                                                  const Inputs& inputs) {
    GroupSectionMenuModel model;
    model.present = std::ranges::any_of(documents, &OfficeDocument::canBatchClose);
    // With no card to close in a batch the texts stay empty and the menu disabled, so callers must
    // look at `present` first.
    if (!model.present) return model;
    // Either condition failing greys the entries out but leaves the menu present with its texts.
    model.enabled = inputs.cardsAvailable && inputs.accessibilityAllowed;
    model.accessibilityLabel = L("Действия группы %1$@", inputs.title);
    model.help = inputs.searchActive ? L("Закрыть найденные документы группы %1$@", inputs.title)
                                     : L("Закрыть документы группы %1$@", inputs.title);
    // The search is tested before the folder, so a search inside a folder tab speaks of the found
    // documents, not of the open ones.
    if (inputs.searchActive) {
        model.saveTitle = L("Сохранить и закрыть найденные");
        model.discardTitle = L("Закрыть найденные без сохранения");
    } else if (!inputs.folderShown) {
        model.saveTitle = L("Сохранить и закрыть все");
        model.discardTitle = L("Закрыть все без сохранения");
    } else {
        model.saveTitle = L("Сохранить и закрыть открытые");
        model.discardTitle = L("Закрыть открытые без сохранения");
    }
    return model;
}

// The entries stand at fixed places: 0 saves, 1 is the separator, 2 discards. Both share one
// `enabled`, so they are greyed out together.
MenuModel GroupSectionMenuModel::menu(std::function<void()> save, std::function<void()> discard) const {
    MenuModel menu;
    menu.items.push_back(MenuItem{.title = saveTitle, .enabled = enabled, .action = std::move(save)});
    menu.items.push_back(MenuItem::separatorItem());
    menu.items.push_back(
        MenuItem{.title = discardTitle, .enabled = enabled, .destructive = true, .action = std::move(discard)});
    return menu;
}

namespace {

// Shared by the drawn section and by the menu as it opens, so both follow the same rules. The
// title is passed in because each caller has already looked it up.
GroupSectionMenuModel sectionMenuOnPanel(const WorkspaceController& controller, const std::string& title,
                                         const std::vector<OfficeDocument>& documents) {
    return GroupSectionMenuModel::make(documents, {.title = title,
                                                   .searchActive = controller.cardSearch.isActive(),
                                                   .folderShown = controller.activeSavedSetID().has_value(),
                                                   .cardsAvailable = controller.cardsAvailable(),
                                                   .accessibilityAllowed = *controller.accessibilityAllowed});
}

}  // namespace

// The count is taken from all the documents passed in, even when collapsed: five cards in a
// collapsed group give a header of "5" and no runs. Skipping the runs there also saves asking for
// the application keys.
GroupSectionState groupSectionState(const WorkspaceController& controller, const DocumentGroup& group,
                                    const std::vector<OfficeDocument>& documents,
                                    const std::map<std::string, int>& applicationWindows) {
    const std::string title = controller.applicationGroups.rules->title(group);
    const bool collapsed = groupCollapsed(controller, group);
    GroupSectionState state{.group = group,
                            .header = GroupSectionHeaderModel::make(title, documents.size(), collapsed),
                            .menu = sectionMenuOnPanel(controller, title, documents),
                            .runs = {}};
    if (!collapsed) state.runs = cardRuns(controller, documents, applicationWindows);
    return state;
}

MenuModel groupSectionMenu(const std::weak_ptr<WorkspaceController>& controller, const DocumentGroup& group,
                           const GroupSectionMenuModel& model) {
    // Makes one action per close mode. Each action holds the panel weakly, so an open menu doesn't
    // keep it alive, and passes on only the group and the mode, not the cards the menu was built
    // from.
    const auto closing = [controller, group](DocumentCloseMode mode) {
        return [controller, group, mode] {
            if (const auto panel = controller.lock()) panel->closeGroup(group, mode);
        };
    };
    return model.menu(closing(DocumentCloseMode::saving), closing(DocumentCloseMode::discarding));
}

// Takes the section's state once, then turns each run into cells in the same order. As no run is
// empty, no cell run is either. A collapsed group has no runs, so no cells are made for it.
GroupSectionModel GroupSectionModel::make(const WorkspaceController& controller, const GroupSectionInputs& inputs,
                                          const CardCellContext& view) {
    const GroupSectionState state =
        groupSectionState(controller, inputs.group, inputs.documents, inputs.applicationWindows);
    GroupSectionModel model{.group = inputs.group,
                            .documents = inputs.documents,
                            .header = state.header,
                            .menu = state.menu,
                            .reorder = GroupReorderModel::make(&controller, inputs.group),
                            .runs = {},
                            .columnCount = static_cast<int>(*controller.columnCount)};
    // A copy, because the section's own two flags replace those of the shared view context, which
    // must stay as it is for the caller.
    CardCellContext context = view;
    context.inSavedSet = inputs.inSavedSet;
    context.selectionVisible = inputs.selectionVisible;
    for (const auto& run : state.runs) {
        CardRunModel cells{.icons = run.icons, .cells = {}};
        // Every cell gets the `icons` of its run, so the cells agree with the grid chosen for that
        // run.
        for (const auto& card : run.documents)
            cells.cells.push_back(CardCellModel::make(controller, card, run.icons, context));
        model.runs.push_back(std::move(cells));
    }
    return model;
}

namespace {

// Handles the collapse and the menu itself, and hands card events to one helper and header drag
// events to another, all three bound to the same panel.
class PanelGroupSectionActions final : public GroupSectionActions {
public:
    // The weak pointer is copied into each member rather than moved, since the later initialisers
    // still read it.
    PanelGroupSectionActions(std::weak_ptr<WorkspaceController> controller, std::shared_ptr<CardDragState> drag,
                             AnimatedChange animate)
        : controller_(controller),
          cells_(panelCardCellActions(controller, std::move(drag))),
          reorder_(panelGroupReorderActions(controller, std::move(animate))) {}

    bool toggleCollapsed(const DocumentGroup& group) override {
        const auto panel = controller_.lock();
        if (!panel) return false;
        // Read at the click, from the set that applies at that moment.
        const bool collapsed = groupCollapsed(*panel, group);
        panel->setGroupCollapsed(group, !collapsed);
        // Read again after the change, so the result tells whether the panel really took it, not
        // merely that it was asked.
        return groupCollapsed(*panel, group) != collapsed;
    }
    // Title, availability and search state are read anew here, so they may differ from those last
    // drawn. The lock lasts only for this call, as the entries keep a weak pointer. Without a
    // panel the menu is empty.
    MenuModel menu(const DocumentGroup& group, const std::vector<OfficeDocument>& documents) override {
        const auto panel = controller_.lock();
        if (!panel) return {};
        const std::string title = panel->applicationGroups.rules->title(group);
        return groupSectionMenu(panel, group, sectionMenuOnPanel(*panel, title, documents));
    }

    void click(const OfficeDocument& card, bool commandHeld) override { cells_->click(card, commandHeld); }
    void close(std::uint64_t card) override { cells_->close(card); }
    MenuModel actionsMenu(const OfficeDocument& card) override { return cells_->actionsMenu(card); }
    void toggleSelection(const OfficeDocument& card) override { cells_->toggleSelection(card); }
    void bringForward(const OfficeDocument& card) override { cells_->bringForward(card); }
    MenuModel moveMenu(std::uint64_t card) override { return cells_->moveMenu(card); }
    // This begins a drag of a card; `begin` below begins one of the group's header. The two go to
    // different helpers.
    std::optional<DropItem> beginDrag(const OfficeDocument& card) override { return cells_->beginDrag(card); }
    void dragEnded() override { cells_->dragEnded(); }
    DropOperation dragEntered(std::uint64_t target, const DropInfo& info) override {
        return cells_->dragEntered(target, info);
    }
    DropOperation dragMoved(std::uint64_t target, const DropInfo& info) override {
        return cells_->dragMoved(target, info);
    }
    void dragExited(std::uint64_t target) override { cells_->dragExited(target); }
    bool dropped(std::uint64_t target, const DropInfo& info) override { return cells_->dropped(target, info); }

    // From here on the calls concern the header drag. The helper locks the panel itself, so no
    // check is needed here.
    bool canDrag() override { return reorder_->canDrag(); }
    bool begin(const DocumentGroup& source) override { return reorder_->begin(source); }
    void hover(const std::optional<DocumentGroup>& target) override { reorder_->hover(target); }
    void drop(const DocumentGroup& source, const std::optional<DocumentGroup>& destination) override {
        reorder_->drop(source, destination);
    }
    void cancel() override { reorder_->cancel(); }

private:
    std::weak_ptr<WorkspaceController> controller_;
    std::shared_ptr<CardCellActions> cells_;
    std::shared_ptr<GroupReorderActions> reorder_;
};

}  // namespace

std::shared_ptr<GroupSectionActions> panelGroupSectionActions(std::weak_ptr<WorkspaceController> controller,
                                                              std::shared_ptr<CardDragState> drag,
                                                              AnimatedChange animate) {
    return std::make_shared<PanelGroupSectionActions>(std::move(controller), std::move(drag), std::move(animate));
}

// Settles the column count first, then the cell width, then the margin that centres the result.
// Tiles at width 160 give 2 columns; the share of 77 is capped at 72, 150 points are used and 5
// are left on each side. Cards at width 300 in 2 columns are 146 wide and leave no margin.
RunGridColumns RunGridColumns::make(bool icons, double width, int columnCount) {
    RunGridColumns columns;
    // A negative width counts as 0, and so does NaN, because the comparison with it fails and
    // std::max keeps its first argument.
    width = std::max(0.0, width);
    if (icons) {
        columns.spacing = tileSpacing;
        // A row of n tiles has n - 1 gaps, so one gap is added to the width before dividing by
        // tile plus gap: 110 gives 116 / 58 = 2 tiles, while 109 gives 1. At least one column is
        // kept, as the next line divides by the count.
        columns.count = std::max(1, static_cast<int>(std::floor((width + tileSpacing) / (tileMinimum + tileSpacing))));
        const double share = (width - tileSpacing * (columns.count - 1)) / columns.count;
        columns.cellWidth = std::min(tileMaximum, share);
    } else {
        columns.spacing = cardSpacing;
        // A count of 0 becomes 1, which keeps the division below valid, and anything above 3
        // becomes 3.
        columns.count = std::clamp(columnCount, 1, 3);
        const double share = (width - cardSpacing * (columns.count - 1)) / columns.count;
        // The minimum can make the row wider than the space: 3 columns in 20 points have a share
        // of about 1.3, are drawn 10 wide and use 46.
        columns.cellWidth = std::max(cardMinimum, share);
    }
    const double used = columns.count * columns.cellWidth + columns.spacing * (columns.count - 1);
    // When the columns need more than the width, the margin stays at 0 rather than going negative,
    // so the first column still starts at the left edge.
    columns.leading = std::max(0.0, (width - used) / 2);
    return columns;
}

}  // namespace zorlan
