/*
 * Drives events through the input monitors and event taps of the simulated Mac and checks who saw
 * them, in what order and in what form. An injected event passes the taps first, which may change
 * or swallow it, and what is left goes either to the program's own window by way of the local
 * monitors or to another application, where global monitors watch it. The fixture sets up one
 * window of each kind and a shared log of names, which builds up over a test until it is cleared.
 * Time moves when a test advances the manual executor, so ages of events can be compared exactly.
 * The last test uses the host system instead, where events enter through dispatchToOwnWindow and
 * taps are refused.
 */
#include "MacPlatform/InputMonitors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MacPlatform/HostSystem.hpp"
#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

// One of the program's own windows at the floating level, ordered out.
std::uint32_t floatingOwnWindow(SimulatedMac& sim) {
    OwnWindowStyle style;
    style.level = kFloatingWindowLevel;
    return sim.ownWindows().create(style);
}

using Destination = SimInputDelivery::Destination;

// Without a location the event carries a default Point. That is enough for a key, whose
// destination follows the key window and not the pointer.
InputEvent eventOf(InputEventType type, Point location = {}) {
    InputEvent event;
    event.type = type;
    event.location = location;
    return event;
}

// The window number is left unset, so the simulated Mac picks the destination itself: the own
// window while it is key, otherwise the application in front.
InputEvent keyDown(std::uint16_t keyCode, std::uint64_t flags = 0) {
    InputEvent event = eventOf(InputEventType::keyDown);
    event.keyCode = keyCode;
    event.modifierFlags = flags;
    return event;
}

// One display (1440 × 900, desktop 101) with another application's window 7 (pid 42) at window-server (100, 100,
// 800 × 600) — AppKit (100, 200) to (900, 800) — and the program's own window, key and in front, at AppKit (1000,
// 100, 300 × 300). Monitors and taps write their name into `seen` for every event they are handed.
class InputMonitorsTest : public ::testing::Test {
public:
    // Members are built in this order and destroyed in reverse, so the executor exists before the
    // simulated Mac and outlives it, and the system is uninstalled before `sim` goes away.
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    ScopedSystem installed{sim};
    // Refers into `sim`, so it must stay declared after it.
    InputMonitors& monitors = sim.inputMonitors();
    std::uint32_t own = 0;
    std::vector<std::string> seen;

    // Each point lies clear of the other window's frame. For example (200, 500) is within 100 to
    // 900 by 200 to 800, and (1100, 200) is within 1000 to 1300 by 100 to 400, while (1300, 800)
    // is above the one and right of the other.
    static constexpr Point overOther{200, 500};
    static constexpr Point overOwn{1100, 200};
    static constexpr Point overNothing{1300, 800};

    // Leaves the own window key and in front, which is the starting point the tests rely on. A
    // test that wants keys to reach another application has to order that window out first.
    InputMonitorsTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        sim.addWindow(7, 42, {101});
        // The program is active, so its key window takes the keys.
        sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
        // The number is stored before any test body runs, so case tables can copy `own` as a plain
        // value.
        own = sim.ownWindows().create({});
        sim.ownWindows().setFrame(own, {1000, 100, 300, 300});
        sim.ownWindows().makeKeyAndOrderFront(own);
    }

    // The handler returns nothing, so a global monitor can watch but not change. The name is
    // captured by value because the handler outlives this call. The token may be dropped: the
    // monitor stays registered until it is removed.
    InputMonitorToken global(std::string name, EventMask mask = anyEventMask) {
        return monitors.addGlobalMonitor(mask, [this, name](const InputEvent&) { seen.push_back(name); });
    }
    // Hands the event back unchanged, so it goes on to later local monitors and to the window. An
    // empty optional here would swallow it.
    InputMonitorToken local(std::string name, EventMask mask = anyEventMask) {
        return monitors.addLocalMonitor(mask, [this, name](const InputEvent& event) {
            seen.push_back(name);
            return std::optional(event);
        });
    }
    // The tap keeps receiving events even when the caller drops the returned reference. The
    // default options ask for an active tap, which needs accessibility trust; the fixture does not
    // grant it and relies on the simulated Mac starting out trusted.
    EventTapRef tap(std::string name, EventTapLocation location, EventTapPlacement placement,
                    EventMask mask = anyEventMask, EventTapOptions options = EventTapOptions::active) {
        auto made = monitors.createEventTap(location, placement, options, mask, [this, name](const InputEvent& event) {
            seen.push_back(name);
            return std::optional(event);
        });
        // A failed expectation does not stop the test, so the caller gets a null reference in that
        // case instead of reading an absent value.
        EXPECT_TRUE(made.has_value());
        return made.value_or(nullptr);
    }
};

