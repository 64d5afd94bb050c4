// One cell of a group section's grid as plain values: what its tile or card is given, where its insertion bar
// goes, and what its click, context menu and drag start do on the panel.
#include "Zorlan/Controls/CardCell.hpp"

#include <string>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

bool cardShowsOpenDot(const OfficeDocument& card, bool inSavedSet) {
    return (inSavedSet || card.pinnedFileID.has_value()) && card.savedFileID.has_value() && !card.savedOnly;
}

ApplicationTileInputs cardTileInputs(const WorkspaceController& controller, const OfficeDocument& card,
                                     const CardCellContext& context) {
    return ApplicationTileInputs{
        .document = card,
        .dragging = context.draggedDocumentID == card.id,
        .selected = context.selectionVisible && controller.isCardSelected(card),
        .hasClose = true,
        .hasActions = true,
    };
}

DocumentCardInputs cardDocumentInputs(const WorkspaceController& controller, const OfficeDocument& card,
                                      const CardCellContext& context) {
    return DocumentCardInputs{
        .document = card,
        .displayMode = controller.preferences->cardDisplayMode,
        .columns = *controller.columnCount,
        .dragging = context.draggedDocumentID == card.id,
        .selected = context.selectionVisible && controller.isCardSelected(card),
        .showsOpenDot = cardShowsOpenDot(card, context.inSavedSet),
        .previewHovered = context.previewHoveredDocument == card.id,
        .hasActions = true,
        .hasThumbnail = false,
    };
}

CardDropIndicator CardDropIndicator::make(const WorkspaceController& controller, std::uint64_t card,
                                          const std::optional<std::uint64_t>& dragged,
                                          const std::optional<std::uint64_t>& lastTarget) {
    CardDropIndicator indicator;
    if (!dragged || lastTarget != card) return indicator;
    // A live move shows no bar: the list itself rearranges under the pointer.
    indicator.shown = controller.commitsCardMoveOnRelease(*dragged, card);
    indicator.atBottom = controller.cardDropIsBelow(*dragged, card);
    return indicator;
}

void clickCard(WorkspaceController& controller, const OfficeDocument& card, bool commandHeld) {
    if (commandHeld) {
        controller.toggleCardSelection(card);
        return;
    }
    controller.clearCardSelection();
    controller.activateCard(card);
}

MenuModel cardMoveMenu(const std::weak_ptr<WorkspaceController>& controller, std::uint64_t card) {
    const auto moving = [controller, card](int by) {
        return [controller, card, by] {
            if (const auto panel = controller.lock()) panel->moveCard(card, by);
        };
    };
    MenuModel menu;
    menu.items.push_back(MenuItem{.title = L("Переместить выше"), .action = moving(-1)});
    menu.items.push_back(MenuItem{.title = L("Переместить ниже"), .action = moving(1)});
    return menu;
}

DropItem beginCardDrag(WorkspaceController& controller, CardDragState& state, const OfficeDocument& card) {
    if (controller.draggedGroup->has_value()) controller.draggedGroup = std::nullopt;
    if (controller.groupDropTarget->has_value()) controller.groupDropTarget = std::nullopt;
    controller.clearCardSelection();
    cardDragLogger().notice("Drag began id=" + std::to_string(card.id));
    state.draggedDocumentID = card.id;
    state.lastDragTarget = std::nullopt;
    return controller.cardDragProvider(card);
}

const Logger& cardDragLogger() {
    static const Logger logger{"com.zorlan.app", "CardDrag"};
    return logger;
}

}  // namespace zorlan
