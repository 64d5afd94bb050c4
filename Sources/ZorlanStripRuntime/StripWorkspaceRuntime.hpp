#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "MacPlatform/Screens.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/ModeAuthority.hpp"
#include "ZorlanModeContracts/ModeLease.hpp"
#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanSpaces/NativeWorkspaceIdentity.hpp"
#include "ZorlanStripCore/StripSavedLayout.hpp"
#include "ZorlanStripCore/StripState.hpp"
#include "ZorlanStripCore/StripWindowPolicy.hpp"
#include "ZorlanStripRuntime/StripCatalogProcess.hpp"
#include "ZorlanStripRuntime/StripExitPlacement.hpp"
#include "ZorlanStripRuntime/StripFocusFrame.hpp"
#include "ZorlanStripRuntime/StripLayoutStore.hpp"
#include "ZorlanStripRuntime/StripMinimap.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntime/StripNativeLifetime.hpp"
#include "ZorlanStripRuntime/StripRuntimeControls.hpp"
#include "ZorlanStripRuntime/StripTopologyRecovery.hpp"
#include "ZorlanStripRuntime/StripWorkspaceClaims.hpp"
#include "ZorlanWindowPlatform/Strip/MacWindowBackend.hpp"

namespace zorlan {

// Runs a strip on every desktop (a Space on a display) at once: one `StripModeRuntime` per live desktop, supervised
// by one 0.2 s pass that follows display changes, creates strips on desktops that come into view, keeps one desktop
// selected, heals strips that lost their windows and chooses the strip that takes key chords and swipes. It keeps
// every desktop's arrangement in the layout file, saved 0.3 s after a change and at every teardown, and hands each
// strip's outputs on to the owner with the strip attached. Main thread only.
//
// Its members are split by concern: StripWorkspaceRuntime.cpp (fields, start and stop, the pass, creation),
// ...Healing.cpp, ...Persistence.cpp (remembering, retiring, saving, releasing, centring) and ...Input.cpp.
class StripWorkspaceRuntime final {
public:
    // One live strip and the desktop it runs on.
    struct Entry {
        NativeWorkspaceIdentity identity;
        std::shared_ptr<StripModeRuntime> runtime;

        // The desktop's key across restarts; none when either UUID is unknown, and then nothing of it is saved.
        std::optional<StripWorkspaceKey> key() const;
    };

    static constexpr double supervisionInterval = 0.2;
    static constexpr std::size_t maximumStrips = 128;
    // A desktop must stay in view this long before discovery gives it a strip.
    static constexpr double discoveryDelay = 0.25;
    static constexpr double saveDelay = 0.3;
    // The least time between the latest heal attempt and the next, by the number of recent attempts.
    static constexpr std::array<double, 4> healDelays = {3, 10, 30, 30};
    static constexpr double healWindow = 300;  // an attempt is recent while younger than this
    // Window overrides carried from retired strips; a full table takes no more until a policy change empties it.
    static constexpr std::size_t recoveryOverrideLimit = 8'191;
    static constexpr double releaseCentringTime = 5;
    static constexpr double exitCentringTime = 8;

    // ---- Callbacks, each called only when set ----

    std::function<void(StripModeRuntime&, const StripRuntimeControls&)> onControlsChanged;
    std::function<void()> onSelectionChanged;
    // Just before the input target is replaced (it still holds the old one), or when the target paused its input.
    std::function<void()> onInputTargetChanged;
    // Right after the input target was replaced: it holds the new one (or none).
    std::function<void()> onInputTargetReplaced;
    // A strip is being retired: already out of the table, not stopped yet.
    std::function<void(StripModeRuntime&)> onRetired;
    std::function<void(StripModeRuntime&, const std::string&)> onStatus;
    std::function<void(const std::string&)> onNotice;
    // May a desktop get a strip by itself and collect windows; absent means every desktop may.
    std::function<bool(const NativeWorkspaceIdentity&)> allows;
    std::function<void(StripModeRuntime&, const NativeWorkspaceIdentity&)> onSessionStarted;
    std::function<void(StripModeRuntime&, const StripMinimap&)> onMinimap;
    std::function<void(StripModeRuntime&, const std::optional<StripFocusFrame>&)> onFocusFrame;

