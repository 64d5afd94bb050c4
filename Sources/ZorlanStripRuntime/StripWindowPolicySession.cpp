/*
 * Sorts windows into managed, floating and excluded by handing the policy the application's bundle
 * identifier, any override set for the window and whether the window is of fixed size. `record`
 * gathers what the other methods later read: which windows cannot be resized, and the frame each
 * had when first seen centred in the viewport. `floating` and `releaseFrame` use those remembered
 * frames to list floating windows and to choose where a window is put back. Per-window state is
 * keyed by token and stays until `forget`, while bundle identifiers and names come from the last
 * list `updateProcesses` accepted.
 */
#include "ZorlanStripRuntime/StripWindowPolicySession.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanModeContracts/NativePlacementPolicy.hpp"

namespace zorlan {

namespace {

// A frame counts only when it was read afresh and nothing blocks the window; a remembered frame
// may no longer match the screen.
bool usable(const NativeWindowSnapshot& snapshot) {
    return snapshot.geometryIsCurrent && !snapshot.blockReason;
}

bool onDesktop(const NativeWindowSnapshot& snapshot, const NativePlacementContext& context) {
    return snapshot.spaceID == context.spaceID;
}

// Half-open, so a window centred exactly on the seam between two viewports belongs to one of them only.
bool centredIn(const StripRect& frame, const StripRect& viewport) {
    // A window at x 900 and 200 wide has its centre at 1000, so it belongs to the viewport that
    // starts at 1000, not to the one that ends there.
    const double x = frame.x + frame.width * 0.5;
    const double y = frame.y + frame.height * 0.5;
    return x >= viewport.x && x < viewport.x + viewport.width && y >= viewport.y && y < viewport.y + viewport.height;
}

// Compares sizes only, so a window lying outside the viewport can still fit; equal sizes fit.
bool fitsIn(const StripRect& frame, const StripRect& viewport) {
    return frame.width <= viewport.width && frame.height <= viewport.height;
}

std::string applicationName(const StripCatalogProcess& process) {
    if (process.applicationName) return *process.applicationName;
    auto name = process.bundleURL.lastPathComponent();
    const auto extension = process.bundleURL.pathExtension();
    // The extra 1 drops the dot: "Notes.app" has 9 characters and its extension 3, which leaves
    // the 5 of "Notes".
    if (!extension.empty()) name.resize(name.size() - extension.size() - 1);
    return name;
}

}  // namespace

// The view borrows from the entry in `processes_`, so it must not be kept across
// `updateProcesses`, which replaces the whole map.
std::optional<std::string_view> StripWindowPolicySession::bundleIdentifier(std::int32_t processID) const {
    const auto found = processes_.find(processID);
    if (found == processes_.end() || !found->second.bundleIdentifier) return std::nullopt;
    return std::string_view(*found->second.bundleIdentifier);
}

StripAppDisposition StripWindowPolicySession::disposition(const NativeWindowSnapshot& snapshot) const {
    const auto& token = snapshot.identity.token;
    const auto override = overrides_.find(token);
    return policy_.disposition(bundleIdentifier(snapshot.identity.processID),
                               override == overrides_.end() ? std::nullopt : std::optional(override->second),
                               fixedSize_.contains(token));
}

// Judges the application alone, without override or fixed size. The policy is a parameter so that
// `setPolicy` can ask the old and the new one the same question.
StripAppDisposition StripWindowPolicySession::applicationDisposition(const StripWindowPolicy& policy,
                                                                     std::int32_t processID) const {
    return policy.disposition(bundleIdentifier(processID), std::nullopt, false);
}

bool StripWindowPolicySession::admissionFrameApplies(const NativeWindowSnapshot& snapshot,
                                                     const NativePlacementContext& context) const {
    return usable(snapshot) && onDesktop(snapshot, context) && centredIn(snapshot.frame, context.viewport);
}

// All or nothing: a list that is too long or names one process twice leaves the previous map in
// place, which is why the new one is built aside first.
void StripWindowPolicySession::updateProcesses(std::span<const StripCatalogProcess> processes) {
    if (processes.size() > maximumProcesses) return;
    std::unordered_map<std::int32_t, StripCatalogProcess> byID;
    for (const auto& process : processes)
        if (!byID.try_emplace(process.processID, process).second) return;
    processes_ = std::move(byID);
}

void StripWindowPolicySession::forget(const std::unordered_set<WindowToken>& tokens) {
    for (const auto& token : tokens) {
        overrides_.erase(token);
        admissionFrames_.erase(token);
        fixedSize_.erase(token);
    }
}

void StripWindowPolicySession::record(const Snapshots& snapshots, const NativePlacementContext& context) {
    for (const auto& [key, snapshot] : snapshots) {
        // An unusable reading, or one of a window that cannot be moved, leaves the earlier
        // fixed-size verdict as it was.
        if (!usable(snapshot) || !snapshot.positionWritable) continue;
        if (snapshot.sizeWritable)
            fixedSize_.erase(snapshot.identity.token);
        else
            fixedSize_.insert(snapshot.identity.token);
    }
    for (const auto& [key, snapshot] : snapshots) {
        const auto& token = snapshot.identity.token;
        // The first qualifying frame wins. Later readings never overwrite it, so it still tells
        // where the window stood before any later move.
        if (admissionFrames_.contains(token) || !admissionFrameApplies(snapshot, context)) continue;
        admissionFrames_.emplace(token, snapshot.frame);
    }
}

std::unordered_set<WindowToken> StripWindowPolicySession::suppressed(const Snapshots& snapshots) const {
    std::unordered_set<WindowToken> tokens;
    for (const auto& [key, snapshot] : snapshots)
        if (disposition(snapshot) != StripAppDisposition::managed) tokens.insert(snapshot.identity.token);
    return tokens;
}

// Matches by native lifetime instead of token, so choices saved by `lifetimeOverrides` reach the
// same windows under new tokens. Windows of excluded applications are skipped, the same rule
// `setOverride` keeps.
void StripWindowPolicySession::restoreOverrides(const LifetimeOverrides& overrides, const Snapshots& snapshots) {
    for (const auto& [key, snapshot] : snapshots) {
        const auto remembered = overrides.find(StripNativeLifetime::of(snapshot.identity));
        if (remembered == overrides.end()) continue;
        if (applicationDisposition(policy_, snapshot.identity.processID) == StripAppDisposition::excluded) continue;
        overrides_[snapshot.identity.token] = remembered->second;
    }
}

std::vector<StripFloatingWindow> StripWindowPolicySession::floating(const Snapshots& snapshots,
                                                                    const NativePlacementContext& context) const {
    std::vector<const NativeWindowSnapshot*> kept;
    for (const auto& [key, snapshot] : snapshots) {
        if (disposition(snapshot) != StripAppDisposition::floating) continue;
        // Once a frame has been remembered, the window stays listed even after it leaves the
        // viewport or the desktop; only `canRejoin` then turns false.
        if (admissionFrames_.contains(snapshot.identity.token) || admissionFrameApplies(snapshot, context))
            kept.push_back(&snapshot);
    }
    // By window number; the token only orders two readings of one number, so the list never shuffles.
    std::ranges::sort(kept, [](const NativeWindowSnapshot* a, const NativeWindowSnapshot* b) {
        if (a->identity.windowID != b->identity.windowID) return a->identity.windowID < b->identity.windowID;
        return a->identity.token.rawValue < b->identity.token.rawValue;
    });
    std::vector<StripFloatingWindow> windows;
    windows.reserve(kept.size());
    for (const auto* snapshot : kept) {
        const auto process = processes_.find(snapshot->identity.processID);
        const bool canRejoin = usable(*snapshot) && snapshot->positionWritable && onDesktop(*snapshot, context) &&
                               fitsIn(snapshot->frame, context.viewport);
        windows.push_back(StripFloatingWindow{
            snapshot->identity.token, process == processes_.end() ? L("Приложение") : applicationName(process->second),
            canRejoin});
    }
    return windows;
}

void StripWindowPolicySession::setPolicy(StripWindowPolicy policy, const Snapshots& snapshots) {
    // Must run before `policy_` is replaced, since it compares both verdicts. An override survives
    // when its application's verdict is unchanged.
    for (const auto& [key, snapshot] : snapshots) {
        const auto processID = snapshot.identity.processID;
        if (applicationDisposition(policy_, processID) != applicationDisposition(policy, processID))
            overrides_.erase(snapshot.identity.token);
    }
    policy_ = std::move(policy);
}

bool StripWindowPolicySession::setOverride(const NativeWindowIdentity& identity, StripWindowOverride override) {
    if (applicationDisposition(policy_, identity.processID) == StripAppDisposition::excluded) return false;
    overrides_[identity.token] = override;
    return true;
}

StripWindowPolicySession::LifetimeOverrides StripWindowPolicySession::lifetimeOverrides(
    const Snapshots& snapshots) const {
    LifetimeOverrides result;
    for (const auto& [key, snapshot] : snapshots) {
        const auto override = overrides_.find(snapshot.identity.token);
        if (override != overrides_.end()) result[StripNativeLifetime::of(snapshot.identity)] = override->second;
    }
    return result;
}

// Keeps the window's size and picks only an origin; returns none when the window cannot be moved
// now or no permitted place exists.
std::optional<StripRect> StripWindowPolicySession::releaseFrame(const NativeWindowSnapshot& snapshot,
                                                                const NativePlacementContext& context) const {
    const auto& frame = snapshot.frame;
    const auto& viewport = context.viewport;
    if (!usable(snapshot) || !snapshot.positionWritable || !onDesktop(snapshot, context) || !frame.isValid() ||
        !fitsIn(frame, viewport))
        return std::nullopt;

    // A window already wholly inside keeps its place apart from rounding. Otherwise it returns to
    // its remembered origin, or, with none remembered, its current origin is pulled into the
    // viewport.
    const bool whollyInside = frame.x >= viewport.x && frame.x + frame.width <= viewport.x + viewport.width &&
                              frame.y >= viewport.y && frame.y + frame.height <= viewport.y + viewport.height;
    double x = frame.x;
    double y = frame.y;
    if (!whollyInside) {
        const auto admitted = admissionFrames_.find(snapshot.identity.token);
        if (admitted != admissionFrames_.end()) {
            x = admitted->second.x;
            y = admitted->second.y;
        }
    }
    // Bounds are rounded inwards so that a whole-number origin cannot push the window over an
    // edge. With a viewport at 0.5 and 1000 wide and a window 300 wide, x may run from 1 to 700,
    // so 900 becomes 700.
    const double lowerX = std::ceil(viewport.x);
    const double upperX = std::floor(viewport.x + viewport.width - frame.width);
    const double lowerY = std::ceil(viewport.y);
    const double upperY = std::floor(viewport.y + viewport.height - frame.height);
    // A window that fits can still have no whole-number origin: 300 wide in a viewport at 0.5 of
    // the same width gives a lower bound of 1 and an upper one of 0.
    if (lowerX > upperX || lowerY > upperY) return std::nullopt;
    const StripRect released{std::min(upperX, std::max(lowerX, std::round(x))),
                             std::min(upperY, std::max(lowerY, std::round(y))), frame.width, frame.height};
    if (!NativePlacementPolicy::allows(released, context)) return std::nullopt;
    return released;
}

}  // namespace zorlan
