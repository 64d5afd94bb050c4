/*
 * Tests the router that takes keyboard chords, trackpad swipes and the Dock's swipe events out of
 * the input stream through two event taps. Each injected event is decided at once, inside the tap
 * callback: it is swallowed or goes on to the front application. Resulting actions wait in a queue
 * and reach the handler when the executor runs, where eligibility is asked again. The tests
 * therefore check the destination first, then call `drain` for the actions, and may change the
 * state between the two steps.
 */
#include "Zorlan/Modes/StripInputRouter.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

using Action = StripInputRouter::Action;
using Destination = mac::SimInputDelivery::Destination;
using mac::InputEvent;
using mac::InputEventType;

constexpr std::uint64_t control = mac::NSEventModifierFlagControl;
constexpr std::uint64_t option = mac::NSEventModifierFlagOption;
constexpr std::uint64_t command = mac::NSEventModifierFlagCommand;
constexpr std::uint64_t shift = mac::NSEventModifierFlagShift;
// macOS sets these two flags on arrow keys by itself. The router must ignore them when it compares
// modifiers, or no arrow chord would match.
constexpr std::uint64_t arrowFlags = mac::NSEventModifierFlagFunction | mac::NSEventModifierFlagNumericPad;

// A trusted simulated Mac whose frontmost application gets what passes, and a fake owner: an eligibility flag and
// a recorder of the actions that arrive.
class StripInputRouterTest : public ::testing::Test {
public:
    // Members are destroyed in reverse order, so the router below goes before the simulated system
    // and the executor it works with. Keep it after them.
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    bool eligible = true;
    std::vector<Action> actions;
    std::unique_ptr<StripInputRouter> router = std::make_unique<StripInputRouter>();
    // Identity of the first finger; the others count up from it. A test raises the number to land
    // fingers the router has not seen.
    std::uint64_t nextIdentity = 100;

    StripInputRouterTest() {
        sim.setAccessibilityTrusted(true);
        sim.addApplication(42, "com.example.front", "Front");
        sim.setFrontmostApplication(42);
    }

    bool start(StripSwipeFingers fingers = StripSwipeFingers::three,
               StripNavigationShortcut shortcut = StripNavigationShortcut::controlCommand) {
        // Goes back to the default bindings before each start, so that bindings set earlier in a
        // test do not carry over.
        router->setBindings(StripKeyBindings());
        return router->start(
            fingers, shortcut, [this] { return eligible; },
            [this](const Action& action) { actions.push_back(action); });
    }

    Destination key(InputEventType type, std::uint16_t keyCode, std::uint64_t flags, bool repeat = false) {
        InputEvent event;
        event.type = type;
        event.keyCode = keyCode;
        event.modifierFlags = flags;
        event.isRepeat = repeat;
        return sim.injectEvent(event).destination;
    }

    std::vector<Action> drain() {
        executor.runUntilIdle();
        // Empties the recorder as well, so each call returns just what arrived since the last one.
        return std::exchange(actions, {});
    }

    // `count` fingers side by side from x, each touch in `touchPhase`, the gesture in `phase`.
    Destination touches(int count, double x, std::uint32_t touchPhase, std::uint32_t phase) {
        InputEvent event;
        event.type = InputEventType::gesture;
        event.phase = phase;
        // Fingers lie 0.1 apart at half height: three from x = 0.5 are at 0.5, 0.6 and 0.7, and
        // all move by the same amount.
        for (int finger = 0; finger < count; ++finger)
            event.touches.push_back(
                {nextIdentity + static_cast<std::uint64_t>(finger), touchPhase, mac::Point{x + 0.1 * finger, 0.5}});
        return sim.injectEvent(event).destination;
    }
    // Three fingers land at 0.5 (which the system still gets: nothing is decided yet) and move left by `step`
    // `moves` times, each move swallowed.
    void beginSwipe(int moves, double step = 0.02) {
        EXPECT_EQ(touches(3, 0.5, mac::NSTouchPhaseBegan, mac::NSEventPhaseBegan), Destination::otherApplication);
        // Positions are measured from the landing point: ten moves of 0.02 end at 0.3 and three at
        // 0.44, the places where the tests then lift.
        for (int move = 1; move <= moves; ++move)
            EXPECT_EQ(touches(3, 0.5 - step * move, mac::NSTouchPhaseMoved, mac::NSEventPhaseChanged),
                      Destination::swallowedByTap);
    }
    Destination lift(double x) { return touches(3, x, mac::NSTouchPhaseEnded, mac::NSEventPhaseEnded); }

