/*
 * Builds the folder tab bar from the controller's library and the current drag state, and carries
 * clicks, menu choices and drags on tabs back to the controller. FolderTabBarModel::make is the
 * reading side and yields plain values. PanelFolderTabActions is the acting side: it locks the
 * controller for each event, hands the work to the free functions or to a SavedSetTabDrop, and
 * after a drag enters, leaves or drops calls back so that the bar can be drawn again. Both sides
 * depend on the same FolderTabDragState, which must outlive the single events of a drag.
 */
#include "Zorlan/Controls/FolderTabs.hpp"

#include <algorithm>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedCardDrag.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// The position counts folders only, without the «Все» tab, so it is one less than the tab's place
// in the bar.
std::optional<std::size_t> folderTabIndex(const SavedSetsLibrary& library, const Uuid& id) {
    const auto found = std::find_if(library.folders.begin(), library.folders.end(),
                                    [&](const SavedSet& folder) { return folder.id == id; });
    if (found == library.folders.end()) return std::nullopt;
    return static_cast<std::size_t>(found - library.folders.begin());
}

FolderTab makeFolderTab(const std::optional<Uuid>& id, const std::string& name, std::size_t count, bool selected,
                        const FolderTabDragState& drag, const SavedSetsLibrary& library) {
    FolderTab tab;
    tab.id = id;
    tab.key = folderTabKey(id);
    tab.name = name;
    tab.count = count;
    const std::string digits = std::to_string(count);
    // A count of 0 sets no count text, while the accessibility value below still speaks the
    // number, 0 included.
    if (count >= 1) tab.countText = digits;
    tab.selected = selected;
    tab.identifier = "saved-set-" + tab.key;
    tab.help = id ? L("Показать папку «%1$@». Перетащите заголовок, чтобы изменить порядок, или добавьте сюда файл.",
                      name)
                  : L("Все открытые документы этой панели");
    tab.accessibilityLabel = L("Папка %1$@", name);
    tab.accessibilityValue = selected ? L("Выбрана, файлов: %1$@", digits) : L("Файлов: %1$@", digits);
    // File drops are matched by key, so the «Все» tab can be highlighted too, under the key "all".
    // The insertion edge is matched by folder id and is left out for that tab.
    tab.dropHighlighted = drag.folderDropTarget == tab.key;
    tab.insertionEdge = folderInsertionEdge(library, id, drag);
    tab.isFolder = id.has_value();
    // Only folder tabs accept the folder drag type, in line with folderInsertionEdge, which gives
    // the «Все» tab no edge: it stays first and takes no part in reordering.
    if (id)
        tab.acceptedTypes = {savedSetDragType, savedCardDragType, fileURLType, utf8PlainTextType};
    else
        tab.acceptedTypes = {savedCardDragType, fileURLType, utf8PlainTextType};
    return tab;
}

}  // namespace

std::string folderTabKey(const std::optional<Uuid>& folderID) {
    return folderID ? folderID->uuidString() : std::string("all");
}

std::optional<FolderTabEdge> folderInsertionEdge(const SavedSetsLibrary& library, const std::optional<Uuid>& id,
                                                 const FolderTabDragState& drag) {
    if (!id) return std::nullopt;
    if (drag.folderReorderTarget != id) return std::nullopt;
    if (!drag.draggedSavedSetID) return std::nullopt;
    const auto dragged = folderTabIndex(library, *drag.draggedSavedSetID);
    const auto target = folderTabIndex(library, *id);
    // Either folder may have left the library during the drag, and a folder over its own tab would
    // not move; neither case shows an edge.
    if (!dragged || !target || *dragged == *target) return std::nullopt;
    // The mark stands on the far side as seen from the dragged tab. With folders A, B and C,
    // dragging A (0) over C (2) marks the trailing edge of C, and dragging C over A marks the
    // leading edge of A.
    return *dragged < *target ? FolderTabEdge::trailing : FolderTabEdge::leading;
}

