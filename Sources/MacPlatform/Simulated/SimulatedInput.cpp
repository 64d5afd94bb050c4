/*
 * Scripts a user's input on the simulated Mac and routes it as the window server would. The
 * gesture helpers build events and pass them to injectEvent, which hands them to deliverInput, as
 * dispatchToOwnWindow does for the program's own windows. There the pointer state is updated and a
 * target window picked, then event taps run, and then either local monitors (own window) or global
 * monitors and the received-input log (other applications). State shared with the rest of
 * SimulatedMac is touched under mutex_, which is released before any tap or monitor runs.
 */
#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "ZorlanFoundation/Clock.hpp"

namespace mac {

// Keeps handlers and taps in the registry, and beside it the switches that tests flip through
// SimulatedMac's setters. The switches are atomics because they are read without a lock; the
// countdown of taps still to be made has a mutex of its own.
class SimulatedMac::SimInputMonitors final : public InputMonitors {
public:
    explicit SimInputMonitors(SimulatedMac& mac) : mac_(mac) {}

    InputMonitorToken addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) override {
        return registry.addGlobal(mask, std::move(handler));
    }
    InputMonitorToken addLocalMonitor(EventMask mask, LocalMonitorHandler handler) override {
        return registry.addLocal(mask, std::move(handler));
    }
    void removeMonitor(InputMonitorToken token) override { registry.remove(token); }

    // The checks run in a fixed order: permission, scripted creation failure, scripted run loop
    // source failure. A caller without permission therefore gets notPermitted whatever the script
    // says, and uses up none of the countdown.
    std::expected<EventTapRef, EventTapError> createEventTap(EventTapLocation location, EventTapPlacement placement,
                                                             EventTapOptions options, EventMask mask,
                                                             EventTapCallback callback) override {
        bool trusted = false;
        {
            // The flag is copied in a scope of its own, so mutex_ is free again before
            // simulatedPermissions() is asked.
            std::lock_guard lock(mac_.mutex_);
            trusted = mac_.accessibilityTrusted_;
        }
        // Changing other applications' input takes Accessibility; watching it, Input Monitoring will do.
        const bool allowed =
            options == EventTapOptions::active ? trusted : trusted || mac_.simulatedPermissions().listenEventAccess();
        if (!allowed) return std::unexpected(EventTapError::notPermitted);
        if (creationFails.load()) {
            std::lock_guard lock(scriptMutex);
            // With creationFailsAfter at 2, two calls pass and lower it to 0; the third fails, and
            // so does each later one, as the count stays at 0 until the script is set again.
            if (creationFailsAfter == 0) return std::unexpected(EventTapError::failed);
            --creationFailsAfter;
        }
        // Tested after the countdown, so a call that fails here has already used up one of the
        // taps allowed.
        if (sourceFails.load()) return std::unexpected(EventTapError::noRunLoopSource);
        return registry.addTap(location, placement, options, mask, std::move(callback));
    }

    bool preflightListenEventAccess() override { return mac_.simulatedPermissions().listenEventAccess(); }
    bool requestListenEventAccess() override { return mac_.simulatedPermissions().requestListenEventAccess(); }
    bool isSecureEventInputEnabled() override { return secureInput.load(); }
    std::uint64_t modifierFlags() override { return flags.load(); }

    // The event goes the whole way through deliverInput, taps included, but keeps the window
    // number it came with. The result is empty when a tap or a local monitor swallowed it.
    std::optional<InputEvent> dispatchToOwnWindow(const InputEvent& event) override {
        return mac_.deliverInput(event, true).delivered;
    }

    InputMonitorRegistry registry;
    std::atomic<bool> secureInput{false};
    std::atomic<bool> creationFails{false};
    std::atomic<bool> sourceFails{false};
    std::mutex scriptMutex;
    std::size_t creationFailsAfter = 0;  // taps still made before creation fails
    std::atomic<std::uint64_t> flags{0};

private:
    SimulatedMac& mac_;
};

InputEvents& SimulatedMac::inputEvents() {
    std::lock_guard lock(mutex_);
    if (!inputEvents_) inputEvents_ = std::make_shared<RecordedInputEvents>();
    return *inputEvents_;
}

