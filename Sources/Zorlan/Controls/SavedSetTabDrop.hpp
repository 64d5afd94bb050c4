#pragma once

#include <optional>
#include <string>

#include "Zorlan/SavedSets/DropItem.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

class WorkspaceController;

// What a folder tab proposes while a drag hovers over it.
enum class FolderTabDropProposal { none, move, copy };

// The drop target of one folder tab. A drag carrying the folder tab type is a tab drag, which reorders the folders;
// any other drag carries cards, files or text into the folder («Все»: into a new folder). Made anew for every
// rendering of the tab; the drag state lives in the three bound values of the side panel, shared by every tab.
// Main thread only.
//
// A tab drag counts only from the program's own drag in progress: the folder tab type from anywhere else is text
// another program made up, and a dragged folder left behind by a drag that ended elsewhere must not lend it weight.
struct SavedSetTabDrop {
    std::optional<Uuid> target;  // none: «Все»
    WorkspaceController& controller;
    std::optional<Uuid>& source;                    // the dragged folder tab
    std::optional<Uuid>& highlightedTarget;         // the tab marked for a reorder
    std::optional<std::string>& fileTarget;         // the key of the tab marked for items

    bool validateDrop(const DropInfo& info) const;
    // Marks this tab for the kind of drag, when the drag is valid.
    void dropEntered(const DropInfo& info);
    FolderTabDropProposal dropUpdated(const DropInfo& info) const;
    // Clears only the marks that still name this tab, so a quick move onto a neighbour keeps the neighbour's.
    void dropExited(const DropInfo& info);
    // Reorders or hands the items over; then clears all three values, whatever the outcome.
    bool performDrop(const DropInfo& info);

    static bool isTabDrag(const DropInfo& info);
};

}  // namespace zorlan
