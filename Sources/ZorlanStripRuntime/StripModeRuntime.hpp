#pragma once

#include <cstdint>
#include <expected>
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
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanModeContracts/WindowWriteOutcomes.hpp"
#include "ZorlanStripCore/StripArrangement.hpp"
#include "ZorlanStripCore/StripInputPolicy.hpp"
#include "ZorlanStripCore/StripSavedLayout.hpp"
#include "ZorlanStripCore/StripState.hpp"
#include "ZorlanStripCore/StripWindowPolicy.hpp"
#include "ZorlanStripRuntime/StripCatalogProcess.hpp"
#include "ZorlanStripRuntime/StripExitPlacement.hpp"
#include "ZorlanStripRuntime/StripFocusFrame.hpp"
#include "ZorlanStripRuntime/StripFrameClock.hpp"
#include "ZorlanStripRuntime/StripFramePump.hpp"
#include "ZorlanStripRuntime/StripLayoutRestoration.hpp"
#include "ZorlanStripRuntime/StripMembershipPlan.hpp"
#include "ZorlanStripRuntime/StripMetadataRecovery.hpp"
#include "ZorlanStripRuntime/StripMinimap.hpp"
#include "ZorlanStripRuntime/StripNativeLifetime.hpp"
#include "ZorlanStripRuntime/StripProcessMonitor.hpp"
#include "ZorlanStripRuntime/StripRuntimeControls.hpp"
#include "ZorlanStripRuntime/StripScrollAnimator.hpp"
#include "ZorlanStripRuntime/StripWindowCatalog.hpp"
#include "ZorlanStripRuntime/StripWindowPolicySession.hpp"
#include "ZorlanWindowPlatform/Strip/MacWindowBackend.hpp"
#include "ZorlanWindowPlatform/Strip/NativeWindowExecutor.hpp"

namespace zorlan {

// The engine of one strip: the scrolling row of columns of other applications' windows on one display and one
// desktop. It owns the strip's window catalog, frame pump, scroll animator and frame clock, its live arrangement,
// its window rules and the binding to the desktop's saved layout, and publishes plain values (controls, minimap,
// focus frame, saved layout) to whoever draws or stores them. Main thread only.
class StripModeRuntime final {
public:
    // The screen edge a pinned column sticks to.
    enum class PinSide { left, right };
    struct Pin {
        WindowToken token;  // a window of the pinned column, so the pin follows it through column edits
        PinSide side = PinSide::left;
        friend bool operator==(const Pin&, const Pin&) = default;
    };

    // Scroll viewports narrower than this keep the whole viewport even with a pinned column.
    static constexpr double leastScrollViewportWidth = 240;
    // The frame pump's per-frame writing budget: the strip's own, not the pump's default.
    static constexpr double pumpBudget = 0.006;
    // The tab bar: its height and the least width worth drawing.
    static constexpr double tabHeaderHeight = StripArrangement::tabHeaderHeight;
    static constexpr double leastTabHeaderWidth = 120;
    // How far the focused window may stand outside the viewport and still get a border.
    static constexpr double focusFrameTolerance = 1;
    // The supervision tick's period.
    static constexpr double tickInterval = 0.2;
    // How long a scheduled reconciliation waits, so a burst of window events is folded into one pass.
    static constexpr double reconciliationDelay = 0.03;
    // A navigation never moves further than this many columns at once.
    static constexpr int navigationLimit = 512;

    using Admission = std::function<bool(const NativeWindowSnapshot&, const NativePlacementContext&)>;
    using Retirement = std::function<void(const WindowToken&, const NativePlacementContext&)>;
    using ProcessProvider = std::function<std::vector<StripCatalogProcess>()>;

    // ---- Outputs, assigned by the workspace runtime and the mode coordinator; each is sent only when set ----

