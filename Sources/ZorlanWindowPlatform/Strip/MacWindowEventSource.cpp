/*
 * Runs one observation of one application at a time. A start checks the session and the process,
 * then opens two sources of callbacks: an Accessibility observer on the application and its
 * windows, and observers on the notification centres. Both reach the object through a weakly held
 * relay and compare the run id they captured with the current one, then meet in a single delivery
 * step that calls the handler. Stopping changes that id before it takes anything down, so
 * callbacks from the old run no longer match. Window subscriptions follow the backend's
 * registrations and have to be refreshed when those change.
 */
#include "ZorlanWindowPlatform/Strip/MacWindowEventSource.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "MacPlatform/System.hpp"
#include "ZorlanModeContracts/NativeProcessIdentity.hpp"

namespace zorlan {

namespace {

// One row becomes one centre observer in observeNotifications. The events it yields carry no
// window token, because these notifications name at most an application.
struct CentreObservation {
    const char* name;
    bool workspaceCentre;  // else the application's default centre
    NativeWindowEventKind kind;
    bool scoped;  // only when the notification's application is the observed process
};

// Scoped rows are filtered by process: while process 400 is observed, the hiding of process 500 is
// dropped. Unscoped rows concern the whole session, so a wake is delivered as topology whichever
// application is observed.
constexpr std::array<CentreObservation, 9> kCentreObservations{{
    {mac::NSWorkspaceDidHideApplicationNotification, true, NativeWindowEventKind::eligibility, true},
    {mac::NSWorkspaceDidUnhideApplicationNotification, true, NativeWindowEventKind::eligibility, true},
    {mac::NSWorkspaceDidTerminateApplicationNotification, true, NativeWindowEventKind::membership, true},
    {mac::NSWorkspaceActiveSpaceDidChangeNotification, true, NativeWindowEventKind::topology, false},
    {mac::NSWorkspaceWillSleepNotification, true, NativeWindowEventKind::suspend, false},
    {mac::NSWorkspaceSessionDidResignActiveNotification, true, NativeWindowEventKind::suspend, false},
    {mac::NSWorkspaceDidWakeNotification, true, NativeWindowEventKind::topology, false},
    {mac::NSWorkspaceSessionDidBecomeActiveNotification, true, NativeWindowEventKind::topology, false},
    {mac::NSApplicationDidChangeScreenParametersNotification, false, NativeWindowEventKind::topology, false},
}};

}  // namespace

MacWindowEventSource::MacWindowEventSource(MacWindowBackend& backend)
    : backend_(backend), relay_(std::make_shared<Relay>(Relay{this})) {}

// The relay is cut first, so a callback that runs during the rest of the teardown finds a null
// source instead of a half-destroyed object.
MacWindowEventSource::~MacWindowEventSource() {
    relay_->source = nullptr;
    for (const auto& cancel : cancelNotifications_) cancel();
    releaseObserver();
}

// Names without a branch of their own end as eligibility. That covers hiding, showing, minimising,
// deminimising and sheets, as well as a name added to the subscription lists without a case here.
NativeWindowEventKind MacWindowEventSource::kindOf(std::string_view notification, bool fromSubscribedWindow) {
    if (notification == "AXWindowMoved" || notification == "AXWindowResized") return NativeWindowEventKind::geometry;
    if (notification == "AXWindowCreated") return NativeWindowEventKind::membership;
    if (notification == "AXUIElementDestroyed")
        return fromSubscribedWindow ? NativeWindowEventKind::destroyed : NativeWindowEventKind::membership;
    if (notification == "AXFocusedWindowChanged") return NativeWindowEventKind::focus;
    return NativeWindowEventKind::eligibility;
}

std::expected<WindowObserverCoverage, WindowDiscoveryError> MacWindowEventSource::start(
    std::int32_t processID, const FileUrl& expectedBundleURL, std::optional<double> expectedProcessStartedAt,
    EventHandler onEvent) {
    // Stopping before the checks means that a refused start leaves the source idle, with no
    // handler and zero counts, rather than still reporting the previous application.
    stop();
    mac::System& system = mac::System::current();
    if (!backend_.sessionIsUnlocked()) return std::unexpected(WindowDiscoveryError::locked);
    if (!system.accessibility().isProcessTrusted()) return std::unexpected(WindowDiscoveryError::permissionMissing);

    if (processID == system.workspace().ownProcessIdentifier())
        return std::unexpected(WindowDiscoveryError::unexpectedProcess);
    const auto application = system.workspace().runningApplication(processID);
    if (!application || application->isTerminated()) return std::unexpected(WindowDiscoveryError::unexpectedProcess);
    // Both sides are standardised, so two spellings of the same bundle path do not count as
    // different applications.
    if (mac::standardizedBundleURL(*application) != expectedBundleURL.standardized())
        return std::unexpected(WindowDiscoveryError::unexpectedProcess);
    const auto startedAt = NativeProcessIdentity::startedAt(processID);
    // Process ids are reused, so the start time tells two holders of one id apart. The comparison
    // is exact; without an expected time, any finite positive value is accepted.
    if (!startedAt || !std::isfinite(*startedAt) || *startedAt <= 0 ||
        (expectedProcessStartedAt && *startedAt != *expectedProcessStartedAt))
        return std::unexpected(WindowDiscoveryError::unexpectedProcess);
    // A registration left over from an earlier process with the same id must not be observed as this one's.
    for (const auto& [identity, element] : backend_.eventElements(processID)) {
        if (identity.processStartedAt != *startedAt) return std::unexpected(WindowDiscoveryError::unexpectedProcess);
    }

    // These three are set before anything subscribes: the callbacks below capture the new run id
    // by value, and refreshWindows returns early while the handler is empty.
    processID_ = processID;
    observationID_ = Uuid::random();
    onEvent_ = std::move(onEvent);

    mac::Accessibility& accessibility = system.accessibility();
    mac::AXObserverRef observer;
    const std::weak_ptr<Relay> relay = relay_;
    const mac::AXError created = accessibility.createObserver(
        processID,
        [relay, run = observationID_](mac::AXObserverRef, const mac::AXUIElement& element,
                                      const std::string& notification, void* context) {
            // The context is only tested for null and not dereferenced; the source is reached
            // through the weak relay alone.
            if (!context) return;
            const auto alive = relay.lock();
            // A callback queued for an earlier run is dropped, like the notification centres' ones.
            if (!alive || !alive->source || alive->source->observationID_ != run) return;
            alive->source->receive(element, notification);
        },
        &observer);
    // A missing observer does not fail the start. It counts as one failure, and the centre
    // observers are still installed below, so coarser events keep arriving while isRunning is
    // false.
    if (created != mac::AXError::success || observer.id == 0) {
        ++failed_;
    } else {
        observer_ = observer;
        const mac::AXUIElement application = mac::Accessibility::createApplication(processID);
        // If the timeout is refused, the five application subscriptions are skipped and counted as
        // a single failure, but the windows are still tried.
        if (accessibility.setMessagingTimeout(application, messagingTimeout) != mac::AXError::success) {
            ++failed_;
        } else {
            for (const std::string_view name : applicationNotifications) subscribe(application, name, std::nullopt);
        }
        refreshWindows();
    }
    observeNotifications();
    return coverage();
}

void MacWindowEventSource::observeNotifications() {
    mac::System& system = mac::System::current();
    const std::weak_ptr<Relay> relay = relay_;
    for (const CentreObservation& observation : kCentreObservations) {
        mac::NotificationCenter& centre =
            observation.workspaceCentre ? system.workspace().notificationCenter() : system.defaultNotificationCenter();
        const auto token =
            centre.addObserver(observation.name, [relay, run = observationID_, kind = observation.kind,
                                                  scoped = observation.scoped](const mac::Notification& notification) {
                std::optional<std::int32_t> processID;
                // A scoped notification that names no application leaves the id empty and is
                // dropped further down.
                if (scoped && notification.application) processID = notification.application->processIdentifier();
                const auto alive = relay.lock();
                if (!alive || !alive->source) return;
                MacWindowEventSource& source = *alive->source;
                // A notification queued for an earlier run, or after stop(), is dropped.
                if (source.observationID_ != run || !source.onEvent_) return;
                if (scoped && (!processID || *processID != source.processID_)) return;
                source.deliver(std::nullopt, kind);
            });
        cancelNotifications_.push_back([&centre, token] { centre.removeObserver(token); });
    }
}

// Needs a live observer, because it is dereferenced unchecked; start sets it first and
// refreshWindows returns early without one.
void MacWindowEventSource::subscribe(const mac::AXUIElement& element, std::string_view name,
                                     std::optional<WindowToken> token) {
    const mac::AXError error =
        mac::System::current().accessibility().addNotification(*observer_, element, name, relay_.get());
    switch (error) {
        case mac::AXError::success:
        // An existing registration counts as held, so it is also recorded for later removal.
        case mac::AXError::notificationAlreadyRegistered:
            subscriptions_.push_back({element, std::string(name), token});
            break;
        case mac::AXError::notificationUnsupported:
        case mac::AXError::notImplemented:
            ++unsupported_;
            break;
        default:
            ++failed_;
            break;
    }
}

// Finds the window by comparing elements, looking only at subscriptions that carry a token. A move
// of a subscribed window yields its token and geometry; a created window that is not yet
// subscribed yields no token and membership.
void MacWindowEventSource::receive(const mac::AXUIElement& element, const std::string& name) {
    if (!onEvent_) return;
    std::optional<WindowToken> token;
    for (const Subscription& subscription : subscriptions_) {
        if (subscription.token && subscription.element == element) {
            token = subscription.token;
            break;
        }
    }
    deliver(token, kindOf(name, token.has_value()));
}

// The handler must be set, since calling an empty std::function throws; both callers check this.
// Nothing may touch a member after the handler returns.
void MacWindowEventSource::deliver(std::optional<WindowToken> token, NativeWindowEventKind kind) {
    // A copy: the handler may stop or even destroy this source.
    const EventHandler handler = onEvent_;
    handler(NativeWindowEvent{observationID_, processID_, token, kind});
}

// Compares the backend's registrations with what is observed. With A and B observed and B and C
// registered, A's subscriptions are removed, B is left alone and C gets its six.
WindowObserverCoverage MacWindowEventSource::refreshWindows() {
    if (!observer_ || !onEvent_) return coverage();
    const auto registered = backend_.eventElements(processID_);
    std::unordered_set<WindowToken> current;
    for (const auto& [identity, element] : registered) current.insert(identity.token);

    std::erase_if(observedTokens_, [&](const WindowToken& token) { return !current.contains(token); });
    mac::Accessibility& accessibility = mac::System::current().accessibility();
    const auto gone = [&](const Subscription& s) { return s.token && !current.contains(*s.token); };
    for (const Subscription& subscription : subscriptions_) {
        // Removal comes before the erase because the subscription holds the only element and name
        // still at hand for a window the backend has dropped.
        if (gone(subscription)) accessibility.removeNotification(*observer_, subscription.element, subscription.name);
    }
    std::erase_if(subscriptions_, gone);

    for (const auto& [identity, element] : registered) {
        if (observedTokens_.contains(identity.token)) continue;
        // Marked before subscribing, so a later refresh does not retry failed names. A token that
        // leaves the registrations and returns is subscribed afresh.
        observedTokens_.insert(identity.token);
        for (const std::string_view name : windowNotifications) subscribe(element, name, identity.token);
    }
    return coverage();
}

void MacWindowEventSource::stop() {
    onEvent_ = nullptr;
    observationID_ = Uuid::random();
    // The list is moved out and emptied before any cancel runs, so each cancel is called once even
    // if stop is entered again meanwhile.
    const auto cancels = std::move(cancelNotifications_);
    cancelNotifications_.clear();
    for (const auto& cancel : cancels) cancel();
    if (observer_) {
        mac::Accessibility& accessibility = mac::System::current().accessibility();
        // Removal needs the observer, so it precedes the release.
        for (const Subscription& subscription : subscriptions_)
            accessibility.removeNotification(*observer_, subscription.element, subscription.name);
    }
    releaseObserver();
    subscriptions_.clear();
    observedTokens_.clear();
    processID_ = 0;
    unsupported_ = 0;
    failed_ = 0;
}

// Does nothing without an observer, so repeated stops, or destruction after a stop, release it
// only once.
void MacWindowEventSource::releaseObserver() {
    // Releasing the observer ends its deliveries; callbacks already queued find no handler or no source.
    if (observer_) mac::System::current().accessibility().releaseObserver(*observer_);
    observer_.reset();
}

// With two windows and every subscription accepted, the active count is 5 + 2 × 6 = 17. It falls
// when a window goes, whereas the unsupported and failed counts add up until the next stop.
WindowObserverCoverage MacWindowEventSource::coverage() const {
    return {observationID_, static_cast<int>(subscriptions_.size()), unsupported_, failed_};
}

}  // namespace zorlan
