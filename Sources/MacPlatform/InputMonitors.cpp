/*
 * Carries input events through event taps and monitors, each picked by a bit mask of event types.
 * The registry keeps taps sorted and monitors in the order added, in a mutex-guarded state that
 * the taps refer to weakly. Each run copies its list under the lock and calls the handlers after
 * letting it go, so a handler may add or remove entries meanwhile. The own-window front end stamps
 * an event, notes modifier flags, tells its observer and then runs the local monitors only.
 */
#include "MacPlatform/InputMonitors.hpp"

#include <algorithm>
#include <atomic>
#include <tuple>

#include "ZorlanFoundation/Clock.hpp"

namespace mac {

namespace {

// Type number n is tested against bit n, so type 10 needs the bit worth 1024. A number of 64 or
// more matches no mask, and testing it first keeps the shift within 64 bits, past which it would
// be undefined.
bool maskHolds(EventMask mask, InputEventType type) {
    const auto number = static_cast<std::uint32_t>(type);
    return number < 64 && (mask & (EventMask{1} << number)) != 0;
}

}  // namespace

// An unknown field and the key code of an event that is no key event both give 0. Since 0 can also
// be a real key code, callers must check the event's type first. The dock swipe fields are
// returned whatever the type is.
std::int64_t integerValueField(const InputEvent& event, std::uint32_t field) {
    switch (field) {
        case kCGKeyboardEventKeycode:
            return isKeyEvent(event.type) ? event.keyCode : 0;
        case dockSwipeKindField:
            return event.dockSwipeKind;
        case dockSwipeAxisField:
            return event.dockSwipeAxis;
        case dockSwipePhaseField:
            return event.dockSwipePhase;
        default:
            return 0;
    }
}

bool isMouseEvent(InputEventType type) {
    switch (type) {
        case InputEventType::leftMouseDown:
        case InputEventType::leftMouseUp:
        case InputEventType::rightMouseDown:
        case InputEventType::rightMouseUp:
        case InputEventType::mouseMoved:
        case InputEventType::leftMouseDragged:
        case InputEventType::rightMouseDragged:
        case InputEventType::otherMouseDown:
        case InputEventType::otherMouseUp:
        case InputEventType::otherMouseDragged:
            return true;
        default:
            return false;
    }
}

bool isKeyEvent(InputEventType type) {
    return type == InputEventType::keyDown || type == InputEventType::keyUp || type == InputEventType::flagsChanged;
}

// ---- The registry ----

struct InputMonitorRegistry::Monitor {
    InputMonitorToken token = 0;
    EventMask mask = 0;
    GlobalMonitorHandler global;  // set for a global monitor
    LocalMonitorHandler local;    // set for a local one
    // Atomic because the run loops read it on their copied list without the registry's lock.
    std::atomic<bool> removed{false};
};

struct InputMonitorRegistry::State {
    std::mutex mutex;
    std::vector<std::shared_ptr<Monitor>> monitors;  // in the order added
    std::vector<std::shared_ptr<Tap>> taps;          // in the order they see events
    // Starts at 1, so 0, a monitor's value before it is registered, is never handed out. Global
    // and local monitors share the counter, so one token names one monitor of either kind.
    InputMonitorToken nextToken = 1;
    std::int64_t nextTapSequence = 1;
};

class InputMonitorRegistry::Tap final : public EventTap {
public:
    Tap(std::weak_ptr<State> state, EventTapLocation location, EventTapPlacement placement, EventTapOptions options,
        EventMask mask, EventTapCallback callback, std::int64_t sequence)
        : state_(std::move(state)),
          location_(location),
          // Head taps run newest first, ahead of tail taps, which run oldest first.
          order_(placement == EventTapPlacement::headInsert ? -sequence : sequence),
          options_(options),
          mask_(mask),
          callback_(std::make_shared<EventTapCallback>(std::move(callback))) {}

    bool isEnabled() const override { return enabled_.load(); }
    void setEnabled(bool on) override {
        // Once invalidated, a tap cannot be turned on again.
        if (valid_.load()) enabled_.store(on);
    }
    bool isValid() const override { return valid_.load(); }
    void invalidate() override {
        // Detaching comes first and needs no registry, so it works even after the registry is
        // gone. It also means the callback has already left the tap when the list below drops it
        // under the lock.
        detach();
        const auto state = state_.lock();
        if (!state) return;
        std::lock_guard lock(state->mutex);
        std::erase_if(state->taps, [&](const std::shared_ptr<Tap>& tap) { return tap.get() == this; });
    }

