/*
 * Decides what a drag over a folder tab may do, marks the tab and carries out the drop. Entering,
 * updating and dropping all go through validateDrop, so the mark, the proposal and the outcome
 * follow the same rules.
 */
#include "Zorlan/Controls/SavedSetTabDrop.hpp"

#include "Zorlan/Controls/FolderTabs.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedCardDrag.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"

namespace zorlan {

bool SavedSetTabDrop::isTabDrag(const DropInfo& info) {
    return info.hasItemsConforming({savedSetDragType});
}

bool SavedSetTabDrop::validateDrop(const DropInfo& info) const {
    if (!controller.canEditSavedSets()) return false;
    if (!isTabDrag(info)) return info.hasItemsConforming({savedCardDragType, fileURLType, utf8PlainTextType});
    if (!info.fromOwnDrag()) return false;
    // The tab without a folder can't take part in a reorder, and a tab dropped on itself is
    // refused.
    if (!target || !source || *source == *target) return false;
    const SavedSetsLibrary& library = controller.savedSets.library.get();
    // Both folders are looked up again, as either may have left the library since the drag began.
    return library.folder(source) && library.folder(target);
}

void SavedSetTabDrop::dropEntered(const DropInfo& info) {
    if (!validateDrop(info)) return;
    if (isTabDrag(info))
        highlightedTarget = target;
    else
        fileTarget = folderTabKey(target);
}

FolderTabDropProposal SavedSetTabDrop::dropUpdated(const DropInfo& info) const {
    if (!validateDrop(info)) return FolderTabDropProposal::none;
    return isTabDrag(info) ? FolderTabDropProposal::move : FolderTabDropProposal::copy;
}

void SavedSetTabDrop::dropExited(const DropInfo&) {
    if (highlightedTarget == target) highlightedTarget = std::nullopt;
    if (fileTarget && *fileTarget == folderTabKey(target)) fileTarget = std::nullopt;
}

bool SavedSetTabDrop::performDrop(const DropInfo& info) {
    bool taken = false;
    // Validated again at the drop, because the library or the right to edit may have changed since
    // the last hover.
    if (validateDrop(info)) {
        if (!isTabDrag(info))
            taken = controller.acceptSavedSetDrop(
                info.itemsConforming({savedCardDragType, fileURLType, utf8PlainTextType}), target);
        else if (source && target)
            taken = controller.reorderSavedSet(*source, *target);
    }
    // Cleared only now, since the reorder above still reads the source.
    source = std::nullopt;
    highlightedTarget = std::nullopt;
    fileTarget = std::nullopt;
    return taken;
}

}  // namespace zorlan
