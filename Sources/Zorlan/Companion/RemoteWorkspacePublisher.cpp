/*
 * Keeps a companion link to a hub alive and turns changes in the workspace panels into publish
 * cycles sent over it. Panel changes, command results and relay events all end in schedule(),
 * which marks the state dirty and, after a short delay, calls publish(); that starts a cycle only
 * while connected. Three states steer the rest: enabled_ gates the work, generation_ makes loops
 * from before a stop() give up, and a valid retryTask_ means a connection attempt or wait is
 * already under way. start() must come first, because relay events and connection attempts are
 * ignored until then.
 */
#include "Zorlan/Companion/RemoteWorkspacePublisher.hpp"

#include <algorithm>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

const Logger publisherLog("com.zorlan.app", "CompanionLink");

}  // namespace

// The callbacks are installed here and not in the constructor because they need a weak pointer,
// which exists only once a shared_ptr owns the object. Holding it weakly keeps the relay and
// executor, both held by the publisher, from keeping it alive in a cycle.
std::shared_ptr<RemoteWorkspacePublisher> RemoteWorkspacePublisher::make(Configuration configuration) {
    auto publisher = std::shared_ptr<RemoteWorkspacePublisher>(new RemoteWorkspacePublisher(std::move(configuration)));
    const std::weak_ptr<RemoteWorkspacePublisher> weak = publisher;
    if (publisher->relay_)
        publisher->relay_->event = [weak](const RemoteRelayEvent& event) {
            if (auto self = weak.lock()) self->receive(event);
        };
    publisher->executor_->output = [weak](const CommandResult& result) {
        if (auto self = weak.lock()) self->report(result);
    };
    return publisher;
}

// Each instance draws a fresh random state_, while deviceID_ follows the installation ID,
// lowercased so that its spelling does not vary by letter case.
RemoteWorkspacePublisher::RemoteWorkspacePublisher(Configuration configuration)
    : manager_(std::move(configuration.manager)),
      relay_(std::move(configuration.relay)),
      deviceID_(asciiLowercased(configuration.installationID.uuidString())),
      accessHint_(std::move(configuration.accessHint)),
      statusChanged_(std::move(configuration.statusChanged)),
      icons_(std::move(configuration.iconRenderer)),
      state_(Uuid::random()),
      executor_(RemoteCommandExecutor::make()) {}

// The connection and heartbeat loops hold the publisher weakly, so they would notice its end at
// their next lock; cancelling spares them the rest of a sleep.
RemoteWorkspacePublisher::~RemoteWorkspacePublisher() {
    for (AnyTask* task : {&coalescing_, &publishTask_, &retryTask_, &heartbeat_}) task->cancel();
}

// A second call while enabled changes nothing. enabled_ must be set first, since both calls below
// return at once without it.
void RemoteWorkspacePublisher::start() {
    if (enabled_) return;
    enabled_ = true;
    controllersChanged();
    connect();
}

// Notifies on a real change only, so callers may set the same status repeatedly.
void RemoteWorkspacePublisher::setStatus(RemoteConnectionStatus status) {
    if (status == status_) return;
    status_ = status;
    if (statusChanged_) statusChanged_(status);
}

// ---- Connection ----

void RemoteWorkspacePublisher::connect() {
    // retryTask_ doubles as the lock against parallel attempts. Whoever wants a new attempt has to
    // empty it first, or this call does nothing.
    if (!enabled_ || retryTask_.isValid() || !relay_) return;
    retryTask_ = spawn(connectionLoop(weak_from_this(), generation_), "companion connection");
}

