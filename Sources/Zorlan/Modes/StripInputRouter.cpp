/*
 * Watches keys, touches and Dock swipes through two event taps, swallows the events that belong to
 * the strip and turns them into actions for a handler. Core::consume decides inside the tap
 * callback, while the handler is called later, from blocks posted to the main executor. Those
 * blocks compare counters taken when they were queued and ask about eligibility again, except for
 * the notice of an abandoned swipe. Stopping, a disabled tap, or a new finger count or shortcut
 * raises the counters, which voids what is still queued.
 */
#include "Zorlan/Modes/StripInputRouter.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "MacPlatform/InputMonitors.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripCore/StripContactFrames.hpp"

namespace zorlan {

namespace {

using mac::InputEvent;
using mac::InputEventType;

constexpr std::uint64_t controlFlag = mac::NSEventModifierFlagControl;
constexpr std::uint64_t optionFlag = mac::NSEventModifierFlagOption;
constexpr std::uint64_t shiftFlag = mac::NSEventModifierFlagShift;
constexpr std::uint64_t commandFlag = mac::NSEventModifierFlagCommand;
constexpr std::uint32_t touchLifted = mac::NSTouchPhaseEnded | mac::NSTouchPhaseCancelled;
constexpr std::uint32_t gestureEnded = mac::NSEventPhaseEnded | mac::NSEventPhaseCancelled;
// The Dock swipe's began, changed, ended, cancelled and may-begin bits.
constexpr std::int64_t dockAnyPhase = 0x8F;
// 0x80 is the may-begin bit. consumeDock counts a phase that carries both an active and a finished
// bit as finished.
constexpr std::int64_t dockActivePhase = mac::dockSwipePhaseBegan | mac::dockSwipePhaseChanged | 0x80;
constexpr std::int64_t dockFinishedPhase = mac::dockSwipePhaseEnded | mac::dockSwipePhaseCancelled;
// For this long after a strip swipe ended, the Dock's trailing events of the same gesture are swallowed too.
constexpr double dockTail = 0.15;

constexpr mac::EventMask sessionMask = mac::eventMask(InputEventType::keyDown) | mac::eventMask(InputEventType::keyUp) |
                                       mac::eventMask(InputEventType::dockSwipe);
constexpr mac::EventMask hidMask = mac::eventMask(InputEventType::gesture);
// Key down and key up are bits 10 and 11, together 0xC00; the Dock swipe is bit 30 and the gesture
// bit 29. A changed event number stops the build here instead of silently tapping other events.
static_assert(sessionMask == 0x40000C00 && hidMask == 0x20000000);

}  // namespace

// Held by a shared_ptr so that taps and queued blocks can refer to it weakly; whichever of them
// runs after it is gone finds no owner and does nothing. start relies on this too, as
// weak_from_this is empty for an object no shared_ptr owns.
class StripInputRouter::Core : public std::enable_shared_from_this<Core> {
public:
    // The taps' user data: a tap never keeps the router alive, and a callback after the router went passes.
    struct Relay {
        std::weak_ptr<Core> owner;
    };

    struct Registration {
        mac::EventTapRef tap;
        std::shared_ptr<Relay> relay;
        bool disposed = false;

        // A second call does nothing. The owner is cleared first, so a callback arriving during
        // the teardown lets its event pass.
        void dispose() {
            if (disposed) return;
            disposed = true;
            relay->owner.reset();
            tap->setEnabled(false);
            tap->invalidate();  // also takes it off the run loop
        }
    };

