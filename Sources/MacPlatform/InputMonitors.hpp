#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Geometry.hpp"

namespace mac {

// The kinds of input event, numbered as both the event class and the event taps number them.
enum class InputEventType : std::uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    gesture = 29,    // carries the trackpad's touches
    dockSwipe = 30,  // the Dock's desktop-switch swipe
    // What a tap's callback is told when the system switched the tap off: it took too long, or the user's input did.
    tapDisabledByTimeout = 0xFFFF'FFFE,
    tapDisabledByUserInput = 0xFFFF'FFFF,
};

// A set of event types, one bit per type number, as monitors and taps are given them (a tap's 0x40000C00 is key
// down, key up and the Dock swipe).
using EventMask = std::uint64_t;
constexpr EventMask eventMask(InputEventType type) {
    const auto number = static_cast<std::uint32_t>(type);
    return number < 64 ? EventMask{1} << number : 0;
}
inline constexpr EventMask anyEventMask = ~EventMask{0};

// Modifier flags, the same bits in the event class and in the taps' event flags. The keys of the arrow, function
// and navigation block carry the function flag on every event, and the arrows the numeric-pad flag too, whether or
// not the user holds anything.
inline constexpr std::uint64_t NSEventModifierFlagCapsLock = 0x10000;
inline constexpr std::uint64_t NSEventModifierFlagShift = 0x20000;
inline constexpr std::uint64_t NSEventModifierFlagControl = 0x40000;
inline constexpr std::uint64_t NSEventModifierFlagOption = 0x80000;
inline constexpr std::uint64_t NSEventModifierFlagCommand = 0x100000;
inline constexpr std::uint64_t NSEventModifierFlagNumericPad = 0x200000;
inline constexpr std::uint64_t NSEventModifierFlagFunction = 0x800000;

// Phases of a scroll or gesture event and of its momentum (NSEventPhase).
inline constexpr std::uint32_t NSEventPhaseBegan = 0x01;
inline constexpr std::uint32_t NSEventPhaseStationary = 0x02;
inline constexpr std::uint32_t NSEventPhaseChanged = 0x04;
inline constexpr std::uint32_t NSEventPhaseEnded = 0x08;
inline constexpr std::uint32_t NSEventPhaseCancelled = 0x10;
inline constexpr std::uint32_t NSEventPhaseMayBegin = 0x20;

// Phases of one touch (NSTouchPhase); touching is began, moved or stationary.
inline constexpr std::uint32_t NSTouchPhaseBegan = 0x01;
inline constexpr std::uint32_t NSTouchPhaseMoved = 0x02;
inline constexpr std::uint32_t NSTouchPhaseStationary = 0x04;
inline constexpr std::uint32_t NSTouchPhaseEnded = 0x08;
inline constexpr std::uint32_t NSTouchPhaseCancelled = 0x10;
inline constexpr std::uint32_t NSTouchPhaseTouching = 0x07;

// The Dock swipe's own phase bits (integer field 132), which are not the event class's.
inline constexpr std::int64_t dockSwipePhaseBegan = 0x01;
inline constexpr std::int64_t dockSwipePhaseChanged = 0x02;
inline constexpr std::int64_t dockSwipePhaseEnded = 0x04;
inline constexpr std::int64_t dockSwipePhaseCancelled = 0x08;
inline constexpr std::int64_t dockSwipePhaseMayBegin = 0x80;
// Its kind (field 110) for a desktop switch, and its axis (field 123) when horizontal.
inline constexpr std::int64_t dockSwipeKindDesktopSwitch = 23;
inline constexpr std::int64_t dockSwipeAxisHorizontal = 1;

// The integer fields a tap reads of an event.
inline constexpr std::uint32_t kCGKeyboardEventKeycode = 9;
inline constexpr std::uint32_t dockSwipeKindField = 110;
inline constexpr std::uint32_t dockSwipeAxisField = 123;
inline constexpr std::uint32_t dockSwipePhaseField = 132;

// One finger on the trackpad, as a gesture event reports it.
struct InputTouch {
    // The touch's identity object, the same while the finger stays down; none when the identity is no object at
    // all (the strip leaves such a touch out).
    std::optional<std::uint64_t> identity;
    std::uint32_t phase = 0;   // NSTouchPhase bits
    Point normalizedPosition;  // 0…1 across the trackpad, origin at its bottom left

    friend bool operator==(const InputTouch&, const InputTouch&) = default;
};