// Made on first use under mutex_, so two threads cannot each build one. It locks, which is why
// deliverInput calls it before taking mutex_ itself.
SimulatedMac::SimInputMonitors& SimulatedMac::simInputMonitors() {
    std::lock_guard lock(mutex_);
    if (!inputMonitors_) inputMonitors_ = std::make_shared<SimInputMonitors>(*this);
    return *inputMonitors_;
}

InputMonitors& SimulatedMac::inputMonitors() {
    return simInputMonitors();
}

namespace {

// The bit of pressedMouseButtons a mouse event's button holds, and whether the event presses or releases it.
std::uint32_t buttonBit(const InputEvent& event) {
    // Button 0 gives 1, button 1 gives 2, button 5 gives 32. A number outside 0 to 31 gives no
    // bit, as shifting by it would be undefined; such a button leaves the pressed set unchanged.
    return event.buttonNumber >= 0 && event.buttonNumber < 32 ? 1u << event.buttonNumber : 0;
}

bool pressesButton(InputEventType type) {
    return type == InputEventType::leftMouseDown || type == InputEventType::rightMouseDown ||
           type == InputEventType::otherMouseDown;
}

bool releasesButton(InputEventType type) {
    return type == InputEventType::leftMouseUp || type == InputEventType::rightMouseUp ||
           type == InputEventType::otherMouseUp;
}

bool dragsOrReleases(InputEventType type) {
    return releasesButton(type) || type == InputEventType::leftMouseDragged ||
           type == InputEventType::rightMouseDragged || type == InputEventType::otherMouseDragged;
}

}  // namespace

// Returns 0 when there is no display or no window at the point. The caller holds mutex_.
std::uint32_t SimulatedMac::windowUnderLocked(Point location) {
    if (displays_.empty()) return 0;
    // The window list is in window-server coordinates, y downwards from the first screen's top.
    const Point point{location.x, displays_.front().display.frame.maxY() - location.y};
    // With a first screen whose frame tops out at 1080, a location with y 100 is tested at y 980.
    // The comparison of layers is strict, so among windows of one layer the first in the list
    // stays, and a later one wins only from a higher layer.
    const SimWindow* front = nullptr;
    for (const SimWindow& window : windows_) {
        if (!onScreenLocked(window) || !window.frame.contains(point)) continue;
        // A click-through window of the program's is never the one clicked.
        if (const auto own = ownWindows_.find(window.number);
            own != ownWindows_.end() && own->second.ignoresMouseEvents)
            continue;
        // The list runs front to back within a level; a higher level is in front of every lower one.
        if (!front || window.layer > front->layer) front = &window;
    }
    return front ? front->number : 0;
}

// The caller holds mutex_ and has already settled event.location, since whatever is neither a key,
// a dock swipe, a drag nor a release is aimed by it. Drags and releases stay with the window that
// took the press, even when the pointer has left it.
std::uint32_t SimulatedMac::inputTargetLocked(const InputEvent& event) {
    if (isKeyEvent(event.type)) return ownKey_;
    if (event.type == InputEventType::dockSwipe) return 0;
    if (dragsOrReleases(event.type)) return mouseDownWindow_;
    return windowUnderLocked(event.location);
}