    // Idle, over the application's mode authority and layout store, which must outlive it.
    StripWorkspaceRuntime(ModeAuthority& authority, StripLayoutStore& store);
    ~StripWorkspaceRuntime();
    StripWorkspaceRuntime(const StripWorkspaceRuntime&) = delete;
    StripWorkspaceRuntime& operator=(const StripWorkspaceRuntime&) = delete;

    // ---- Lifecycle ----

    // Stops whatever runs, selects the desktop shown on `screen` and starts supervising; false, and idle, when that
    // desktop cannot get a strip.
    bool start(const ModeLease& lease, mac::ScreenRef screen, StripWindowPolicy policy,
               std::optional<std::vector<StripCatalogProcess>> processes,
               StripModeRuntime::ProcessProvider processProvider, bool discoverWorkspaces);
    // Saves, retires every strip and forgets the running state; the stored layouts and the heal count stay.
    void stop();
    // Makes the desktop shown on `screen` the selected one, creating its strip if needed.
    bool select(const mac::ScreenRef& screen);

    // ---- Desktops ----

    std::optional<NativeWorkspaceIdentity> activeIdentity(const mac::Screen& screen) { return identity(screen); }
    std::vector<NativeWorkspaceIdentity> liveWorkspaces() { return backend_.workspaces(); }
    std::vector<NativeWorkspaceIdentity> workspaceIdentities(const std::unordered_set<std::uint64_t>& spaceIDs);
    // While running: the displays read now differ from the ones the strips were built for, or have not held still
    // since a change; the desktops listed then may be partial. False while stopped, when no displays are watched.
    bool displaysChanging();

    // ---- Settings handed to every strip ----

    bool fillHeight() const { return fillHeight_; }
    void setFillHeight(bool fill);
    CentreMode centreMode() const { return centreMode_; }
    void setCentreMode(CentreMode mode);

    // ---- Published values, computed on each read ----

    StripModeRuntime* selected() const;
    std::optional<std::uint32_t> selectedDisplayID() const;
    std::optional<std::uint64_t> selectedSpaceID() const;
    std::optional<StripWorkspaceKey> selectedKey() const;
    std::optional<NativeWorkspaceIdentity> selectedIdentity() const;
    bool selectedPersistentIdentityAvailable() const { return selectedKey().has_value(); }
    // 1-based among the desktops of the selected display.
    std::optional<int> selectedDesktopOrdinal();
    bool selectedEnabled() const;
    bool isRunning() const { return running_; }
    int sessionCount() const { return static_cast<int>(entries_.size()); }
    int savedWorkspaceCount() const { return static_cast<int>(pending_.size()); }
    bool persistenceAvailable() const;
    int healCount() const { return healCount_; }
    const StripLayoutStore& store() const { return store_; }

    // ---- Healing ----

    // After the Mac wakes: strips that had collected may be healed at once, and a pass runs now.
    void recoverAfterWake();

    // ---- Saving and releasing desktops ----

    // Remembers every live strip and writes the whole list now; cancels a pending save in any case.
    void flush();
    // Remembers, retires and forgets every strip of one Space (on any display), then saves.
    void release(std::uint64_t spaceID);
    // Centres the windows of every strip of one Space, within 5 s.
    zorlan::Task<StripExitResult> centerForRelease(std::uint64_t spaceID);
    // Stops supervising, saves and centres the windows of all strips, display by display, within 8 s.
    zorlan::Task<StripExitResult> centerForExit();
    // Switches the selected desktop's strip off (after centring its windows) or on (and collects at once).
    zorlan::Task<void> setSelectedEnabled(bool enabled);

    // ---- Input ----

    StripModeRuntime* inputTarget() const { return inputTarget_.get(); }
    // The same strip as a shared owner, for an owner that keeps it weakly.
    std::shared_ptr<StripModeRuntime> sharedInputTarget() const { return inputTarget_; }
    // A left mouse-up at (x, y), top-left global points: every strip shown on its display gets it.
    void pointerReleased(double x, double y);
    // The user picked a window of this strip: its desktop becomes the selected one, if it is shown.
    void selectRuntime(const StripModeRuntime& runtime);
    // Selects the screen's desktop and collects its windows; from then on the pass discovers other desktops.
    void collect(const mac::ScreenRef& screen, bool focus);
    // A new window policy for every strip but `except`, which already applied it, and for strips made later.
    void queuePolicy(StripWindowPolicy policy, const StripModeRuntime* except);

private:
    friend struct StripWorkspaceRuntimeTestAccess;
    // What timers, tasks and callbacks hold of the workspace runtime: cut off when it goes.
    struct Relay {
        StripWorkspaceRuntime* workspace = nullptr;
    };
    using Entries = std::unordered_map<StripRuntimeScope, Entry>;
    using Overrides = std::unordered_map<StripNativeLifetime, StripWindowOverride>;