    std::vector<Registration> registrations;
    ActionHandler action;
    Eligibility eligible;
    StripSwipeFingers fingers = StripSwipeFingers::system;
    StripNavigationShortcut shortcut = StripNavigationShortcut::controlOptionCommand;
    StripKeyBindings bindings;
    StripSwipeRecognizer recognizer;
    StripContactFrames contactFrames;
    // An entry lasts while the finger is down. An identity that the system uses again later gets a
    // new id, and since stop does not reset the counter, ids do not repeat from one start to the
    // next.
    std::map<std::uint64_t, std::uint64_t> touchIDs;  // the system's touch identity → our id
    std::uint64_t nextTouchID = 0;
    // Key codes whose key down was swallowed and whose key up is still awaited.
    std::set<std::int64_t> capturedKeys;
    // Stale deliveries are told apart by these; a counter serves as well as a fresh random identity here and costs
    // nothing inside the callback.
    std::uint64_t generation = 1;
    // The distance gathered since the last batch was taken.
    double pendingSwipe = 0;
    bool swipeScheduled = false;
    std::uint64_t swipeBatch = 1;
    // Set by the first delta and kept after a batch has emptied pendingSwipe, so finishSwipeIntent
    // still knows that an end has to be sent.
    bool hasSwipeIntent = false;
    // The handler has been given a swipe but not yet its end or its cancellation.
    bool swipeInFlight = false;
    double dockTailUntil = 0;
    std::optional<double> contactStartedAt;

    bool start(StripSwipeFingers newFingers, StripNavigationShortcut newShortcut, Eligibility newEligible,
               ActionHandler newAction) {
        // Has to come before the assignments: it clears the action and the eligibility test, and
        // it takes down the taps of an earlier start.
        stop();
        action = std::move(newAction);
        eligible = std::move(newEligible);
        fingers = newFingers;
        shortcut = newShortcut;
        auto relay = std::make_shared<Relay>();
        relay->owner = weak_from_this();
        const std::pair<mac::EventTapLocation, mac::EventMask> taps[] = {
            {mac::EventTapLocation::session, sessionMask},
            {mac::EventTapLocation::hid, hidMask},
        };
        auto& monitors = mac::System::current().inputMonitors();
        for (const auto& [location, mask] : taps) {
            auto made =
                monitors.createEventTap(location, mac::EventTapPlacement::headInsert, mac::EventTapOptions::active,
                                        mask, [relay](const InputEvent& event) -> std::optional<InputEvent> {
                                            // The locked pointer keeps the core alive until the
                                            // decision is made, even if the router is destroyed
                                            // meanwhile.
                                            const auto owner = relay->owner.lock();
                                            if (owner && owner->consume(event)) return std::nullopt;
                                            return event;
                                        });
            // A tap without its run-loop source comes back as an error too, its port already invalidated.
            if (!made) {
                // All or nothing: when the second tap cannot be made, the first is taken down with
                // it.
                stop();
                return false;
            }
            registrations.push_back({std::move(*made), relay, false});
            registrations.back().tap->setEnabled(true);
        }
        // The taps are asked whether they really are on. A false from here, unlike the one above,
        // leaves them registered, so renewDisabledRegistration can still try to switch them on.
        return allTapsEnabled();
    }

    void stop() {
        // Has to run while action is still set: a swipe in flight is answered with a cancellation
        // posted to a copy of that handler.
        cancelQueuedSwipe();
        action = nullptr;
        eligible = nullptr;
        dockTailUntil = 0;
        contactStartedAt.reset();
        recognizer.reset();
        contactFrames.reset();
        capturedKeys.clear();
        touchIDs.clear();
        // Emptied before the disposal, so anything that looks at registrations meanwhile finds no
        // taps.
        auto taken = std::move(registrations);
        registrations.clear();
        for (auto& registration : taken) registration.dispose();
    }

    bool allTapsEnabled() const {
        if (registrations.empty()) return false;
        for (const auto& registration : registrations)
            if (!registration.tap->isEnabled()) return false;
        return true;
    }

    // Switching on helps only a tap that is still valid, so an invalid one ends the attempt with
    // false. After a renewal the current contact is ignored until the fingers lift, because part
    // of it may have gone by while a tap was off.
    bool renewDisabledRegistration() {
        if (registrations.empty()) return false;
        bool renewed = false;
        for (const auto& registration : registrations) {
            if (!registration.tap->isValid()) return false;
            if (!registration.tap->isEnabled()) {
                registration.tap->setEnabled(true);
                renewed = true;
            }
        }
        if (renewed) cancelSwipeUntilLift();
        return allTapsEnabled();
    }