// With toOwnWindow the event counts as the program's own and its window number is left alone;
// otherwise the number decides, and is looked up when it is 0. The returned destination says how
// far the event got, and the event comes back only if nothing swallowed it.
SimInputDelivery SimulatedMac::deliverInput(InputEvent event, bool toOwnWindow) {
    if (event.type == InputEventType::null || event.type == InputEventType::tapDisabledByTimeout ||
        event.type == InputEventType::tapDisabledByUserInput)
        throw std::invalid_argument("not an input event");
    SimInputMonitors& area = simInputMonitors();
    Pointer& mouse = pointer();
    const double now = zorlan::Clock::current().uptime();
    // Whatever timestamp the caller set is replaced by the current uptime, the same value that is
    // recorded as the time of this input.
    event.timestamp = now;
    // Left events are forced to button 0 and right events to button 1, so the bit set by a press
    // is the one its release clears. The other buttons keep the caller's number.
    if (event.type == InputEventType::leftMouseDown || event.type == InputEventType::leftMouseUp ||
        event.type == InputEventType::leftMouseDragged)
        event.buttonNumber = 0;
    if (event.type == InputEventType::rightMouseDown || event.type == InputEventType::rightMouseUp ||
        event.type == InputEventType::rightMouseDragged)
        event.buttonNumber = 1;

    bool own = toOwnWindow;
    bool trusted = false;
    {
        std::lock_guard lock(mutex_);
        // Mouse and scroll events move the pointer; the rest happen where it already is. This must
        // come before the target is looked up, which reads event.location.
        if (isMouseEvent(event.type) || event.type == InputEventType::scrollWheel) {
            setMouseLocation(event.location);
            // With the left button held (1), a right press gives 3, and releasing the left one
            // then leaves 2.
            std::uint32_t buttons = mouse.pressedMouseButtons();
            if (pressesButton(event.type)) buttons |= buttonBit(event);
            if (releasesButton(event.type)) buttons &= ~buttonBit(event);
            setPressedMouseButtons(buttons);
        } else {
            event.location = mouse.mouseLocation();
        }
        if (event.type == InputEventType::flagsChanged) area.flags.store(event.modifierFlags);
        if (!toOwnWindow) {
            // A window number given by the caller is kept; 0 asks for the lookup.
            if (event.windowNumber == 0) event.windowNumber = inputTargetLocked(event);
            own = ownWindows_.contains(event.windowNumber);
        }
        // Stored after the target is known, as the drags and the release that follow are sent to
        // this window. A press of another button replaces it.
        if (pressesButton(event.type)) mouseDownWindow_ = event.windowNumber;
        trusted = accessibilityTrusted_;
    }
    // Recorded before the taps run, so input that a tap swallows still counts as user activity.
    static_cast<RecordedInputEvents&>(inputEvents()).record(static_cast<std::uint32_t>(event.type), now);

    // Secure input keeps typed keys from everything outside the application that has the keyboard.
    const bool secret =
        area.secureInput.load() && (event.type == InputEventType::keyDown || event.type == InputEventType::keyUp);
    // A key withheld by secure input skips the taps altogether. For other events a tap may return
    // a changed one, which replaces the original from here on, though whether it is for an own
    // window was settled before.
    if (!secret) {
        std::optional<InputEvent> passed = area.registry.runTaps(std::move(event));
        if (!passed) return {SimInputDelivery::Destination::swallowedByTap, std::nullopt};
        event = std::move(*passed);
    }
    // Judged on what came out of the taps, so a press or key that a tap swallowed does not change
    // which application the user last addressed.
    const bool addresses = pressesButton(event.type) || event.type == InputEventType::keyDown;
    if (own) {
        if (addresses) {
            // Noted before the local monitors run, so a click or key that one of them swallows
            // still counts as addressed to the program.
            std::lock_guard lock(mutex_);
            userAddressedPID_ = ownPID_;
        }
        std::optional<InputEvent> passed = area.registry.runLocalMonitors(std::move(event));
        if (!passed) return {SimInputDelivery::Destination::swallowedByLocalMonitor, std::nullopt};
        return {SimInputDelivery::Destination::ownWindow, std::move(passed)};
    }
    // Key events reach global monitors only with Accessibility granted and not while secure input
    // withholds them; other events pass without either condition. Global monitors just watch, so
    // the event goes on unchanged.
    if (!isKeyEvent(event.type) || (trusted && !secret)) area.registry.runGlobalMonitors(event);
    {
        std::lock_guard lock(mutex_);
        // Events with no window of their own to aim at go to the frontmost application. A dock
        // swipe gets process 0, and so does a mouse or scroll event whose window is not in the
        // list.
        std::int32_t pid = frontmostPID_;
        if (event.type == InputEventType::dockSwipe) {
            pid = 0;
        } else if (isMouseEvent(event.type) || event.type == InputEventType::scrollWheel) {
            const auto window = std::find_if(windows_.begin(), windows_.end(),
                                             [&](const SimWindow& w) { return w.number == event.windowNumber; });
            pid = window != windows_.end() ? window->ownerPID : 0;
        }
        if (addresses) userAddressedPID_ = pid;
        receivedInput_.push_back({pid, event});
        // The log is bounded: once over recordedInputLimit the oldest entry goes.
        if (receivedInput_.size() > recordedInputLimit) receivedInput_.pop_front();
    }
    return {SimInputDelivery::Destination::otherApplication, std::move(event)};
}

SimInputDelivery SimulatedMac::injectEvent(InputEvent event) {
    return deliverInput(std::move(event), false);
}

