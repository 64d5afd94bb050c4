/*
 * Supplies the sidebar's document sections: one method builds the view of a group, the other the
 * model it shows. Both rely on the same shared card-drag state, which must exist before either is
 * called.
 */
#include "ZorlanUI/Kit/AnimationClock.hpp"
#include "ZorlanUI/Sidebar/DocumentSectionView.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

namespace zorlan::ui {

GroupSectionView* SidebarView::documentSection(const GroupSectionInputs& inputs) {
    // A header dropped on another moves the sections to their new places with an animation.
    return new DocumentSectionView(
        inputs.group,
        panelGroupSectionActions(controller_, state.cardDrag, [](double seconds, const std::function<void()>& change) {
            animateChanges(seconds, change);
        }));
}

GroupSectionModel SidebarView::sectionModel(const GroupSectionInputs& inputs) const {
    const auto panel = controller_.lock();
    // The controller is held weakly. Once it is gone, the result carries only the group, with its
    // other fields at their defaults.
    if (!panel) return GroupSectionModel{.group = inputs.group};
    return GroupSectionModel::make(*panel, inputs,
                                   CardCellContext{.draggedDocumentID = *state.cardDrag->draggedDocumentID,
                                                   .lastDragTarget = *state.cardDrag->lastDragTarget,
                                                   .previewHoveredDocument = state.previewHoveredDocument});
}

}  // namespace zorlan::ui
