#pragma once

#include <cstdint>
#include <optional>

#include "Zorlan/SavedSets/DropItem.hpp"
#include "ZorlanFoundation/Published.hpp"

namespace zorlan {

class WorkspaceController;

// What a drop target proposes while a drag hovers over it.
enum class DropOperation { move, cancel };

// The drop target of one card for reordering cards by dragging one onto another. Made anew for every rendering of
// the card; all the drag's state lives in the two bound values, the side panel's (`CardDragState`), so the targets
// of all cards share it. Whether two cards may swap places and whether the move waits for the release are the
// panel's rules; the order itself is changed by `WorkspaceController::reorder`. Main thread only.
//
// Only the card drag this panel started counts: the drop must come from the program's own drag in progress (a
// plain-text drag from anywhere else, or a folder tab's, is never taken for a card) and the panel must have a
// dragged card.
struct DocumentReorderDrop {
    std::uint64_t target = 0;
    WorkspaceController& controller;
    Published<std::optional<std::uint64_t>>& source;      // the dragged card
    Published<std::optional<std::uint64_t>>& lastTarget;  // the card last entered

    // Whether a drag is one for the card at all: the card takes every drag that carries plain text, valid or not,
    // and a drag it takes is its own to refuse, never passed on to the list behind it. Any other drag (files from
    // elsewhere) is not the card's and goes on to the list.
    static bool takes(const DropInfo& info);
    bool validateDrop(const DropInfo& info) const;
    // Logs the entry; moves the dragged card at once over a valid target when the move is not kept for the
    // release, once per entry.
    void dropEntered(const DropInfo& info);
    DropOperation dropUpdated(const DropInfo& info) const;
    void dropExited(const DropInfo& info);
    // Makes a move kept for the release, if the panel still allows it; clears both values; always true.
    bool performDrop(const DropInfo& info);
};

}  // namespace zorlan