    std::function<void(const std::string&)> onStatus;  // every text passes through L first
    std::function<void()> onPaused;                    // once per pause
    std::function<void(const StripRuntimeControls&)> onControlsChanged;
    std::function<void(const StripMinimap&)> onMinimap;                       // on every publication
    std::function<void(const std::optional<StripFocusFrame>&)> onFocusFrame;  // none hides the border
    std::function<void(const StripSavedLayout&)> onSavedLayoutChanged;
    // A window's document type (a document group key) from its application's bundle id, the document it reports
    // (a file URL text or a path) and its title; without it every window is of the type "applications".
    std::function<std::string(const std::optional<std::string>&, const std::optional<std::string>&, const std::string&)>
        documentType;
    std::function<void(const std::vector<std::string>&)> onTypeGroupOrderChanged;

    // An idle strip over the application's one mode authority, which must outlive it.
    explicit StripModeRuntime(ModeAuthority& authority);
    ~StripModeRuntime();
    StripModeRuntime(const StripModeRuntime&) = delete;
    StripModeRuntime& operator=(const StripModeRuntime&) = delete;

    // ---- Read-only state ----

    const std::optional<StripSavedLayout>& savedLayout() const { return savedLayout_; }
    bool isRunning() const { return isRunning_; }
    int windowCount() const { return windowCount_; }
    int selectedIndex() const { return selectedIndex_; }
    const StripRuntimeControls& controls() const { return controls_; }
    bool groupsByType() const { return groupsByType_; }

    // ---- Settings ----

    double gap() const { return gap_; }
    // Takes effect with the next collection or edit; nothing moves or is republished now.
    void setGap(double gap);
    CentreMode centreMode() const { return centreMode_; }
    void setCentreMode(CentreMode mode) { centreMode_ = mode; }
    bool fillHeight() const { return fillHeight_; }
    void setFillHeight(bool fill) { fillHeight_ = fill; }

    // ---- Conditions, computed on each read ----

    // Accessibility is granted and the login session unlocked.
    bool ready();
    bool hasCollected() const { return membershipArmed_; }
    const std::optional<NativePlacementContext>& placementContext() const { return context_; }
    // Key chords and swipes go to this strip.
    bool acceptsInput();
    // The minimap and the other indicators may show for this strip; the pointer does not matter.
    bool indicatorAvailable();
    // This strip runs on that screen and its desktop is the one shown there.
    bool matches(const mac::Screen& screen);

    // ---- Lifecycle ----

    // Starts the strip on `screen` under a strip lease: refused (false, nothing changed, nothing sent) without
    // Accessibility or with a locked session, for another mode's lease, and when the screen's display or its
    // desktop cannot be found. A running strip is stopped first. Nothing is collected yet.
    bool start(const ModeLease& lease, mac::ScreenRef screen, std::optional<std::vector<StripCatalogProcess>> processes,
               ProcessProvider processProvider, StripWindowPolicy policy);
    // Ends the strip's work and forgets its windows; the settings, the pin and the selection stay.
    void stop();
    // The desktop's saved layout and window overrides, and which windows this strip may take and write. Called
    // after every successful start, since stop forgets all of it.
    void configureWorkspace(std::optional<StripSavedLayout> saved,
                            std::unordered_map<StripNativeLifetime, StripWindowOverride> overrides, Admission admits,
                            Admission permits, Retirement retire);
    // Drops any scroll in progress, a swipe and a pending focus request.
    void cancelInputMotion();

    // ---- Collection ----

    // Rebuilds the strip from the ordinary windows now on its display and desktop, then follows them; `focus` also
    // gives the selected window the keyboard focus once the scroll settles. Ignored unless the strip runs, is not
    // exiting and is not busy.
    void collect(bool focus);

    // ---- Navigation ----

    // Selects the column `offset` columns to the right (left when negative) and scrolls to it; 0 re-scrolls to the
    // selection.
    void navigate(int offset);
    // Selects that strip window and scrolls to its column.
    void selectWindow(const WindowToken& token);
    // Selects the column at that place among the reachable columns.
    void selectColumn(int index) { focusColumn(index); }

