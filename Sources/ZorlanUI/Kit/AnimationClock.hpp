#pragma once

#include <functional>
#include <optional>

namespace zorlan::ui {

// Runs Qt's animations (property and variant animations, the style's own) on the main executor's clock: one step per
// display frame, timed by the executor's uptime, so a test steps them with virtual time and the program with the
// executor's Qt timers. Installed once for the main thread; later calls do nothing. Without a main executor the
// animations wait.
void installAnimationClock();

// How long an animation of `seconds` is in Qt's milliseconds.
int animationMilliseconds(double seconds);

// Whether the platform's Reduce Motion setting is on: an animation it spares lands at once. Read here so a view need
// not reach the platform for it.
bool motionReduced();

// Makes a change of the panel's state that its views show with an animation of `seconds`: the views render the
// change on a coming turn of the main executor, so the request holds until the work the change posted has run
// (the next one replaces it). Main thread only.
void animateChanges(double seconds, const std::function<void()>& change);
// The animation asked for by the change being rendered now, in seconds; none when it asked for none.
std::optional<double> changeAnimation();

}  // namespace zorlan::ui