    Destination dock(std::int64_t kind, std::int64_t axis, std::int64_t phase) {
        InputEvent event;
        event.type = InputEventType::dockSwipe;
        event.dockSwipeKind = kind;
        event.dockSwipeAxis = axis;
        event.dockSwipePhase = phase;
        return sim.injectEvent(event).destination;
    }
};

TEST_F(StripInputRouterTest, AChordOfTheShortcutIsSwallowedAndItsCommandArrivesAfterTheCallback) {
    using Shortcut = StripNavigationShortcut;
    // Modifiers must equal the shortcut exactly, apart from Shift, which picks another command,
    // and Caps Lock, which is ignored. An extra Option is enough to let the chord through.
    const struct {
        const char* name;
        Shortcut shortcut;
        std::uint16_t keyCode;
        std::uint64_t flags;
        bool eligible;
        bool secure;
        std::optional<Action> action;  // none: the key down and up pass
    } cases[] = {
        {"⌃⌘← navigates", Shortcut::controlCommand, mac::kVK_LeftArrow, control | command | arrowFlags, true, false,
         Action::navigate(-1)},
        {"⌃⌘⇧← moves the column", Shortcut::controlCommand, mac::kVK_LeftArrow, control | command | shift | arrowFlags,
         true, false, Action::command(StripKeyCommand::moveColumn(-1))},
        {"⌃⌘→ with Caps Lock", Shortcut::controlCommand, mac::kVK_RightArrow,
         control | command | arrowFlags | mac::NSEventModifierFlagCapsLock, true, false, Action::navigate(1)},
        {"⌃⌥⌘← with the shortcut ⌃⌘", Shortcut::controlCommand, mac::kVK_LeftArrow,
         control | option | command | arrowFlags, true, false, std::nullopt},
        {"⌃⌘← with the shortcut ⌃⌥⌘", Shortcut::controlOptionCommand, mac::kVK_LeftArrow,
         control | command | arrowFlags, true, false, std::nullopt},
        {"⌃⌥⌘← with the shortcut ⌃⌥⌘", Shortcut::controlOptionCommand, mac::kVK_LeftArrow,
         control | option | command | arrowFlags, true, false, Action::navigate(-1)},
        {"⌘← without Control", Shortcut::controlCommand, mac::kVK_LeftArrow, command | arrowFlags, true, false,
         std::nullopt},
        {"an unmapped key", Shortcut::controlCommand, mac::kVK_ANSI_Q, control | command, true, false, std::nullopt},
        {"not eligible", Shortcut::controlCommand, mac::kVK_LeftArrow, control | command | arrowFlags, false, false,
         std::nullopt},
        {"secure input", Shortcut::controlCommand, mac::kVK_LeftArrow, control | command | arrowFlags, true, true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        eligible = c.eligible;
        sim.setSecureEventInput(c.secure);
        ASSERT_TRUE(start(StripSwipeFingers::three, c.shortcut));
        // Leaves the count of received events to this case alone.
        sim.clearReceivedInput();
        const auto down = key(InputEventType::keyDown, c.keyCode, c.flags);
        EXPECT_TRUE(actions.empty()) << "nothing is delivered inside the callback";
        const auto up = key(InputEventType::keyUp, c.keyCode, c.flags);
        // The key up shares the fate of its key down. An application that got one without the
        // other would see a release with no press, or a key that stays held.
        const auto swallowed = c.action ? Destination::swallowedByTap : Destination::otherApplication;
        EXPECT_EQ(down, swallowed);
        EXPECT_EQ(up, swallowed);
        EXPECT_EQ(drain(), c.action ? std::vector<Action>{*c.action} : std::vector<Action>{});
        const auto received = sim.receivedInput();
        // A chord that is not taken reaches the application as two events, down and up; one that
        // is taken leaves nothing.
        EXPECT_EQ(received.size(), c.action ? 0u : 2u);
        for (const auto& r : received) EXPECT_EQ(r.pid, 42);
        router->stop();
    }
}

TEST_F(StripInputRouterTest, AKeyUpPassesOnceItsKeyDownIsForgottenAndEveryRepeatDispatchesAgain) {
    ASSERT_TRUE(start());
    const std::uint64_t chord = control | command | arrowFlags;
    EXPECT_EQ(key(InputEventType::keyDown, mac::kVK_RightArrow, chord), Destination::swallowedByTap);
    // Setting bindings, even the same ones, forgets which keys are held, so the key up that
    // follows counts as unknown and passes. The command already queued is still delivered.
    router->setBindings(StripKeyBindings());
    EXPECT_EQ(key(InputEventType::keyUp, mac::kVK_RightArrow, chord), Destination::otherApplication);
    EXPECT_EQ(drain(), std::vector<Action>{Action::navigate(1)});

    EXPECT_EQ(key(InputEventType::keyDown, mac::kVK_RightArrow, chord), Destination::swallowedByTap);
    for (int repeat = 0; repeat < 3; ++repeat)
        EXPECT_EQ(key(InputEventType::keyDown, mac::kVK_RightArrow, chord, true), Destination::swallowedByTap);
    EXPECT_EQ(key(InputEventType::keyUp, mac::kVK_RightArrow, chord), Destination::swallowedByTap);
    // One key down and three repeats make four actions; the key up adds none.
    EXPECT_EQ(drain(), std::vector<Action>(4, Action::navigate(1)));

    // A re-binding moves the command to another key.
    StripKeyBindings::Overrides overrides{{StripKeyCommand::focus(1).id(), StripKeyChord{mac::kVK_ANSI_Q, false}}};
    // The override stores just the key and Shift; Control and Command still come from the
    // shortcut. The right arrow loses the command and passes to the application.
    router->setBindings(StripKeyBindings(overrides));
    EXPECT_EQ(key(InputEventType::keyDown, mac::kVK_ANSI_Q, control | command), Destination::swallowedByTap);
    EXPECT_EQ(key(InputEventType::keyDown, mac::kVK_RightArrow, chord), Destination::otherApplication);
    EXPECT_EQ(drain(), std::vector<Action>{Action::navigate(1)});
}

TEST_F(StripInputRouterTest, AQueuedCommandIsDroppedByCancellingOrByLosingEligibility) {
    ASSERT_TRUE(start());
    const std::uint64_t chord = control | command | arrowFlags;
    key(InputEventType::keyDown, mac::kVK_LeftArrow, chord);
    // Despite its name the call also drops a queued key command.
    router->cancelQueuedSwipe();
    EXPECT_TRUE(drain().empty());

    key(InputEventType::keyDown, mac::kVK_LeftArrow, chord);
    // Eligibility held when the key was swallowed but is gone at delivery, so the command is
    // dropped without a trace.
    eligible = false;
    EXPECT_TRUE(drain().empty());
}

TEST_F(StripInputRouterTest, DeltasRecognisedBeforeTheQueueRunsArriveAsOneSwipeThenOneEndAtTheLift) {
    ASSERT_TRUE(start());
    beginSwipe(10);
    const auto delivered = drain();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].kind(), Action::Kind::swipe);
    // Ten moves of 0.02 to the left arrive as one positive amount of 0.2. The very first move
    // counts too, so no distance is lost while the swipe is being recognised. The tolerance
    // absorbs rounding in the sum.
    EXPECT_NEAR(delivered[0].amount(), 0.2, 1e-9);

    // Lifts where the last move ended, so no further distance is added.
    EXPECT_EQ(lift(0.3), Destination::swallowedByTap);
    EXPECT_EQ(drain(), std::vector<Action>{Action::endSwipe()});
    EXPECT_EQ(sim.receivedInput().size(), 1u) << "only the landing reached the application";
}

