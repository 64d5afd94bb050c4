#include "Zorlan/Controls/GroupReorderRules.hpp"

#include <algorithm>

#include "Zorlan/Panel/WorkspaceController.hpp"

namespace zorlan::groupReorder {

bool gateHolds(const WorkspaceController* controller) {
    return controller && !controller->stopped && !controller->mutatingDocuments() && !*controller->resizingPanel &&
           *controller->workspaceAvailable;
}

bool insertBelow(const WorkspaceController& controller, const DocumentGroup& source) {
    const auto& dragged = *controller.draggedGroup;
    if (!dragged) return false;
    const auto groups = controller.configurableGroups();
    const auto from = std::ranges::find(groups, *dragged);
    const auto at = std::ranges::find(groups, source);
    if (from == groups.end() || at == groups.end()) return false;
    return from < at;
}

const Logger& logger() {
    static const Logger log{"com.zorlan.app", "GroupDrag"};
    return log;
}

}  // namespace zorlan::groupReorder
