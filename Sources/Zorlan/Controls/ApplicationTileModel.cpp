/*
 * Turns an application card and its pointer and focus state into the plain values its tile is
 * drawn from. The result depends on the two arguments and the localized texts and holds no link
 * back to them, so a change of hover, focus, selection or drag needs a new model.
 */
#include "Zorlan/Controls/ApplicationTileModel.hpp"

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

ApplicationTileModel ApplicationTileModel::make(const ApplicationTileInputs& inputs, const CardViewState& state) {
    const OfficeDocument& document = inputs.document;
    ApplicationTileModel model;

    // A card without a saved status counts as unimpaired, so it has full opacity and no badge.
    const bool impaired = document.savedStatus && *document.savedStatus != SavedFileStatus::available;
    model.iconOpacity = impaired ? 0.45 : 1;
    model.showsWarningBadge = impaired;
    model.openDotOpacity = document.savedOnly ? 0 : 1;

    // The first match wins: a selected tile that is also active and hovered gets the 0.16 accent,
    // not the kind's 0.12 tint.
    if (inputs.selected)
        model.background = Paint::of(ColourRole::accent, 0.16);
    else if (document.active)
        model.background = Paint::ofKind(accent(document.kind), 0.12);
    else if (state.hovered && !inputs.dragging)
        model.background = Paint::of(ColourRole::primary, 0.07);
    else
        model.background = Paint::none();
    model.border = inputs.selected ? Paint::of(ColourRole::accent) : Paint::none();

    const std::string id = std::to_string(document.id);
    model.identifier = "document-" + id;
    model.accessibilityLabel = L("Программа: %1$@", document.title);
    model.accessibilityValue = document.savedOnly ? L("Не запущена") : L("Запущена");
    if (document.pinnedFileID) model.accessibilityValue += L(", закреплено");
    model.accessibilitySelected = inputs.selected;
    model.accessibilityHint = cardAccessibilityHint(document, L("Показать окно программы"));
    model.toolTip = document.cardHelpText();

    // Each control shows under the pointer or while it has the keyboard focus, never on the tile being dragged.
    const auto shown = [&](bool focused) { return (state.hovered || focused) && !inputs.dragging; };
    // Present and visible are separate: away from pointer and focus the control remains in the
    // model with opacity 0 and takes no clicks.
    model.close.present = inputs.hasClose && closeCapable(document);
    if (model.close.present) {
        const bool visible = shown(state.closeFocused);
        model.close.label = L("Закрыть %1$@", document.title);
        model.close.help = L("Закрыть окно");
        model.close.identifier = "document-close-" + id;
        model.close.opacity = visible ? 1 : 0;
        model.close.hitTestable = visible;
        // An open sheet disables the button without hiding it.
        model.close.enabled = !document.hasSheet;
        model.close.side = 16;
        model.close.padding = 0;
    }
    model.actions.present = inputs.hasActions;
    if (model.actions.present) {
        const bool visible = shown(state.menuFocused);
        model.actions.label = L("Действия с %1$@", document.title);
        model.actions.help = L(cardControlLook::actionsToolTip);
        model.actions.identifier = "document-actions-" + id;
        model.actions.opacity = visible ? 1 : 0;
        model.actions.hitTestable = visible;
        model.actions.side = 16;
        model.actions.padding = 0;
    }
    model.showsPinBadge = document.pinnedFileID.has_value();
    return model;
}

}  // namespace zorlan
