#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "MacPlatform/Accessibility.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanWindowPlatform/Strip/MacWindowBackend.hpp"
#include "ZorlanWindowPlatform/Strip/NativeWindowEvent.hpp"
#include "ZorlanWindowPlatform/Strip/WindowDiscovery.hpp"

namespace zorlan {

// Tells the strip's window catalog what may have changed about one application's windows: it subscribes an
// Accessibility observer to the application and to every window the backend has registered for it, listens to
// the workspace's and the application's notifications, and turns each into a NativeWindowEvent. It reads no window
// state itself.
//
// Main thread only. Callbacks reach the source only weakly, so a notification that arrives after stop() or after
// the source is gone delivers nothing. `backend` must outlive the source.
class MacWindowEventSource {
public:
    using EventHandler = std::function<void(const NativeWindowEvent&)>;

    // On the application element, in registration order.
    static constexpr std::array<std::string_view, 5> applicationNotifications{
        "AXWindowCreated", "AXFocusedWindowChanged", "AXApplicationHidden", "AXApplicationShown", "AXSheetCreated"};
    // On each window element, in registration order.
    static constexpr std::array<std::string_view, 6> windowNotifications{
        "AXWindowMoved",        "AXWindowResized",        "AXUIElementDestroyed",
        "AXWindowMiniaturized", "AXWindowDeminiaturized", "AXSheetCreated"};
    static constexpr float messagingTimeout = 0.15f;

    explicit MacWindowEventSource(MacWindowBackend& backend);
    ~MacWindowEventSource();
    MacWindowEventSource(const MacWindowEventSource&) = delete;
    MacWindowEventSource& operator=(const MacWindowEventSource&) = delete;

    // The kind of an Accessibility notification, by its name; a destroyed element that was not a subscribed
    // window only says that membership may have changed.
    static NativeWindowEventKind kindOf(std::string_view notification, bool fromSubscribedWindow);

    // An Accessibility observer exists.
    bool isRunning() const { return observer_.has_value(); }
    // Stops whatever ran before (also when this start then fails), checks the session, the permission and that the
    // process is the expected application, then subscribes. Fails only with locked, permissionMissing or
    // unexpectedProcess.
    std::expected<WindowObserverCoverage, WindowDiscoveryError> start(std::int32_t processID,
                                                                      const FileUrl& expectedBundleURL,
                                                                      std::optional<double> expectedProcessStartedAt,
                                                                      EventHandler onEvent);
    // Brings the window subscriptions in line with the backend's current registrations of the process. A window is
    // subscribed once per run, even when some of its subscriptions failed.
    WindowObserverCoverage refreshWindows();
    void stop();
    WindowObserverCoverage coverage() const;

private:
    struct Subscription {
        mac::AXUIElement element;
        std::string name;
        std::optional<WindowToken> token;  // none for subscriptions on the application element
    };
    // What callbacks hold of the source: a weak reference to this cuts them off once the source is gone. Its
    // address is the context handed with every Accessibility registration.
    struct Relay {
        MacWindowEventSource* source = nullptr;
    };

    void subscribe(const mac::AXUIElement& element, std::string_view name, std::optional<WindowToken> token);
    void receive(const mac::AXUIElement& element, const std::string& name);
    void deliver(std::optional<WindowToken> token, NativeWindowEventKind kind);
    void observeNotifications();
    void releaseObserver();

    MacWindowBackend& backend_;
    std::shared_ptr<Relay> relay_;
    std::optional<mac::AXObserverRef> observer_;
    std::vector<Subscription> subscriptions_;
    std::unordered_set<WindowToken> observedTokens_;
    std::vector<std::function<void()>> cancelNotifications_;
    EventHandler onEvent_;
    std::int32_t processID_ = 0;
    Uuid observationID_ = Uuid::random();
    int unsupported_ = 0;
    int failed_ = 0;
};

}  // namespace zorlan
