#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripRuntime/StripCatalogProcess.hpp"
#include "ZorlanWindowPlatform/Strip/NativeWindowEvent.hpp"
#include "ZorlanWindowPlatform/Strip/WindowDiscovery.hpp"

namespace zorlan {

class MacWindowBackend;

// One strip's cache of other applications' windows. Accessibility events of one event source per observed process
// only mark work (processes to discover again, windows to inspect again, cached frames to forget, focus changes, a
// suspension); `reconcile` does the reading later, under a time budget, and a full poll every two seconds catches
// what events miss. The owner learns of changes by comparing `revision`, takes removed windows with
// `takeRetirements`, and is told through four callbacks, which it must not answer by calling back into the catalog.
//
// It reaches the platform only through seven closures bound at construction, so its rules run unchanged over a
// scripted event source. Main thread only.
class StripWindowCatalog final {
public:
    using EventCallback = std::function<void(const NativeWindowEvent&)>;
    using Discovery = std::expected<std::vector<NativeWindowSnapshot>, WindowDiscoveryError>;
    using Observation = std::expected<WindowObserverCoverage, WindowDiscoveryError>;

    struct Closures {
        // Reads the windows of one process; a window read before keeps its remembered frame (deferred geometry).
        std::function<Discovery(const StripCatalogProcess&)> discover;
        // Reads one window again.
        std::function<std::optional<NativeWindowSnapshot>(const NativeWindowIdentity&)> inspect;
        // Starts the event source of one process, replacing any earlier one.
        std::function<Observation(const StripCatalogProcess&, EventCallback)> observe;
        // Brings one process's event source in line with its current windows; none when it has no source.
        std::function<std::optional<WindowObserverCoverage>(std::int32_t)> refresh;
        // Stops every event source.
        std::function<void()> stopObserving;
        // Stops one process's event source and forgets its windows in the backend.
        std::function<void(std::int32_t)> unobserve;
        // System uptime in seconds.
        std::function<double()> uptime;
    };

    static constexpr std::size_t maximumProcesses = 128;
    static constexpr std::size_t maximumWindowsPerProcess = 512;
    static constexpr double pollingInterval = 2;
    static constexpr double minimumBudget = 0.001;
    static constexpr double maximumBudget = 0.016;
    static constexpr double fallbackBudget = 0.006;  // for a budget that is not finite
    static constexpr double timerBudget = 0.006;     // each firing of the catalog's own poll timer

    // Over the strip's backend, which must outlive the catalog.
    explicit StripWindowCatalog(MacWindowBackend& backend);
    explicit StripWindowCatalog(Closures closures);
    ~StripWindowCatalog();
    StripWindowCatalog(const StripWindowCatalog&) = delete;
    StripWindowCatalog& operator=(const StripWindowCatalog&) = delete;

    // ---- Readable state ----
    bool isRunning() const { return isRunning_; }
    const std::unordered_map<WindowToken, NativeWindowSnapshot>& snapshots() const { return snapshots_; }
    // Per process, the coverage its event source last reported; only events of that observation are taken.
    const std::unordered_map<std::int32_t, WindowObserverCoverage>& coverage() const { return coverage_; }
    // Processes whose event source would not start or whose last discovery failed.
    const std::set<std::int32_t>& failedProcesses() const { return failedProcesses_; }
    // Events taken since the last stop; stops at the largest value.
    std::int64_t receivedEvents() const { return receivedEvents_; }
    // Grows (wrapping) with every stored change of a snapshot, every removal and every change of the process list.
    std::uint64_t revision() const { return revision_; }
    // Queued discoveries and inspections, plus one when every window must be forgotten.
    std::size_t pendingInvalidations() const { return membership_.size() + dirty_.size() + (allDirty_ ? 1 : 0); }

    // ---- Callbacks ----
    // What is known of a window's position (none: of every window) may be out of date.
    std::function<void(const std::optional<WindowToken>&)> onInvalidation;
    // The machine is about to sleep or another user took the screen; called just before the catalog stops itself.
    std::function<void()> onSuspend;
    // The focus moved inside at least one observed process.
    std::function<void()> onFocusChanged;
    // Work was queued; the owner should run a pass soon.
    std::function<void()> onWorkAvailable;

    // ---- Operations ----
    // Begins a run at uptime `at`; false, changing nothing, for a time that is not finite or negative or for a list
    // `valid` refuses. A running catalog is stopped first.
    bool start(const std::vector<StripCatalogProcess>& processes, double at, bool polling);
    void stop();
    // Follows applications that start and quit; false on a stopped catalog or for a list `valid` refuses.
    bool updateProcesses(const std::vector<StripCatalogProcess>& processes);
    // One working pass at uptime `at`: the number of processes discovered plus windows inspected.
    int reconcile(double at, double budget, bool deferGeometry);
    // Asks for one known window to be read again.
    void requestInspection(const WindowToken& token);
    // Delivers pending invalidations and a pending suspension without reading any window; runs every frame.
    void flushMotionEvents();
    std::unordered_set<WindowToken> takeRetirements();
    bool hasImmediateWork(bool deferGeometry) const;

    // At most 128 records, no identifier twice, identifiers above 0, start times absent or finite and positive.
    static bool valid(const std::vector<StripCatalogProcess>& processes);

private:
    // Identifies a native window across token changes: its window number and its process's start time.
    struct NativeLifetime {
        std::uint32_t id = 0;
        double birth = 0;
        friend bool operator==(const NativeLifetime&, const NativeLifetime&) = default;
    };
    struct NativeLifetimeHash {
        std::size_t operator()(const NativeLifetime& lifetime) const noexcept;
    };
    // What callbacks and the poll timer hold of the catalog: cut off when it goes away.
    struct Relay {
        StripWindowCatalog* catalog = nullptr;
    };

    void attach(const StripCatalogProcess& process);
    void ingest(const NativeWindowEvent& event);
    void retire(const WindowToken& token);
    void store(const NativeWindowSnapshot& snapshot);
    void bumpRevision() { ++revision_; }  // unsigned: wraps
    void poll(double at);
    bool acceptable(const StripCatalogProcess& process, const std::vector<NativeWindowSnapshot>& listed) const;
    void discovered(const StripCatalogProcess& process, const std::vector<NativeWindowSnapshot>& listed);
    void discoveryFailed(std::int32_t processID);
    void inspectDirty(const WindowToken& token);
    void installTimer();
    void cancelTimer();

    bool isRunning_ = false;
    std::unordered_map<WindowToken, NativeWindowSnapshot> snapshots_;
    std::unordered_map<std::int32_t, WindowObserverCoverage> coverage_;
    std::set<std::int32_t> failedProcesses_;
    std::int64_t receivedEvents_ = 0;
    std::uint64_t revision_ = 0;
    std::unordered_set<WindowToken> retired_;
    Uuid epoch_ = Uuid::random();
    std::map<std::int32_t, StripCatalogProcess> processes_;
    std::set<std::int32_t> membership_;  // ascending: the discovery order
    std::unordered_set<WindowToken> dirty_;
    std::set<std::int32_t> focus_;
    std::unordered_set<WindowToken> invalidations_;
    bool allDirty_ = false;
    bool suspendPending_ = false;
    double nextPoll_ = 0;
    struct Timer {
        MainExecutor* executor = nullptr;
        TimerId id = 0;
    };
    std::optional<Timer> timer_;
    Closures closures_;
    std::shared_ptr<Relay> relay_;
};

}  // namespace zorlan