// The taps are made in a different order from the one they run in. The hid tap is made third but
// runs before the session taps; among those a head insert goes in front of older ones and a tail
// append goes behind them.
TEST_F(InputMonitorsTest, TapsSeeAnEventFirstThenTheLocalOrTheGlobalMonitors) {
    const auto sessionTail = tap("session tail", EventTapLocation::session, EventTapPlacement::tailAppend);
    const auto sessionHead = tap("session head", EventTapLocation::session, EventTapPlacement::headInsert);
    const auto hid = tap("hid", EventTapLocation::hid, EventTapPlacement::tailAppend);
    const auto newerHead = tap("newer session head", EventTapLocation::session, EventTapPlacement::headInsert);
    const auto laterTail = tap("later session tail", EventTapLocation::session, EventTapPlacement::tailAppend);
    global("global");
    local("first local");
    local("second local");

    // A key with the own window key ends in that window, so the two local monitors run in the
    // order they were added and the global one stays silent.
    EXPECT_EQ(sim.injectEvent(keyDown(kVK_ANSI_A)).destination, Destination::ownWindow);
    EXPECT_EQ(seen, (std::vector<std::string>{"hid", "newer session head", "session head", "session tail",
                                              "later session tail", "first local", "second local"}));

    // The log builds up across events, so it is emptied before the second one. The same five taps
    // run again, but a click in window 7 belongs to another application, so the global monitor
    // takes the place of the local ones.
    seen.clear();
    EXPECT_EQ(sim.injectEvent(eventOf(InputEventType::leftMouseDown, overOther)).destination,
              Destination::otherApplication);
    EXPECT_EQ(seen, (std::vector<std::string>{"hid", "newer session head", "session head", "session tail",
                                              "later session tail", "global"}));
}

// A key goes by the key window and a click or scroll by the window under the pointer. A drag or
// release stays with the window where the button went down, and an explicit window number
// overrides the location.
TEST_F(InputMonitorsTest, AnEventGoesToTheWindowItIsForOrUnderThePointer) {
    const std::uint32_t hidden = floatingOwnWindow(sim);
    sim.ownWindows().setFrame(hidden, {100, 200, 100, 100});  // over window 7 at a higher level, never ordered front
    const struct {
        const char* name;
        // Optional set-up for the row. An empty function means none, and the loop tests for that,
        // since calling an empty std::function throws.
        std::function<void()> before;
        InputEvent event;
        Destination destination;
        // The window number the delivered event must carry, with 0 when no window takes it, as for
        // the desktop, a Dock swipe or a key sent to another application.
        std::uint32_t window;
    } cases[] = {
        {"a key while the program has a key window", {}, keyDown(kVK_ANSI_A), Destination::ownWindow, own},
        {"a key while it has none", [&] { sim.ownWindows().orderOut(own); }, keyDown(kVK_ANSI_A),
         Destination::otherApplication, 0},
        {"a click in the own window", {}, eventOf(InputEventType::leftMouseDown, overOwn), Destination::ownWindow, own},
        {"a click in another application's window",
         {},
         eventOf(InputEventType::rightMouseDown, overOther),
         Destination::otherApplication,
         7},
        {"a click on the desktop",
         {},
         eventOf(InputEventType::leftMouseDown, overNothing),
         Destination::otherApplication,
         0},
        {"a click where an own window is ordered out",
         {},
         eventOf(InputEventType::leftMouseDown, {150, 250}),
         Destination::otherApplication,
         7},
        {"a drag out of the own window", [&] { sim.injectEvent(eventOf(InputEventType::leftMouseDown, overOwn)); },
         eventOf(InputEventType::leftMouseDragged, overOther), Destination::ownWindow, own},
        {"a release outside after a press in another window",
         [&] { sim.injectEvent(eventOf(InputEventType::leftMouseDown, overOther)); },
         eventOf(InputEventType::leftMouseUp, overOwn), Destination::otherApplication, 7},
        {"a scroll over the own window",
         {},
         eventOf(InputEventType::scrollWheel, overOwn),
         Destination::ownWindow,
         own},
        {"an event that names the own window",
         {},
         [&] {
             // The location lies in window 7, so the own window can receive this scroll just
             // because its number is set.
             InputEvent event = eventOf(InputEventType::scrollWheel, overOther);
             event.windowNumber = own;
             return event;
         }(),
         Destination::ownWindow,
         own},
        {"a Dock swipe over the own window",
         {},
         eventOf(InputEventType::dockSwipe, overOwn),
         Destination::otherApplication,
         0},
    };
    // The rows share one simulated Mac and run in order, so a button pressed in one row and not
    // released there is still down when the next begins.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the row that orders the own window out. Without this the later rows that click or
        // scroll over it would find no window there.
        sim.ownWindows().makeKeyAndOrderFront(own);
        if (c.before) c.before();
        const SimInputDelivery delivery = sim.injectEvent(c.event);
        EXPECT_EQ(delivery.destination, c.destination);
        // Fatal, because the next line reads the optional. It ends the whole table, not just this
        // row.
        ASSERT_TRUE(delivery.delivered.has_value());
        EXPECT_EQ(delivery.delivered->windowNumber, c.window);
    }
}