TEST_F(StripInputRouterTest, AnUndeliveredRemainderComesBeforeTheEndAndAnIneligibleEndIsACancel) {
    ASSERT_TRUE(start());
    beginSwipe(3);
    // The lift comes before the queue has run. The 0.06 still waiting must be delivered first, or
    // the swipe would end short of the fingers.
    lift(0.44);
    const auto delivered = drain();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_NEAR(delivered[0].amount(), 0.06, 1e-9);
    EXPECT_EQ(delivered[1], Action::endSwipe());

    nextIdentity = 200;
    beginSwipe(3);
    // Delivers the distance now, so that the end is the only thing queued when eligibility goes.
    // Since the handler has already been told of a swipe, it has to hear of its close, and gets a
    // cancel.
    drain();
    lift(0.44);
    eligible = false;
    EXPECT_EQ(drain(), std::vector<Action>{Action::cancelSwipe()});
}

TEST_F(StripInputRouterTest, StoppingMidSwipeCancelsItThroughTheHandlerItStartedWith) {
    ASSERT_TRUE(start());
    beginSwipe(4);
    ASSERT_EQ(drain().size(), 1u);
    // The cancel is only queued here. The router is started again with a second handler before the
    // queue runs, and the cancel must still go to the first, which saw the swipe begin.
    router->stop();
    std::vector<Action> later;
    ASSERT_TRUE(router->start(
        StripSwipeFingers::three, StripNavigationShortcut::controlCommand, [] { return true; },
        [&](const Action& action) { later.push_back(action); }));
    EXPECT_EQ(drain(), std::vector<Action>{Action::cancelSwipe()});
    EXPECT_TRUE(later.empty());
}