    // Asked in the callback, where a no gives the event back to the system, and again at delivery,
    // since the answer may have changed in between. Without an eligibility test, as before start
    // and after stop, it is no; so it is while secure keyboard entry is on.
    bool allowed() const {
        if (!eligible || !eligible()) return false;
        return !mac::System::current().inputMonitors().isSecureEventInputEnabled();
    }

    // ---- The callback's decision: true swallows the event ----

    bool consume(const InputEvent& event) {
        switch (event.type) {
            case InputEventType::tapDisabledByTimeout:
            case InputEventType::tapDisabledByUserInput:
                // Whatever was half seen while the tap was off is unreliable: start clean, and switch every tap on
                // again, not only the one the system named.
                capturedKeys.clear();
                recognizer.reset();
                contactFrames.reset();
                touchIDs.clear();
                cancelQueuedSwipe();
                for (const auto& registration : registrations) registration.tap->setEnabled(true);
                return false;
            case InputEventType::keyDown:
                return consumeKeyDown(event);
            case InputEventType::keyUp: {
                // The key up of a swallowed key down is swallowed too, so no application sees half a keystroke.
                const auto erased = capturedKeys.erase(mac::integerValueField(event, mac::kCGKeyboardEventKeycode));
                // The code is erased before allowed is asked, so no stale entry stays behind for
                // the next press of that key.
                return erased != 0 && allowed();
            }
            default:
                break;
        }
        // Keys were dealt with above, so chords keep working under this setting while touches and
        // Dock swipes are left to the system.
        if (fingers == StripSwipeFingers::system) return false;
        if (event.type == InputEventType::gesture) return consumeTouchPacket(event);
        if (event.type == InputEventType::dockSwipe)
            return consumeDock(mac::integerValueField(event, mac::dockSwipeKindField),
                               mac::integerValueField(event, mac::dockSwipeAxisField),
                               mac::integerValueField(event, mac::dockSwipePhaseField), Clock::current().uptime());
        return false;
    }

    bool consumeKeyDown(const InputEvent& event) {
        const std::int64_t keyCode = mac::integerValueField(event, mac::kCGKeyboardEventKeycode);
        const std::uint64_t flags = event.modifierFlags;
        // Control and Command are needed under either setting, and Option has to match the setting
        // exactly. With controlOptionCommand chosen, a chord without Option passes through; with
        // another choice, a chord with Option does.
        if ((flags & controlFlag) == 0 || (flags & commandFlag) == 0) return false;
        const bool option = (flags & optionFlag) != 0;
        if (option != (shortcut == StripNavigationShortcut::controlOptionCommand)) return false;
        // Caps Lock, Fn, the numeric pad and the rest are ignored: the arrows always carry Fn and numeric pad.
        const auto command = bindings.command(StripKeyChord{keyCode, (flags & shiftFlag) != 0});
        if (!command) return false;
        if (!allowed()) return false;  // the frontmost application gets the chord
        capturedKeys.insert(keyCode);
        // Auto-repeats are not told apart: each dispatches the command again.
        enqueue(command->kind() == StripKeyCommand::Kind::focus ? Action::navigate(command->amount())
                                                                : Action::command(*command));
        return true;
    }