    // ---- Supervision and creation ----

    void refresh(bool createImmediately);
    void tearDown();
    void recoverSelection();
    void discover(double now, bool createImmediately);
    void keepSelection(const std::vector<NativeDisplay>& displays);
    std::optional<Entry> create(const NativeWorkspaceIdentity& identity, const mac::ScreenRef& screen);
    void wire(const StripRuntimeScope& scope, const Entry& entry);
    std::optional<NativeWorkspaceIdentity> identity(const mac::Screen& screen);
    bool allowed(const Entry& entry) const;
    const Entry* selectedEntry() const;
    // The entry under `scope` while it still holds this very strip.
    bool holds(const StripRuntimeScope& scope, const StripModeRuntime* runtime) const;
    // The first screen whose number is `displayID`.
    static mac::ScreenRef screenNumbered(std::uint32_t displayID);

    // ---- Healing ----

    void heal(double now, const std::vector<NativeDisplay>& displays);

    // ---- Saving and retiring ----

    void remember(const Entry& entry);
    void retire(const StripRuntimeScope& scope);
    void scheduleSave();
    static zorlan::Task<void> saveLater(std::weak_ptr<Relay> relay, Uuid epoch);
    // Stores one desktop's layout in `pending_`, keeping the flag it had (enabled when new). A layout without
    // columns never replaces one with columns: only the flag changes then.
    void storeLayout(const StripWorkspaceKey& key, const StripSavedLayout& layout, std::optional<bool> enabled);
    // Drops stored desktops without a live strip, least recently stored first, until the list fits the file.
    void trimPending();
    static zorlan::Task<StripExitResult> centerForReleaseTask(std::weak_ptr<Relay> relay, std::uint64_t spaceID);
    static zorlan::Task<StripExitResult> centerForExitTask(std::weak_ptr<Relay> relay);
    static zorlan::Task<void> setSelectedEnabledTask(std::weak_ptr<Relay> relay, bool enabled);
    // The strips to centre, weakly, with the order they were taken in.
    std::vector<std::weak_ptr<StripModeRuntime>> stripsOf(std::optional<std::uint64_t> spaceID, bool byDisplay) const;

    // ---- Input ----

    void updateInputTarget();
    void setInputTarget(std::shared_ptr<StripModeRuntime> runtime);

    ModeAuthority& authority_;
    StripLayoutStore& store_;
    MacWindowBackend backend_;
    StripWorkspaceClaims claims_;

    bool fillHeight_ = false;
    CentreMode centreMode_ = CentreMode::always;

    std::shared_ptr<StripModeRuntime> inputTarget_;
    Entries entries_;
    std::unordered_map<StripWorkspaceKey, StripStoredWorkspace> pending_;
    // When each stored desktop was last stored: entries read from the file are older than any stored this run.
    std::unordered_map<StripWorkspaceKey, std::uint64_t> storedAt_;
    std::uint64_t storeSerial_ = 0;
    std::optional<StripRuntimeScope> selectedScope_;
    std::optional<ModeLease> lease_;
    std::optional<TimerId> timer_;
    std::function<void()> cancelTimer_;
    std::optional<zorlan::Task<void>> saveTask_;
    Uuid epoch_ = Uuid::random();
    bool running_ = false;
    bool armed_ = false;
    bool discovering_ = true;
    bool saveFailed_ = false;
    std::optional<std::vector<StripCatalogProcess>> supplied_;
    StripModeRuntime::ProcessProvider provider_;
    StripWindowPolicy policy_;
    std::unordered_map<StripRuntimeScope, double> seen_;  // seconds of system uptime
    StripTopologyRecovery topology_;
    StripWorkspaceCollectionGate collectionGate_;
    std::optional<Uuid> preferredRecoveryDisplay_;
    Overrides recoveryOverrides_;
    std::unordered_set<StripRuntimeScope> collectedOnce_;
    std::unordered_map<StripRuntimeScope, std::vector<double>> healAttempts_;
    int healCount_ = 0;

    std::shared_ptr<Relay> relay_ = std::make_shared<Relay>(Relay{this});
};

}  // namespace zorlan