// Two taps and two local monitors form a chain. Escape is stopped by the active tap, Tab by the
// first local monitor, and A passes through both and carries the change made by each.
TEST_F(InputMonitorsTest, AnActiveTapOrALocalMonitorMaySwallowOrChangeAnEvent) {
    // A listening tap's answer counts for nothing; an active one's change is what comes after it sees.
    ASSERT_TRUE(monitors
                    .createEventTap(EventTapLocation::hid, EventTapPlacement::tailAppend, EventTapOptions::listenOnly,
                                    anyEventMask, [](const InputEvent&) { return std::optional<InputEvent>(); })
                    .has_value());
    ASSERT_TRUE(monitors
                    .createEventTap(EventTapLocation::session, EventTapPlacement::tailAppend, EventTapOptions::active,
                                    eventMask(InputEventType::keyDown),
                                    [](const InputEvent& event) -> std::optional<InputEvent> {
                                        // An empty answer from an active tap ends the event's
                                        // journey. Other keys go on as a changed copy, since the
                                        // handler gets a const event.
                                        if (event.keyCode == kVK_Escape) return std::nullopt;
                                        InputEvent changed = event;
                                        changed.characters = "tapped";
                                        return changed;
                                    })
                    .has_value());
    // Holds the text the first local monitor was handed, which shows whether the tap ran before it
    // and whether its change arrived.
    std::vector<std::string> characters;
    monitors.addLocalMonitor(eventMask(InputEventType::keyDown),
                             [&](const InputEvent& event) -> std::optional<InputEvent> {
                                 characters.push_back(event.characters);
                                 if (event.keyCode == kVK_Tab) return std::nullopt;
                                 InputEvent changed = event;
                                 changed.characters += " and watched";
                                 return changed;
                             });
    local("later local");

    const SimInputDelivery escape = sim.injectEvent(keyDown(kVK_Escape));
    // The tap stopped Escape before any monitor ran, so there is no delivered event and the first
    // monitor recorded nothing.
    EXPECT_EQ(escape.destination, Destination::swallowedByTap);
    EXPECT_FALSE(escape.delivered.has_value());
    EXPECT_TRUE(characters.empty());

    const SimInputDelivery tab = sim.injectEvent(keyDown(kVK_Tab));
    EXPECT_EQ(tab.destination, Destination::swallowedByLocalMonitor);
    // The tap had already set the text to "tapped" when the local monitor saw Tab and swallowed
    // it, so the later monitor logged nothing.
    EXPECT_EQ(characters, std::vector<std::string>{"tapped"});
    EXPECT_TRUE(seen.empty()) << "a swallowed event goes no further";

    const SimInputDelivery a = sim.injectEvent(keyDown(kVK_ANSI_A));
    EXPECT_EQ(a.destination, Destination::ownWindow);
    // The tap sets "tapped" and the first local monitor appends " and watched" to what it
    // received, so the window gets the sum of both. The later monitor has logged one event in
    // total, because Escape and Tab never reached it.
    EXPECT_EQ(a.delivered->characters, "tapped and watched");
    EXPECT_EQ(seen, std::vector<std::string>{"later local"});
}

// Covers removal before an event and removal from inside a handler while that same event is being
// passed along.
TEST_F(InputMonitorsTest, RemovedMonitorsAndInvalidatedTapsSeeNothingMore) {
    // Captured by reference and still 0 when the first handler is registered. It must get its real
    // value before the first event is injected, or the handler would remove nothing.
    InputMonitorToken second = 0;
    monitors.addLocalMonitor(anyEventMask, [&](const InputEvent& event) {
        seen.push_back("first");
        monitors.removeMonitor(second);  // while the event is being handed round
        return std::optional(event);
    });
    second = local("second");
    const InputMonitorToken third = local("third");
    const InputMonitorToken other = global("global");
    const auto keys = tap("tap", EventTapLocation::session, EventTapPlacement::headInsert);
    // Counts first, second, third and global. The tap is counted separately.
    EXPECT_EQ(sim.inputMonitorCount(), 4u);
    EXPECT_EQ(sim.eventTapCount(), 1u);

    monitors.removeMonitor(third);
    monitors.removeMonitor(other);
    // Token 0 and a token that was never handed out are ignored, and so is the second invalidate
    // below.
    monitors.removeMonitor(0);
    monitors.removeMonitor(9999);
    keys->invalidate();
    keys->invalidate();
    EXPECT_FALSE(keys->isValid());
    keys->setEnabled(true);
    EXPECT_FALSE(keys->isEnabled()) << "a dead port cannot be enabled";

    // The key reaches the first monitor, which removes the second before its turn, so the second
    // misses even this event. The click goes to another application, whose global monitor is
    // already gone, so the log holds a single entry.
    sim.injectEvent(keyDown(kVK_ANSI_A));
    sim.injectEvent(eventOf(InputEventType::leftMouseDown, overOther));
    EXPECT_EQ(seen, std::vector<std::string>{"first"});
    EXPECT_EQ(sim.inputMonitorCount(), 1u);
    EXPECT_EQ(sim.eventTapCount(), 0u);
}

