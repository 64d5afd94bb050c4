#pragma once

#include <optional>
#include <string>

#include "Zorlan/Controls/CardControls.hpp"
#include "Zorlan/Controls/ColourRole.hpp"
#include "ZorlanCore/OfficeDocument.hpp"
#include "ZorlanCore/WorkspacePreferences.hpp"

namespace zorlan {

// What a document card is given by its section. Pictures stay with the view; the card only needs to know whether a
// thumbnail was captured.
struct DocumentCardInputs {
    OfficeDocument document;
    CardDisplayMode displayMode = CardDisplayMode::icons;
    int columns = 1;
    bool dragging = false;
    bool selected = false;
    bool showsOpenDot = false;
    bool previewHovered = false;  // drawn as if hovered: the still preview of a neighbouring folder during a swipe
    bool hasActions = false;      // the section gave an actions menu builder
    bool hasThumbnail = false;
};

// The card's own view state, false for a new card.
struct CardViewState {
    bool hovered = false;
    bool closeFocused = false;
    bool menuFocused = false;
};

// A card is close-capable when its window can be closed from the card: not full screen, not only remembered, not a
// Finder folder and not an application shortcut.
bool closeCapable(const OfficeDocument& document);

// The state symbol: minimised wins over an open sheet.
std::optional<StateIcon> stateIcon(const OfficeDocument& document);

// Everything a document card shows for its inputs and view state; the view draws it and forwards clicks.
struct DocumentCardModel : CardAccessibility {
    // The four arrangements of the content: one column or several, thumbnails or icons.
    enum class Layout { thumbnailsSingle, thumbnailsColumns, iconsSingle, iconsColumns };

    bool showsControls = false;
    bool closeCapable = false;

    // Content.
    Layout layout = Layout::iconsSingle;
    std::string title;
    double titlePoints = 11;
    bool titleSemibold = false;
    int titleLines = 2;
    double titleMinimumHeight = 0;
    double iconSide = 28;
    double iconOpacity = 1;
    std::optional<StateIcon> stateIcon;
    double stateIconOpacity = 1;
    double contentSpacing = 8;     // between the parts of the content stack
    double rowSpacing = 0;         // inside the icon (or header) row
    double trailingPadding = 0;    // keeps one-column text clear of the actions control
    bool hasThumbnailBox = false;  // thumbnails mode
    bool showsThumbnail = false;   // a captured thumbnail in the box; else the card icon at `placeholderSide`
    double placeholderSide = 34;
    static constexpr double thumbnailBoxHeight = 50, thumbnailBoxRadius = 5, thumbnailPadding = 2;
    static constexpr double placeholderOpacity = 0.75;

    // Lines under the content.
    std::optional<std::string> folderPathLine;
    std::optional<std::string> statusLine;
    ColourRole statusColour = ColourRole::orange;
    static constexpr double linePoints = 9, labelSpacing = 4;

    // The button's frame and look.
    double padding = 9;
    double bottomPadding = 0;  // room for the pin badge
    double minimumHeight = 54;
    static constexpr double cornerRadius = 10;
    Paint background;
    Paint border;
    double borderWidth = 1;

    // Overlays.
    CardControlModel close;
    CardControlModel actions;
    bool showsPinBadge = false;
    bool showsOpenDot = false;
    static constexpr double openDotBottomPadding = 3;

    static DocumentCardModel make(const DocumentCardInputs& inputs, const CardViewState& state);
};

// A card's or tile's accessibility hint: the saved document's status, else what a click does when that needs
// saying, else `otherwise`.
std::string cardAccessibilityHint(const OfficeDocument& document, std::string otherwise);

}  // namespace zorlan