// One input event, as monitors and taps are handed it. Which fields mean something depends on the type; the rest
// keep their defaults.
struct InputEvent {
    InputEventType type = InputEventType::null;
    double timestamp = 0;  // seconds of uptime
    // Where the pointer was, in AppKit coordinates (origin at the bottom left of the first screen, y upwards).
    Point location;
    std::uint32_t windowNumber = 0;  // the window it goes to; 0: none of the program's windows
    std::uint64_t modifierFlags = 0;

    // Mouse events.
    std::int64_t buttonNumber = 0;  // 0 left, 1 right, 2 and up the others
    std::int64_t clickCount = 0;

    // Key events.
    std::uint16_t keyCode = 0;  // the virtual key code (KeyCodes.hpp): a key's place, not its character
    std::string characters;     // UTF-8
    bool isRepeat = false;

    // Scroll-wheel events: deltas in points when precise (trackpads), in lines otherwise; positive upwards and
    // leftwards.
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    std::uint32_t phase = 0;          // NSEventPhase bits; also a gesture event's own phase
    std::uint32_t momentumPhase = 0;  // NSEventPhase bits; non-zero while the system coasts after the fingers lift

    // Gesture events.
    std::vector<InputTouch> touches;
    bool convertsToAppKitEvent = true;  // false: making an AppKit event of it fails, so its touches cannot be read

    // Dock swipes: integer fields 110, 123 and 132.
    std::int64_t dockSwipeKind = 0;
    std::int64_t dockSwipeAxis = 0;
    std::int64_t dockSwipePhase = 0;

    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// CGEventGetIntegerValueField over the fields above: the key code and the Dock swipe's three; 0 for any other.
std::int64_t integerValueField(const InputEvent& event, std::uint32_t field);

// Whether the event is one of the mouse's (buttons, moves and drags).
bool isMouseEvent(InputEventType type);
// Key down, key up and modifier changes, which the system shows only to a program the user allowed to watch input.
bool isKeyEvent(InputEventType type);

// What a monitor was registered under; 0 stands for no monitor.
using InputMonitorToken = std::uint64_t;
// Sees an event that goes to another application; it cannot change it.
using GlobalMonitorHandler = std::function<void(const InputEvent&)>;
// Sees an event that goes to one of the program's own windows; it answers the event to pass on (itself or a changed
// one) or none to swallow it.
using LocalMonitorHandler = std::function<std::optional<InputEvent>(const InputEvent&)>;

enum class EventTapLocation { hid = 0, session = 1 };
enum class EventTapPlacement { headInsert = 0, tailAppend = 1 };
// An active tap may change or swallow what it sees; a listening one only watches.
enum class EventTapOptions { active = 0, listenOnly = 1 };
// Answers the event to pass on (the same, or changed) or none to swallow it; a listening tap's answer is ignored.
// Also told, with an event of the type tapDisabledByTimeout or tapDisabledByUserInput, when the system switched
// the tap off.
using EventTapCallback = std::function<std::optional<InputEvent>(const InputEvent&)>;

// One installed event tap (its Mach port and run-loop source in one: there is no source to make apart).
class EventTap {
public:
    virtual ~EventTap() = default;
    virtual bool isEnabled() const = 0;    // CGEventTapIsEnabled
    virtual void setEnabled(bool on) = 0;  // CGEventTapEnable
    virtual bool isValid() const = 0;      // CFMachPortIsValid
    // CFMachPortInvalidate: the tap goes for good, its callback (and what it captured) is let go. Idempotent.
    virtual void invalidate() = 0;
};
using EventTapRef = std::shared_ptr<EventTap>;

enum class EventTapError {
    notPermitted,  // the user has not allowed the program to watch (or, for an active tap, to control) input
    failed,        // the system made no tap for another reason
    // The tap was made but its run-loop source was not; the tap's port is invalidated again, so nothing is left.
    noRunLoopSource,
};

// The system's input as the program may watch it: event monitors (NSEvent) and event taps (CGEventTap).
//
// Handlers and callbacks run on the main thread, one event after another in the order the events happened; a
// monitor or tap removed while an event is being handed round is not handed it any more.
class InputMonitors {
public:
    virtual ~InputMonitors() = default;

    // Watches events of the types in `mask` that go to other applications. Key events reach it only while the
    // program is trusted for Accessibility, as on the Mac. Never 0.
    virtual InputMonitorToken addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) = 0;
    // Watches, and may change or swallow, events of the types in `mask` that go to the program's own windows, before
    // they reach the window; each monitor sees what the one added before it passed on. Never 0.
    virtual InputMonitorToken addLocalMonitor(EventMask mask, LocalMonitorHandler handler) = 0;
    // Unknown tokens and 0 are ignored.
    virtual void removeMonitor(InputMonitorToken token) = 0;