// A disabled tap can be switched on again, while one whose port has been invalidated stays dead.
TEST_F(InputMonitorsTest, ADisabledTapSeesNothingUntilEnabledAndIsToldWhenTheSystemSwitchesItOff) {
    std::vector<InputEventType> types;
    EventTapRef keys;
    auto made =
        monitors.createEventTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::active,
                                eventMask(InputEventType::keyDown), [&](const InputEvent& event) {
                                    types.push_back(event.type);
                                    return std::optional(event);
                                });
    ASSERT_TRUE(made.has_value());
    keys = *made;
    EXPECT_TRUE(keys->isEnabled()) << "a tap is enabled when made";

    // The notice arrives as an event of its own type, although the mask asks for keyDown alone.
    // The key sent while the tap is off goes unseen and the one after enabling is seen, which
    // makes two entries.
    sim.disableEventTaps(InputEventType::tapDisabledByUserInput);
    EXPECT_FALSE(keys->isEnabled());
    sim.injectEvent(keyDown(kVK_ANSI_A));
    keys->setEnabled(true);
    sim.injectEvent(keyDown(kVK_ANSI_A));
    EXPECT_EQ(types, (std::vector{InputEventType::tapDisabledByUserInput, InputEventType::keyDown}));

    // Losing the port sends no notice, unlike being disabled, so the count of types stays at 2.
    sim.invalidateEventTapPorts();
    EXPECT_FALSE(keys->isValid());
    EXPECT_FALSE(keys->isEnabled());
    sim.injectEvent(keyDown(kVK_ANSI_A));
    EXPECT_EQ(types.size(), 2u);
}

// An active tap can change input and needs accessibility trust; Input Monitoring is no substitute.
// A listening tap gets by with either of the two.
TEST_F(InputMonitorsTest, ATapNeedsThePermissionToWatchOrToControlInput) {
    const struct {
        const char* name;
        bool trusted;
        bool inputMonitoring;
        EventTapOptions options;
        bool made;
    } cases[] = {
        {"active, trusted", true, false, EventTapOptions::active, true},
        {"active, Input Monitoring only", false, true, EventTapOptions::active, false},
        {"active, neither", false, false, EventTapOptions::active, false},
        {"listening, trusted", true, false, EventTapOptions::listenOnly, true},
        {"listening, Input Monitoring", false, true, EventTapOptions::listenOnly, true},
        {"listening, neither", false, false, EventTapOptions::listenOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setAccessibilityTrusted(c.trusted);
        sim.simulatedPermissions().setListenEventAccess(c.inputMonitoring);
        const auto made =
            monitors.createEventTap(EventTapLocation::session, EventTapPlacement::headInsert, c.options, anyEventMask,
                                    [](const InputEvent& event) { return std::optional(event); });
        EXPECT_EQ(made.has_value(), c.made);
        // Each tap that was made is removed again, so that the count at the end of the test can be
        // 0.
        if (made) {
            (*made)->invalidate();
        } else {
            EXPECT_EQ(made.error(), EventTapError::notPermitted);
        }
    }

    // With trust granted, the refusal can no longer come from permissions, so the error must be
    // `failed` and not `notPermitted`.
    sim.setAccessibilityTrusted(true).setEventTapCreationFails(true);
    const auto failed =
        monitors.createEventTap(EventTapLocation::hid, EventTapPlacement::headInsert, EventTapOptions::active,
                                anyEventMask, [](const InputEvent& event) { return std::optional(event); });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), EventTapError::failed);
    EXPECT_EQ(sim.eventTapCount(), 0u);
}

// Creation can fail at two points, when the tap itself is made and when its run loop source is
// made, and each reports its own error. Neither may leave a registered tap behind.
TEST_F(InputMonitorsTest, ScriptedCreationAndSourceFailuresLeaveNoTap) {
    sim.setAccessibilityTrusted(true);
    const auto make = [&] {
        return monitors.createEventTap(EventTapLocation::session, EventTapPlacement::headInsert,
                                       EventTapOptions::active, anyEventMask,
                                       [](const InputEvent& event) { return std::optional(event); });
    };
    // The second argument is how many creations still succeed before the failures begin, so the
    // first call works and the second fails.
    sim.setEventTapCreationFails(true, 1);
    const auto first = make();
    const auto second = make();
    ASSERT_TRUE(first.has_value());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), EventTapError::failed);
    EXPECT_EQ(sim.eventTapCount(), 1u);
    (*first)->invalidate();

    // Creation has to work again here, or the call would stop with `failed` before it got as far
    // as the source.
    sim.setEventTapCreationFails(false).setEventTapSourceFails(true);
    const auto sourceless = make();
    ASSERT_FALSE(sourceless.has_value());
    EXPECT_EQ(sourceless.error(), EventTapError::noRunLoopSource);
    EXPECT_EQ(sim.eventTapCount(), 0u);
}