FolderTabBarModel FolderTabBarModel::make(const WorkspaceController& controller, const FolderTabDragState& drag) {
    FolderTabBarModel bar;
    bar.canEdit = controller.canEditSavedSets();
    // This is a reference, not a copy, so the library must not change until the bar is built.
    const SavedSetsLibrary& library = controller.savedSets.library.get();
    const auto active = controller.activeSavedSetID();
    // The first tab counts the documents the controller lists for no folder, while the folder tabs
    // below count the file ids stored in each folder.
    bar.tabs.push_back(makeFolderTab(std::nullopt, L("Все"), controller.documentsInSavedSet(std::nullopt).size(),
                                     !active, drag, library));
    for (const auto& folder : library.folders)
        bar.tabs.push_back(
            makeFolderTab(folder.id, folder.name, folder.fileIDs.size(), active == folder.id, drag, library));
    const auto& request = *controller.savedSetTabRevealRequest;
    // The token is passed on for any request, but the key only when the requested folder is the
    // active one. A request for another folder therefore gives a token without a key.
    if (request) bar.revealToken = request->token;
    bar.revealKey = folderTabRevealKey(request, active);
    return bar;
}

std::string folderAddHelp() {
    return L("Создать папку документов");
}

void clickFolderTab(WorkspaceController& controller, const std::optional<Uuid>& id) {
    controller.selectSavedSet(id, false);
}

void addFolder(WorkspaceController& controller) {
    controller.presentSavedSetEditor(std::nullopt, std::nullopt);
}

// Whether the entries are enabled is decided once, when the menu is built; the folder is looked up
// again when an entry is chosen. The entries hold the controller weakly, so an open menu does not
// keep it alive.
MenuModel folderTabMenu(const std::weak_ptr<WorkspaceController>& controller, const Uuid& folderID) {
    const auto panel = controller.lock();
    const bool editable = panel && panel->canEditSavedSets();
    // The folder as it stands when the entry is chosen: a folder deleted meanwhile is acted on no more.
    const auto current = [controller, folderID]() -> std::pair<std::shared_ptr<WorkspaceController>,
                                                                std::optional<SavedSet>> {
        const auto owner = controller.lock();
        if (!owner) return {nullptr, std::nullopt};
        const SavedSet* folder = owner->savedSets.library->folder(folderID);
        if (!folder) return {nullptr, std::nullopt};
        // The owner is returned only together with a folder, so the entries need to check the
        // owner alone before using both. The folder is a copy and stays intact while the
        // controller changes the library, and the shared pointer keeps the controller alive for
        // the length of the action.
        return {owner, *folder};
    };
    MenuModel menu;
    menu.items.push_back(MenuItem{.title = L("Переименовать…"),
                                  .enabled = editable,
                                  .identifier = "saved-set-rename",
                                  .action =
                                      [current] {
                                          const auto [owner, folder] = current();
                                          if (owner) owner->presentSavedSetEditor(folder, std::nullopt);
                                      }});
    menu.items.push_back(MenuItem::separatorItem());
    menu.items.push_back(MenuItem{.title = L("Удалить папку…"),
                                  .enabled = editable,
                                  .destructive = true,
                                  .identifier = "saved-set-delete",
                                  .action =
                                      [current] {
                                          const auto [owner, folder] = current();
                                          if (owner) owner->removeSavedSet(*folder);
                                      }});
    return menu;
}

DropItem beginFolderTabDrag(const WorkspaceController& controller, std::optional<Uuid>& draggedSavedSetID,
                            const Uuid& folderID) {
    DropItem item;
    // When editing is not allowed the item comes back without data and the dragged id stays as it
    // was, so nothing is recorded as being dragged.
    if (!controller.canEditSavedSets()) return item;
    draggedSavedSetID = folderID;
    const std::string text = folderID.uuidString();
    savedSetReorderLogger().notice("Begin source=" + text);
    // Both types carry the same id text. The folder type is what tells this drag apart from
    // ordinary plain text.
    item.registerData(savedSetDragType, text, true);
    item.registerData(utf8PlainTextType, text, true);
    return item;
}

std::optional<std::string> folderTabRevealKey(const std::optional<SavedSetTabRevealRequest>& request,
                                              const std::optional<Uuid>& activeSavedSetID) {
    if (!request) return std::nullopt;
    // Both sides are optional, so a request for no folder matches when no folder is active and
    // gives "all". A request whose folder is not, or no longer, the active one gives no key.
    if (request->folderID != activeSavedSetID) return std::nullopt;
    return folderTabKey(request->folderID);
}

