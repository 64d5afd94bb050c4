#pragma once

#include <Qt>

namespace zorlan::ui {

// The Command key of the Mac is Control here; every view asks this one place.
inline bool commandHeld(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ControlModifier);
}

}  // namespace zorlan::ui
