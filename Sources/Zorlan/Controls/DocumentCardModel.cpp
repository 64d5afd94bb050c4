/*
 * Works out the look, texts and controls of a document card from its inputs and view state,
 * without touching a view or the controller. make first decides whether the controls show and
 * whether the card can be closed, because the icon, the state symbol and both controls depend on
 * those two answers. It then picks one of four layouts, adds the lines, frame and colours, and
 * ends with the accessibility texts and overlays. The model is a plain value, so a change of
 * hover, focus or selection needs a new call of make.
 */
#include "Zorlan/Controls/DocumentCardModel.hpp"

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

bool closeCapable(const OfficeDocument& document) {
    return !document.fullScreen && !document.savedOnly && document.kind != OfficeKind::folders &&
           !document.isApplicationShortcut;
}

std::optional<StateIcon> stateIcon(const OfficeDocument& document) {
    if (document.minimized) return StateIcon{"minus.square", ColourRole::secondary, 9};
    if (document.hasSheet) return StateIcon{"exclamationmark.bubble", ColourRole::orange, 9};
    return std::nullopt;
}

DocumentCardModel DocumentCardModel::make(const DocumentCardInputs& inputs, const CardViewState& state) {
    const OfficeDocument& document = inputs.document;
    const bool thumbnails = inputs.displayMode == CardDisplayMode::thumbnails;
    // Any count below 2 is laid out as one column. Only exactly 3 gets the tightest measures, so
    // other counts from 2 up use the two-column ones.
    const bool single = inputs.columns < 2;
    const bool three = inputs.columns == 3;

    DocumentCardModel model;
    // Keyboard focus on either control counts like the pointer, so a control does not fade while
    // it holds the focus. A drag overrides all of these and hides the controls.
    model.showsControls =
        (state.hovered || state.closeFocused || state.menuFocused || inputs.previewHovered) && !inputs.dragging;
    model.closeCapable = zorlan::closeCapable(document);

    // Content.
    model.title = document.title;
    model.titleSemibold = document.active;
    // The icon fades under the same condition that shows the close control below (closeShown). A
    // card that cannot be closed keeps its icon even while hovered.
    model.iconOpacity = model.closeCapable && model.showsControls ? 0 : 1;
    model.stateIcon = zorlan::stateIcon(document);
    // In the column layouts the state symbol sits where the actions control shows, so it makes way for it.
    const double fadedState = model.showsControls ? 0 : 1;
    const double columnTitle = three ? 9 : 10;
    // Each branch sets only what differs from the defaults in the struct: iconsSingle, for
    // example, keeps rowSpacing 0 and titleLines 2. Changing a default there therefore changes the
    // layouts that do not set that field.
    if (thumbnails && single) {
        model.layout = Layout::thumbnailsSingle;
        model.contentSpacing = 5;
        model.rowSpacing = 5;
        model.iconSide = 14;
        model.titlePoints = 11;
        model.titleLines = 1;
        model.trailingPadding = 18;
    } else if (thumbnails) {
        model.layout = Layout::thumbnailsColumns;
        model.contentSpacing = 5;
        model.rowSpacing = 3;
        model.iconSide = 12;
        model.stateIconOpacity = fadedState;
        model.titlePoints = columnTitle;
        model.titleMinimumHeight = 25;
    } else if (single) {
        model.layout = Layout::iconsSingle;
        model.contentSpacing = 8;
        model.iconSide = 28;
        model.titlePoints = 11;
        model.trailingPadding = 18;
    } else {
        model.layout = Layout::iconsColumns;
        model.contentSpacing = 5;
        model.rowSpacing = 2;
        model.iconSide = three ? 16 : 28;
        model.stateIconOpacity = fadedState;
        model.titlePoints = columnTitle;
        model.titleMinimumHeight = 25;
    }
    model.hasThumbnailBox = thumbnails;
    model.showsThumbnail = thumbnails && inputs.hasThumbnail;
    model.placeholderSide = three ? 24 : 34;

    // Lines under the content.
    model.folderPathLine = document.compactFolderPath();
    model.statusLine = document.savedStatusText();
    model.statusColour =
        document.savedStatus == SavedFileStatus::available ? ColourRole::secondary : ColourRole::orange;

    // Frame and look.
    model.padding = single ? 9 : three ? 5 : 7;
    // Only icon cards with a pinned file get the extra room; thumbnail cards show the badge
    // without it.
    model.bottomPadding = document.pinnedFileID && !thumbnails ? 8 : 0;
    model.minimumHeight = thumbnails ? (single ? 88 : 102) : (single ? 54 : 78);
    const SystemColor kindColour = accent(document.kind);
    // Selection wins over the active window, and both win over the hover fill. Only a selected
    // card gets the 2-point border; the others keep the default of 1.
    if (inputs.selected) {
        model.background = Paint::of(ColourRole::accent, 0.14);
        model.border = Paint::of(ColourRole::accent);
        model.borderWidth = 2;
    } else if (document.active) {
        model.background = Paint::ofKind(kindColour, 0.09);
        model.border = Paint::ofKind(kindColour, 0.65);
    } else {
        // The preview of a neighbouring folder shows the controls but not the hover fill: the pointer is elsewhere.
        model.background = Paint::of(ColourRole::primary, state.hovered ? 0.07 : 0.025);
        model.border = Paint::of(ColourRole::primary, 0.08);
    }

    // Accessibility.
    const std::string id = std::to_string(document.id);
    model.identifier = "document-" + id;
    model.accessibilityLabel = zorlan::title(document.kind) + ": " + document.title;
    // The folder path replaces the word for thumbnail or icon, and the two suffixes are then added
    // in a fixed order. A pinned and selected card with a thumbnail and no path reads "Миниатюра,
    // закреплено, выбрано".
    if (document.folderPath)
        model.accessibilityValue = *document.folderPath;
    else
        model.accessibilityValue = model.showsThumbnail ? L("Миниатюра") : L("Значок");
    if (document.pinnedFileID) model.accessibilityValue += L(", закреплено");
    if (inputs.selected) model.accessibilityValue += L(", выбрано");
    model.accessibilitySelected = inputs.selected;
    model.accessibilityHint = cardAccessibilityHint(
        document, document.minimized ? L("Восстановить окно") : L("Показать документ в рабочей области"));
    model.toolTip = document.cardHelpText();

    // Controls.
    const bool closeShown = model.closeCapable && model.showsControls;
    model.close.present = true;
    model.close.label = L("Закрыть %1$@", document.title);
    model.close.help = document.hasSheet ? L("Сначала завершите диалог документа") : model.close.label;
    model.close.identifier = "document-close-" + id;
    model.close.opacity = closeShown ? 1 : 0;
    model.close.hitTestable = closeShown;
    model.close.enabled = model.closeCapable && !document.hasSheet;
    model.actions.present = inputs.hasActions;
    if (inputs.hasActions) {
        model.actions.label = L("Действия с %1$@", document.title);
        model.actions.help = L(cardControlLook::actionsToolTip);
        model.actions.identifier = "document-actions-" + id;
        model.actions.opacity = model.showsControls ? 1 : 0;
        model.actions.hitTestable = model.showsControls;
    }
    model.showsPinBadge = document.pinnedFileID.has_value();
    model.showsOpenDot = inputs.showsOpenDot;
    return model;
}

std::string cardAccessibilityHint(const OfficeDocument& document, std::string otherwise) {
    // The status comes first, so a document that has both a status and an action hint reads out
    // only its status.
    if (auto status = document.savedStatusText()) return *status;
    if (auto hint = document.cardActionHint()) return *hint;
    return otherwise;
}

}  // namespace zorlan
