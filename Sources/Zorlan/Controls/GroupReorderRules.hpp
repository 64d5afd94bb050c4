#pragma once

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

}  // namespace zorlan