    // The port dies: nothing more reaches the callback, which is let go (a call running now keeps it till it ends).
    void detach() {
        valid_.store(false);
        enabled_.store(false);
        // Declared before the lock so that it is destroyed after the unlock: letting the last
        // reference go may run the destructors of whatever the callback captured.
        std::shared_ptr<EventTapCallback> callback;
        std::lock_guard lock(callbackMutex_);
        callback = std::move(callback_);
    }

    std::shared_ptr<EventTapCallback> callback() {
        std::lock_guard lock(callbackMutex_);
        return callback_;
    }

    // Sorts by location first, then by the signed sequence. At one location, a tail tap 1, head
    // taps 2 and 3 and a tail tap 4 get the orders 1, -2, -3 and 4, so they run as 3, 2, 1, 4.
    std::tuple<int, std::int64_t> sortKey() const { return {static_cast<int>(location_), order_}; }
    bool active() const { return options_ == EventTapOptions::active; }
    EventMask mask() const { return mask_; }

private:
    std::weak_ptr<State> state_;
    EventTapLocation location_;
    std::int64_t order_;
    EventTapOptions options_;
    EventMask mask_;
    std::atomic<bool> enabled_{true};
    std::atomic<bool> valid_{true};
    std::mutex callbackMutex_;
    std::shared_ptr<EventTapCallback> callback_;
};

InputMonitorRegistry::InputMonitorRegistry() : state_(std::make_shared<State>()) {}

InputMonitorRegistry::~InputMonitorRegistry() {
    std::vector<std::shared_ptr<Tap>> taps;
    {
        std::lock_guard lock(state_->mutex);
        taps.swap(state_->taps);
    }
    // A tap may outlive the registry, so each is marked invalid here instead of being left
    // seemingly usable.
    for (const auto& tap : taps) tap->detach();
}

InputMonitorToken InputMonitorRegistry::addGlobal(EventMask mask, GlobalMonitorHandler handler) {
    auto monitor = std::make_shared<Monitor>();
    monitor->mask = mask;
    monitor->global = std::move(handler);
    std::lock_guard lock(state_->mutex);
    monitor->token = state_->nextToken++;
    state_->monitors.push_back(monitor);
    return monitor->token;
}

InputMonitorToken InputMonitorRegistry::addLocal(EventMask mask, LocalMonitorHandler handler) {
    auto monitor = std::make_shared<Monitor>();
    monitor->mask = mask;
    monitor->local = std::move(handler);
    std::lock_guard lock(state_->mutex);
    monitor->token = state_->nextToken++;
    state_->monitors.push_back(monitor);
    return monitor->token;
}

void InputMonitorRegistry::remove(InputMonitorToken token) {
    std::shared_ptr<Monitor> removed;  // its handler goes after the lock is let go
    std::lock_guard lock(state_->mutex);
    auto found = std::find_if(state_->monitors.begin(), state_->monitors.end(),
                              [&](const std::shared_ptr<Monitor>& monitor) { return monitor->token == token; });
    if (found == state_->monitors.end()) return;
    removed = std::move(*found);
    // A run that copied the list before the erase still holds this monitor; the flag makes it skip
    // the handler if it has not reached it yet. A handler already running is not waited for.
    removed->removed.store(true);
    state_->monitors.erase(found);
}

EventTapRef InputMonitorRegistry::addTap(EventTapLocation location, EventTapPlacement placement,
                                         EventTapOptions options, EventMask mask, EventTapCallback callback) {
    std::lock_guard lock(state_->mutex);
    auto tap = std::make_shared<Tap>(state_, location, placement, options, mask, std::move(callback),
                                     state_->nextTapSequence++);
    auto& taps = state_->taps;
    // The list must stay sorted by key, because runs take it in stored order and never sort it.
    taps.insert(std::upper_bound(taps.begin(), taps.end(), tap,
                                 [](const auto& a, const auto& b) { return a->sortKey() < b->sortKey(); }),
                tap);
    return tap;
}

// Passes the event from tap to tap, each active tap's answer becoming the next one's input. The
// result is empty when an active tap drops the event, and the taps after it then see nothing.
std::optional<InputEvent> InputMonitorRegistry::runTaps(InputEvent event) {
    std::vector<std::shared_ptr<Tap>> taps;
    {
        std::lock_guard lock(state_->mutex);
        taps = state_->taps;
    }
    for (const auto& tap : taps) {
        // The mask is checked against the event as it stands now, so a tap that changes the type
        // also changes which later taps are called.
        if (!tap->isEnabled() || !maskHolds(tap->mask(), event.type)) continue;
        const auto callback = tap->callback();
        // The tap was detached after the list was copied.
        if (!callback) continue;
        std::optional<InputEvent> answer = (*callback)(event);
        // A listen-only tap's answer is ignored; it can neither change nor drop the event.
        if (!tap->active()) continue;
        if (!answer) return std::nullopt;
        event = std::move(*answer);
    }
    return event;
}

// Chains the local monitors as active taps are chained: each may replace the event, and an empty
// answer ends the run and is the result.
std::optional<InputEvent> InputMonitorRegistry::runLocalMonitors(InputEvent event) {
    std::vector<std::shared_ptr<Monitor>> monitors;
    {
        std::lock_guard lock(state_->mutex);
        monitors = state_->monitors;
    }
    for (const auto& monitor : monitors) {
        if (!monitor->local || monitor->removed.load() || !maskHolds(monitor->mask, event.type)) continue;
        std::optional<InputEvent> answer = monitor->local(event);
        if (!answer) return std::nullopt;
        event = std::move(*answer);
    }
    return event;
}

// Every matching global monitor gets the same unchanged event and has no answer to give, so none
// can hide it from the next.
void InputMonitorRegistry::runGlobalMonitors(const InputEvent& event) {
    std::vector<std::shared_ptr<Monitor>> monitors;
    {
        std::lock_guard lock(state_->mutex);
        monitors = state_->monitors;
    }
    for (const auto& monitor : monitors)
        if (monitor->global && !monitor->removed.load() && maskHolds(monitor->mask, event.type)) monitor->global(event);
}

void InputMonitorRegistry::disableTaps(InputEventType reason, double timestamp, bool tell) {
    std::vector<std::shared_ptr<Tap>> disabled;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& tap : state_->taps)
            if (tap->isEnabled()) disabled.push_back(tap);
    }
    // All are turned off before any is told, so a callback that enables its tap again on the
    // notice keeps it enabled.
    for (const auto& tap : disabled) tap->setEnabled(false);
    if (!tell) return;
    InputEvent notice;
    notice.type = reason;
    notice.timestamp = timestamp;
    // Only taps that this call turned off are told. The notice goes out whatever their masks hold,
    // and their answers are ignored.
    for (const auto& tap : disabled)
        if (const auto callback = tap->callback()) (*callback)(notice);
}

