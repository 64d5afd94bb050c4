#include "Zorlan/Controls/DocumentReorderDrop.hpp"

#include <string>

#include "Zorlan/Controls/CardCell.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedCardDrag.hpp"

namespace zorlan {

bool DocumentReorderDrop::takes(const DropInfo& info) {
    return info.hasItemsConforming({utf8PlainTextType});
}

bool DocumentReorderDrop::validateDrop(const DropInfo& info) const {
    const auto dragged = *source;
    if (!dragged) return false;
    // A card drag of this panel is the program's own drag in progress; text from elsewhere is never a card, even
    // while a card drag of this panel was left unfinished.
    if (!info.fromOwnDrag()) return false;
    if (!info.hasItemsConforming({utf8PlainTextType})) return false;
    if (*dragged != target) return controller.canReorderCard(*dragged, target);
    // Over its own place: accepted whenever the panel could take any reorder, and nothing moves.
    if (!controller.activeSavedSetID()) return controller.cardsAvailable();
    return controller.canEditSavedSets();
}

void DocumentReorderDrop::dropEntered(const DropInfo& info) {
    const bool valid = validateDrop(info);
    cardDragLogger().notice("Drop entered target=" + std::to_string(target) + " valid=" + (valid ? "true" : "false"));
    if (!valid) return;
    const auto dragged = *source;
    if (!dragged || *dragged == target) return;
    // Entered again without leaving: the live move over this card was made already.
    if (*lastTarget == target) return;
    lastTarget = target;
    if (!controller.commitsCardMoveOnRelease(*dragged, target)) controller.reorder(*dragged, target);
}

DropOperation DocumentReorderDrop::dropUpdated(const DropInfo& info) const {
    return validateDrop(info) ? DropOperation::move : DropOperation::cancel;
}

void DocumentReorderDrop::dropExited(const DropInfo&) {
    lastTarget = std::nullopt;
}

bool DocumentReorderDrop::performDrop(const DropInfo& info) {
    const auto dragged = *source;
    if (dragged && info.fromOwnDrag() && controller.commitsCardMoveOnRelease(*dragged, target) &&
        controller.canReorderCard(*dragged, target))
        controller.reorder(*dragged, target);
    source = std::nullopt;
    lastTarget = std::nullopt;
    return true;
}

}  // namespace zorlan