// Tries to start the relay until it succeeds, the publisher goes away, or the generation changes.
// The strong pointer lives only inside the inner blocks, never across a wait, so a sleeping loop
// does not keep the publisher alive.
Task<void> RemoteWorkspacePublisher::connectionLoop(std::weak_ptr<RemoteWorkspacePublisher> weak, Uuid generation) {
    double delay = firstRetryDelay;
    // The same failure again and again (a hub that is down) is logged once, and again only when it changes.
    std::string lastFailure;
    while (true) {
        std::shared_ptr<RemoteWorkspaceRelay> relay;
        {
            auto self = weak.lock();
            // The generation test catches a stop() followed quickly by start(): enabled_ is true
            // again, but this older loop must not run beside the new one.
            if (!self || !self->enabled_ || self->generation_ != generation || isCancelled()) co_return;
            // serverUnavailable stays visible during further attempts, so the status does not flip
            // to connecting and back on each retry. From offline it does change to connecting.
            if (self->status_ != RemoteConnectionStatus::connecting &&
                self->status_ != RemoteConnectionStatus::serverUnavailable)
                self->setStatus(RemoteConnectionStatus::connecting);
            relay = self->relay_;
        }
        auto starting = relay->start();
        const RemoteRelayResult<void> outcome = co_await std::move(starting);
        {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) co_return;
            if (outcome) {
                // Emptying the handle ends the lock on attempts, so that a later loss can begin
                // its own wait. Publishing is started by the relay's connected event, not here.
                self->retryTask_ = AnyTask();
                co_return;
            }
            if (const std::string failure = toString(outcome.error()); failure != lastFailure) {
                lastFailure = failure;
                publisherLog.notice("the hub could not be reached: " + escapedForLog(failure));
            }
            self->setStatus(outcome.error().relayFailure() == RemoteRelayFailure::serverUnavailable
                                ? RemoteConnectionStatus::serverUnavailable
                                : RemoteConnectionStatus::offline);
        }
        const bool slept = co_await sleepFor(delay);
        if (!slept) co_return;
        {
            auto self = weak.lock();
            if (!self || !self->enabled_) co_return;
        }
        // Doubles after each wait up to the ceiling. Starting from 1 with a ceiling of 5, the
        // waits would be 1, 2, 4, 5, 5.
        delay = std::min(delay * 2, longestRetryDelay);
    }
}

// Waits a fixed time after a lost connection, then hands over to connect(), whose loop begins
// again at the first, short retry delay.
Task<void> RemoteWorkspacePublisher::reconnectAfterLoss(std::weak_ptr<RemoteWorkspacePublisher> weak,
                                                        Uuid generation) {
    const bool slept = co_await sleepFor(reconnectDelay);
    if (!slept) co_return;
    auto self = weak.lock();
    if (!self || self->generation_ != generation) co_return;
    // This task itself occupies retryTask_, so without clearing it connect() would see an attempt
    // under way and return.
    self->retryTask_ = AnyTask();
    if (!self->connected_) self->connect();
}

// Drops any wait or attempt in progress and begins again now. The restart runs as a separate task
// because the relay has to be stopped first, which is asynchronous.
void RemoteWorkspacePublisher::retryConnection() {
    if (!enabled_) return;
    retryTask_.cancel();
    retryTask_ = AnyTask();
    auto retrying = retryNow(weak_from_this());
    retrying.setName("companion retry");
    retrying.start();
}

Task<void> RemoteWorkspacePublisher::retryNow(std::weak_ptr<RemoteWorkspacePublisher> weak) {
    std::shared_ptr<RemoteWorkspaceRelay> relay;
    if (auto self = weak.lock()) relay = self->relay_;
    if (!relay) co_return;
    auto stopping = relay->stop();
    co_await std::move(stopping);
    // The publisher was not held during the stop, so it may be gone by now. If it was disabled
    // meanwhile, connect() refuses on its own.
    auto self = weak.lock();
    if (!self) co_return;
    // The relay's `disconnected` has meanwhile begun the 30-second wait; this attempt replaces it.
    self->retryTask_.cancel();
    self->retryTask_ = AnyTask();
    self->connect();
}