// The record keeps what an application received and not what was injected: four events go in and
// three come out, because the tap swallows A.
TEST_F(InputMonitorsTest, WhatPassesTheTapsIsRecordedForTheApplicationThatReceivedIt) {
    sim.addApplication(42, "com.example.other", "Other");
    sim.setFrontmostApplication(42);
    sim.setAccessibilityTrusted(true);
    const auto swallowA =
        monitors.createEventTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::active,
                                anyEventMask, [](const InputEvent& event) -> std::optional<InputEvent> {
                                    if (event.type == InputEventType::keyDown && event.keyCode == kVK_ANSI_A)
                                        return std::nullopt;
                                    return event;
                                });
    // With no key window in the program, keys go to the frontmost application, pid 42.
    sim.orderOwnWindowOut(own);
    sim.injectEvent(keyDown(kVK_ANSI_A));
    sim.injectEvent(keyDown(kVK_ANSI_S));
    InputEvent dock = eventOf(InputEventType::dockSwipe);
    dock.dockSwipeKind = dockSwipeKindDesktopSwitch;
    sim.injectEvent(dock);
    sim.injectEvent(eventOf(InputEventType::leftMouseDown, overOther));

    const auto received = sim.receivedInput();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].pid, 42);
    EXPECT_EQ(received[0].event.keyCode, kVK_ANSI_S);
    // A Dock swipe belongs to no application, so it is recorded under pid 0 even though pid 42 is
    // in front.
    EXPECT_EQ(received[1].pid, 0);
    EXPECT_EQ(received[1].event.type, InputEventType::dockSwipe);
    // The click is recorded for pid 42 because that process owns window 7, which lies under the
    // pointer.
    EXPECT_EQ(received[2].pid, 42);
    EXPECT_EQ(received[2].event.type, InputEventType::leftMouseDown);
    sim.clearReceivedInput();
    EXPECT_TRUE(sim.receivedInput().empty());
    (*swallowA)->invalidate();
}

// Asking is counted but grants nothing by itself: the request returns false, and access appears
// once the permission is set directly. The two preflight calls leave the count at 1.
TEST_F(InputMonitorsTest, InputMonitoringIsOffUntilAllowedAndAskingChangesNothing) {
    EXPECT_FALSE(monitors.preflightListenEventAccess());
    EXPECT_FALSE(monitors.requestListenEventAccess());
    EXPECT_EQ(sim.simulatedPermissions().listenEventRequestCount(), 1u);
    sim.simulatedPermissions().setListenEventAccess(true);
    EXPECT_TRUE(monitors.preflightListenEventAccess());
    EXPECT_EQ(sim.simulatedPermissions().listenEventRequestCount(), 1u) << "the preflight never asks";
}

// Trust and secure input hide different things. Without trust the global monitor misses another
// application's keys, though a tap made earlier still sees them. Under secure input both miss
// typed keys.
TEST_F(InputMonitorsTest, OtherApplicationsKeysAreHiddenWithoutTrustAndTypedKeysUnderSecureInput) {
    tap("tap", EventTapLocation::session, EventTapPlacement::headInsert);
    global("global");
    local("local");
    sim.ownWindows().orderOut(own);  // keys go to another application

    sim.setAccessibilityTrusted(false);
    sim.injectEvent(keyDown(kVK_ANSI_A));
    sim.injectEvent(eventOf(InputEventType::leftMouseDown, overOther));
    // The first "tap" is the key, which the global monitor misses, and the following "tap" and
    // "global" are the click.
    EXPECT_EQ(seen, (std::vector<std::string>{"tap", "tap", "global"})) << "mouse events need no trust";

    seen.clear();
    sim.setAccessibilityTrusted(true).setSecureEventInput(true);
    EXPECT_TRUE(monitors.isSecureEventInputEnabled());
    sim.injectEvent(keyDown(kVK_ANSI_A));
    sim.injectEvent(eventOf(InputEventType::flagsChanged));
    // Trust is back, so secure input alone accounts for the missing key.
    EXPECT_EQ(seen, (std::vector<std::string>{"tap", "global"})) << "only the modifier change shows";

    seen.clear();
    sim.ownWindows().makeKeyAndOrderFront(own);
    sim.injectEvent(keyDown(kVK_ANSI_A));
    // Secure input is still on, so the tap misses the key even when it is meant for the own
    // window, while the local monitor gets it.
    EXPECT_EQ(seen, std::vector<std::string>{"local"}) << "the program's own windows still get their keys";
}

