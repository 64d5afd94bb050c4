/*
 * Turns a panel's state into the values the bar of selected cards is drawn from: Inputs::of copies
 * the controller's current values, and make computes the model from that copy alone, so equal
 * inputs give equal models.
 */
#include "Zorlan/Controls/SelectionBarModel.hpp"

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

SelectionBarModel::Inputs SelectionBarModel::Inputs::of(const WorkspaceController& controller, bool compact) {
    return Inputs{.selected = controller.selectedCards().size(),
                  .preparingSelectedFiles = *controller.preparingSelectedFiles,
                  .stopped = controller.stopped,
                  .mutatingDocuments = controller.mutatingDocuments(),
                  .resizingPanel = *controller.resizingPanel,
                  .workspaceAvailable = *controller.workspaceAvailable,
                  .workspaceActive = *controller.workspaceActive,
                  .compact = compact};
}

SelectionBarModel SelectionBarModel::make(const Inputs& inputs) {
    SelectionBarModel model;
    model.horizontalPadding = inputs.compact ? 8 : 10;
    // The padding is set before this return, so it follows the width even with nothing selected;
    // all else keeps its defaults.
    if (inputs.selected == 0) return model;
    model.present = true;
    model.countText = L("Выбрано: %1$@", std::to_string(inputs.selected));
    model.spinner = inputs.preparingSelectedFiles;
    // One blocking state is enough to disable the actions, while the count and the clear texts
    // stay filled in.
    model.actionsEnabled = !inputs.stopped && !inputs.mutatingDocuments && !inputs.resizingPanel &&
                           inputs.workspaceAvailable && inputs.workspaceActive;
    model.clearHelp = L("Снять выделение · Esc");
    model.clearLabel = L("Снять выделение");
    return model;
}

}  // namespace zorlan
