#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripCore/StripWindowPolicy.hpp"
#include "ZorlanStripRuntime/StripCatalogProcess.hpp"
#include "ZorlanStripRuntime/StripNativeLifetime.hpp"
#include "ZorlanStripRuntime/StripRuntimeControls.hpp"

namespace zorlan {

// One strip's live window rules and the decisions made from them: whether the strip manages a window, lets it float
// or leaves it alone; which windows float; where a window stood when the strip first saw it, so that a window
// leaving the strip can be put back; and the user's per-window choices, which outlive the strip through their
// lifetime keys. A value with no platform calls: a caller trying a change edits a copy and installs it afterwards.
// Every map is keyed by a snapshot's own token, never by the key it was passed under.
class StripWindowPolicySession {
public:
    using Snapshots = std::unordered_map<WindowToken, NativeWindowSnapshot>;
    using LifetimeOverrides = std::unordered_map<StripNativeLifetime, StripWindowOverride>;

    static constexpr std::size_t maximumProcesses = 128;

    StripWindowPolicySession() = default;
    explicit StripWindowPolicySession(StripWindowPolicy policy) : policy_(std::move(policy)) {}

    const StripWindowPolicy& policy() const { return policy_; }
    const std::unordered_map<WindowToken, StripWindowOverride>& overrides() const { return overrides_; }
    const std::unordered_map<std::int32_t, StripCatalogProcess>& processes() const { return processes_; }
    const std::unordered_map<WindowToken, StripRect>& admissionFrames() const { return admissionFrames_; }
    const std::unordered_set<WindowToken>& fixedSize() const { return fixedSize_; }

    // The running applications. A list of more than 128, or one naming a process twice, is ignored and the
    // previous map stays in use.
    void updateProcesses(std::span<const StripCatalogProcess> processes);
    // Windows gone for good: their override, admission frame and size mark.
    void forget(const std::unordered_set<WindowToken>& tokens);
    // Takes in readings: size marks from usable, movable windows; an admission frame, once, from the first reading
    // that finds the window usable, on the strip's desktop and centred in its viewport.
    void record(const Snapshots& snapshots, const NativePlacementContext& context);
    // The windows the strip must not lay out: those that float or are excluded.
    std::unordered_set<WindowToken> suppressed(const Snapshots& snapshots) const;
    // Puts back the choices remembered from an earlier strip, except for windows of applications now excluded.
    void restoreOverrides(const LifetimeOverrides& overrides, const Snapshots& snapshots);
    // The floating windows the settings list, by window number.
    std::vector<StripFloatingWindow> floating(const Snapshots& snapshots, const NativePlacementContext& context) const;
    // New application rules. A window whose application's verdict changes loses its own choice; going from no rule
    // to a `managed` rule is no change.
    void setPolicy(StripWindowPolicy policy, const Snapshots& snapshots);
    // The user's choice for one window; false, and nothing changed, for a window of an excluded application.
    bool setOverride(const NativeWindowIdentity& identity, StripWindowOverride override);
    // The choices of the given live windows, keyed so that the next strip of this desktop can find them again.
    LifetimeOverrides lifetimeOverrides(const Snapshots& snapshots) const;
    // Where a window leaving the strip is put back: its own place when it lies wholly in the viewport, else where it
    // was admitted, clamped into the viewport at its current size in whole points. None when no safe place exists.
    std::optional<StripRect> releaseFrame(const NativeWindowSnapshot& snapshot,
                                          const NativePlacementContext& context) const;

private:
    std::optional<std::string_view> bundleIdentifier(std::int32_t processID) const;
    StripAppDisposition disposition(const NativeWindowSnapshot& snapshot) const;
    StripAppDisposition applicationDisposition(const StripWindowPolicy& policy, std::int32_t processID) const;
    bool admissionFrameApplies(const NativeWindowSnapshot& snapshot, const NativePlacementContext& context) const;

    StripWindowPolicy policy_;
    std::unordered_map<WindowToken, StripWindowOverride> overrides_;
    std::unordered_map<std::int32_t, StripCatalogProcess> processes_;
    std::unordered_map<WindowToken, StripRect> admissionFrames_;
    std::unordered_set<WindowToken> fixedSize_;
};

}  // namespace zorlan
