/*
 * Lets tests set and read the internal state of a StripModeRuntime and call its internal steps
 * directly, without a real start, timer or display clock. It holds no state of its own: each
 * function is static and works on the runtime it is given, or on the runtime class's own static
 * functions. Setters write fields without running the runtime's transitions, so the test must seed
 * a consistent combination itself. A test usually arms the runtime first, because the frame and
 * expected-frame calls dereference the context, and the frame call the lease too. Many getters
 * return references into the runtime, which show later changes and can be written through where
 * they are not const.
 */
#pragma once

// Reaches into a strip runtime to seed the state a test needs (windows, arrangement, armed flags, a pin) and to call
// its private computations directly. Only for tests.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ZorlanStripRuntime/StripModeRuntime.hpp"

namespace zorlan {

// Reaching private members depends on the runtime granting friendship to this exact struct, so
// renaming it or moving it out of namespace zorlan breaks every access below.
struct StripModeRuntimeTestAccess {
    using Runtime = StripModeRuntime;

    // As after a successful start and collection: running, membership and input armed, with a lease, a placement
    // context and a screen.
    static void arm(Runtime& runtime, const ModeLease& lease, const NativePlacementContext& context,
                    mac::ScreenRef screen) {
        // Only these six fields change. The generation, the windows and flags such as exiting_,
        // inputSuspended_ and workspaceSuspended_ keep their values, so arming a runtime that has
        // already been used does not reset it.
        runtime.isRunning_ = true;
        runtime.membershipArmed_ = true;
        runtime.inputArmed_ = true;
        runtime.lease_ = lease;
        runtime.context_ = context;
        runtime.screen_ = std::move(screen);
    }

    // The strip's windows and selection; the count follows the list and the minimap is marked dirty.
    static void setWindows(Runtime& runtime, std::vector<StripScrollWindow> windows, int selectedIndex) {
        // The count must be taken before the list is moved, since afterwards `windows` no longer
        // reliably holds its elements. With three windows passed in, windowCount_ becomes 3. The
        // selected index is stored without a range check, so a test can also seed one that lies
        // outside the list.
        runtime.windowCount_ = static_cast<int>(windows.size());
        runtime.windows_ = std::move(windows);
        runtime.selectedIndex_ = selectedIndex;
        runtime.minimapDirty_ = true;
    }
    static void setSelectedIndex(Runtime& runtime, int index) {
        runtime.selectedIndex_ = index;
        runtime.minimapDirty_ = true;
    }
    static void setArrangement(Runtime& runtime, StripArrangement arrangement) {
        runtime.arrangement_ = std::move(arrangement);
        runtime.minimapDirty_ = true;
    }
    static void setTitles(Runtime& runtime, std::unordered_map<WindowToken, std::string> titles) {
        // Goes through the runtime's own setter, so whatever that does on a title change happens
        // here too. The types below are written straight into their field, which is why that
        // function has to mark the minimap dirty itself.
        runtime.setWindowTitles(std::move(titles));
    }
    static void setTypes(Runtime& runtime, std::unordered_map<WindowToken, std::string> types) {
        runtime.windowTypes_ = std::move(types);
        runtime.minimapDirty_ = true;
    }
    // Leaves minimapDirty_ as it was, unlike the setters for windows, selection, arrangement and
    // types. The same holds for the placed frames of pinned windows, the restoration and the
    // grouping flag.
    static void setPin(Runtime& runtime, std::optional<Runtime::Pin> pin) { runtime.pin_ = std::move(pin); }
    static void setPinnedPlaced(Runtime& runtime, std::unordered_map<WindowToken, StripRect> placed) {
        runtime.pinnedPlaced_ = std::move(placed);
    }
    static void setRestoration(Runtime& runtime, StripLayoutRestoration restoration) {
        runtime.restoration_ = std::move(restoration);
    }
    static void setGroupsByType(Runtime& runtime, bool grouped) { runtime.groupsByType_ = grouped; }

