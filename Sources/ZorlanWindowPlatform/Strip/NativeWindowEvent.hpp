#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"

namespace zorlan {

// What may have changed about an observed application's windows. The window catalog decides what to read again.
enum class NativeWindowEventKind {
    membership,   // a window may have appeared or disappeared, or the process ended
    destroyed,    // a subscribed window was destroyed
    geometry,     // a window moved or was resized
    eligibility,  // a window's or the application's visibility or state changed
    focus,        // the application's focused window changed
    topology,     // desktops or displays changed, or the machine or session became active again
    suspend,      // the machine is going to sleep or the user session was switched away
};

inline constexpr std::array<NativeWindowEventKind, 7> allNativeWindowEventKinds{
    NativeWindowEventKind::membership,  NativeWindowEventKind::destroyed, NativeWindowEventKind::geometry,
    NativeWindowEventKind::eligibility, NativeWindowEventKind::focus,     NativeWindowEventKind::topology,
    NativeWindowEventKind::suspend,
};

std::string_view toString(NativeWindowEventKind kind);
// Exactly a case name; anything else is none.
std::optional<NativeWindowEventKind> nativeWindowEventKindFromString(std::string_view text);

struct NativeWindowEvent {
    Uuid observationID;                // the observation run of the source that raised it
    std::int32_t processID = 0;        // the observed process
    std::optional<WindowToken> token;  // the window, when the notification came from a subscribed window
    NativeWindowEventKind kind = NativeWindowEventKind::membership;

    friend bool operator==(const NativeWindowEvent&, const NativeWindowEvent&) = default;
};

// How completely a window event source could subscribe to its application's notifications.
struct WindowObserverCoverage {
    Uuid observationID;
    int registered = 0;   // Accessibility subscriptions held now, application and windows together
    int unsupported = 0;  // refused as unsupported since the last start
    int failed = 0;       // subscriptions, observer creations and timeout settings that failed since the last start

    bool complete() const { return registered > 0 && unsupported == 0 && failed == 0; }

    friend bool operator==(const WindowObserverCoverage&, const WindowObserverCoverage&) = default;
};

}  // namespace zorlan
