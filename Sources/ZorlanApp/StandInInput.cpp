#include "ZorlanApp/StandInInput.hpp"

#include <iterator>

#include "MacPlatform/InputMonitors.hpp"
#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace zorlan {

bool SimulatedMacInputSink::keyChord(const standin::KeyChord& chord) {
    const int qtModifiers = static_cast<int>(chord.modifiers.toInt());
    const std::uint64_t flags = mac::modifierFlagsForQtModifiers(qtModifiers);
    constexpr std::uint64_t chordFlags =
        mac::NSEventModifierFlagControl | mac::NSEventModifierFlagOption | mac::NSEventModifierFlagCommand;
    if ((flags & chordFlags) == 0 || mac::modifierFlagForQtKey(chord.key) != 0) return false;
    const auto keyCode = mac::keyCodeForQtKey(chord.key, qtModifiers);
    if (!keyCode) return false;

    constexpr std::uint64_t order[] = {mac::NSEventModifierFlagControl, mac::NSEventModifierFlagOption,
                                       mac::NSEventModifierFlagShift, mac::NSEventModifierFlagCommand};
    std::uint64_t held = 0;
    const auto change = [&](std::uint64_t modifier) {
        mac::InputEvent event;
        event.type = mac::InputEventType::flagsChanged;
        event.keyCode = mac::modifierKeyCode(modifier).value_or(0);
        event.modifierFlags = held;
        simulated_.injectEvent(event);
    };
    for (const std::uint64_t modifier : order)
        if (flags & modifier) {
            held |= modifier;
            change(modifier);
        }
    mac::InputEvent key;
    key.keyCode = *keyCode;
    key.modifierFlags = held | mac::intrinsicModifierFlags(*keyCode);
    key.type = mac::InputEventType::keyDown;
    key.isRepeat = chord.repeat;
    const auto delivery = simulated_.injectEvent(key);
    key.type = mac::InputEventType::keyUp;
    simulated_.injectEvent(key);
    for (auto modifier = std::rbegin(order); modifier != std::rend(order); ++modifier)
        if (held & *modifier) {
            held &= ~*modifier;
            change(*modifier);
        }
    using Destination = mac::SimInputDelivery::Destination;
    return delivery.destination == Destination::swallowedByTap ||
           delivery.destination == Destination::swallowedByLocalMonitor;
}

bool SimulatedMacInputSink::swipe(const standin::Swipe& swipe) {
    using standin::SwipePhase;
    if (swipe.phase == SwipePhase::began) {
        swipeTouch_ = nextTouch_;
        nextTouch_ += swipeFingers;
    }
    const double moved = swipe.direction == standin::SwipeDirection::right ? swipe.progress : -swipe.progress;
    std::uint32_t touchPhase = mac::NSTouchPhaseMoved, eventPhase = mac::NSEventPhaseChanged;
    std::int64_t dockPhase = mac::dockSwipePhaseChanged;
    switch (swipe.phase) {
        case SwipePhase::began:
            touchPhase = mac::NSTouchPhaseBegan, eventPhase = mac::NSEventPhaseBegan;
            dockPhase = mac::dockSwipePhaseBegan;
            break;
        case SwipePhase::changed: break;
        case SwipePhase::ended:
            touchPhase = mac::NSTouchPhaseEnded, eventPhase = mac::NSEventPhaseEnded;
            dockPhase = mac::dockSwipePhaseEnded;
            break;
        case SwipePhase::cancelled:
            touchPhase = mac::NSTouchPhaseCancelled, eventPhase = mac::NSEventPhaseCancelled;
            dockPhase = mac::dockSwipePhaseCancelled;
            break;
    }
    mac::InputEvent gesture;
    gesture.type = mac::InputEventType::gesture;
    gesture.phase = eventPhase;
    for (int finger = 0; finger < swipeFingers; ++finger)
        gesture.touches.push_back({swipeTouch_ + static_cast<std::uint64_t>(finger), touchPhase,
                                   mac::Point{0.2 + 0.15 * finger + moved, 0.5}});
    mac::InputEvent dock;
    dock.type = mac::InputEventType::dockSwipe;
    dock.dockSwipeKind = mac::dockSwipeKindDesktopSwitch;
    dock.dockSwipeAxis = mac::dockSwipeAxisHorizontal;
    dock.dockSwipePhase = dockPhase;
    using Destination = mac::SimInputDelivery::Destination;
    const bool gestureTaken = simulated_.injectEvent(std::move(gesture)).destination == Destination::swallowedByTap;
    const bool dockTaken = simulated_.injectEvent(std::move(dock)).destination == Destination::swallowedByTap;
    return gestureTaken || dockTaken;
}

}  // namespace zorlan