    // Flags, read and written in place.
    static bool& isRunning(Runtime& runtime) { return runtime.isRunning_; }
    // Assigning through one of these references changes the field and nothing else: no task is
    // started or cancelled and nothing is published.
    static bool& inputArmed(Runtime& runtime) { return runtime.inputArmed_; }
    static bool& membershipArmed(Runtime& runtime) { return runtime.membershipArmed_; }
    static bool& inputSuspended(Runtime& runtime) { return runtime.inputSuspended_; }
    static bool& workspaceSuspended(Runtime& runtime) { return runtime.workspaceSuspended_; }
    static bool& exiting(Runtime& runtime) { return runtime.exiting_; }
    static bool& isCollecting(Runtime& runtime) { return runtime.isCollecting_; }
    static bool& isResizing(Runtime& runtime) { return runtime.isResizing_; }
    static bool& isApplyingPolicy(Runtime& runtime) { return runtime.isApplyingPolicy_; }
    static bool& isArranging(Runtime& runtime) { return runtime.isArranging_; }
    static bool& restorationBlocked(Runtime& runtime) { return runtime.restorationBlocked_; }
    static bool& minimapDirty(Runtime& runtime) { return runtime.minimapDirty_; }
    static std::optional<StripWindowPolicy>& pendingPolicy(Runtime& runtime) { return runtime.pendingPolicy_; }
    static std::optional<double>& gestureOffset(Runtime& runtime) { return runtime.gestureOffset_; }
    // Assigning std::nullopt gives the state without a placement context. frame() and
    // expectedFrame() must not be called then, because both dereference this optional unchecked.
    static std::optional<NativePlacementContext>& context(Runtime& runtime) { return runtime.context_; }
    static mac::ScreenRef& screen(Runtime& runtime) { return runtime.screen_; }
    static std::unordered_map<WindowToken, bool>& resizeCapabilities(Runtime& runtime) {
        return runtime.resizeCapabilities_;
    }
    // This and the other const references are live views, not snapshots. A test that compares the
    // state before and after an operation has to copy the value first.
    static const std::vector<StripMinimap::Tile>& minimapTiles(const Runtime& runtime) { return runtime.minimapTiles_; }
    static const StripArrangement& arrangement(const Runtime& runtime) { return runtime.arrangement_; }
    static const StripMembershipPlan& membershipPlan(const Runtime& runtime) { return runtime.membershipPlan_; }
    static bool servicesMade(const Runtime& runtime) {
        // One existing service is enough for true, so false means that none of the four is there.
        // The members are looked at directly, without going through animator(), catalog() or
        // pump().
        return runtime.executor_ || runtime.catalog_ || runtime.pump_ || runtime.animator_;
    }

    // Replaces the frame pump (and the animator over it) with one driven by `closures`, so a test can scroll
    // without writing to windows.
    static void usePump(Runtime& runtime, StripFramePump::Closures closures) {
        // The animator is built over a reference to the pump, so the old one goes first; otherwise
        // it would outlast the pump it refers to when pump_ is replaced. References obtained
        // earlier from animator() or pump() must not be used after this call.
        runtime.animator_.reset();
        runtime.pump_ = std::make_unique<StripFramePump>(std::move(closures), Runtime::pumpBudget);
        // Needs the new pump already stored in pump_, because it binds to that object and not to
        // the local closures.
        runtime.animator_ = std::make_unique<StripScrollAnimator>(*runtime.pump_);
    }
    // StripScrollWatch reads the scroll position here and subtracts it from each window's x at
    // zero offset: a window at 500 with a position of 120 is wanted at 380 before projection.
    static StripScrollAnimator& animator(Runtime& runtime) { return runtime.animator(); }
    static StripWindowCatalog& catalog(Runtime& runtime) { return runtime.catalog(); }
    static StripFramePump& pump(Runtime& runtime) { return runtime.pump(); }

    static const Uuid& generation(const Runtime& runtime) { return runtime.generation_; }
    static const std::vector<StripScrollWindow>& windows(const Runtime& runtime) { return runtime.windows_; }
    static const StripLayoutRestoration& restoration(const Runtime& runtime) { return runtime.restoration_; }
    static const std::optional<Runtime::Pin>& pin(const Runtime& runtime) { return runtime.pin_; }
    static const std::unordered_map<WindowToken, StripRect>& pinnedPlaced(const Runtime& runtime) {
        return runtime.pinnedPlaced_;
    }
    static const std::unordered_map<WindowToken, double>& widthBeforeFull(const Runtime& runtime) {
        return runtime.widthBeforeFull_;
    }
    static void setWidthBeforeFull(Runtime& runtime, const WindowToken& token, double width) {
        // Inserts the token or overwrites its earlier width; entries for other windows stay.
        runtime.widthBeforeFull_[token] = width;
    }
    static const std::unordered_map<WindowToken, std::string>& types(const Runtime& runtime) {
        return runtime.windowTypes_;
    }
    static const std::unordered_map<WindowToken, std::string>& titles(const Runtime& runtime) {
        return runtime.windowTitles_;
    }
    static const MacWindowBackend::ScopeFilter& backendGuard(const Runtime& runtime) {
        return runtime.backend_->scopeAllowsMutation();
    }
    // Both halves are required: a stored timer without a callable cancel function, or the reverse,
    // counts as no timer.
    static bool hasTimer(const Runtime& runtime) { return runtime.timer_.has_value() && bool(runtime.cancelTimer_); }
    static bool hasReconciliationTask(const Runtime& runtime) { return runtime.reconciliationTask_.has_value(); }
    static bool hasFocusTask(const Runtime& runtime) { return runtime.focusTask_.has_value(); }
    static const std::optional<Uuid>& focusRequestID(const Runtime& runtime) { return runtime.focusRequestID_; }
    static bool focusOnSettle(const Runtime& runtime) { return runtime.focusOnSettle_; }

