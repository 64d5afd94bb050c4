/*
 * Keeps a snapshot of every known window of a set of processes and brings it up to date in small,
 * budgeted steps. Events from the observers are just noted in queues: processes to rediscover,
 * windows to inspect again, windows whose geometry others must stop trusting. A reconcile pass
 * first polls if due, then flushes invalidations to the owner, and then works through the queues
 * while time remains. The platform is reached through closures, and callbacks return through a
 * relay and a run epoch, so those from a destroyed catalog or an earlier run are ignored. A
 * counter moves whenever the stored picture changes.
 */
#include "ZorlanStripRuntime/StripWindowCatalog.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Hashing.hpp"
#include "ZorlanWindowPlatform/Strip/MacWindowBackend.hpp"
#include "ZorlanWindowPlatform/Strip/MacWindowEventSource.hpp"

namespace zorlan {

namespace {

// The event sources of the observed processes, shared by the closures that start, refresh and stop them.
struct Sources {
    explicit Sources(MacWindowBackend& backend) : backend(backend) {}

    StripWindowCatalog::Observation observe(const StripCatalogProcess& process,
                                            StripWindowCatalog::EventCallback callback) {
        auto source = std::make_unique<MacWindowEventSource>(backend);
        // The previous source is stopped before the new one takes its slot, so one process does
        // not have two running sources.
        if (const auto found = values.find(process.processID); found != values.end()) found->second->stop();
        // Kept before it starts: a source whose start fails stays, unstarted, until its process is unobserved.
        MacWindowEventSource& started = *(values[process.processID] = std::move(source));
        return started.start(process.processID, process.bundleURL, process.processStartedAt, std::move(callback));
    }

    void stop() {
        for (auto& [pid, source] : values) source->stop();
        values.clear();
    }