// Times are kept per event type and measured on the manual clock. A type that has not occurred yet
// reports infinity, so callers need no separate check for "never".
TEST_F(InputMonitorsTest, TheEventTimesComeFromTheSameEventsSwallowedOrNot) {
    const auto since = [&](std::uint32_t type) { return sim.inputEvents().secondsSinceLastEvent(type); };
    EXPECT_EQ(since(kCGEventLeftMouseDown), std::numeric_limits<double>::infinity());
    ASSERT_TRUE(monitors
                    .createEventTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::active,
                                    eventMask(InputEventType::keyDown),
                                    [](const InputEvent&) { return std::optional<InputEvent>(); })
                    .has_value());

    sim.click(overOther);
    executor.advance(2);
    sim.pressKey(kVK_ANSI_A);
    executor.advance(0.5);
    // The second argument picks the button; 1 is the right one, as the ages below show.
    sim.click(overOwn, 1);
    executor.advance(0.25);

    // Each age is the sum of the advances after the event: 2 + 0.5 + 0.25 for the left click, 0.5
    // + 0.25 for the key and 0.25 for the right click.
    EXPECT_DOUBLE_EQ(since(kCGEventLeftMouseDown), 2.75);
    EXPECT_DOUBLE_EQ(since(kCGEventKeyDown), 0.75) << "a key a tap swallowed was still pressed";
    EXPECT_DOUBLE_EQ(since(kCGEventRightMouseDown), 0.25);
    EXPECT_EQ(since(static_cast<std::uint32_t>(InputEventType::scrollWheel)), std::numeric_limits<double>::infinity());

    std::vector<double> stamps;
    monitors.addGlobalMonitor(anyEventMask, [&](const InputEvent& event) { stamps.push_back(event.timestamp); });
    InputEvent early = eventOf(InputEventType::leftMouseDown, overOther);
    // Injection replaces this stamp with the current uptime, so a test cannot backdate an event
    // this way.
    early.timestamp = 1;
    sim.injectEvent(early);
    EXPECT_EQ(stamps, std::vector<double>{zorlan::Clock::current().uptime()}) << "an injected event happens now";
}

// The own window is ordered out so that clicks and keys alike go to other applications and reach
// the global monitor.
TEST_F(InputMonitorsTest, MouseEventsMoveThePointerAndOtherEventsHappenWhereItIs) {
    std::vector<InputEvent> events;
    monitors.addGlobalMonitor(anyEventMask, [&](const InputEvent& event) { events.push_back(event); });
    sim.ownWindows().orderOut(own);

    sim.injectEvent(eventOf(InputEventType::leftMouseDown, {300, 400}));
    EXPECT_EQ(sim.pointer().mouseLocation(), (Point{300, 400}));
    // The value is a bit mask with 1 for the left button and 2 for the right, so the steps below
    // read 1, 3, 2 and 0.
    EXPECT_EQ(sim.pointer().pressedMouseButtons(), 1u);
    sim.injectEvent(eventOf(InputEventType::rightMouseDown, {310, 400}));
    EXPECT_EQ(sim.pointer().pressedMouseButtons(), 3u);
    sim.injectEvent(eventOf(InputEventType::leftMouseUp, {320, 410}));
    EXPECT_EQ(sim.pointer().pressedMouseButtons(), 2u);
    sim.injectEvent(eventOf(InputEventType::rightMouseUp, {320, 410}));
    EXPECT_EQ(sim.pointer().pressedMouseButtons(), 0u);

    sim.injectEvent(keyDown(kVK_ANSI_A));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().location, (Point{320, 410}));

    // Four steps from (100, 300) to (500, 700) move 100 each way at a time. With the press at the
    // start and the release at the end that makes six events, which is why the last six are read.
    sim.dragMouse({100, 300}, {500, 700}, 4);
    EXPECT_EQ(sim.pointer().mouseLocation(), (Point{500, 700}));
    EXPECT_EQ(sim.pointer().pressedMouseButtons(), 0u);
    std::vector<Point> drag;
    for (auto it = events.end() - 6; it != events.end(); ++it) drag.push_back(it->location);
    EXPECT_EQ(drag, (std::vector<Point>{{100, 300}, {200, 400}, {300, 500}, {400, 600}, {500, 700}, {500, 700}}));
    EXPECT_EQ(events.back().type, InputEventType::leftMouseUp);
}

