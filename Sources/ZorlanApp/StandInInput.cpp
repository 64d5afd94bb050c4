#include "ZorlanApp/StandInInput.hpp"

#include "MacPlatform/InputMonitors.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace zorlan {

bool SimulatedMacInputSink::keyChord(const standin::KeyChord& chord) {
    // An empty std::function would throw if called, so without a handler the key counts as not
    // taken.
    return keyEquivalents_ && keyEquivalents_(chord);
}

bool SimulatedMacInputSink::swipe(const standin::Swipe& swipe) {
    using standin::SwipePhase;
    if (swipe.phase == SwipePhase::began) {
        // Reserves three consecutive identities: the first swipe gets 2^48 to 2^48 + 2, the next
        // starts at 2^48 + 3.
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
    // A left swipe at progress 0.1 puts the fingers at x 0.1, 0.25 and 0.4.
    for (int finger = 0; finger < swipeFingers; ++finger)
        gesture.touches.push_back({swipeTouch_ + static_cast<std::uint64_t>(finger), touchPhase,
                                   mac::Point{0.2 + 0.15 * finger + moved, 0.5}});
    mac::InputEvent dock;
    dock.type = mac::InputEventType::dockSwipe;
    dock.dockSwipeKind = mac::dockSwipeKindDesktopSwitch;
    dock.dockSwipeAxis = mac::dockSwipeAxisHorizontal;
    dock.dockSwipePhase = dockPhase;
    using Destination = mac::SimInputDelivery::Destination;
    // Both results are stored first: injecting inside the || would skip the dock event whenever a
    // tap swallowed the gesture.
    const bool gestureTaken = simulated_.injectEvent(std::move(gesture)).destination == Destination::swallowedByTap;
    const bool dockTaken = simulated_.injectEvent(std::move(dock)).destination == Destination::swallowedByTap;
    return gestureTaken || dockTaken;
}

}  // namespace zorlan