// Sends a beat after each interval while the connection lasts. The first comes one full interval
// after connecting, and one failed beat is enough to stop the relay.
Task<void> RemoteWorkspacePublisher::heartbeatLoop(std::weak_ptr<RemoteWorkspacePublisher> weak, Uuid generation) {
    while (!isCancelled()) {
        const bool slept = co_await sleepFor(heartbeatInterval);
        if (!slept) co_return;
        std::shared_ptr<RemoteWorkspaceRelay> relay;
        {
            auto self = weak.lock();
            if (!self || !self->enabled_ || !self->connected_ || self->generation_ != generation) co_return;
            relay = self->relay_;
        }
        auto beating = relay->invoke("Heartbeat", std::nullopt);
        const auto outcome = co_await std::move(beating);
        if (outcome) continue;
        publisherLog.notice("the heartbeat failed: " + escapedForLog(toString(outcome.error())));
        // Stopping reports `disconnected`, which begins the 30-second wait the next attempt follows.
        auto stopping = relay->stop();
        co_await std::move(stopping);
        // If the disconnected event has already filled retryTask_, connect() returns and that wait
        // runs its course. If no event came, this call keeps the link from staying down.
        if (auto self = weak.lock(); self && self->generation_ == generation) self->connect();
        co_return;
    }
}

// Relay events arriving while disabled are dropped, including the disconnected that stopping the
// relay in stop() may cause, so a stop does not lead to a reconnection.
void RemoteWorkspacePublisher::receive(const RemoteRelayEvent& event) {
    if (!enabled_) return;
    switch (event.kind) {
    case RemoteRelayEvent::Kind::command:
        if (event.command) intake(*event.command);
        return;
    case RemoteRelayEvent::Kind::connected:
        connected_ = true;
        // Records of what went over the previous connection do not carry over to the new one.
        sent_.reset();
        iconAliases_.clear();
        schedule();
        // The old loop is cancelled before its handle is replaced, so two connected events in a
        // row do not leave two heartbeats running.
        heartbeat_.cancel();
        heartbeat_ = spawn(heartbeatLoop(weak_from_this(), generation_), "companion heartbeat");
        return;
    case RemoteRelayEvent::Kind::disconnected:
        connected_ = false;
        sent_.reset();
        heartbeat_.cancel();
        heartbeat_ = AnyTask();
        // Both failure states are kept. Overwriting serverUnavailable with offline would lose the
        // more exact reason set by the connection loop.
        if (status_ != RemoteConnectionStatus::offline && status_ != RemoteConnectionStatus::serverUnavailable)
            setStatus(RemoteConnectionStatus::offline);
        // While the connection loop is still retrying, its handle is valid and its own growing
        // delay applies; a wait is added only when nothing else is pending.
        if (!retryTask_.isValid())
            retryTask_ = spawn(reconnectAfterLoss(weak_from_this(), generation_), "companion reconnection");
        return;
    case RemoteRelayEvent::Kind::sessionRevoked:
        // One revalidation at a time, each polling the account for up to 35 seconds: a notice that comes while one
        // runs joins it, since its answer serves every notice before it ended.
        if (revalidating_.isValid() && !revalidating_.isFinished()) return;
        revalidating_ = spawn(revalidate(weak_from_this()), "companion revalidation");
        return;
    }
}

// Asks the access hint whether the account is usable and requests a publish only on a yes. The
// hint is copied out first, so the publisher is not held while the answer is awaited.
Task<void> RemoteWorkspacePublisher::revalidate(std::weak_ptr<RemoteWorkspacePublisher> weak) {
    AccessHint hint;
    if (auto self = weak.lock()) hint = self->accessHint_;
    if (!hint) co_return;
    auto asking = hint();
    const bool usable = co_await std::move(asking);
    if (!usable) co_return;
    if (auto self = weak.lock()) self->schedule();
}

// ---- Panels and publishing ----