// Unlike disabling, this is final for the present taps. The monitors stay, and new taps can still
// be added.
void InputMonitorRegistry::invalidateTapPorts() {
    std::vector<std::shared_ptr<Tap>> taps;
    {
        std::lock_guard lock(state_->mutex);
        taps.swap(state_->taps);
    }
    for (const auto& tap : taps) tap->detach();
}

std::size_t InputMonitorRegistry::monitorCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->monitors.size();
}

// Disabled taps count too; invalidated ones have left the list.
std::size_t InputMonitorRegistry::tapCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->taps.size();
}

// ---- A machine that shows the program only its own windows' input ----

InputMonitorToken OwnWindowInputMonitors::addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) {
    return registry_.addGlobal(mask, std::move(handler));
}

InputMonitorToken OwnWindowInputMonitors::addLocalMonitor(EventMask mask, LocalMonitorHandler handler) {
    return registry_.addLocal(mask, std::move(handler));
}

void OwnWindowInputMonitors::removeMonitor(InputMonitorToken token) {
    registry_.remove(token);
}

std::expected<EventTapRef, EventTapError> OwnWindowInputMonitors::createEventTap(EventTapLocation, EventTapPlacement,
                                                                                 EventTapOptions, EventMask,
                                                                                 EventTapCallback) {
    return std::unexpected(EventTapError::notPermitted);
}

// The flags of the last modifier change dispatched here; other events do not update them, whatever
// flags they carry.
std::uint64_t OwnWindowInputMonitors::modifierFlags() {
    std::lock_guard lock(mutex_);
    return flags_;
}

void OwnWindowInputMonitors::setObserver(std::function<void(const InputEvent&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

// Returns the event as the local monitors left it, or nothing if one of them swallowed it.
std::optional<InputEvent> OwnWindowInputMonitors::dispatchToOwnWindow(const InputEvent& event) {
    InputEvent now = event;
    // Replaces the caller's timestamp with the clock's uptime, the time base the recorded event
    // times are later subtracted from.
    now.timestamp = zorlan::Clock::current().uptime();
    std::function<void(const InputEvent&)> observer;
    {
        std::lock_guard lock(mutex_);
        // Stored before any handler runs, so one that asks for the modifier flags gets the new
        // ones.
        if (now.type == InputEventType::flagsChanged) flags_ = now.modifierFlags;
        observer = observer_;
    }
    // Called outside the lock, so the observer may call back into this object. It comes before the
    // monitors, so input that a monitor changes or swallows is still observed as it arrived.
    if (observer) observer(now);
    return registry_.runLocalMonitors(std::move(now));
}

}  // namespace mac