    // ---- Published state ----

    // Publishes the minimap again, from the cached tiles unless something marked them dirty.
    void refreshMinimap() { publishMinimap(); }
    // Sends the focus frame again even when it has not changed (the border or dimming was switched).
    void republishFocus();

    // ---- Arrangement edits and type grouping ----

    // Plans the edit on a copy, writes the sizes that change in one confirmed transaction, adopts the sizes the
    // windows really took, then commits and scrolls to the edited column; the outcome arrives as a status text.
    // Ignored (nothing sent) unless an edit may start now. `typeOrder` is the new order of type groups, when the
    // edit also changes it; it is stored only when the edit commits.
    void editArrangement(const StripArrangementAction& action, std::optional<std::vector<std::string>> typeOrder);
    // The minimap drag of column `source` onto column `target`. A drag computed on another picture (`expected`, the
    // column order it showed, or `grouped`) is ignored.
    void moveIndicatorColumn(const Uuid& source, const Uuid& target, const std::vector<Uuid>& expected, bool grouped);
    // Switches grouping by document type and sets the preferred order of the types; the columns are brought into
    // that order as soon as the strip is quiet.
    void configureTypeGrouping(bool enabled, std::vector<std::string> order);
    const std::vector<std::string>& typeGroupOrder() const { return typeGroupOrder_; }

    // The confirmed frame of a window write when it may be shown as the window's new frame: the write completed,
    // changed nothing or only went unconfirmed, and the frame is valid and inside the viewport.
    static std::optional<StripRect> previewFrame(const WindowMutationResult& result, const StripRect& viewport);

    // ---- Window rules, exit centring and pointer release ----

    // The caller's own step of a rule change (writing the rules file), run once every window leaving the strip was
    // put back: false when it failed, and then nothing is installed and the previous rules stay in force.
    using PolicyCommit = std::function<bool()>;
    // Told once whether the change was committed and installed; not told when the change was interrupted (the strip
    // stopped, restarted or left its desktop).
    using PolicyCompletion = std::function<void(bool)>;
    // New application rules, applied live: windows leaving the strip are put back on the desktop and confirmed
    // first, then `commit` runs, the rules are installed and membership follows them.
    void updatePolicy(StripWindowPolicy policy, PolicyCommit commit, PolicyCompletion completion);
    // The selected strip window floats; it must be put back on the desktop, or nothing changes.
    void floatSelectedWindow();
    // A floating window of this strip's desktop joins the strip again.
    void rejoinFloatingWindow(const WindowToken& token);
    // Rules another strip already applied: motion and edits stop, input pauses, and the next tick applies them.
    void queuePolicy(StripWindowPolicy policy);
    // The user's per-window choices of the windows now in the catalog, for the next strip of this desktop; none
    // while a rule change waits, since they may not hold under the new rules.
    StripWindowPolicySession::LifetimeOverrides lifetimeOverrides() const;
    // Centres every window the strip owns in its viewport, one at a time and confirmed, until `deadline` on the
    // continuous clock (never later than 8 s from now). The strip is exiting from the call on, until `stop()`; a
    // call on a strip that is exiting, not running or without a lease or desktop counts nothing.
    zorlan::Task<StripExitResult> centerForExit(std::optional<double> deadline);
    // The left mouse button went up at (x, y), top-left screen points: a strip window dragged away from its place is
    // dropped before or after the column under the pointer, or put back; then any held-back membership pass runs.
    void pointerReleased(double x, double y);
    // Window moves by the user smaller than this, on both axes, are not drags.
    static constexpr double dragThreshold = 40;

private:
    friend struct StripModeRuntimeTestAccess;
    using Task = zorlan::Task<void>;
    // What timers, tasks and callbacks hold of the runtime: cut off when it goes.
    struct Relay {
        StripModeRuntime* runtime = nullptr;
    };
    // Frees a busy flag and drops its task handle however a task ends (a cancelled wait unwinds through it too),
    // while the task's generation still runs: a stop or a new start owns the busy state otherwise.
    struct BusyTaskEnding {
        const std::weak_ptr<Relay>& relay;
        const Uuid& generation;
        bool StripModeRuntime::*busy;
        std::optional<Task> StripModeRuntime::*task;
        ~BusyTaskEnding();
    };

public:
    // ---- Key commands, widths, pins, swipes and other displays ----

