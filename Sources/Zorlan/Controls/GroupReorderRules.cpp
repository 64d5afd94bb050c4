/*
 * Turns the panel's header drag into what each group header draws, and carries the steps of the
 * drag back to the panel. Both directions use the same two panel fields, so a change made through
 * one header shows on the others. The actions lock the panel afresh in each call and do nothing
 * once it has gone.
 */
#include "Zorlan/Controls/GroupReorderRules.hpp"

#include <algorithm>

#include "Zorlan/Panel/WorkspaceController.hpp"

namespace zorlan::groupReorder {

// The null test must stand first, since the other tests read through the pointer.
bool gateHolds(const WorkspaceController* controller) {
    return controller && !controller->stopped && !controller->mutatingDocuments() && !*controller->resizingPanel &&
           *controller->workspaceAvailable;
}

// With groups A, B, C, dragging A over C compares positions 0 and 2 and gives true; C over A gives
// false, and so does a group over itself.
bool insertBelow(const WorkspaceController& controller, const DocumentGroup& source) {
    const auto& dragged = *controller.draggedGroup;
    if (!dragged) return false;
    const auto groups = controller.configurableGroups();
    const auto from = std::ranges::find(groups, *dragged);
    const auto at = std::ranges::find(groups, source);
    // A group missing from the list is found at end(), which would otherwise compare as standing
    // after every group.
    if (from == groups.end() || at == groups.end()) return false;
    return from < at;
}

const Logger& logger() {
    static const Logger log{"com.zorlan.app", "GroupDrag"};
    return log;
}

}  // namespace zorlan::groupReorder

namespace zorlan {

GroupReorderModel GroupReorderModel::make(const WorkspaceController* controller, const DocumentGroup& source) {
    GroupReorderModel model;
    model.dragAllowed = groupReorder::gateHolds(controller);
    if (!controller) return model;
    // An empty optional equals no group, so without a drag nothing is dimmed, and without a target
    // no bar shows.
    model.dimmed = *controller->draggedGroup == source;
    model.showsBar = *controller->groupDropTarget == source;
    model.barAtBottom = groupReorder::insertBelow(*controller, source);
    return model;
}

namespace {

class PanelGroupReorderActions final : public GroupReorderActions {
public:
    PanelGroupReorderActions(std::weak_ptr<WorkspaceController> controller, AnimatedChange animate)
        : controller_(std::move(controller)), animate_(std::move(animate)) {}

    bool canDrag() override { return groupReorder::gateHolds(controller_.lock().get()); }

    bool begin(const DocumentGroup& source) override {
        const auto panel = controller_.lock();
        return panel && panel->beginGroupDrag(source);
    }

    void hover(const std::optional<DocumentGroup>& target) override {
        if (const auto panel = controller_.lock()) panel->groupDropTarget = target;
    }

    void drop(const DocumentGroup& source, const std::optional<DocumentGroup>& destination) override {
        const auto panel = controller_.lock();
        // A drag that the panel no longer holds for this header (another drag replaced it) changes nothing.
        if (!panel || *panel->draggedGroup != source) return;
        groupReorder::logger().notice("Group drop: source=" + source.rawValue() +
                                      " target=" + (destination ? destination->rawValue() : "none"));
        // Cleared before the destination is looked at, so a release over no header also ends the
        // drag, and the reorder starts with no drag marks left.
        panel->draggedGroup = std::nullopt;
        panel->groupDropTarget = std::nullopt;
        if (!destination) return;
        // Holds the panel strongly and copies both groups, so it stays valid even if the animation
        // runs it after this call returns.
        const std::function<void()> reorder = [panel, source, target = *destination] {
            panel->reorderGroup(source, target);
        };
        // Calling an empty std::function would throw, so without an animation the reorder runs
        // directly.
        if (animate_)
            animate_(groupReorder::animationSeconds, reorder);
        else
            reorder();
    }

    void cancel() override {
        const auto panel = controller_.lock();
        if (!panel) return;
        panel->draggedGroup = std::nullopt;
        panel->groupDropTarget = std::nullopt;
    }

private:
    std::weak_ptr<WorkspaceController> controller_;
    AnimatedChange animate_;
};

}  // namespace

std::shared_ptr<GroupReorderActions> panelGroupReorderActions(std::weak_ptr<WorkspaceController> controller,
                                                              AnimatedChange animate) {
    return std::make_shared<PanelGroupReorderActions>(std::move(controller), std::move(animate));
}

}  // namespace zorlan
