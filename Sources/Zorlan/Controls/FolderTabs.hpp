#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Zorlan/Controls/MenuModel.hpp"
#include "Zorlan/Controls/SavedSetTabDrop.hpp"
#include "Zorlan/SavedSets/DropItem.hpp"
#include "Zorlan/SavedSets/SavedSetTabRevealRequest.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

struct SavedSetsLibrary;
class WorkspaceController;

// The measures of the folder tab bar.
namespace folderTabStyle {
inline constexpr double height = 27, maximumWidth = 140, horizontalPadding = 7, labelSpacing = 4, tabSpacing = 3;
inline constexpr double cornerRadius = 6, selectedFill = 0.09, unselectedFill = 0.025;
inline constexpr double nameSize = 11, countSize = 9;
inline constexpr double dropLineWidth = 1, dropLineOpacity = 0.7;
inline constexpr double markWidth = 3, markHeight = 22, markCornerRadius = 2, markOffset = 2;
inline constexpr double addWidth = 24, addHeight = 27, addSymbolSize = 11, barSpacing = 4, bottomPadding = 6;
// The scroll that brings a revealed tab into view (none with reduce motion on).
inline constexpr double revealDuration = 0.18;
}  // namespace folderTabStyle

// A tab's key: "all" for «Все», else the folder id's upper-case UUID text. It is the tab's scroll identity, the suffix
// of its accessibility identifier and the value the drop highlight names.
std::string folderTabKey(const std::optional<Uuid>& folderID);

// Which edge of a tab the reorder insertion mark sits on.
enum class FolderTabEdge { leading, trailing };

// The side panel's state of folder tab drags, shared by the tab bar and the tabs' drop targets.
struct FolderTabDragState {
    std::optional<Uuid> draggedSavedSetID;        // the folder tab being dragged to reorder
    std::optional<Uuid> folderReorderTarget;      // the folder tab under a reorder drag
    std::optional<std::string> folderDropTarget;  // the key of the tab under a drag of cards, files or text
};

// Where the reorder mark is drawn on the tab of `id`: none on «Все», on a tab the drag is not over, without a dragged
// folder, when either folder is not in the library or over the dragged tab itself; else the trailing edge when the
// dragged folder stands before the target (a drop puts it right after) and the leading edge when after it.
std::optional<FolderTabEdge> folderInsertionEdge(const SavedSetsLibrary& library, const std::optional<Uuid>& id,
                                                 const FolderTabDragState& drag);

// One tab as the bar draws it.
struct FolderTab {
    std::optional<Uuid> id;  // none: «Все»
    std::string key;
    std::string name;
    std::size_t count = 0;
    std::string countText;  // empty when the count is 0
    bool selected = false;
    std::string identifier;  // "saved-set-" + key
    std::string help;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    bool dropHighlighted = false;  // a drag of items hovers it
    std::optional<FolderTabEdge> insertionEdge;
    // Folder tabs only: they can be dragged and have the rename and delete menu.
    bool isFolder = false;
    // The drag types the tab takes, in order.
    std::vector<std::string_view> acceptedTypes;

    friend bool operator==(const FolderTab&, const FolderTab&) = default;
};

// The whole bar: «Все», then one tab per folder in library order, whether folders can be edited now (the add
// button, both menu entries and tab drags), and the panel's latest reveal request: its token, and the key of the tab
// it scrolls into view when it names the tab shown (folderTabRevealKey).
struct FolderTabBarModel {
    std::vector<FolderTab> tabs;
    bool canEdit = false;
    std::optional<Uuid> revealToken;
    std::optional<std::string> revealKey;

    static FolderTabBarModel make(const WorkspaceController& controller, const FolderTabDragState& drag);
    friend bool operator==(const FolderTabBarModel&, const FolderTabBarModel&) = default;
};

// The add button's texts and identifier.
inline constexpr std::string_view folderAddIdentifier = "saved-set-add";
std::string folderAddHelp();

// A tab's click: shows that tab (the controller refuses while it must).
void clickFolderTab(WorkspaceController& controller, const std::optional<Uuid>& id);
// The add button's click: the sheet that creates a folder.
void addFolder(WorkspaceController& controller);

// A folder tab's context menu: "Переименовать…", a separator and the destructive "Удалить папку…", both enabled only
// while folders can be edited; they act on the folder as it stands when chosen, while the panel lives.
MenuModel folderTabMenu(const std::weak_ptr<WorkspaceController>& controller, const Uuid& folderID);

// A folder tab's drag begins. While folders cannot be edited the drag carries nothing and nothing else happens;
// otherwise the folder becomes the dragged one, the start is logged and the item carries the folder id's text under
// the folder tab type and as plain text, both for this process only.
DropItem beginFolderTabDrag(const WorkspaceController& controller, std::optional<Uuid>& draggedSavedSetID,
                            const Uuid& folderID);

// The tab a reveal request scrolls to: its key when it names the tab shown, none otherwise (and for no request).
std::optional<std::string> folderTabRevealKey(const std::optional<SavedSetTabRevealRequest>& request,
                                              const std::optional<Uuid>& activeSavedSetID);

// What the folder tab bar's controls do. The side panel binds them to its instance and its folder tab drag state
// (panelFolderTabActions); a widget test records them.
class FolderTabActions {
public:
    virtual ~FolderTabActions() = default;
    // A tab's click (`id` none: «Все»).
    virtual void select(const std::optional<Uuid>& id) = 0;
    // The add button's click.
    virtual void addFolder() = 0;
    // A folder tab's drag begins: the item it carries (beginFolderTabDrag); none once the panel has gone.
    virtual std::optional<DropItem> beginDrag(const Uuid& folderID) = 0;
    // A folder tab's context menu (folderTabMenu).
    virtual MenuModel menu(const Uuid& folderID) = 0;
    // A drag over the tab of `target` entering, moving, leaving and dropping (SavedSetTabDrop).
    virtual FolderTabDropProposal dragEntered(const std::optional<Uuid>& target, const DropInfo& info) = 0;
    virtual FolderTabDropProposal dragMoved(const std::optional<Uuid>& target, const DropInfo& info) = 0;
    virtual void dragExited(const std::optional<Uuid>& target) = 0;
    virtual bool dropped(const std::optional<Uuid>& target, const DropInfo& info) = 0;
};

// The actions of a panel's folder tab bar: each acts on the instance while it lives, through the drag state the
// tabs share; `dragStateChanged` is told after a drag entered, left or dropped on a tab, to draw the marks again.
std::shared_ptr<FolderTabActions> panelFolderTabActions(std::weak_ptr<WorkspaceController> controller,
                                                        std::shared_ptr<FolderTabDragState> drag,
                                                        std::function<void()> dragStateChanged);

// The folder reordering log ("SavedSetReorder").
const Logger& savedSetReorderLogger();

}  // namespace zorlan