    bool consumeTouchPacket(const InputEvent& event) {
        if (!event.convertsToAppKitEvent) return false;
        std::vector<StripTouchPoint> points;
        std::set<std::uint64_t> began;
        std::set<std::uint64_t> finished;
        for (const auto& touch : event.touches) {
            if (!touch.identity) continue;
            auto known = touchIDs.find(*touch.identity);
            if (known == touchIDs.end()) {
                if (touch.phase & touchLifted) continue;  // the lift of a finger never seen landing
                // Counting starts at 1, so a lastTouchID of 0 means that no finger has been
                // numbered yet.
                known = touchIDs.emplace(*touch.identity, ++nextTouchID).first;
            }
            const std::uint64_t id = known->second;
            if (touch.phase & mac::NSTouchPhaseBegan) began.insert(id);
            if (touch.phase & touchLifted) finished.insert(id);
            // A lifted finger goes into finished but gives no point, so points holds just the
            // fingers on the surface.
            if (touch.phase & mac::NSTouchPhaseTouching)
                points.push_back({id, touch.normalizedPosition.x, touch.normalizedPosition.y});
        }
        const bool phaseEnded = (event.phase & gestureEnded) != 0;
        return processTouchPacket(points, began, finished, phaseEnded, event.timestamp);
    }

    bool processTouchPacket(const std::vector<StripTouchPoint>& points, const std::set<std::uint64_t>& began,
                            const std::set<std::uint64_t>& finished, bool phaseEnded, double timestamp) {
        const auto frame = contactFrames.accept(points, began, finished);
        if (!frame) {
            // The packet gave no frame. Inside a session the strip owns it is swallowed all the
            // same, or the system would see pieces of the gesture; once the strip is no longer
            // allowed, the swipe is dropped and the packet passes.
            if (!recognizer.ownsContactSession()) return false;
            if (allowed()) {
                if (phaseEnded && recognizer.ownsGesture()) finishSwipeIntent();
                return true;
            }
            cancelSwipeUntilLift();
            return false;
        }
        if (frame->beginsSession) {
            finishSwipeIntent();  // a new contact session first finishes the previous swipe
            dockTailUntil = 0;
            recognizer.reset();
            contactStartedAt.reset();
        }
        const bool result = processContacts(frame->points, frame->fullLift, frame->beginsSession, timestamp);
        // The gesture phase can end while fingers are still down. A full lift is left out because
        // processContacts has already handled it.
        if (phaseEnded && !frame->fullLift && recognizer.ownsGesture()) finishSwipeIntent();
        // Lifted fingers are forgotten; the ones still down keep their ids.
        std::erase_if(touchIDs, [&](const auto& entry) {
            for (const auto& point : frame->points)
                if (point.id == entry.second) return false;
            return true;
        });
        return result;
    }

    bool processContacts(const std::vector<StripTouchPoint>& points, bool ended, bool starts,
                         std::optional<double> timestamp) {
        // The event's own time is preferred, so a callback that runs late does not make the
        // contact look older than it is.
        const double now = timestamp ? *timestamp : Clock::current().uptime();
        if (!points.empty() && !recognizer.isTrackingContacts()) {
            dockTailUntil = 0;
            contactStartedAt = now;
        }
        // Infinity stands for an unknown age: no start, a time that is not finite, a start at or
        // below zero, or one later than now. A start at 10.00 and a packet at 10.25 give 0.25.
        double contactAge = std::numeric_limits<double>::infinity();
        if (contactStartedAt && std::isfinite(*contactStartedAt) && std::isfinite(now) && *contactStartedAt > 0 &&
            *contactStartedAt <= now)
            contactAge = now - *contactStartedAt;
        bool ok = true;
        // Eligibility is asked only when the recognizer needs it for this number of fingers; for
        // other packets ok stays true and the call is saved.
        if (recognizer.requiresScopeCheck(static_cast<std::int64_t>(points.size()), fingers)) {
            ok = allowed();
            if (!ok) {
                cancelQueuedSwipe();
                dockTailUntil = 0;
            }
        }
        const auto r = recognizer.sample(points, fingers, ok, ended, starts, contactAge);
        if (r.delta != 0) enqueueSwipe(r.delta);
        if (ok && r.ended) {
            // Measured on the uptime clock that consume passes to consumeDock, not on the event's
            // timestamp. A swipe that ends at 20.00 has the Dock's events swallowed until just
            // before 20.15.
            dockTailUntil = Clock::current().uptime() + dockTail;
            finishSwipeIntent();
        }
        // With no finger left, the identities and the start time belong to a finished contact and
        // must not leak into the next one.
        if (points.empty()) {
            touchIDs.clear();
            contactStartedAt.reset();
        }
        return r.consume;
    }