    // CGEventTapCreate. Taps at the HID location see an event before those at the session location; at one
    // location, taps inserted at the head run newest first, before those appended at the tail, which run oldest
    // first. An active tap needs the program to be trusted for Accessibility; a listening one needs that or Input
    // Monitoring. The tap is enabled when made.
    virtual std::expected<EventTapRef, EventTapError> createEventTap(EventTapLocation location,
                                                                     EventTapPlacement placement,
                                                                     EventTapOptions options, EventMask mask,
                                                                     EventTapCallback callback) = 0;

    // CGPreflightListenEventAccess: whether the user allowed Input Monitoring; never asks.
    virtual bool preflightListenEventAccess() = 0;
    // CGRequestListenEventAccess: asks the user (once) and answers whether it is allowed now.
    virtual bool requestListenEventAccess() = 0;
    // IsSecureEventInputEnabled: a password field or another secure input has the keyboard, and keys reach no tap
    // or global monitor.
    virtual bool isSecureEventInputEnabled() = 0;
    // NSEvent.modifierFlags: the modifier keys held now.
    virtual std::uint64_t modifierFlags() = 0;

    // An event that the program's own window system received for one of its windows (the kit's event filter hands
    // over what Qt received): it goes where it would on a Mac on its way to that window — taps, then the local
    // monitors — and the answer is what reaches the window, none when something swallowed it.
    virtual std::optional<InputEvent> dispatchToOwnWindow(const InputEvent& event) = 0;
};

// The bookkeeping every implementation shares: the monitors and taps registered, and handing an event round them.
// Any thread; no lock is held while a handler runs, so handlers may add and remove monitors and taps.
class InputMonitorRegistry {
public:
    InputMonitorRegistry();
    ~InputMonitorRegistry();
    InputMonitorRegistry(const InputMonitorRegistry&) = delete;
    InputMonitorRegistry& operator=(const InputMonitorRegistry&) = delete;

    InputMonitorToken addGlobal(EventMask mask, GlobalMonitorHandler handler);
    InputMonitorToken addLocal(EventMask mask, LocalMonitorHandler handler);
    void remove(InputMonitorToken token);
    EventTapRef addTap(EventTapLocation location, EventTapPlacement placement, EventTapOptions options, EventMask mask,
                       EventTapCallback callback);

    // The enabled taps whose mask holds the event's type, in their order; each active tap's answer is what the next
    // sees. None when one swallowed it.
    std::optional<InputEvent> runTaps(InputEvent event);
    // The local monitors whose mask holds the type, in the order added; none when one swallowed it.
    std::optional<InputEvent> runLocalMonitors(InputEvent event);
    // The global monitors whose mask holds the type, in the order added.
    void runGlobalMonitors(const InputEvent& event);

    // Switches every enabled tap off and tells each with an event of `reason`'s type (what an answer may say is
    // ignored); with `tell` false the taps are not told (yet), as when no event came since.
    void disableTaps(InputEventType reason, double timestamp, bool tell = true);
    // Every tap's port turns invalid (the tap stays registered but sees nothing and cannot be enabled).
    void invalidateTapPorts();
    std::size_t monitorCount() const;
    std::size_t tapCount() const;  // taps not invalidated

private:
    struct Monitor;
    class Tap;
    struct State;
    std::shared_ptr<State> state_;
};

// A machine whose input nobody can watch from outside the program: monitors register and global ones never fire,
// local ones see what the program's own windows receive through dispatchToOwnWindow, and every tap is refused as a
// Mac refuses it to a program without Accessibility trust (the Linux host is never trusted). No secure input; the
// modifier flags are those of the last modifier change the program's windows received.
class OwnWindowInputMonitors final : public InputMonitors {
public:
    InputMonitorToken addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) override;
    InputMonitorToken addLocalMonitor(EventMask mask, LocalMonitorHandler handler) override;
    void removeMonitor(InputMonitorToken token) override;
    std::expected<EventTapRef, EventTapError> createEventTap(EventTapLocation, EventTapPlacement, EventTapOptions,
                                                             EventMask, EventTapCallback) override;
    bool preflightListenEventAccess() override { return false; }
    bool requestListenEventAccess() override { return false; }
    bool isSecureEventInputEnabled() override { return false; }
    std::uint64_t modifierFlags() override;
    std::optional<InputEvent> dispatchToOwnWindow(const InputEvent& event) override;

    // Called for every event handed over, before the monitors see it (the host's input event times).
    void setObserver(std::function<void(const InputEvent&)> observer);

private:
    InputMonitorRegistry registry_;
    std::mutex mutex_;
    std::uint64_t flags_ = 0;
    std::function<void(const InputEvent&)> observer_;
};

}  // namespace mac
