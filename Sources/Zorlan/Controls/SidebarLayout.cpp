/*
 * Derives the side panel's layout from its width and screen edge, the search field's row from
 * whether it is presented, and the drops the card list takes from whether a saved set is active.
 */
#include "Zorlan/Controls/SidebarLayout.hpp"

#include "Zorlan/SavedSets/SavedCardDrag.hpp"

namespace zorlan {

SidebarLayout SidebarLayout::make(double width, PanelEdge edge) {
    SidebarLayout layout;
    // A width of exactly compactWidth counts as regular.
    layout.compact = width < compactWidth;
    layout.horizontalInset = layout.compact ? compactInset : regularInset;
    layout.innerEdgeOnLeft = edge == PanelEdge::right;
    return layout;
}

SearchFieldRow SearchFieldRow::make(bool presented) {
    if (!presented) return SearchFieldRow{};
    return SearchFieldRow{.height = presentedHeight,
                          .bottomPadding = presentedBottomPadding,
                          .opacity = 1,
                          .hitTestable = true,
                          .accessible = true};
}

bool cardListAcceptsDrop(const DropInfo& drop, const std::optional<Uuid>& activeSavedSetID) {
    // These type lists must match those in cardListDropItems, or a drop could be accepted here and
    // then yield no items there. Without an active set only files count.
    if (!activeSavedSetID) return drop.hasItemsConforming({fileURLType});
    return drop.hasItemsConforming({savedCardDragType, fileURLType, utf8PlainTextType});
}

std::vector<DropItem> cardListDropItems(const DropInfo& drop, const std::optional<Uuid>& activeSavedSetID) {
    if (!activeSavedSetID) return drop.itemsConforming({fileURLType});
    return drop.itemsConforming({savedCardDragType, fileURLType, utf8PlainTextType});
}

}  // namespace zorlan