    // One swipe unit scrolls this many scroll-viewport widths.
    static constexpr double swipeScale = 2.5;
    // A scroll over the minimap moves the strip this much further than the pointer moved.
    static constexpr double minimapScrollFactor = 1.3;

    // Runs one command on the selected window. Refused silently unless the strip is ready; never queued.
    void perform(const StripKeyCommand& command);
    // Moves column `source` of the reachable columns to place `destination`.
    void moveColumn(int source, int destination);
    // Gives every column one width, at most the viewport's.
    void setAllWidths(const WidthPreference& width);
    // Resizes the selected column: through an arrangement edit when any column holds several windows, else by
    // writing the one window directly and re-packing the strip from the width it took.
    void setSelectedWidth(const WidthPreference& preference);
    // Pins the selected column to that edge, moves the pin to it, or (same column, same side) unpins it.
    void togglePin(PinSide side);
    // One step of a swipe, in swipe units; the strip follows without passing its first or last column.
    void scrollGesture(double delta, bool tracking);
    // One step of a scroll over the minimap, in points of the minimap.
    void scrollBy(double points, bool tracking);
    // The swipe is over: the strip settles where it stands (free centring) or on the selected column.
    void endScrollGesture();
    // Carries the selected window, centred and fitted, onto the next display's current desktop.
    void sendSelectedToNextDisplay();

private:
    // The direct width change of one window, under the generation and lease it was started with.
    static Task resizeDirectly(std::weak_ptr<Relay> relay, Uuid generation, NativeWindowIdentity identity,
                               WidthPreference preference, NativePlacementContext context, ModeLease lease);
    // A width task cancelled before its first turn never ran its clean-up: the strip would stay busy.
    void releaseEndedResize();
    // The width `widen(n)` asks for: a tenth of the viewport per unit, at least min(viewport, 320) and at most the
    // viewport; none when that changes the width by less than a point.
    static std::optional<WidthPreference> steppedWidth(double current, double viewport, std::int64_t n);
    // The width `cycleWidth` asks for: the first preset more than a point wider, else the narrowest.
    static WidthPreference nextWidthPreset(double current, double viewport);

    // ---- Supervision ----

    // One supervision tick of the timer started under `generation`.
    void tick(const Uuid& generation);
    // Stops input and motion and tells the user why; `onPaused` only on the first of a run of pauses.
    void pause(const std::string& status);
    // The selection follows the system focus among the windows of stacked and tabbed columns.
    void followFocusedGroupWindow();
    // One membership pass 30 ms from now, unless one is pending or the strip is scrolling.
    void scheduleReconciliation();
    static Task reconcileLater(std::weak_ptr<Relay> relay, Uuid generation);
    void wireCatalog();
    // An arrangement task cancelled before its first turn never ran its clean-up: the strip would stay busy.
    void releaseEndedArrangement();

    // ---- Collection, membership and metadata re-reads ----

