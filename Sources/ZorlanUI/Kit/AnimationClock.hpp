#pragma once

namespace zorlan::ui {

// Runs Qt's animations (property and variant animations, the style's own) on the main executor's clock: one step per
// display frame, timed by the executor's uptime, so a test steps them with virtual time and the program with the
// executor's Qt timers. Installed once for the main thread; later calls do nothing. Without a main executor the
// animations wait.
void installAnimationClock();

// How long an animation of `seconds` is in Qt's milliseconds.
int animationMilliseconds(double seconds);

}  // namespace zorlan::ui