// Modifiers go down one at a time before the key and come up in reverse order after it. The mask
// has no order of its own; Control is pressed before Command.
TEST_F(InputMonitorsTest, AKeyChordPressesItsModifiersAroundTheKey) {
    struct Seen {
        InputEventType type;
        std::uint16_t keyCode;
        std::uint64_t flags;
        std::uint64_t held;  // the modifier flags the platform reports while the event is handed round
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> events;
    monitors.addLocalMonitor(anyEventMask, [&](const InputEvent& event) {
        // Reads the platform's state from inside the handler, which shows that it is already
        // updated when a flagsChanged event is handed round.
        events.push_back({event.type, event.keyCode, event.modifierFlags, monitors.modifierFlags()});
        return std::optional(event);
    });

    sim.pressKey(kVK_LeftArrow, NSEventModifierFlagCommand | NSEventModifierFlagControl);

    constexpr auto control = NSEventModifierFlagControl;
    constexpr auto both = NSEventModifierFlagControl | NSEventModifierFlagCommand;
    // An arrow key's own events carry these two extra flags. They are not held modifiers, so the
    // `held` column stays at `both` for the key rows.
    constexpr auto arrow = NSEventModifierFlagFunction | NSEventModifierFlagNumericPad;
    EXPECT_EQ(events, (std::vector<Seen>{
                          {InputEventType::flagsChanged, kVK_Control, control, control},
                          {InputEventType::flagsChanged, kVK_Command, both, both},
                          {InputEventType::keyDown, kVK_LeftArrow, both | arrow, both},
                          {InputEventType::keyUp, kVK_LeftArrow, both | arrow, both},
                          {InputEventType::flagsChanged, kVK_Command, control, control},
                          {InputEventType::flagsChanged, kVK_Control, 0, 0},
                      }));
}

// Checks the shape of synthesized gestures: a scroll has a finger part followed by momentum, and a
// swipe pairs each touch event with a Dock event.
TEST_F(InputMonitorsTest, AScrollAndASwipeArriveWithTheirPhasesTouchesAndDockFields) {
    std::vector<InputEvent> events;
    monitors.addGlobalMonitor(anyEventMask, [&](const InputEvent& event) { events.push_back(event); });

    sim.scrollHorizontally(overOther, -40, 4);
    ASSERT_EQ(events.size(), 8u);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> phases;
    double moved = 0;
    for (const InputEvent& event : events) {
        EXPECT_TRUE(event.hasPreciseScrollingDeltas);
        EXPECT_EQ(event.scrollingDeltaY, 0);
        phases.emplace_back(event.phase, event.momentumPhase);
        // Sums the finger part alone, since that is what has to equal the requested -40. Momentum
        // events are left out of the total.
        if (event.momentumPhase == 0) moved += event.scrollingDeltaX;
    }
    EXPECT_EQ(moved, -40);
    EXPECT_EQ(phases, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                          {NSEventPhaseBegan, 0},
                          {NSEventPhaseChanged, 0},
                          {NSEventPhaseChanged, 0},
                          {NSEventPhaseChanged, 0},
                          {NSEventPhaseEnded, 0},
                          {0, NSEventPhaseBegan},
                          {0, NSEventPhaseChanged},
                          {0, NSEventPhaseEnded},
                      }));

    events.clear();
    // Three fingers move 0.3 of the normalized width. The stream has a begin, three changes and an
    // end, which gives five gestures and five Dock events.
    sim.swipe(3, 0.3, 3);
    std::vector<InputEvent> gestures, docks;
    // Anything that is not a gesture lands in `docks`, so a stray event of another type would show
    // up in the counts below.
    for (const InputEvent& event : events) (event.type == InputEventType::gesture ? gestures : docks).push_back(event);
    ASSERT_EQ(gestures.size(), 5u);
    ASSERT_EQ(docks.size(), 5u);
    EXPECT_EQ(events[0].type, InputEventType::gesture);
    EXPECT_EQ(events[1].type, InputEventType::dockSwipe);
    for (const InputEvent& gesture : gestures) {
        // A finger keeps its identity from the first event to the last, which lets a consumer
        // follow it across events, and the identities differ between fingers.
        ASSERT_EQ(gesture.touches.size(), 3u);
        for (std::size_t finger = 0; finger < 3; ++finger)
            EXPECT_EQ(gesture.touches[finger].identity, gestures[0].touches[finger].identity);
    }
    EXPECT_NE(gestures[0].touches[0].identity, gestures[0].touches[1].identity);
    EXPECT_EQ(gestures.front().touches[0].phase, NSTouchPhaseBegan);
    EXPECT_EQ(gestures[2].touches[0].phase, NSTouchPhaseMoved);
    EXPECT_EQ(gestures.back().touches[0].phase, NSTouchPhaseEnded);
    EXPECT_EQ(gestures.back().phase, NSEventPhaseEnded);
    // Compared with a tolerance because 0.3 has no exact binary form and the positions come from
    // floating-point arithmetic.
    EXPECT_NEAR(gestures.back().touches[0].normalizedPosition.x - gestures.front().touches[0].normalizedPosition.x, 0.3,
                1e-12);
    for (const InputEvent& dock : docks) {
        EXPECT_EQ(integerValueField(dock, dockSwipeKindField), dockSwipeKindDesktopSwitch);
        EXPECT_EQ(integerValueField(dock, dockSwipeAxisField), dockSwipeAxisHorizontal);
    }
    EXPECT_EQ(integerValueField(docks.front(), dockSwipePhaseField), dockSwipePhaseBegan);
    EXPECT_EQ(integerValueField(docks[1], dockSwipePhaseField), dockSwipePhaseChanged);
    EXPECT_EQ(integerValueField(docks.back(), dockSwipePhaseField), dockSwipePhaseEnded);

    events.clear();
    // The last argument turns off the Dock part, so just the five touch events remain.
    sim.swipe(3, -0.3, 3, false);
    ASSERT_EQ(events.size(), 5u) << "without the system's swipe, no Dock events";
    EXPECT_GT(*events[0].touches[0].identity, *gestures[0].touches[2].identity) << "new fingers, new identities";
}