    using Snapshots = std::unordered_map<WindowToken, NativeWindowSnapshot>;
    // The collection itself, under the generation it was asked for in.
    static Task collect(std::weak_ptr<Relay> relay, Uuid expected, bool focus);
    // Shrinks oversized managed windows into the viewport (and stretches them to its height with `fillHeight`); the
    // fresh readings of the windows placed, by token. Remembers nothing.
    Snapshots fitOversized(const std::vector<NativeWindowSnapshot>& snapshots, const NativePlacementContext& context,
                           const ModeLease& lease);
    // Diagnostic lines on the applications and windows a collection leaves out, and why.
    void logCollectionSkips(const Snapshots& snapshots, const std::vector<StripCatalogProcess>& processes,
                            const NativePlacementContext& context,
                            const std::unordered_map<WindowToken, int>& previous);
    // What the window rules make of a window: managed, floating or excluded.
    StripAppDisposition disposition(const NativeWindowSnapshot& snapshot) const;
    // Folds the catalog's news (departures, newcomers, the focus) into the strip and keeps the view steady.
    void reconcileMembership();
    // Reads again the windows whose document was not known yet; one found may start a restoration.
    void refreshRestorationMetadata();

    // ---- Scrolling ----

    void animate(double target, std::optional<double> start, bool focus, bool tracking);
    // One display frame of a running scroll; false stops the clock.
    bool frame(double uptime, const Uuid& generation, const NativePlacementContext& context, const ModeLease& lease);
    static Task focusOnSettle(std::weak_ptr<Relay> relay, Uuid requestID, StripScrollWindow window,
                              NativePlacementContext context, ModeLease lease, Uuid generation);
    // Writes the pinned column's windows into their band at the pinned edge.
    void placePinned(const NativePlacementContext& context, const ModeLease& lease);

    // ---- Navigation ----

    // One position in `windows` per reachable column, left to right: the column's selected window.
    std::vector<int> columnStops() const;
    void focusColumn(int index);

    // ---- Identity hints and types ----

    // The windows' identity hints: read afresh with `refresh`, else the ones already recorded where there are any.
    StripLayoutRestoration::Hints restorationHints(const std::vector<StripScrollWindow>& windows, bool refresh);
    void updateWindowTypes(const std::vector<StripScrollWindow>& windows);

    // ---- Arrangement edits, adoption, type grouping and restoration ----

    enum class RestorationResult {
        skipped,   // nothing to restore, or no context or lease: the caller goes on with a fresh arrangement
        restored,  // the saved layout was applied and adopted
        failed,    // attempted and abandoned: the caller stops
    };
    // What an edit writes and commits, worked out before the write.
    struct EditPlan;

    // Folds a freshly read window list into the arrangement and lays every window out at scroll offset 0; false,
    // with arrangement, windows and selection untouched, when that cannot be done. Publishes nothing.
    bool adoptArrangement(const std::vector<StripScrollWindow>& windows, const std::unordered_set<WindowToken>& retired,
                          const std::optional<WindowToken>& selected);
    // The arrangement with its columns in type order (`order`, else the stored one), or unchanged without grouping.
    std::expected<StripArrangement, StripError> typeOrdered(const StripArrangement& arrangement,
                                                            const std::optional<std::vector<std::string>>& order) const;
    void applyTypeOrderingIfNeeded();
    static Task editTask(std::weak_ptr<Relay> relay, Uuid generation, StripArrangementAction action,
                         NativePlacementContext context, std::optional<WindowToken> focus,
                         std::optional<std::vector<std::string>> typeOrder, ModeLease lease);
    // Steps of an edit up to the write; the error only selects the failure text.
    std::expected<EditPlan, StripError> planEdit(const StripArrangementAction& action,
                                                 const NativePlacementContext& context,
                                                 const std::optional<WindowToken>& focus,
                                                 const std::optional<std::vector<std::string>>& typeOrder,
                                                 const Uuid& generation);
    // The strip an edit or restoration was planned for is still the one running: same generation, running, not
    // exiting, Accessibility and session ready, and the context still shown.
    bool stillCurrent(const Uuid& generation, const NativePlacementContext& context);
    // Starts a restoration task when a saved layout waits for these windows; false when none was started.
    bool scheduleRestoration(const std::vector<StripScrollWindow>& windows, const std::optional<WindowToken>& selected,
                             std::optional<StripLayoutRestoration::Hints> hints);
    static Task restorationTask(std::weak_ptr<Relay> relay, Uuid generation, std::vector<StripScrollWindow> windows,
                                std::optional<WindowToken> selected, std::optional<StripLayoutRestoration::Hints> hints);
    // Applies the saved layout waiting for these windows: writes the sizes that change, then commits binding,
    // arrangement, windows and selection together. Holds the runtime weakly across its one write.
    static zorlan::Task<RestorationResult> restoreLayout(std::weak_ptr<Relay> relay,
                                                         std::vector<StripScrollWindow> windows, Uuid expected,
                                                         std::optional<WindowToken> selected,
                                                         std::optional<StripLayoutRestoration::Hints> hints);
    // A restoration that failed while current blocks further attempts and disarms the strip until it is collected.
    void restorationFailed(const Uuid& expected);

