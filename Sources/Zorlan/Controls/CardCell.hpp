#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "MacPlatform/ScreenCapture.hpp"
#include "Zorlan/Controls/ApplicationTileModel.hpp"
#include "Zorlan/Controls/DocumentCardModel.hpp"
#include "Zorlan/Controls/DocumentReorderDrop.hpp"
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

// The pictures of a card as the panel has them: the icon its `openingIcon` names (the window discovery's icon of the
// application, or the saved-sets store's picture of the reference), else the opening application's icon from the
// catalog (none: the card draws its kind's); and the window's thumbnail by card id, else the saved file's picture by
// file id (none for applications and folders).
struct CardPictureSource {
    std::optional<mac::Image> openingIcon{};
    std::shared_ptr<const mac::Image> thumbnail{};
};
CardPictureSource cardPictureSource(const WorkspaceController& controller, const OfficeDocument& card);

// Everything one cell of a section's grid draws: the card as an application tile (`icons`) or a document card with
// what either is given, its pictures, whether the card is available (an unavailable card takes no clicks) and its
// insertion bar.
struct CardCellModel {
    OfficeDocument card{};
    bool icons = false;
    ApplicationTileInputs tile{};   // when `icons`
    DocumentCardInputs document{};  // otherwise; whether a thumbnail shows is the view's to add
    CardPictureSource pictures{};
    bool available = true;
    CardDropIndicator indicator{};

    static CardCellModel make(const WorkspaceController& controller, const OfficeDocument& card, bool icons,
                              const CardCellContext& context);
};

// What a cell's controls do. The side panel binds them to its instance and its card drag (panelCardCellActions); a
// widget test records them.
class CardCellActions {
public:
    virtual ~CardCellActions() = default;
    // A click on the card's body (clickCard).
    virtual void click(const OfficeDocument& card, bool commandHeld) = 0;
    // The card's close button and its actions menu.
    virtual void close(std::uint64_t card) = 0;
    virtual MenuModel actionsMenu(const OfficeDocument& card) = 0;
    // A Command-press on the cell outside its buttons toggles the card in the selection; a press there brings the
    // panel forward while the card is available.
    virtual void toggleSelection(const OfficeDocument& card) = 0;
    virtual void bringForward(const OfficeDocument& card) = 0;
    // The cell's context menu (cardMoveMenu).
    virtual MenuModel moveMenu(std::uint64_t card) = 0;
    // A drag of the cell begins: the item it carries (beginCardDrag); none once the panel has gone. `dragEnded` is
    // told however the drag ends.
    virtual std::optional<DropItem> beginDrag(const OfficeDocument& card) = 0;
    virtual void dragEnded() = 0;
    // A drag over the cell of `target` entering, moving, leaving and dropping (DocumentReorderDrop).
    virtual DropOperation dragEntered(std::uint64_t target, const DropInfo& info) = 0;
    virtual DropOperation dragMoved(std::uint64_t target, const DropInfo& info) = 0;
    virtual void dragExited(std::uint64_t target) = 0;
    virtual bool dropped(std::uint64_t target, const DropInfo& info) = 0;
};

// The actions of a panel's cells: each acts on the instance while it lives, through the card drag the cells share.
std::shared_ptr<CardCellActions> panelCardCellActions(std::weak_ptr<WorkspaceController> controller,
                                                      std::shared_ptr<CardDragState> drag);

// The card drag log ("CardDrag").
const Logger& cardDragLogger();

}  // namespace zorlan