std::vector<std::shared_ptr<WorkspaceController>> RemoteWorkspacePublisher::watchedControllers() const {
    std::vector<std::shared_ptr<WorkspaceController>> controllers;
    const auto manager = manager_.lock();
    // Suspended management yields an empty list, so controllersChanged() then drops its
    // subscriptions as if the panels were gone.
    if (!manager || manager->managementSuspended) return controllers;
    for (const auto& [number, controller] : manager->controllers)
        if (controller) controllers.push_back(controller);
    return controllers;
}

// Brings the subscriptions in line with the current controllers: entries for vanished ones go, new
// ones are added, and those already watched are left alone. Safe to call repeatedly, and each call
// that gets past the first check requests a publish.
void RemoteWorkspacePublisher::controllersChanged() {
    if (!enabled_ || manager_.expired()) return;
    const auto controllers = watchedControllers();
    std::erase_if(subscriptions_, [&](const auto& entry) {
        return std::none_of(controllers.begin(), controllers.end(),
                            [&](const auto& controller) { return controller.get() == entry.first; });
    });
    const std::weak_ptr<RemoteWorkspacePublisher> weak = weak_from_this();
    for (const auto& controller : controllers) {
        // Without this skip, a controller already watched would be subscribed again on each call.
        // The raw pointer serves only as a key and is not dereferenced.
        if (subscriptions_.contains(controller.get())) continue;
        controller->remoteConnectionStatus = status_;
        // Accepts any arguments, so one handler fits signals of different types; the values are
        // ignored because a change only triggers a request.
        auto changed = [weak](const auto&...) {
            if (auto self = weak.lock()) self->schedule();
        };
        // What the catalog reads: the controller's own notice and each value the cards and actions depend on.
        std::vector<Subscription> watched;
        watched.push_back(controller->objectWillChange.connect(changed));
        watched.push_back(controller->documents.onChange(changed));
        watched.push_back(controller->fullScreenDocuments.onChange(changed));
        watched.push_back(controller->membershipStale.onChange(changed));
        watched.push_back(controller->uncertainDocumentIDs.onChange(changed));
        watched.push_back(controller->workspaceAvailable.onChange(changed));
        watched.push_back(controller->resizingPanel.onChange(changed));
        watched.push_back(controller->preferences.onChange(changed));
        watched.push_back(controller->selectedSavedSetID.onChange(changed));
        watched.push_back(controller->collectingWindows.onChange(changed));
        watched.push_back(controller->closingDocuments.onChange(changed));
        watched.push_back(controller->requestingDocumentClose.onChange(changed));
        watched.push_back(controller->openingSavedSet.onChange(changed));
        watched.push_back(controller->preparingSelectedFiles.onChange(changed));
        watched.push_back(controller->savedSetOpenSelections.onChange(changed));
        watched.push_back(controller->pinnedOpenSelections.onChange(changed));
        watched.push_back(controller->allCardOrder.onChange(changed));
        watched.push_back(controller->savedSets.library.onChange(changed));
        watched.push_back(controller->savedSets.resolutions.onChange(changed));
        subscriptions_.emplace(controller.get(), std::move(watched));
    }
    schedule();
}

// Merges bursts of changes. The first request starts the delay and later ones neither restart nor
// extend it, so steady changes cannot postpone publishing forever: ten requests within one delay
// give one publish() call.
void RemoteWorkspacePublisher::schedule() {
    dirty_ = true;
    if (!enabled_ || coalescing_.isValid()) return;
    coalescing_ = spawn(coalesce(weak_from_this()), "companion publish request");
}

Task<void> RemoteWorkspacePublisher::coalesce(std::weak_ptr<RemoteWorkspacePublisher> weak) {
    const bool slept = co_await sleepFor(coalescingDelay);
    if (!slept) co_return;
    auto self = weak.lock();
    if (!self) co_return;
    // Cleared before publishing, so that a change arriving from here on starts a new delay instead
    // of being taken for part of this one.
    self->coalescing_ = AnyTask();
    self->publish();
}