    // ---- Window rules, exit centring and pointer release ----

    // What one rule change carries from its start to its end.
    struct PolicyChange;
    void performPolicyChange(StripWindowPolicySession session, std::optional<WindowToken> strictRelease,
                             PolicyCommit commit, PolicyCompletion completion);
    static Task policyChangeTask(std::weak_ptr<Relay> relay, std::shared_ptr<PolicyChange> change);
    // Floats the selected window, unless the focused floating window can rejoin: then that one rejoins.
    void toggleFloating();
    // What a session's rules make of a window.
    static StripAppDisposition dispositionUnder(const StripWindowPolicySession& session,
                                                const NativeWindowIdentity& identity);
    static zorlan::Task<StripExitResult> exitTask(std::weak_ptr<Relay> relay, Uuid generation, double deadline,
                                                  std::vector<NativeWindowIdentity> order,
                                                  NativePlacementContext context, ModeLease lease);
    // Where the strip last put a window: its pinned frame, else its scrolled frame in the scroll viewport.
    std::optional<StripRect> expectedFrame(const StripScrollWindow& window, const NativePlacementContext& context);

    // Which rule change owns `isApplyingPolicy`: a completion may already have started the next one.
    std::uint64_t policyChangeSerial_ = 0;

    // The services, each made on first use and kept while the runtime lives.
    NativeWindowExecutor& executor();
    StripWindowCatalog& catalog();
    StripFramePump& pump();
    StripScrollAnimator& animator();

    // The catalog's readings, limited to the windows this strip's desktop admits.
    std::unordered_map<WindowToken, NativeWindowSnapshot> windowSnapshots();
    // Titles last read; a map that differs from the old one marks the minimap dirty.
    void setWindowTitles(std::unordered_map<WindowToken, std::string> titles);

    // An arrangement edit may start now.
    bool arrangementAvailable();
    // Recomputes the controls and sends them when they changed, then the saved layout, then the focus frame.
    void publishControls();
    std::vector<StripColumnControl> columnControls() const;
    std::optional<StripTabHeader> tabHeader();
    void publishMinimap();
    void publishFocus();

    std::optional<WindowToken> selectedToken() const;
    // The scroll offset that centres the column of windows[index] in the scroll viewport.
    double offset(int index) const;
    // The scroll offset that shows the column of windows[index] as the centre mode wants it.
    double target(int index);
    // The gesture's offset while one is under way, else the animator's.
    double currentOffset();
    std::unordered_set<WindowToken> pinnedTokens() const;
    double pinnedWidth() const;
    // The part of the viewport the columns scroll in: a pinned column's band is taken off when enough is left.
    StripRect scrollViewport(const NativePlacementContext& context) const;
    // The live arrangement as a saved layout.
    std::optional<StripSavedLayout> currentSavedLayout() const;

    bool selectionInRange() const { return selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(windows_.size()); }
    // The width of the widest strip window in the column holding windows[index]; its own width when alone.
    double columnWidth(int index) const;