    // The private operations.
    static void animate(Runtime& runtime, double target, std::optional<double> start = std::nullopt, bool focus = true,
                        bool tracking = false) {
        // The default arguments belong to this wrapper: a plain call passes no explicit start,
        // asks for focus and is not tracking.
        runtime.animate(target, start, focus, tracking);
    }
    static void pause(Runtime& runtime, const std::string& status) { runtime.pause(status); }
    static void followFocusedGroupWindow(Runtime& runtime) { runtime.followFocusedGroupWindow(); }
    static void scheduleReconciliation(Runtime& runtime) { runtime.scheduleReconciliation(); }
    static void placePinned(Runtime& runtime, const NativePlacementContext& context, const ModeLease& lease) {
        runtime.placePinned(context, lease);
    }
    static std::vector<int> columnStops(const Runtime& runtime) { return runtime.columnStops(); }
    static StripLayoutRestoration::Hints restorationHints(Runtime& runtime,
                                                          const std::vector<StripScrollWindow>& windows, bool refresh) {
        return runtime.restorationHints(windows, refresh);
    }
    static void updateWindowTypes(Runtime& runtime, const std::vector<StripScrollWindow>& windows) {
        runtime.updateWindowTypes(windows);
    }
    // One display frame of the running scroll, as the frame clock would call it.
    static bool frame(Runtime& runtime, double uptime) {
        // Passes the runtime's current generation, so the call counts as belonging to the present
        // run. Both context_ and lease_ must hold a value, as they do after arm().
        return runtime.frame(uptime, runtime.generation_, *runtime.context_, *runtime.lease_);
    }
    static void setFocusRequestID(Runtime& runtime, std::optional<Uuid> id) { runtime.focusRequestID_ = id; }
    static MacWindowBackend& backend(Runtime& runtime) { return *runtime.backend_; }
    static bool needsTypeOrdering(const Runtime& runtime) { return runtime.needsTypeOrdering_; }
    static const StripMetadataRecovery& metadataRecovery(const Runtime& runtime) { return runtime.metadataRecovery_; }

    // Arrangement adoption, type ordering and restoration.
    using RestorationResult = Runtime::RestorationResult;
    static bool adoptArrangement(Runtime& runtime, const std::vector<StripScrollWindow>& windows,
                                 const std::unordered_set<WindowToken>& retired,
                                 const std::optional<WindowToken>& selected) {
        return runtime.adoptArrangement(windows, retired, selected);
    }
    static std::expected<StripArrangement, StripError> typeOrdered(
        const Runtime& runtime, const StripArrangement& arrangement,
        const std::optional<std::vector<std::string>>& order) {
        // Takes a const runtime and hands the ordered arrangement back as a value, or a
        // StripError. To make the runtime use the result, the test stores it with
        // setArrangement().
        return runtime.typeOrdered(arrangement, order);
    }
    static void applyTypeOrderingIfNeeded(Runtime& runtime) { runtime.applyTypeOrderingIfNeeded(); }
    static bool scheduleRestoration(Runtime& runtime, const std::vector<StripScrollWindow>& windows,
                                    const std::optional<WindowToken>& selected) {
        // The last argument is fixed to std::nullopt, so tests reach only the variant without it.
        return runtime.scheduleRestoration(windows, selected, std::nullopt);
    }
    // The restoration as collection runs it, started as a task of its own.
    static Task<RestorationResult> restoreLayout(Runtime& runtime, std::vector<StripScrollWindow> windows,
                                                 std::optional<WindowToken> selected) {
        // Calls a static function that gets the runtime's relay_ instead of the runtime itself.
        // The window list and the selection are moved in, so the task does not depend on the
        // caller's variables.
        return Runtime::restoreLayout(runtime.relay_, std::move(windows), runtime.generation_, std::move(selected),
                                      std::nullopt);
    }
    static std::optional<ModeLease>& lease(Runtime& runtime) { return runtime.lease_; }
    // Runs one tick at once with the current generation, without waiting for the timer.
    static void tick(Runtime& runtime) { runtime.tick(runtime.generation_); }
    // Requires a stored task, which hasArrangementTask() tells; the optional is dereferenced
    // unchecked. Cancelling does not empty arrangementTask_ here, so the task may still be
    // reported as present right afterwards.
    static void cancelArrangementTask(Runtime& runtime) { runtime.arrangementTask_->cancel(); }
    static bool hasArrangementTask(const Runtime& runtime) { return runtime.arrangementTask_.has_value(); }
    static void setCurrentProcesses(Runtime& runtime, std::vector<StripCatalogProcess> processes) {
        runtime.currentProcesses_ = std::move(processes);
    }
    // Seeds the flag separately because setTypes() and setArrangement() leave it alone.
    static void setNeedsTypeOrdering(Runtime& runtime, bool needed) { runtime.needsTypeOrdering_ = needed; }
    static const std::unordered_map<WindowToken, NativeWindowIdentity>& exitOwned(const Runtime& runtime) {
        return runtime.exitOwned_;
    }