void RemoteWorkspacePublisher::publish() {
    // A cycle runs only while connected and not already running; the request stays (`dirty`) until then.
    if (!enabled_ || !connected_ || publishTask_.isValid()) return;
    ++publishCycles_;
    publishTask_ = spawn(publishCycle(weak_from_this(), generation_), "companion publish cycle");
}

void RemoteWorkspacePublisher::report(const CommandResult& result) {
    // A repeated command ID replaces its earlier result and does not grow the outbox.
    resultOutbox_.insert_or_assign(result.commandID, result);
    // Not by age: the companion learns a lost outcome only by sending the command again.
    if (resultOutbox_.size() > resultOutboxLimit) resultOutbox_.erase(resultOutbox_.begin());
    schedule();
}

Task<RemoteRelayResult<void>> RemoteWorkspacePublisher::send(std::string method, std::string encoded) {
    return sendThrough(relay_, std::move(method), std::move(encoded));
}

// Takes the relay by value, so a send under way does not depend on the publisher staying alive.
Task<RemoteRelayResult<void>> RemoteWorkspacePublisher::sendThrough(std::shared_ptr<RemoteWorkspaceRelay> relay,
                                                                    std::string method, std::string encoded) {
    // Checked before the relay, so an oversized payload is reported as invalid even when offline.
    // A payload of exactly the limit passes.
    if (encoded.size() > RemoteLimits::payloadBytes)
        co_return std::unexpected(RemoteRelayError{RemoteRelayError::Kind::invalidSnapshot,
                                                   "a payload of " + std::to_string(encoded.size()) +
                                                       " bytes is over the link's limit"});
    if (!relay) co_return std::unexpected(RemoteRelayError::offline());
    auto invoking = relay->invoke(std::move(method), std::move(encoded));
    const auto outcome = co_await std::move(invoking);
    if (!outcome) co_return std::unexpected(outcome.error());
    co_return RemoteRelayResult<void>{};
}

// ---- Stop ----

void RemoteWorkspacePublisher::stop() {
    enabled_ = false;
    // A loop that is past its sleep may miss the cancellation; the new generation stops it at its
    // next check, even after a later start().
    generation_ = Uuid::random();
    connected_ = false;
    for (AnyTask* task : {&coalescing_, &publishTask_, &retryTask_, &heartbeat_, &revalidating_}) {
        task->cancel();
        *task = AnyTask();
    }
    subscriptions_.clear();
    std::vector<CommandResult> results;
    for (const auto& [id, result] : resultOutbox_) results.push_back(result);
    if (!relay_) return;
    // The task receives its own relay pointer and copies of the results, so it can finish after
    // the publisher is destroyed.
    auto flushing = flushOnStop(relay_, std::move(results));
    flushing.setName("companion stop");
    flushing.start();
}

namespace {

Task<void> stopRelayAfterLimit(std::shared_ptr<RemoteWorkspaceRelay> relay, double limit) {
    const bool slept = co_await sleepFor(limit);
    if (!slept) co_return;
    auto stopping = relay->stop();
    co_await std::move(stopping);
}

}  // namespace

// Reports the results one after another, then stops the relay. The watchdog runs alongside and
// stops the relay itself once the limit passes, so slow reports do not keep the link up
// indefinitely.
Task<void> RemoteWorkspacePublisher::flushOnStop(std::shared_ptr<RemoteWorkspaceRelay> relay,
                                                 std::vector<CommandResult> results) {
    auto watchdog = spawn(stopRelayAfterLimit(relay, stopFlushLimit), "companion stop limit");
    for (const CommandResult& result : results) {
        auto reporting = relay->invoke("ReportCommandResult", RemoteJSON::encode(result));
        const auto outcome = co_await std::move(reporting);
        (void)outcome;  // best effort: the companion asks again for what it does not hear
    }
    // With the reports done in time, the watchdog is no longer needed and the stop below is the
    // only one.
    watchdog.cancel();
    auto stopping = relay->stop();
    co_await std::move(stopping);
}

}  // namespace zorlan
