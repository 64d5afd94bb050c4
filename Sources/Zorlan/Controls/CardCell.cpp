// One cell of a group section's grid as plain values: what its tile or card is given, where its insertion bar
// goes, and what its click, context menu and drag start do on the panel.
#include "Zorlan/Controls/CardCell.hpp"

#include <string>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Windows/ApplicationWindowDiscovery.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

// The dot needs a saved file that is currently open, and a place where closed cards can also
// appear: a saved set, or a pin. A card with neither shows no dot even while its window is open.
bool cardShowsOpenDot(const OfficeDocument& card, bool inSavedSet) {
    return (inSavedSet || card.pinnedFileID.has_value()) && card.savedFileID.has_value() && !card.savedOnly;
}

ApplicationTileInputs cardTileInputs(const WorkspaceController& controller, const OfficeDocument& card,
                                     const CardCellContext& context) {
    // An empty dragged id equals no card, so without a drag no tile counts as dragged. The
    // selection is likewise masked while the context hides it, though the controller still keeps
    // it.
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
    // Only the cell last dragged over can show a bar; with no drag, or for any other cell, the
    // default indicator is returned.
    if (!dragged || lastTarget != card) return indicator;
    // A live move shows no bar: the list itself rearranges under the pointer.
    indicator.shown = controller.commitsCardMoveOnRelease(*dragged, card);
    // Set even when no bar is shown, so it has meaning only together with shown.
    indicator.atBottom = controller.cardDropIsBelow(*dragged, card);
    return indicator;
}

// A command click changes the selection and never activates. A plain click drops the selection
// first, then activates the card.
void clickCard(WorkspaceController& controller, const OfficeDocument& card, bool commandHeld) {
    if (commandHeld) {
        controller.toggleCardSelection(card);
        return;
    }
    controller.clearCardSelection();
    controller.activateCard(card);
}

