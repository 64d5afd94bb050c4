#pragma once

#include <string>
#include <vector>

#include "Zorlan/Controls/ColourRole.hpp"
#include "Zorlan/SavedSets/DropItem.hpp"
#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/PanelGeometry.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// A request of the group jump bar to scroll the card list to a group's section. Every request has a token of its
// own, so asking twice for the same group is still a change.
struct GroupNavigationRequest {
    DocumentGroup source;
    Uuid token = Uuid::random();

    friend bool operator==(const GroupNavigationRequest&, const GroupNavigationRequest&) = default;
};

// The measures of the side panel that depend only on its width and edge: the compact switch and the insets every row
// takes, and which side faces the work area (where the divider line and the width grip sit).
struct SidebarLayout {
    // Below this full width (the area under the title bar included) the panel is compact; exactly this is regular.
    static constexpr double compactWidth = 190;
    static constexpr double compactInset = 8;
    static constexpr double regularInset = 10;
    // The overlay on the inner edge: the 1-point divider line and the 8-point width grip.
    static constexpr double edgeOverlayWidth = 8;
    static constexpr double edgeLineWidth = 1;

    bool compact = false;
    double horizontalInset = regularInset;
    // The inner edge: the panel's leading (left) side when it sits at the right screen edge, else its trailing side.
    bool innerEdgeOnLeft = true;

    static SidebarLayout make(double width, PanelEdge edge);
    // The divider line on the inner edge: the primary colour, stronger in the dark appearance.
    static Paint edgeLine(bool dark) { return Paint::of(ColourRole::primary, dark ? 0.16 : 0.1); }
};

// The rows of the action box around the header's action controls.
namespace sidebarActionBox {
inline constexpr double padding = 3, cornerRadius = 8, fillOpacity = 0.025, borderOpacity = 0.065, borderWidth = 1;
inline constexpr double bottomPadding = 7;
}  // namespace sidebarActionBox

// The search field's row above the card list. It stays in the layout at all times; while the search is not presented
// it is 0 high, invisible, takes no clicks and is hidden from accessibility.
struct SearchFieldRow {
    static constexpr double presentedHeight = 24;
    static constexpr double presentedBottomPadding = 7;

    double height = 0;
    double bottomPadding = 0;
    double opacity = 0;
    bool hitTestable = false;
    bool accessible = false;

    static SearchFieldRow make(bool presented);
    friend bool operator==(const SearchFieldRow&, const SearchFieldRow&) = default;
};

// What the card list takes of a drag: on «Все» (no folder) only file URLs; in a folder cards, file URLs and UTF-8
// plain text. Whether the drag carries any such item, and those items in order.
bool cardListAcceptsDrop(const DropInfo& drop, const std::optional<Uuid>& activeSavedSetID);
std::vector<DropItem> cardListDropItems(const DropInfo& drop, const std::optional<Uuid>& activeSavedSetID);

// The highlight the card list draws while an accepted drag hovers: a 1-point accent border at opacity 0.5 inside a
// continuous rounded rectangle of radius 7, inset by the panel's horizontal inset.
namespace cardListDropHighlight {
inline constexpr double cornerRadius = 7, lineWidth = 1, opacity = 0.5;
}  // namespace cardListDropHighlight

// The scroll identity of the top of the card list: every scroll to the top goes there.
inline constexpr const char* cardListTopIdentity = "document-search-top";
// How long the list takes to scroll to a group's section (with an ease in and out, also with reduce motion on), and
// how long the search field takes to show or hide (none with reduce motion on).
inline constexpr double groupNavigationDuration = 0.2;
inline constexpr double searchPresentationDuration = 0.18;

}  // namespace zorlan