// Button 0 is left, 1 right, and anything else an other-button event carrying that number. The
// window number stays 0, so the press finds its window by location and the release follows it
// there.
SimulatedMac& SimulatedMac::click(Point at, std::int64_t button) {
    InputEvent event;
    event.location = at;
    event.buttonNumber = button;
    event.clickCount = 1;
    event.type = button == 0   ? InputEventType::leftMouseDown
                 : button == 1 ? InputEventType::rightMouseDown
                               : InputEventType::otherMouseDown;
    injectEvent(event);
    event.type = button == 0   ? InputEventType::leftMouseUp
                 : button == 1 ? InputEventType::rightMouseUp
                               : InputEventType::otherMouseUp;
    injectEvent(event);
    return *this;
}

// Plays a key with its modifiers as a keyboard sends them: modifiers down one by one, the key,
// modifiers up in reverse. Shift with Command gives flag changes to Shift, then Shift and Command,
// the key down and up, then back to Shift, then none. Bits other than the four in the list are
// dropped.
SimulatedMac& SimulatedMac::pressKey(std::uint16_t keyCode, std::uint64_t modifierFlags) {
    constexpr std::uint64_t order[] = {NSEventModifierFlagControl, NSEventModifierFlagOption, NSEventModifierFlagShift,
                                       NSEventModifierFlagCommand};
    std::uint64_t held = 0;
    // The event carries the state after the change, so held must be updated before this is called,
    // both on the way down and on the way up.
    const auto change = [&](std::uint64_t modifier) {
        InputEvent event;
        event.type = InputEventType::flagsChanged;
        event.keyCode = *modifierKeyCode(modifier);
        event.modifierFlags = held;
        injectEvent(event);
    };
    for (const std::uint64_t modifier : order)
        if (modifierFlags & modifier) {
            held |= modifier;
            change(modifier);
        }
    InputEvent key;
    key.keyCode = keyCode;
    // The key's own flags are added to its down and up events but not to held, so the releases
    // below are unaffected.
    key.modifierFlags = held | intrinsicModifierFlags(keyCode);
    key.type = InputEventType::keyDown;
    injectEvent(key);
    key.type = InputEventType::keyUp;
    injectEvent(key);
    for (auto modifier = std::rbegin(order); modifier != std::rend(order); ++modifier)
        if (held & *modifier) {
            held &= ~*modifier;
            change(*modifier);
        }
    return *this;
}

// The press comes first because deliverInput sends the drags to the window it hit. From x 0 to 100
// in 4 steps the drags are at 25, 50, 75 and 100, and the release is set to the end point itself.
// A step count below 1 is taken as 1, which also avoids dividing by zero.
SimulatedMac& SimulatedMac::dragMouse(Point from, Point to, int steps) {
    steps = std::max(steps, 1);
    InputEvent event;
    event.type = InputEventType::leftMouseDown;
    event.location = from;
    event.clickCount = 1;
    injectEvent(event);
    event.type = InputEventType::leftMouseDragged;
    event.clickCount = 0;
    for (int step = 1; step <= steps; ++step) {
        const double part = static_cast<double>(step) / steps;
        event.location = {from.x + (to.x - from.x) * part, from.y + (to.y - from.y) * part};
        injectEvent(event);
    }
    event.type = InputEventType::leftMouseUp;
    event.location = to;
    event.clickCount = 1;
    injectEvent(event);
    return *this;
}

// A finger scroll followed by its momentum. A delta of 40 in 4 steps sends 10 as began, three
// times 10 as changed and 0 as ended, then momentum of 5, 2.5 and 0. The deltas add up to 47.5, so
// a receiver that counts momentum sees more than deltaX.
SimulatedMac& SimulatedMac::scrollHorizontally(Point at, double deltaX, int steps) {
    steps = std::max(steps, 1);
    const double part = deltaX / steps;
    const auto scroll = [&](double delta, std::uint32_t phase, std::uint32_t momentumPhase) {
        InputEvent event;
        event.type = InputEventType::scrollWheel;
        event.location = at;
        event.scrollingDeltaX = delta;
        event.hasPreciseScrollingDeltas = true;
        event.phase = phase;
        event.momentumPhase = momentumPhase;
        injectEvent(event);
    };
    scroll(part, NSEventPhaseBegan, 0);
    for (int step = 1; step < steps; ++step) scroll(part, NSEventPhaseChanged, 0);
    scroll(0, NSEventPhaseEnded, 0);
    scroll(part / 2, 0, NSEventPhaseBegan);
    scroll(part / 4, 0, NSEventPhaseChanged);
    scroll(0, 0, NSEventPhaseEnded);
    return *this;
}