TEST_F(StripInputRouterTest, WithTheSystemsSwipesNoTouchOrDockEventIsTaken) {
    ASSERT_TRUE(start(StripSwipeFingers::system));
    sim.swipe(3, -0.3, 5, true);
    sim.swipe(4, 0.3, 5, true);
    // Counts the events of both swipes at the front application. A single swallowed touch or Dock
    // event would lower the number.
    EXPECT_EQ(sim.receivedInput().size(), 28u);
    EXPECT_TRUE(drain().empty());
}

TEST_F(StripInputRouterTest, TheDockSwipeIsTakenWhileTheStripOwnsTheFingersAndBrieflyAfter) {
    const auto horizontal = mac::dockSwipeAxisHorizontal;
    const auto switchKind = mac::dockSwipeKindDesktopSwitch;
    ASSERT_TRUE(start());
    beginSwipe(2);
    // Kind and axis must both fit. The next two events each get one of them wrong and pass,
    // although the fingers still belong to the Strip.
    EXPECT_EQ(dock(switchKind, horizontal, mac::dockSwipePhaseChanged), Destination::swallowedByTap);
    EXPECT_EQ(dock(22, horizontal, mac::dockSwipePhaseChanged), Destination::otherApplication);
    EXPECT_EQ(dock(switchKind, 2, mac::dockSwipePhaseChanged), Destination::otherApplication);
    lift(0.46);

    // The Dock can finish its swipe after the fingers are gone, so its events are still taken for
    // a moment. At 0.14 seconds after the lift one is swallowed; at 0.16 seconds one passes.
    executor.virtualClock().advance(0.14);
    EXPECT_EQ(dock(switchKind, horizontal, mac::dockSwipePhaseEnded), Destination::swallowedByTap);
    // 0x40 and 0x8F have no bit in common, so this is no phase the router takes, even within the
    // time allowed.
    EXPECT_EQ(dock(switchKind, horizontal, 0x40), Destination::otherApplication) << "no phase bit of 0x8F";
    EXPECT_EQ(dock(22, horizontal, mac::dockSwipePhaseEnded), Destination::otherApplication);
    executor.virtualClock().advance(0.02);
    EXPECT_EQ(dock(switchKind, horizontal, mac::dockSwipePhaseChanged), Destination::otherApplication);
}