    std::optional<StripSavedLayout> savedLayout_;
    // Never published, published as none, or published with a frame.
    std::optional<std::optional<StripFocusFrame>> lastFocusFrame_;
    bool isRunning_ = false;
    int windowCount_ = 0;
    int selectedIndex_ = 0;
    StripRuntimeControls controls_;
    std::shared_ptr<MacWindowBackend> backend_;
    ModeAuthority& authority_;
    std::unique_ptr<NativeWindowExecutor> executor_;
    std::unique_ptr<StripWindowCatalog> catalog_;
    std::unique_ptr<StripFramePump> pump_;
    std::unique_ptr<StripScrollAnimator> animator_;
    StripFrameClock clock_;
    std::optional<ModeLease> lease_;
    std::optional<NativePlacementContext> context_;
    mac::ScreenRef screen_;
    std::vector<StripScrollWindow> windows_;
    std::optional<Task> focusTask_;
    std::optional<Task> collectionTask_;
    std::optional<TimerId> timer_;
    std::optional<Uuid> focusRequestID_;
    std::function<void()> cancelTimer_;
    Uuid generation_ = Uuid::random();
    bool isCollecting_ = false;
    bool isResizing_ = false;
    std::unordered_map<WindowToken, bool> resizeCapabilities_;
    std::optional<Task> resizeTask_;
    std::optional<double> gestureOffset_;
    bool workspaceSuspended_ = false;
    std::optional<std::vector<StripCatalogProcess>> suppliedProcesses_;
    ProcessProvider processProvider_;
    std::unique_ptr<StripProcessMonitor> processMonitor_;
    std::vector<StripCatalogProcess> currentProcesses_;
    StripMembershipPlan membershipPlan_;
    bool membershipArmed_ = false;
    std::uint64_t appliedCatalogRevision_ = 0;
    bool inputArmed_ = false;
    bool isApplyingPolicy_ = false;
    bool inputSuspended_ = false;
    bool exiting_ = false;
    std::unordered_map<WindowToken, NativeWindowIdentity> exitOwned_;
    StripWindowPolicySession policySession_;
    std::optional<Task> policyTask_;
    std::optional<Task> reconciliationTask_;
    StripArrangement arrangement_;
    double gap_ = StripArrangement::defaultGap;
    std::optional<Task> arrangementTask_;
    bool isArranging_ = false;
    std::unordered_map<WindowToken, std::string> windowTitles_;
    std::unordered_map<WindowToken, std::string> windowTypes_;
    bool minimapDirty_ = true;
    std::vector<StripMinimap::Tile> minimapTiles_;
    double minimapOrigin_ = 0;
    double minimapEnd_ = 0;
    bool groupsByType_ = false;
    std::vector<std::string> typeGroupOrder_;
    bool needsTypeOrdering_ = false;
    bool focusOnSettle_ = true;
    StripLayoutRestoration restoration_;
    bool restorationBlocked_ = false;
    StripMetadataRecovery metadataRecovery_;
    std::unordered_map<StripNativeLifetime, StripWindowOverride> restoredOverrides_;
    std::optional<StripWindowPolicy> pendingPolicy_;
    double nextPolicyAttempt_ = 0;  // seconds of system uptime
    Admission scopeAdmission_;
    Retirement scopeRetirement_;
    std::unordered_map<WindowToken, double> widthBeforeFull_;
    bool pointerDeferred_ = false;
    bool fillHeight_ = false;
    std::unordered_set<WindowToken> oversizeAttempted_;
    CentreMode centreMode_ = CentreMode::always;
    std::optional<Pin> pin_;
    std::unordered_map<WindowToken, StripRect> pinnedPlaced_;
    std::shared_ptr<Relay> relay_ = std::make_shared<Relay>(Relay{this});
};

}  // namespace zorlan
