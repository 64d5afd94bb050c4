#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {

class WorkspaceController;

// Dragging a group header onto another reorders the panel's groups. The header's tracking view works on raw
// press, drag and release events; the drag state lives on the panel (`draggedGroup`, `groupDropTarget`), so every
// header of the panel draws from it.
namespace groupReorder {

inline constexpr double dragThreshold = 4;      // points from the press
inline constexpr double draggedOpacity = 0.55;  // the header being dragged
inline constexpr double barHeight = 2, barCornerRadius = 1;
inline constexpr double animationSeconds = 0.18;

// A drag may start or go on only while the panel lives and accepts it: not stopped, no document operation, no
// width drag, its desktop available.
bool gateHolds(const WorkspaceController* controller);

// Whether the insertion bar belongs at the bottom edge of `source`'s header: the dragged group stands before it,
// so it is dragged downwards and lands just after it.
bool insertBelow(const WorkspaceController& controller, const DocumentGroup& source);

// The group drag log ("GroupDrag").
const Logger& logger();

}  // namespace groupReorder

// What a reorderable group header draws of the panel's header drag: the open hand while a drag may start, the
// header dimmed while its group is the dragged one, and the insertion bar while it is the drop target (at its bottom
// edge when the drag goes downwards).
struct GroupReorderModel {
    bool dragAllowed = false;
    bool dimmed = false;
    bool showsBar = false;
    bool barAtBottom = false;

    // The header of `source` as the panel stands (none: the panel has gone).
    static GroupReorderModel make(const WorkspaceController* controller, const DocumentGroup& source);
    friend bool operator==(const GroupReorderModel&, const GroupReorderModel&) = default;
};

// What a header's tracking view does with the panel's header drag. The side panel and the group settings bind them
// to the panel (panelGroupReorderActions); a widget test records them.
class GroupReorderActions {
public:
    virtual ~GroupReorderActions() = default;
    // Whether a drag may start or go on at this moment (gateHolds).
    virtual bool canDrag() = 0;
    // The press on `source`'s header went far enough: whether the panel took the drag.
    virtual bool begin(const DocumentGroup& source) = 0;
    // The header under the pointer (none: over no other header of the window).
    virtual void hover(const std::optional<DocumentGroup>& target) = 0;
    // Released over `destination` (none: over no other header). Only a drag the panel still holds for `source`
    // counts: it is logged, forgotten and, with a destination, the groups reordered.
    virtual void drop(const DocumentGroup& source, const std::optional<DocumentGroup>& destination) = 0;
    // The header left its window in mid-drag: the panel forgets the drag.
    virtual void cancel() = 0;
};

// Runs a change of the panel so that its views show it animated over `seconds`.
using AnimatedChange = std::function<void(double seconds, const std::function<void()>& change)>;

// The header actions of a panel, while it lives; a reorder runs through `animate`.
std::shared_ptr<GroupReorderActions> panelGroupReorderActions(std::weak_ptr<WorkspaceController> controller,
                                                              AnimatedChange animate);

}  // namespace zorlan