// Sends one touch packet per stage and, with dockSwipe, a dock event of the same stage right after
// it. Step and finger counts below 1 are taken as 1.
SimulatedMac& SimulatedMac::swipe(int fingers, double distance, int steps, bool dockSwipe) {
    steps = std::max(steps, 1);
    fingers = std::max(fingers, 1);
    std::uint64_t firstIdentity = 0;
    {
        // Reserves a block of touch identities, one per finger. They stay the same through the
        // swipe, so a receiver can follow each finger, and the next swipe gets different ones.
        std::lock_guard lock(mutex_);
        firstIdentity = nextTouchIdentity_;
        nextTouchIdentity_ += static_cast<std::uint64_t>(fingers);
    }
    const auto packet = [&](double moved, std::uint32_t touchPhase, std::uint32_t phase) {
        InputEvent event;
        event.type = InputEventType::gesture;
        event.phase = phase;
        // Three fingers start at x 0.2, 0.35 and 0.5, all at height 0.5, and shift together by the
        // distance moved so far.
        for (int finger = 0; finger < fingers; ++finger)
            event.touches.push_back({firstIdentity + static_cast<std::uint64_t>(finger), touchPhase,
                                     Point{0.2 + 0.15 * finger + moved, 0.5}});
        injectEvent(event);
    };
    const auto dock = [&](std::int64_t phase) {
        if (!dockSwipe) return;
        InputEvent event;
        event.type = InputEventType::dockSwipe;
        event.dockSwipeKind = dockSwipeKindDesktopSwitch;
        event.dockSwipeAxis = dockSwipeAxisHorizontal;
        event.dockSwipePhase = phase;
        injectEvent(event);
    };
    packet(0, NSTouchPhaseBegan, NSEventPhaseBegan);
    dock(dockSwipePhaseBegan);
    for (int step = 1; step <= steps; ++step) {
        // The distance is from the start, not from the last packet: 0.3 in 3 steps gives about
        // 0.1, 0.2 and 0.3.
        packet(distance * step / steps, NSTouchPhaseMoved, NSEventPhaseChanged);
        dock(dockSwipePhaseChanged);
    }
    packet(distance, NSTouchPhaseEnded, NSEventPhaseEnded);
    dock(dockSwipePhaseEnded);
    return *this;
}

SimulatedMac& SimulatedMac::setSecureEventInput(bool on) {
    simInputMonitors().secureInput.store(on);
    return *this;
}

SimulatedMac& SimulatedMac::disableEventTaps(InputEventType reason, bool tell) {
    simInputMonitors().registry.disableTaps(reason, zorlan::Clock::current().uptime(), tell);
    return *this;
}

SimulatedMac& SimulatedMac::invalidateEventTapPorts() {
    simInputMonitors().registry.invalidateTapPorts();
    return *this;
}

// The count is written before the flag and under scriptMutex, so a createEventTap that sees the
// flag set waits for the lock and reads the new count. With after at 0 the very next permitted
// creation fails.
SimulatedMac& SimulatedMac::setEventTapCreationFails(bool fails, std::size_t after) {
    SimInputMonitors& area = simInputMonitors();
    std::lock_guard lock(area.scriptMutex);
    area.creationFailsAfter = after;
    area.creationFails.store(fails);
    return *this;
}

SimulatedMac& SimulatedMac::setEventTapSourceFails(bool fails) {
    simInputMonitors().sourceFails.store(fails);
    return *this;
}

// A copy, oldest first, so the caller can walk it while more input arrives.
std::vector<SimulatedMac::ReceivedInput> SimulatedMac::receivedInput() {
    std::lock_guard lock(mutex_);
    return {receivedInput_.begin(), receivedInput_.end()};
}

void SimulatedMac::clearReceivedInput() {
    std::lock_guard lock(mutex_);
    receivedInput_.clear();
}

std::size_t SimulatedMac::eventTapCount() {
    return simInputMonitors().registry.tapCount();
}

std::size_t SimulatedMac::inputMonitorCount() {
    return simInputMonitors().registry.monitorCount();
}

}  // namespace mac
