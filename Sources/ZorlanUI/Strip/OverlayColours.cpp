/*
 * Looks the accent up on each call; callers must repaint to follow changes.
 */
#include "ZorlanUI/Strip/OverlayColours.hpp"

#include "MacPlatform/System.hpp"

namespace zorlan::ui {

QColor accentColour() {
    return toQColor(mac::System::current().appearance().controlAccentColor());
}

}  // namespace zorlan::ui