    // Width changes.
    static bool hasResizeTask(const Runtime& runtime) { return runtime.resizeTask_.has_value(); }
    // Has the same precondition as cancelArrangementTask(): hasResizeTask() must be true.
    static void cancelResizeTask(Runtime& runtime) { runtime.resizeTask_->cancel(); }
    // Needs no runtime, since the result comes from the arguments alone through a static function.
    // An empty result is possible here, whereas nextWidthPreset() always returns a preference.
    static std::optional<WidthPreference> steppedWidth(double current, double viewport, std::int64_t n) {
        return Runtime::steppedWidth(current, viewport, n);
    }
    static WidthPreference nextWidthPreset(double current, double viewport) {
        return Runtime::nextWidthPreset(current, viewport);
    }

    // The private computations.
    static bool arrangementAvailable(Runtime& runtime) { return runtime.arrangementAvailable(); }
    static void publishControls(Runtime& runtime) { runtime.publishControls(); }
    static void publishMinimap(Runtime& runtime) { runtime.publishMinimap(); }
    static void publishFocus(Runtime& runtime) { runtime.publishFocus(); }
    static std::optional<StripTabHeader> tabHeader(Runtime& runtime) { return runtime.tabHeader(); }
    static std::vector<StripColumnControl> columnControls(const Runtime& runtime) { return runtime.columnControls(); }
    static std::optional<WindowToken> selectedToken(const Runtime& runtime) { return runtime.selectedToken(); }
    static double offset(const Runtime& runtime, int index) { return runtime.offset(index); }
    static double target(Runtime& runtime, int index) { return runtime.target(index); }
    static std::unordered_set<WindowToken> pinnedTokens(const Runtime& runtime) { return runtime.pinnedTokens(); }
    static double pinnedWidth(const Runtime& runtime) { return runtime.pinnedWidth(); }
    static StripRect scrollViewport(const Runtime& runtime, const NativePlacementContext& context) {
        // Uses the context passed in, not the stored one, so other placements can be tried without
        // changing the runtime.
        return runtime.scrollViewport(context);
    }
    static std::optional<StripSavedLayout> currentSavedLayout(const Runtime& runtime) {
        return runtime.currentSavedLayout();
    }
    static std::unordered_map<WindowToken, NativeWindowSnapshot> windowSnapshots(Runtime& runtime) {
        return runtime.windowSnapshots();
    }

    // Window rules, exit centring and pointer release.
    static StripWindowPolicySession& policySession(Runtime& runtime) { return runtime.policySession_; }
    static double& nextPolicyAttempt(Runtime& runtime) { return runtime.nextPolicyAttempt_; }
    static bool& pointerDeferred(Runtime& runtime) { return runtime.pointerDeferred_; }
    static void toggleFloating(Runtime& runtime) { runtime.toggleFloating(); }
    static std::optional<StripRect> expectedFrame(Runtime& runtime, const StripScrollWindow& window) {
        // Works against the stored context, which must be set, while the window is the caller's
        // and need not come from the runtime's list.
        return runtime.expectedFrame(window, *runtime.context_);
    }
    static void setExitOwned(Runtime& runtime, std::unordered_map<WindowToken, NativeWindowIdentity> owned) {
        // Replaces the whole map, so windows recorded as owned before and missing from `owned` are
        // dropped.
        runtime.exitOwned_ = std::move(owned);
    }
};

}  // namespace zorlan