namespace {

// Connects the tab bar's events to the panel. The controller is held weakly and locked anew in
// each call; once it is gone, clicks do nothing, drags are answered with none or false, and a menu
// has its entries disabled.
class PanelFolderTabActions final : public FolderTabActions {
public:
    PanelFolderTabActions(std::weak_ptr<WorkspaceController> controller, std::shared_ptr<FolderTabDragState> drag,
                          std::function<void()> dragStateChanged)
        : controller_(std::move(controller)), drag_(std::move(drag)), changed_(std::move(dragStateChanged)) {}

    void select(const std::optional<Uuid>& id) override {
        if (const auto panel = controller_.lock()) clickFolderTab(*panel, id);
    }
    void addFolder() override {
        // The qualifier is needed because this method hides the free function of the same name.
        if (const auto panel = controller_.lock()) zorlan::addFolder(*panel);
    }
    std::optional<DropItem> beginDrag(const Uuid& folderID) override {
        const auto panel = controller_.lock();
        // No item at all means the controller is gone; a refused drag instead returns an item
        // without data.
        if (!panel) return std::nullopt;
        return beginFolderTabDrag(*panel, drag_->draggedSavedSetID, folderID);
    }
    MenuModel menu(const Uuid& folderID) override { return folderTabMenu(controller_, folderID); }
    FolderTabDropProposal dragEntered(const std::optional<Uuid>& target, const DropInfo& info) override {
        const auto panel = controller_.lock();
        if (!panel) return FolderTabDropProposal::none;
        SavedSetTabDrop drop = dropOn(target, *panel);
        // Entering comes before the proposal is asked for, so the proposal reflects whatever the
        // entry changed. The callback runs last, once the drag state is settled for drawing.
        drop.dropEntered(info);
        const FolderTabDropProposal proposal = drop.dropUpdated(info);
        changed();
        return proposal;
    }
    FolderTabDropProposal dragMoved(const std::optional<Uuid>& target, const DropInfo& info) override {
        const auto panel = controller_.lock();
        // Moves arrive often within one tab, and unlike entering, leaving and dropping they do not
        // run the callback.
        return panel ? dropOn(target, *panel).dropUpdated(info) : FolderTabDropProposal::none;
    }
    void dragExited(const std::optional<Uuid>& target) override {
        const auto panel = controller_.lock();
        if (!panel) return;
        // An exit brings no drag information along, so an empty one is passed.
        dropOn(target, *panel).dropExited(DropInfo());
        changed();
    }
    bool dropped(const std::optional<Uuid>& target, const DropInfo& info) override {
        const auto panel = controller_.lock();
        if (!panel) return false;
        // The result is kept before the callback runs, as the callback may release this object.
        const bool taken = dropOn(target, *panel).performDrop(info);
        changed();
        return taken;
    }

private:
    // A drop object is made for each event and then thrown away, so what has to last from entering
    // to dropping belongs in the shared drag state, not in the drop.
    SavedSetTabDrop dropOn(const std::optional<Uuid>& target, WorkspaceController& controller) {
        return SavedSetTabDrop{
            .target = target,
            .controller = controller,
            .source = drag_->draggedSavedSetID,
            .highlightedTarget = drag_->folderReorderTarget,
            .fileTarget = drag_->folderDropTarget,
        };
    }
    void changed() {
        // A copy: drawing again may let go of these actions.
        if (const auto told = changed_) told();
    }

    std::weak_ptr<WorkspaceController> controller_;
    // Shared with the creator of these actions, so that the bar can be built from the same state
    // the drops work on.
    std::shared_ptr<FolderTabDragState> drag_;
    std::function<void()> changed_;
};

}  // namespace

std::shared_ptr<FolderTabActions> panelFolderTabActions(std::weak_ptr<WorkspaceController> controller,
                                                        std::shared_ptr<FolderTabDragState> drag,
                                                        std::function<void()> dragStateChanged) {
    return std::make_shared<PanelFolderTabActions>(std::move(controller), std::move(drag),
                                                   std::move(dragStateChanged));
}

const Logger& savedSetReorderLogger() {
    // Created on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const Logger logger{"com.zorlan.app", "SavedSetReorder"};
    return logger;
}

}  // namespace zorlan