// dispatchToOwnWindow skips the choice of destination. The own window is ordered out, so an
// injected key would go to another application, yet here the local monitor runs and the global one
// does not.
TEST_F(InputMonitorsTest, WhatTheOwnWindowSystemReceivedGoesThroughTheTapsAndTheLocalMonitors) {
    tap("tap", EventTapLocation::session, EventTapPlacement::headInsert);
    global("global");
    local("local");
    sim.ownWindows().orderOut(own);

    InputEvent event = keyDown(kVK_ANSI_A);
    event.windowNumber = 77;  // whatever the window system calls it
    const auto delivered = monitors.dispatchToOwnWindow(event);
    ASSERT_TRUE(delivered.has_value());
    // The caller's window number comes through untouched, even though the simulated Mac has no
    // such window.
    EXPECT_EQ(delivered->windowNumber, 77u);
    EXPECT_EQ(seen, (std::vector<std::string>{"tap", "local"}));
    // The event counts towards the event times as well, and its age is 0 because the clock has not
    // moved.
    EXPECT_EQ(sim.inputEvents().secondsSinceLastEvent(kCGEventKeyDown), 0);
}

// Runs without the fixture, on the host system. A global monitor can be registered there and gets
// a valid token, but the dispatched events do not reach it.
TEST(HostInputMonitorsTest, OnlyTheProgramsOwnWindowsInputIsSeenAndTapsAreRefused) {
    zorlan::ManualExecutor executor;
    HostSystem host;
    InputMonitors& monitors = host.inputMonitors();
    std::vector<std::string> seen;
    const auto globalToken =
        monitors.addGlobalMonitor(anyEventMask, [&](const InputEvent&) { seen.push_back("global"); });
    const auto localToken = monitors.addLocalMonitor(anyEventMask, [&](const InputEvent& event) {
        seen.push_back("local");
        return event.keyCode == kVK_Escape ? std::nullopt : std::optional(event);
    });
    // A real token is never 0 here, which leaves 0 free to stand for no monitor.
    EXPECT_NE(globalToken, 0u);
    EXPECT_NE(localToken, 0u);

    InputEvent flags = eventOf(InputEventType::flagsChanged);
    flags.modifierFlags = NSEventModifierFlagShift;
    EXPECT_TRUE(monitors.dispatchToOwnWindow(flags).has_value());
    EXPECT_FALSE(monitors.dispatchToOwnWindow(keyDown(kVK_Escape)).has_value());
    EXPECT_EQ(seen, (std::vector<std::string>{"local", "local"}));
    // Still Shift although the Escape event sent afterwards carried no flags: the state follows
    // flagsChanged events and not the flags of a key.
    EXPECT_EQ(monitors.modifierFlags(), NSEventModifierFlagShift);
    executor.advance(1.5);
    // Escape was swallowed by the local monitor but still counts as pressed, so its age is the
    // full 1.5.
    EXPECT_DOUBLE_EQ(host.inputEvents().secondsSinceLastEvent(kCGEventKeyDown), 1.5);

    const auto tapMade =
        monitors.createEventTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::listenOnly,
                                anyEventMask, [](const InputEvent& event) { return std::optional(event); });
    ASSERT_FALSE(tapMade.has_value());
    // Refused even for a tap that would just listen.
    EXPECT_EQ(tapMade.error(), EventTapError::notPermitted);
    EXPECT_FALSE(monitors.preflightListenEventAccess());
    EXPECT_FALSE(monitors.isSecureEventInputEnabled());

    monitors.removeMonitor(localToken);
    // The same Escape now passes, so it was the removed monitor that had swallowed it before.
    EXPECT_TRUE(monitors.dispatchToOwnWindow(keyDown(kVK_Escape)).has_value());
}

}  // namespace
}  // namespace mac