TEST_F(StripInputRouterTest, ASystemSwipeWithTheConfiguredFingersIsClaimedFromTheDock) {
    ASSERT_TRUE(start());
    // The fingers land and barely move; the Dock starts its swipe first.
    touches(3, 0.5, mac::NSTouchPhaseBegan, mac::NSEventPhaseBegan);
    // A move of 0.001 does not have to decide anything yet, so its destination is left open.
    touches(3, 0.499, mac::NSTouchPhaseMoved, mac::NSEventPhaseChanged);
    EXPECT_EQ(dock(mac::dockSwipeKindDesktopSwitch, mac::dockSwipeAxisHorizontal, mac::dockSwipePhaseBegan),
              Destination::swallowedByTap);
    // By taking the Dock's event the Strip has claimed the fingers, and their next move is
    // swallowed as well.
    EXPECT_EQ(touches(3, 0.45, mac::NSTouchPhaseMoved, mac::NSEventPhaseChanged), Destination::swallowedByTap);

    // Four fingers are the Dock's when three are configured.
    nextIdentity = 300;
    lift(0.45);
    drain();
    // Well beyond the short time after a lift, so the Dock event below passes because of the four
    // fingers and not because of the clock.
    executor.virtualClock().advance(1);
    touches(4, 0.4, mac::NSTouchPhaseBegan, mac::NSEventPhaseBegan);
    EXPECT_EQ(touches(4, 0.3, mac::NSTouchPhaseMoved, mac::NSEventPhaseChanged), Destination::otherApplication);
    EXPECT_EQ(dock(mac::dockSwipeKindDesktopSwitch, mac::dockSwipeAxisHorizontal, mac::dockSwipePhaseBegan),
              Destination::otherApplication);
}

TEST_F(StripInputRouterTest, SecureInputOrLostEligibilityKeepsSwipesFromTheStrip) {
    ASSERT_TRUE(start());
    // With secure input on, the landing and the move both go to the application, and no action is
    // queued.
    sim.setSecureEventInput(true);
    EXPECT_EQ(touches(3, 0.5, mac::NSTouchPhaseBegan, mac::NSEventPhaseBegan), Destination::otherApplication);
    EXPECT_EQ(touches(3, 0.45, mac::NSTouchPhaseMoved, mac::NSEventPhaseChanged), Destination::otherApplication);
    lift(0.45);
    EXPECT_TRUE(drain().empty());

    sim.setSecureEventInput(false);
    nextIdentity = 200;
    beginSwipe(2);
    eligible = false;
    // No part of this swipe was delivered before eligibility went, so the handler gets no cancel
    // either.
    EXPECT_TRUE(drain().empty()) << "the queued delta is dropped";
    EXPECT_EQ(touches(3, 0.4, mac::NSTouchPhaseMoved, mac::NSEventPhaseChanged), Destination::otherApplication);
}

TEST_F(StripInputRouterTest, ATapSwitchedOffIsSwitchedOnAgainWithTheInputStateCleared) {
    ASSERT_TRUE(start());
    const std::uint64_t chord = control | command | arrowFlags;
    EXPECT_EQ(key(InputEventType::keyDown, mac::kVK_LeftArrow, chord), Destination::swallowedByTap);
    touches(3, 0.5, mac::NSTouchPhaseBegan, mac::NSEventPhaseBegan);
    EXPECT_EQ(router->lastTouchID(), 3u);

    // The taps are told that they were switched off. The router switches them on again and forgets
    // held keys, touches and queued actions, because it may have missed events in between.
    sim.disableEventTaps(InputEventType::tapDisabledByTimeout);
    EXPECT_TRUE(router->allTapsEnabled());
    // The press was swallowed, but the reset has forgotten it, so the release passes.
    EXPECT_EQ(key(InputEventType::keyUp, mac::kVK_LeftArrow, chord), Destination::otherApplication);
    EXPECT_TRUE(drain().empty()) << "the queued command went with the reset";
    touches(3, 0.49, mac::NSTouchPhaseMoved, mac::NSEventPhaseChanged);
    // Same three identities as before, but the router has dropped them and numbers them anew: 1 to
    // 3 become 4 to 6.
    EXPECT_EQ(router->lastTouchID(), 6u) << "the fingers down are new to the router";

    sim.disableEventTaps(InputEventType::tapDisabledByUserInput);
    EXPECT_TRUE(router->allTapsEnabled());
}

