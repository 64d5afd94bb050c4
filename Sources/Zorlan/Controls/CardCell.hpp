#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Zorlan/Controls/ApplicationTileModel.hpp"
#include "Zorlan/Controls/DocumentCardModel.hpp"
#include "Zorlan/Controls/MenuModel.hpp"
#include "Zorlan/SavedSets/DropItem.hpp"
#include "ZorlanCore/OfficeDocument.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Published.hpp"

namespace zorlan {

class WorkspaceController;

// The side panel's card drag, shared by every cell of the panel: the card being dragged and the card its drag last
// entered. A drag this panel started sets the first; the cells' drop targets keep the second and clear both on a
// drop; the panel clears both when the drag ends anywhere else.
struct CardDragState {
    Published<std::optional<std::uint64_t>> draggedDocumentID;
    Published<std::optional<std::uint64_t>> lastDragTarget;

    void clear() {
        if (draggedDocumentID->has_value()) draggedDocumentID = std::nullopt;
        if (lastDragTarget->has_value()) lastDragTarget = std::nullopt;
    }
};

// What a cell knows of its section and of the panel's view state.
struct CardCellContext {
    bool inSavedSet = false;
    bool selectionVisible = true;  // false in the still preview of a neighbouring folder
    std::optional<std::uint64_t> draggedDocumentID{};
    std::optional<std::uint64_t> lastDragTarget{};
    std::optional<std::uint64_t> previewHoveredDocument{};
};

// The open dot: a remembered file of a folder, or a file pinned to «Все», whose window is open.
bool cardShowsOpenDot(const OfficeDocument& card, bool inSavedSet);

// What the cell gives an application tile or a document card (the view adds whether a thumbnail was captured and
// which closures it has).
ApplicationTileInputs cardTileInputs(const WorkspaceController& controller, const OfficeDocument& card,
                                     const CardCellContext& context);
DocumentCardInputs cardDocumentInputs(const WorkspaceController& controller, const OfficeDocument& card,
                                      const CardCellContext& context);

// The insertion bar of a card drag that moves the card only on release: on the card last entered, at its bottom edge
// when the dragged card stands before it.
struct CardDropIndicator {
    static constexpr double height = 2, cornerRadius = 1;

    bool shown = false;
    bool atBottom = false;

    static CardDropIndicator make(const WorkspaceController& controller, std::uint64_t card,
                                  const std::optional<std::uint64_t>& dragged,
                                  const std::optional<std::uint64_t>& lastTarget);
    friend bool operator==(const CardDropIndicator&, const CardDropIndicator&) = default;
};

// A click on the cell: with Command held it toggles the card's selection; otherwise the selection is cleared and
// the card activated.
void clickCard(WorkspaceController& controller, const OfficeDocument& card, bool commandHeld);

// The cell's context menu: the card one place up or down in its group, while the panel lives.
MenuModel cardMoveMenu(const std::weak_ptr<WorkspaceController>& controller, std::uint64_t card);

// A drag of the cell begins: any group header drag ends, the selection empties, the drag is logged and recorded in
// `state`; answers the item the drag carries.
DropItem beginCardDrag(WorkspaceController& controller, CardDragState& state, const OfficeDocument& card);

// The card drag log ("CardDrag").
const Logger& cardDragLogger();

}  // namespace zorlan