    MacWindowBackend& backend;
    std::unordered_map<std::int32_t, std::unique_ptr<MacWindowEventSource>> values;
};

StripWindowCatalog::Closures backendClosures(MacWindowBackend& backend) {
    // The closures that observe, refresh and stop share this one object, which lives as long as
    // the last of them. The backend is held by reference and must outlive them all.
    auto sources = std::make_shared<Sources>(backend);
    // The entries are matched by position, so their order must stay that of the fields in
    // Closures.
    return {
        [&backend](const StripCatalogProcess& process) {
            return backend.discover(process.processID, process.bundleURL, WindowDiscoveryGeometry::deferred,
                                    process.processStartedAt);
        },
        [&backend](const NativeWindowIdentity& identity) { return backend.inspect(identity); },
        [sources](const StripCatalogProcess& process, StripWindowCatalog::EventCallback callback) {
            return sources->observe(process, std::move(callback));
        },
        [sources](std::int32_t pid) -> std::optional<WindowObserverCoverage> {
            const auto found = sources->values.find(pid);
            if (found == sources->values.end()) return std::nullopt;
            return found->second->refreshWindows();
        },
        [sources] { sources->stop(); },
        [sources, &backend](std::int32_t pid) {
            if (const auto found = sources->values.find(pid); found != sources->values.end()) {
                found->second->stop();
                sources->values.erase(found);
            }
            // Done even when the process has no source, so what the backend holds for that process
            // is dropped either way.
            backend.forget(pid);
        },
        [] { return Clock::current().uptime(); },
    };
}

double effectiveBudget(double budget) {
    // Infinity takes the fallback as well, not the maximum; the clamp applies to finite budgets.
    if (!std::isfinite(budget)) return StripWindowCatalog::fallbackBudget;
    return std::clamp(budget, StripWindowCatalog::minimumBudget, StripWindowCatalog::maximumBudget);
}

// All four fields must agree, since a window number or a process identifier alone can be used
// again by a different window or process.
bool catalogSameIdentity(const NativeWindowIdentity& a, const NativeWindowIdentity& b) {
    return a.token == b.token && a.processID == b.processID && a.windowID == b.windowID &&
           a.processStartedAt == b.processStartedAt;
}

// A window whose reading failed keeps its token and last frame but can be neither placed nor moved until a later
// reading succeeds.
NativeWindowSnapshot degraded(const NativeWindowSnapshot& snapshot) {
    return {snapshot.identity, snapshot.frame, std::nullopt, false, false, WindowBlockReason::unavailable, false};
}

}  // namespace

std::size_t StripWindowCatalog::NativeLifetimeHash::operator()(const NativeLifetime& lifetime) const noexcept {
    std::size_t seed = std::hash<std::uint32_t>{}(lifetime.id);
    hashCombine(seed, hashDouble(lifetime.birth));
    return seed;
}

StripWindowCatalog::StripWindowCatalog(MacWindowBackend& backend) : StripWindowCatalog(backendClosures(backend)) {}

StripWindowCatalog::StripWindowCatalog(Closures closures)
    : closures_(std::move(closures)), relay_(std::make_shared<Relay>(Relay{this})) {}

// The event sources are not stopped here: their callbacks reach the catalog only through the relay, which goes
// with it, and the sources themselves go with the closures.
StripWindowCatalog::~StripWindowCatalog() {
    relay_->catalog = nullptr;
    cancelTimer();
}

// One bad record refuses the whole list: a process identifier below 1 or listed twice, or a start
// time that is present but not finite and positive. A missing start time is accepted.
bool StripWindowCatalog::valid(const std::vector<StripCatalogProcess>& processes) {
    if (processes.size() > maximumProcesses) return false;
    std::unordered_set<std::int32_t> seen;
    for (const auto& process : processes) {
        if (process.processID <= 0 || !seen.insert(process.processID).second) return false;
        if (process.processStartedAt && !(std::isfinite(*process.processStartedAt) && *process.processStartedAt > 0))
            return false;
    }
    return true;
}

bool StripWindowCatalog::start(const std::vector<StripCatalogProcess>& processes, double at, bool polling) {
    if (!std::isfinite(at) || at < 0 || !valid(processes)) return false;
    // Comes after the checks, so a refused start leaves a running catalog undisturbed, while an
    // accepted one begins from empty state.
    stop();
    epoch_ = Uuid::random();
    isRunning_ = true;
    nextPoll_ = at + pollingInterval;
    // All processes are recorded and queued before the first one is attached, because ingest drops
    // events of processes it does not find here.
    for (const auto& process : processes) {
        processes_.insert_or_assign(process.processID, process);
        membership_.insert(process.processID);
    }
    // Makes the first flush report a general invalidation, so the owner gives up geometry
    // remembered from before this run.
    allDirty_ = true;
    for (const auto& process : processes) attach(process);
    if (polling) installTimer();
    return true;
}

// Drops everything without reporting it: no invalidations are sent, and retirements not yet taken
// are lost. The owner's handlers stay set for the next start.
void StripWindowCatalog::stop() {
    isRunning_ = false;
    // Callbacks and timer firings bound to the ended run compare unequal to this value and return
    // without effect.
    epoch_ = Uuid::random();
    cancelTimer();
    closures_.stopObserving();
    processes_.clear();
    snapshots_.clear();
    coverage_.clear();
    failedProcesses_.clear();
    membership_.clear();
    dirty_.clear();
    invalidations_.clear();
    retired_.clear();
    focus_.clear();
    allDirty_ = false;
    suspendPending_ = false;
    receivedEvents_ = 0;
    revision_ = 0;
}

// The callback holds the relay weakly and copies the current epoch, so it neither keeps the
// catalog alive nor acts on a later run.
void StripWindowCatalog::attach(const StripCatalogProcess& process) {
    const std::weak_ptr<Relay> relay = relay_;
    auto callback = [relay, run = epoch_](const NativeWindowEvent& event) {
        const auto alive = relay.lock();
        if (!alive || !alive->catalog) return;
        StripWindowCatalog& catalog = *alive->catalog;
        if (!catalog.isRunning_ || catalog.epoch_ != run) return;
        catalog.ingest(event);
    };
    auto observed = closures_.observe(process, std::move(callback));
    if (observed) {
        coverage_.insert_or_assign(process.processID, *observed);
    } else {
        // Still discovered and polled, only without events.
        coverage_.erase(process.processID);
        failedProcesses_.insert(process.processID);
    }
}

// Turns an event into queue entries and does no platform reading itself; the work waits for
// reconcile, which onWorkAvailable prompts the owner to schedule.
void StripWindowCatalog::ingest(const NativeWindowEvent& event) {
    if (!isRunning_ || !processes_.contains(event.processID)) return;
    const auto observed = coverage_.find(event.processID);
    // The observation id must match the recorded coverage, so late events of an observation that
    // has since been replaced are dropped.
    if (observed == coverage_.end() || observed->second.observationID != event.observationID) return;
    // The count stays at the largest value instead of overflowing.
    if (receivedEvents_ < std::numeric_limits<std::int64_t>::max()) ++receivedEvents_;

    // The token must belong to a stored window of the process that sent the event; an event from
    // one process cannot touch another's windows.
    const auto knownHere = [&](const std::optional<WindowToken>& token) {
        if (!token) return false;
        const auto found = snapshots_.find(*token);
        return found != snapshots_.end() && found->second.identity.processID == event.processID;
    };
    switch (event.kind) {
        case NativeWindowEventKind::membership:
            membership_.insert(event.processID);
            break;
        case NativeWindowEventKind::destroyed:
            if (knownHere(event.token)) retire(*event.token);
            // A destroyed element always leads to a rediscovery of its process.
            membership_.insert(event.processID);
            break;
        case NativeWindowEventKind::geometry:
        case NativeWindowEventKind::eligibility:
            if (knownHere(event.token)) {
                dirty_.insert(*event.token);
                invalidations_.insert(*event.token);
            } else {
                // The event names no window known here, so any window of the process may be the
                // one that changed, and all of them are marked.
                for (const auto& [token, snapshot] : snapshots_) {
                    if (snapshot.identity.processID != event.processID) continue;
                    dirty_.insert(token);
                    invalidations_.insert(token);
                }
            }
            break;
        case NativeWindowEventKind::focus:
            focus_.insert(event.processID);
            break;
        case NativeWindowEventKind::topology:
            allDirty_ = true;
            for (const auto& [pid, process] : processes_) membership_.insert(pid);
            break;
        case NativeWindowEventKind::suspend:
            // Takes effect in flushMotionEvents, which tells the owner first and then stops the
            // catalog.
            suspendPending_ = true;
            break;
    }
    if (onWorkAvailable) onWorkAvailable();
}

// Removes a window and leaves two notes behind: the retirement for takeRetirements and the
// invalidation for the next flush. The second is left even when no snapshot was stored, while the
// revision and the retirement depend on a real removal.
void StripWindowCatalog::retire(const WindowToken& token) {
    if (snapshots_.erase(token) > 0) {
        bumpRevision();
        retired_.insert(token);
    }
    dirty_.erase(token);
    invalidations_.insert(token);
}

void StripWindowCatalog::store(const NativeWindowSnapshot& snapshot) {
    const auto [found, inserted] = snapshots_.try_emplace(snapshot.identity.token, snapshot);
    if (!inserted) {
        // An unchanged reading leaves the revision alone, so repeated polls of windows at rest do
        // not look like changes.
        if (found->second == snapshot) return;
        found->second = snapshot;
    }
    bumpRevision();
}

// The window is marked invalid as well as dirty, so its old geometry stops counting as current at
// the next flush, before the new reading arrives.
void StripWindowCatalog::requestInspection(const WindowToken& token) {
    if (!isRunning_ || !snapshots_.contains(token)) return;
    dirty_.insert(token);
    invalidations_.insert(token);
    if (onWorkAvailable) onWorkAvailable();
}

void StripWindowCatalog::flushMotionEvents() {
    if (!isRunning_) return;
    if (suspendPending_) {
        // Called before stop, while the snapshots can still be read by the handler.
        if (onSuspend) onSuspend();
        stop();
        return;
    }
    if (allDirty_) {
        // An empty token stands for all windows. Individual invalidations are still handled below,
        // because they also mark the stored snapshots.
        if (onInvalidation) onInvalidation(std::nullopt);
        allDirty_ = false;
    }
    if (invalidations_.empty()) return;  // every frame, usually
    for (const WindowToken& token : invalidations_) {
        if (onInvalidation) onInvalidation(token);
        if (const auto found = snapshots_.find(token); found != snapshots_.end()) {
            NativeWindowSnapshot stale = found->second;
            // The last frame is kept but no longer counts as current; a later successful
            // inspection or discovery stores a current one. Retired windows have no snapshot left
            // and are just reported.
            stale.geometryIsCurrent = false;
            store(stale);
        }
    }
    invalidations_.clear();
}

// Empties the set while returning it, so each retirement is handed out once.
std::unordered_set<WindowToken> StripWindowCatalog::takeRetirements() {
    return std::exchange(retired_, {});
}

bool StripWindowCatalog::hasImmediateWork(bool deferGeometry) const {
    // Invalidations count even while geometry is deferred, since whoever writes frames must hear
    // of them at once; inspections and focus can wait.
    if (suspendPending_ || allDirty_ || !membership_.empty() || !invalidations_.empty()) return true;
    return !deferGeometry && (!dirty_.empty() || !focus_.empty());
}

// ---- Reconciliation ----

int StripWindowCatalog::reconcile(double at, double budget, bool deferGeometry) {
    if (!isRunning_ || !std::isfinite(at) || at < 0) return 0;
    if (suspendPending_) {
        flushMotionEvents();
        return 0;
    }
    // Polling precedes the flush so that the invalidations it adds go out in this same pass.
    if (at >= nextPoll_) poll(at);
    flushMotionEvents();

    const double start = closures_.uptime();
    const double allowed = effectiveBudget(budget);
    int work = 0;
    // At least one unit of work per pass, however long it takes, so the queues drain even when one unit is slower
    // than the whole budget.
    const auto budgetLeft = [&] { return work == 0 || closures_.uptime() - start < allowed; };

    // Works on a copy, since the set is changed in the loop and events arriving meanwhile may add
    // to it.
    const std::vector<std::int32_t> queued(membership_.begin(), membership_.end());
    for (const std::int32_t pid : queued) {
        if (!budgetLeft()) break;
        // Taken off before the discovery runs, so an event that arrives during it queues the
        // process again instead of being erased afterwards.
        membership_.erase(pid);
        const auto process = processes_.find(pid);
        if (process == processes_.end()) continue;
        const StripCatalogProcess record = process->second;  // a callback may change the process list
        auto listed = closures_.discover(record);
        // A list that breaks the catalog's rules is handled exactly like no answer, and none of it
        // is stored.
        if (listed && acceptable(record, *listed))
            discovered(record, *listed);
        else
            discoveryFailed(pid);
        ++work;
    }

    if (!deferGeometry) {
        std::vector<WindowToken> tokens(dirty_.begin(), dirty_.end());
        // Byte order of a UUID is the order of its upper-case text.
        std::sort(tokens.begin(), tokens.end(),
                  [](const WindowToken& a, const WindowToken& b) { return a.rawValue < b.rawValue; });
        for (const WindowToken& token : tokens) {
            if (!budgetLeft()) break;
            // Erased before the check, so the token of a window that is gone leaves the queue
            // without using up any of the budget.
            dirty_.erase(token);
            if (!snapshots_.contains(token)) continue;
            inspectDirty(token);
            ++work;
        }
        // Runs even when the budget is spent, and focus changes in several processes become one
        // call. It follows the inspections, so the handler sees what this pass has read.
        if (!focus_.empty()) {
            focus_.clear();
            if (onFocusChanged) onFocusChanged();
        }
    }
    return work;
}

void StripWindowCatalog::poll(double at) {
    for (const auto& [pid, process] : processes_) membership_.insert(pid);
    // Counted from this poll and not from the time it was due, so a late pass is not followed by a
    // burst of catch-up polls.
    nextPoll_ = at + pollingInterval;
    // Windows kept current by a complete observation are left alone, by the catalog and by the frame pump alike: their
    // events report every move. The others are read again, and forgotten by the pump, at every poll.
    for (const auto& [token, snapshot] : snapshots_) {
        const auto observed = coverage_.find(snapshot.identity.processID);
        if (snapshot.geometryIsCurrent && observed != coverage_.end() && observed->second.complete()) continue;
        dirty_.insert(token);
        invalidations_.insert(token);
    }
}

// Judges the list as a whole before anything is stored: one bad entry refuses it all, because a
// partial list would make the remaining windows look closed.
bool StripWindowCatalog::acceptable(const StripCatalogProcess& process,
                                    const std::vector<NativeWindowSnapshot>& listed) const {
    if (listed.size() > maximumWindowsPerProcess) return false;
    std::unordered_set<WindowToken> tokens;
    std::unordered_set<NativeLifetime, NativeLifetimeHash> lifetimes;
    for (const auto& snapshot : listed) {
        const NativeWindowIdentity& identity = snapshot.identity;
        if (identity.processID < 1 || identity.windowID == 0 || !std::isfinite(identity.processStartedAt) ||
            identity.processStartedAt <= 0 || identity.processID != process.processID)
            return false;
        // Start times are compared exactly; a differing one means the identifier now belongs to
        // another process than the one on record.
        if (process.processStartedAt && *process.processStartedAt != identity.processStartedAt) return false;
        // A known token may not change its identity, or the stored history of one window would
        // pass to another.
        if (const auto known = snapshots_.find(identity.token);
            known != snapshots_.end() && !catalogSameIdentity(known->second.identity, identity))
            return false;
        if (!tokens.insert(identity.token).second) return false;
        // The same native window may not appear under two tokens, even when the tokens themselves
        // differ.
        if (!lifetimes.insert({identity.windowID, identity.processStartedAt}).second) return false;
    }
    return true;
}

// Brings the stored windows of one process in line with an accepted list: missing ones are
// retired, current readings are stored, and the others are queued for inspection.
void StripWindowCatalog::discovered(const StripCatalogProcess& process,
                                    const std::vector<NativeWindowSnapshot>& listed) {
    std::unordered_set<WindowToken> present;
    for (const auto& snapshot : listed) present.insert(snapshot.identity.token);

    // Collected first, because retire erases from the map being walked.
    std::vector<WindowToken> vanished;
    for (const auto& [token, snapshot] : snapshots_)
        if (snapshot.identity.processID == process.processID && !present.contains(token)) vanished.push_back(token);
    for (const WindowToken& token : vanished) {
        retire(token);
        // At once as well as at the next flush: the pump must not write to it in between.
        if (onInvalidation) onInvalidation(token);
    }

    for (const auto& snapshot : listed) {
        const WindowToken& token = snapshot.identity.token;
        if (snapshot.geometryIsCurrent) {
            store(snapshot);
            // This reading is already current, so an inspection queued earlier would just repeat
            // it.
            dirty_.erase(token);
            continue;
        }
        // A window read before comes back as a placeholder with its last known frame: keep the stored reading and
        // read it again only when that reading is not current.
        const auto known = snapshots_.find(token);
        if (snapshot.blockReason == WindowBlockReason::unavailable && known != snapshots_.end() &&
            catalogSameIdentity(known->second.identity, snapshot.identity)) {
            if (!known->second.geometryIsCurrent) dirty_.insert(token);
            continue;
        }
        store(snapshot);
        dirty_.insert(token);
    }

    // With no answer the coverage already on record stays. A refreshed one carries the observation
    // id that ingest compares and decides whether poll may leave the windows alone.
    if (const auto coverage = closures_.refresh(process.processID))
        coverage_.insert_or_assign(process.processID, *coverage);
    // Also clears the mark that attach left when observing failed: one successful discovery is
    // enough, with or without events.
    failedProcesses_.erase(process.processID);
}

// A process that fails once (a locked screen, a missing permission, an unresponsive application) keeps its windows,
// marked unavailable, until a later discovery succeeds or the process goes away.
void StripWindowCatalog::discoveryFailed(std::int32_t processID) {
    failedProcesses_.insert(processID);
    std::vector<WindowToken> affected;
    for (auto& [token, snapshot] : snapshots_) {
        if (snapshot.identity.processID != processID) continue;
        const NativeWindowSnapshot copy = degraded(snapshot);
        // A second failure in a row yields the same degraded value, so the revision moves once and
        // not at every poll.
        if (copy != snapshot) {
            snapshot = copy;
            bumpRevision();
        }
        affected.push_back(token);
    }
    // Reported after the walk and from a list of tokens, so all affected windows are already
    // marked when the first call is made.
    if (onInvalidation)
        for (const WindowToken& token : affected) onInvalidation(token);
}

// The token must have a stored snapshot, which reconcile checks just before. The identity is
// copied because the map may change during the reading.
void StripWindowCatalog::inspectDirty(const WindowToken& token) {
    const NativeWindowIdentity identity = snapshots_.at(token).identity;
    const auto fresh = closures_.inspect(identity);
    if (fresh && catalogSameIdentity(fresh->identity, identity)) {
        store(*fresh);
        return;
    }
    // Nothing found, or another window: it stays until a discovery or a destroyed event removes it.
    if (const auto found = snapshots_.find(token); found != snapshots_.end()) store(degraded(found->second));
}

// Compares the new list with the running one: processes that left or were replaced are unobserved
// and their windows retired, new ones are attached and queued, and unchanged ones keep their
// observation and windows. A refused list changes nothing.
bool StripWindowCatalog::updateProcesses(const std::vector<StripCatalogProcess>& processes) {
    if (!isRunning_ || !valid(processes)) return false;
    std::map<std::int32_t, StripCatalogProcess> next;
    for (const auto& process : processes) next.insert_or_assign(process.processID, process);

    for (const auto& [pid, old] : processes_) {
        const auto replacement = next.find(pid);
        // A reused process identifier fails this test, so the old process is torn down here and
        // the new one attached below as if it had just appeared.
        if (replacement != next.end() && replacement->second.isSameProcess(old)) continue;
        closures_.unobserve(pid);
        coverage_.erase(pid);
        failedProcesses_.erase(pid);
        membership_.erase(pid);
        std::vector<WindowToken> leaving;
        for (const auto& [token, snapshot] : snapshots_)
            if (snapshot.identity.processID == pid) leaving.push_back(token);
        // The frame pump hears of them at the next flush.
        for (const WindowToken& token : leaving) retire(token);
    }

    // The new list must be in place before attaching, because ingest looks processes up in it. The
    // old one is kept to tell which processes are new.
    std::map<std::int32_t, StripCatalogProcess> old = std::exchange(processes_, next);
    for (const auto& process : processes) {
        const auto before = old.find(process.processID);
        if (before != old.end() && before->second.isSameProcess(process)) continue;
        attach(process);
        // Queued just like at start; the windows appear once a later reconcile has discovered
        // them.
        membership_.insert(process.processID);
    }
    // Counts any change of the process records, even when no window was stored or removed.
    if (next != old) bumpRevision();
    return true;
}

// ---- The optional poll timer ----

void StripWindowCatalog::installTimer() {
    MainExecutor& executor = MainExecutor::current();
    const std::weak_ptr<Relay> relay = relay_;
    // The callback follows the same pattern as the event callback: weak relay first, then the
    // epoch, so a firing that outlives its run does nothing.
    const TimerId id = executor.scheduleRepeating(pollingInterval, [relay, run = epoch_] {
        const auto alive = relay.lock();
        if (!alive || !alive->catalog) return;
        StripWindowCatalog& catalog = *alive->catalog;
        if (!catalog.isRunning_ || catalog.epoch_ != run) return;
        catalog.reconcile(catalog.closures_.uptime(), timerBudget, false);
    });
    // The executor is kept beside the id so that the timer is cancelled on the one it was
    // scheduled with.
    timer_ = Timer{&executor, id};
}

void StripWindowCatalog::cancelTimer() {
    // No timer exists when the catalog was started without polling, and stop and the destructor
    // both come through here.
    if (!timer_) return;
    timer_->executor->cancel(timer_->id);
    timer_.reset();
}

}  // namespace zorlan