TEST_F(StripInputRouterTest, TouchIdsKeepGrowingAcrossStopAndStart) {
    ASSERT_TRUE(start());
    touches(3, 0.5, mac::NSTouchPhaseBegan, mac::NSEventPhaseBegan);
    EXPECT_EQ(router->lastTouchID(), 3u);
    // Stopping forgets the touches but not the counter, so an id from before the stop cannot mean
    // another finger afterwards.
    router->stop();
    ASSERT_TRUE(start());
    touches(3, 0.5, mac::NSTouchPhaseBegan, mac::NSEventPhaseBegan);  // the same identities, after a restart
    EXPECT_EQ(router->lastTouchID(), 6u);
}

TEST_F(StripInputRouterTest, StartingFailsWithNoTapLeftWhenEitherTapCannotBeMade) {
    const struct {
        const char* name;
        bool trusted;
        // Number of taps that can still be made before creation fails: 0 stops the first, 1 the
        // second.
        std::optional<std::size_t> creationFailsAfter;
        bool sourceFails;
    } cases[] = {
        {"not trusted", false, std::nullopt, false},
        {"the first tap", true, 0, false},
        {"the second tap", true, 1, false},
        {"a run-loop source", true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setAccessibilityTrusted(c.trusted);
        sim.setEventTapCreationFails(c.creationFailsAfter.has_value(), c.creationFailsAfter.value_or(0));
        sim.setEventTapSourceFails(c.sourceFails);
        EXPECT_FALSE(start());
        // When the second tap fails, the first already exists and must be taken down again, or
        // half of the input would stay tapped.
        EXPECT_EQ(sim.eventTapCount(), 0u);
        EXPECT_FALSE(router->allTapsEnabled());
        // With no taps registered there is nothing to renew, which counts as failure.
        EXPECT_FALSE(router->renewDisabledRegistration());
    }
    sim.setAccessibilityTrusted(true).setEventTapCreationFails(false).setEventTapSourceFails(false);
    EXPECT_TRUE(start());
    EXPECT_EQ(sim.eventTapCount(), 2u);
    EXPECT_TRUE(start()) << "starting again makes the taps anew";
    // Still two and not four: the old pair is removed when a new one is made.
    EXPECT_EQ(sim.eventTapCount(), 2u);
}

TEST_F(StripInputRouterTest, RenewalSwitchesSilentlyDisabledTapsOnAndFailsForADeadPort) {
    EXPECT_FALSE(router->allTapsEnabled());
    ASSERT_TRUE(start());
    EXPECT_TRUE(router->allTapsEnabled());
    beginSwipe(2);

    // With `false` the taps are not told, so the router cannot react by itself and the state has
    // to be polled.
    sim.disableEventTaps(InputEventType::tapDisabledByTimeout, false);
    EXPECT_FALSE(router->allTapsEnabled());
    EXPECT_TRUE(router->renewDisabledRegistration());
    EXPECT_TRUE(router->allTapsEnabled());
    // The swipe had not reached the handler yet, so it disappears without a cancel.
    EXPECT_EQ(drain(), std::vector<Action>{}) << "the swipe is given up until the fingers lift";
    EXPECT_EQ(touches(3, 0.3, mac::NSTouchPhaseMoved, mac::NSEventPhaseChanged), Destination::otherApplication);

    // An invalid port cannot be switched on again, so renewal has to report failure instead of
    // pretending that input is tapped.
    sim.invalidateEventTapPorts();
    EXPECT_FALSE(router->renewDisabledRegistration());
    EXPECT_FALSE(router->allTapsEnabled());
}

TEST_F(StripInputRouterTest, AGoneRouterPassesEverythingAndItsTapsGoOnTheNextTurn) {
    ASSERT_TRUE(start());
    router.reset();
    // The taps outlive the router until the executor runs. Their callbacks must cope with that,
    // and let the chord through.
    EXPECT_EQ(sim.eventTapCount(), 2u);
    EXPECT_EQ(key(InputEventType::keyDown, mac::kVK_LeftArrow, control | command | arrowFlags),
              Destination::otherApplication);
    executor.runUntilIdle();
    EXPECT_EQ(sim.eventTapCount(), 0u);
    // The handler captures the fixture; nothing may reach it once the router is gone.
    EXPECT_TRUE(actions.empty());
}

}  // namespace
}  // namespace zorlan
