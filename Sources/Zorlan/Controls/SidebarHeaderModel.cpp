/*
 * Computes what the side panel's header and action box show and builds the callbacks behind their
 * buttons. For both, Inputs::of copies the controller's state and make derives a model from the
 * copy, so models can be compared without touching the controller. The callbacks hold the
 * controller weakly and do nothing once it is gone. The stop callback goes through the same
 * Inputs::of and make at the moment of the press, then hands the resulting kind to
 * stopSidebarOperation.
 */
#include "Zorlan/Controls/SidebarHeaderModel.hpp"

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

SidebarHeaderModel::Inputs SidebarHeaderModel::Inputs::of(const WorkspaceController& controller, bool compact) {
    return Inputs{.compact = compact,
                  .instanceSubtitle = controller.instanceSubtitle(),
                  .screenName = *controller.screenName,
                  .modeSwitch = controller.hostModeSwitch.get()};
}

SidebarHeaderModel SidebarHeaderModel::make(const Inputs& inputs) {
    SidebarHeaderModel model;
    model.title = L("Zorlan");
    model.titlePoints = inputs.compact ? compactTitlePoints : regularTitlePoints;
    model.subtitle = inputs.instanceSubtitle;
    model.subtitleHelp = inputs.screenName;
    model.showsModeSwitch = !inputs.compact && inputs.modeSwitch != nullptr;
    // The builder is copied only while the switch shows. Models compare this pointer too, so a
    // compact header stays equal when the host installs another builder.
    if (model.showsModeSwitch) model.modeSwitch = inputs.modeSwitch;
    model.settingsLabel = L("Настройки Zorlan");
    model.leading = inputs.compact ? compactLeading : regularLeading;
    model.trailing = inputs.compact ? compactTrailing : regularTrailing;
    return model;
}

SidebarHeaderActions panelHeaderActions(std::weak_ptr<WorkspaceController> controller) {
    // Capturing a weak pointer keeps a stored callback from prolonging the panel's life; lock then
    // holds the panel for the length of the call.
    return SidebarHeaderActions{.showSettings = [weak = std::move(controller)] {
        if (const auto panel = weak.lock()) panel->showSettings(std::nullopt);
    }};
}

ActionControlsModel::Inputs ActionControlsModel::Inputs::of(const WorkspaceController& controller) {
    return Inputs{.mutatingDocuments = controller.mutatingDocuments(),
                  .accessibilityAllowed = *controller.accessibilityAllowed,
                  .anyKindEnabled = !controller.enabledKinds().empty(),
                  .collectingWindows = *controller.collectingWindows,
                  .openingSavedSet = *controller.openingSavedSet,
                  .closingDocuments = *controller.closingDocuments,
                  .collectionProgress = *controller.collectionProgress,
                  .saveCloseProgress = *controller.saveCloseProgress};
}

ActionControlsModel ActionControlsModel::make(const Inputs& inputs) {
    ActionControlsModel model;
    model.finderEnabled = !inputs.mutatingDocuments;
    // Collecting needs the accessibility permission, no running document change and at least one
    // enabled kind; the Finder button depends on the document change alone.
    model.collectEnabled = inputs.accessibilityAllowed && !inputs.mutatingDocuments && inputs.anyKindEnabled;
    model.collectTitle = L("Собрать все окна");
    model.collectHelp = L("Перенести открытые документы всех поддерживаемых типов с других рабочих столов и мониторов "
                          "на стол и экран этой панели");
    model.collectHint = L("Переносит открытые документы с других рабочих столов и мониторов к этой панели");
    SidebarProgressRow& row = model.progress;
    // The order of these tests is the precedence: if collecting and closing are both set, the row
    // shows collecting, and the stop button, which reads the same row, cancels the collection.
    // Reordering the branches therefore changes what gets stopped as well as what is shown.
    if (inputs.collectingWindows) {
        row = {.kind = SidebarProgressKind::collecting, .text = inputs.collectionProgress, .stopTitle = {},
               .stopAnswersEscape = true};
    } else if (inputs.openingSavedSet) {
        row = {.kind = SidebarProgressKind::opening, .text = L("Открываем…"), .stopTitle = {},
               .stopAnswersEscape = false};
    } else if (inputs.closingDocuments) {
        row = {.kind = SidebarProgressKind::closing, .text = inputs.saveCloseProgress, .stopTitle = {},
               .stopAnswersEscape = true};
    }
    // Set once for whichever branch ran; with no operation the row stays equal to a default one.
    if (row.kind != SidebarProgressKind::none) row.stopTitle = L("Остановить");
    return model;
}

ActionControlsActions panelActionControlsActions(std::weak_ptr<WorkspaceController> controller) {
    return ActionControlsActions{
        .openFinder =
            [controller] {
                if (const auto panel = controller.lock()) panel->openFinder();
            },
        .collectAllWindows =
            [controller] {
                if (const auto panel = controller.lock()) panel->collectAllWindows();
            },
        .stop =
            [controller] {
                const auto panel = controller.lock();
                if (!panel) return;
                // The kind is worked out now and not captured when the callbacks are made, because
                // one set of callbacks outlives many operations. If the operation has ended before
                // the press arrives, the kind is none and nothing is stopped.
                const SidebarProgressKind shown =
                    ActionControlsModel::make(ActionControlsModel::Inputs::of(*panel)).progress.kind;
                stopSidebarOperation(*panel, shown);
            },
    };
}

void stopSidebarOperation(WorkspaceController& controller, SidebarProgressKind kind) {
    // Collecting and closing each cancel their own task, so stopping one leaves the other alone.
    // Opening has no task to cancel here and is ended by changing the selection.
    switch (kind) {
        case SidebarProgressKind::collecting:
            controller.collectionTask.cancel();
            return;
        case SidebarProgressKind::opening:
            controller.selectSavedSet(std::nullopt, false);
            return;
        case SidebarProgressKind::closing:
            controller.saveCloseTask.cancel();
            return;
        case SidebarProgressKind::none:
            return;
    }
}

}  // namespace zorlan