    // Ownership decides. Events of a session the strip owns, or within the tail after its swipe,
    // are swallowed. Otherwise only an active phase can still be claimed; an ended or cancelled
    // one passes, since the strip did not own that gesture.
    bool consumeDock(std::int64_t kind, std::int64_t axis, std::int64_t phase, double now) {
        const bool tail = dockTailUntil > now && (phase & dockAnyPhase) != 0;
        if (fingers == StripSwipeFingers::system || kind != mac::dockSwipeKindDesktopSwitch ||
            axis != mac::dockSwipeAxisHorizontal)
            return false;
        const bool active = (phase & dockActivePhase) != 0 && (phase & dockFinishedPhase) == 0;
        const bool owned = recognizer.ownsContactSession() || tail;
        if (!owned) {
            if (!active) return false;
            if (!recognizer.canClaimHorizontalFromSystem()) {
                // The system keeps this gesture, so the fingers are ignored until they lift;
                // otherwise the strip could move along with the desktop switch.
                if (recognizer.isTrackingContacts()) recognizer.cancelUntilLift();
                return false;
            }
        }
        // The claim comes last, after eligibility, and is skipped when the gesture is already
        // owned.
        if (allowed()) return owned || recognizer.claimHorizontalFromSystem();
        cancelSwipeUntilLift();
        return false;
    }

    // ---- Deliveries on the main executor ----

    void enqueueSwipe(double delta) {
        // Deltas add up until the queued block runs: 4, 5 and -2 reach the handler as one swipe of
        // 7.
        pendingSwipe += delta;
        hasSwipeIntent = true;
        if (swipeScheduled) return;  // the queued batch carries this delta too
        swipeScheduled = true;
        MainExecutor::current().post([weak = weak_from_this(), generation = generation, batch = swipeBatch] {
            const auto core = weak.lock();
            // The generation differs after a cancellation or a stop; the batch also differs after
            // finishSwipeIntent, which has sent the remaining distance itself.
            if (!core || core->generation != generation || core->swipeBatch != batch) return;
            const double taken = std::exchange(core->pendingSwipe, 0);
            // From here on a new delta queues a new block.
            core->swipeScheduled = false;
            if (!core->allowed()) {
                core->cancelQueuedSwipe();
                return;
            }
            // Set before the call, so a handler that stops the router from inside it is still sent
            // the cancellation.
            core->swipeInFlight = true;
            core->deliver(Action::swipe(taken));
        });
    }

    void finishSwipeIntent() {
        // Nothing was swiped since the last end, so a repeated call sends no second one.
        if (!hasSwipeIntent && pendingSwipe == 0) return;
        const double taken = std::exchange(pendingSwipe, 0);
        swipeScheduled = false;
        hasSwipeIntent = false;
        ++swipeBatch;  // a batch already queued finds it changed and does nothing
        // The remaining distance is posted before the end: with 3 pending the handler is sent a
        // swipe of 3 and then the end, with 0 just the end. The generation is left alone, because
        // raising it would void both blocks.
        if (taken != 0) enqueue(Action::swipe(taken));
        enqueue(Action::endSwipe());
    }

    void cancelQueuedSwipe() {
        // enqueue compares the same counter, so key commands that are still queued are dropped
        // along with the swipe.
        ++generation;
        pendingSwipe = 0;
        swipeScheduled = false;
        hasSwipeIntent = false;
        ++swipeBatch;
        if (!swipeInFlight) return;
        swipeInFlight = false;
        // Not subject to the generation: the consumer of a swipe in flight always hears that it was abandoned,
        // even after stop.
        if (action) MainExecutor::current().post([handler = action] { handler(Action::cancelSwipe()); });
    }

