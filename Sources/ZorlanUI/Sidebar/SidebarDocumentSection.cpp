#include "ZorlanUI/Sidebar/DocumentSectionView.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

namespace zorlan::ui {

GroupSectionView* SidebarView::documentSection(const GroupSectionInputs& inputs) {
    auto* view = new DocumentSectionView(controller(), state.cardDrag, inputs.group);
    view->setPreviewHoveredDocument(state.previewHoveredDocument);
    return view;
}

}  // namespace zorlan::ui