MenuModel cardMoveMenu(const std::weak_ptr<WorkspaceController>& controller, std::uint64_t card) {
    // The actions hold the panel weakly, so a menu that outlives it does nothing when chosen. The
    // step is relative: -1 moves the card up one place, 1 down one.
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

// Ends any group drag left over, so a group and a card are not dragged at once, then records the
// card as the drag's source. The state is filled before the provider is asked for, and the last
// target is emptied so no cell shows a bar from an earlier drag.
DropItem beginCardDrag(WorkspaceController& controller, CardDragState& state, const OfficeDocument& card) {
    if (controller.draggedGroup->has_value()) controller.draggedGroup = std::nullopt;
    if (controller.groupDropTarget->has_value()) controller.groupDropTarget = std::nullopt;
    controller.clearCardSelection();
    cardDragLogger().notice("Drag began id=" + std::to_string(card.id));
    state.draggedDocumentID = card.id;
    state.lastDragTarget = std::nullopt;
    return controller.cardDragProvider(card);
}

// Picks the two pictures independently. The opening icon follows the card's named source, and the
// opening application is consulted only when there is no such source; a saved image that can't be
// found leaves the icon empty rather than falling back.
CardPictureSource cardPictureSource(const WorkspaceController& controller, const OfficeDocument& card) {
    CardPictureSource pictures;
    if (card.openingIcon) {
        if (card.openingIcon->from == CardIconSource::From::runningApplication) {
            pictures.openingIcon = controller.discovery.icon(card.openingIcon->bundleID);
        } else {
            const auto& images = *controller.savedSets.images;
            if (const auto saved = images.find(card.openingIcon->fileID); saved != images.end())
                pictures.openingIcon = saved->second;
        }
    } else if (card.openingApplication) {
        pictures.openingIcon = controller.openingApplications.icon(*card.openingApplication);
    }
    const auto& thumbnails = *controller.cardThumbnails;
    // A null thumbnail counts as missing, so the saved image gets its chance.
    if (const auto found = thumbnails.find(card.id); found != thumbnails.end() && found->second) {
        // Application and folder cards never reach the saved images and stay without a thumbnail
        // here.
        pictures.thumbnail = found->second;
    } else if (card.kind != OfficeKind::applications && card.kind != OfficeKind::folders) {
        const auto& images = *controller.savedSets.images;
        // The card's own saved file is tried before the pinned one, and the first image found ends
        // the search.
        for (const auto& file : {card.savedFileID, card.pinnedFileID})
            if (file)
                if (const auto saved = images.find(*file); saved != images.end()) {
                    // The image is copied into its own shared object, so the picture does not
                    // depend on the map's entry staying there.
                    pictures.thumbnail = std::make_shared<const mac::Image>(saved->second);
                    break;
                }
    }
    return pictures;
}

CardCellModel CardCellModel::make(const WorkspaceController& controller, const OfficeDocument& card, bool icons,
                                  const CardCellContext& context) {
    CardCellModel model;
    model.card = card;
    model.icons = icons;
    // Just one of tile and document is filled, so readers have to look at icons before using
    // either.
    if (icons)
        model.tile = cardTileInputs(controller, card, context);
    else
        model.document = cardDocumentInputs(controller, card, context);
    model.pictures = cardPictureSource(controller, card);
    model.available = controller.cardAvailable(card);
    model.indicator = CardDropIndicator::make(controller, card.id, context.draggedDocumentID, context.lastDragTarget);
    return model;
}

namespace {

// Carries a cell's events to the panel. The panel is held weakly and locked anew for each event,
// so a cell that outlives it gets an empty menu, a cancelled drop or no effect. The drag state is
// shared, because the cell where a drag starts and the cells it passes over must see the same
// source and last target.
class PanelCardCellActions final : public CardCellActions {
public:
    PanelCardCellActions(std::weak_ptr<WorkspaceController> controller, std::shared_ptr<CardDragState> drag)
        : controller_(std::move(controller)), drag_(std::move(drag)) {}

    void click(const OfficeDocument& card, bool commandHeld) override {
        if (const auto panel = controller_.lock()) clickCard(*panel, card, commandHeld);
    }
    void close(std::uint64_t card) override {
        if (const auto panel = controller_.lock()) panel->closeDocument(card);
    }
    MenuModel actionsMenu(const OfficeDocument& card) override {
        if (const auto panel = controller_.lock()) return panel->cardActionsMenu(card);
        return {};
    }
    void toggleSelection(const OfficeDocument& card) override {
        if (const auto panel = controller_.lock()) panel->toggleCardSelection(card);
    }
    void bringForward(const OfficeDocument& card) override {
        const auto panel = controller_.lock();
        // A card that is not available leaves the panel where it is.
        if (panel && panel->cardAvailable(card)) panel->bringPanelForward();
    }
    MenuModel moveMenu(std::uint64_t card) override { return cardMoveMenu(controller_, card); }
    std::optional<DropItem> beginDrag(const OfficeDocument& card) override {
        const auto panel = controller_.lock();
        // No drag item is made once the panel is gone, and the drag state stays untouched.
        if (!panel) return std::nullopt;
        return beginCardDrag(*panel, *drag_, card);
    }
    void dragEnded() override {
        // However the drag ended, the panel forgets it: a card id left behind would let a later text drag pass for
        // this card.
        drag_->clear();
    }
    DropOperation dragEntered(std::uint64_t target, const DropInfo& info) override {
        const auto panel = controller_.lock();
        if (!panel) return DropOperation::cancel;
        DocumentReorderDrop drop = on(*panel, target);
        // Entering comes first, then the update on the same drop object supplies the operation to
        // answer with.
        drop.dropEntered(info);
        return drop.dropUpdated(info);
    }
    DropOperation dragMoved(std::uint64_t target, const DropInfo& info) override {
        const auto panel = controller_.lock();
        if (!panel) return DropOperation::cancel;
        return on(*panel, target).dropUpdated(info);
    }
    void dragExited(std::uint64_t target) override {
        // Leaving carries no drop details, so an empty info stands in for them.
        if (const auto panel = controller_.lock()) on(*panel, target).dropExited(DropInfo());
    }
    bool dropped(std::uint64_t target, const DropInfo& info) override {
        const auto panel = controller_.lock();
        if (!panel) return false;
        DocumentReorderDrop drop = on(*panel, target);
        return drop.performDrop(info);
    }

private:
    // Makes a fresh drop handler for each event from the current drag state. Nothing is kept in
    // this class between events, so whatever must last from entering to dropping has to live in
    // the shared state or the panel.
    DocumentReorderDrop on(WorkspaceController& panel, std::uint64_t target) const {
        return DocumentReorderDrop{.target = target,
                                   .controller = panel,
                                   .source = drag_->draggedDocumentID,
                                   .lastTarget = drag_->lastDragTarget};
    }

    std::weak_ptr<WorkspaceController> controller_;
    std::shared_ptr<CardDragState> drag_;
};

}  // namespace

// Cells meant to take part in the same drag must be given the same drag state; separate ones would
// not see each other's source card.
std::shared_ptr<CardCellActions> panelCardCellActions(std::weak_ptr<WorkspaceController> controller,
                                                      std::shared_ptr<CardDragState> drag) {
    return std::make_shared<PanelCardCellActions>(std::move(controller), std::move(drag));
}

const Logger& cardDragLogger() {
    // Created at the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const Logger logger{"com.zorlan.app", "CardDrag"};
    return logger;
}

}  // namespace zorlan