    void cancelSwipeUntilLift() {
        recognizer.cancelUntilLift();
        cancelQueuedSwipe();
        dockTailUntil = 0;
    }

    void enqueue(const Action& queued) {
        MainExecutor::current().post([weak = weak_from_this(), generation = generation, queued] {
            const auto core = weak.lock();
            if (!core || core->generation != generation) return;
            // An end is not dropped when the strip is no longer allowed but turned into a
            // cancellation, so the handler is not left with an open swipe.
            if (queued.kind() == Action::Kind::endSwipe) {
                core->swipeInFlight = false;
                core->deliver(core->allowed() ? Action::endSwipe() : Action::cancelSwipe());
                return;
            }
            if (!core->allowed()) {
                core->cancelQueuedSwipe();
                return;
            }
            if (queued.kind() == Action::Kind::swipe) core->swipeInFlight = true;
            if (queued.kind() == Action::Kind::cancelSwipe) core->swipeInFlight = false;
            core->deliver(queued);
        });
    }

    void deliver(const Action& delivered) {
        // A copy: the handler may stop or restart the router, which replaces the stored one.
        if (const ActionHandler handler = action) handler(delivered);
    }
};

StripInputRouter::StripInputRouter() : core_(std::make_shared<Core>()) {}

// The owners are cleared at once, so a later callback passes its event. Disposing of the taps is
// posted when there is an executor, which keeps the teardown out of the call that destroyed the
// router; without one it happens here.
StripInputRouter::~StripInputRouter() {
    auto registrations = std::move(core_->registrations);
    if (registrations.empty()) return;
    for (auto& registration : registrations) registration.relay->owner.reset();
    auto dispose = [registrations = std::move(registrations)]() mutable {
        for (auto& registration : registrations) registration.dispose();
    };
    if (MainExecutor::hasCurrent())
        MainExecutor::current().post(std::move(dispose));
    else
        dispose();
}

bool StripInputRouter::start(StripSwipeFingers fingers, StripNavigationShortcut shortcut, Eligibility eligible,
                             ActionHandler action) {
    return core_->start(fingers, shortcut, std::move(eligible), std::move(action));
}

void StripInputRouter::stop() {
    core_->stop();
}

bool StripInputRouter::renewDisabledRegistration() {
    return core_->renewDisabledRegistration();
}

bool StripInputRouter::allTapsEnabled() const {
    return core_->allTapsEnabled();
}

void StripInputRouter::cancelQueuedSwipe() {
    core_->cancelQueuedSwipe();
}

void StripInputRouter::cancelSwipeUntilLift() {
    core_->cancelSwipeUntilLift();
}

// Neither start nor stop touches the bindings, so they can be set before the first start and
// outlast a restart.
void StripInputRouter::setBindings(StripKeyBindings bindings) {
    core_->bindings = std::move(bindings);
    core_->capturedKeys.clear();
}

// A contact already on the trackpad is ignored until it lifts, so one gesture is not judged by two
// finger counts.
void StripInputRouter::setFingers(StripSwipeFingers fingers) {
    core_->fingers = fingers;
    core_->cancelSwipeUntilLift();
}

void StripInputRouter::setShortcut(StripNavigationShortcut shortcut) {
    core_->shortcut = shortcut;
    // Also voids key commands queued under the old modifiers, since the cancellation raises the
    // generation.
    core_->cancelSwipeUntilLift();
}

StripSwipeFingers StripInputRouter::fingers() const {
    return core_->fingers;
}

StripNavigationShortcut StripInputRouter::shortcut() const {
    return core_->shortcut;
}

const StripKeyBindings& StripInputRouter::bindings() const {
    return core_->bindings;
}

std::uint64_t StripInputRouter::lastTouchID() const {
    return core_->nextTouchID;
}

}  // namespace zorlan
