#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripRuntime/StripNativeLifetime.hpp"

namespace zorlan {

// The live key of one strip runtime: a display and a desktop on it, valid only while the program runs.
struct StripRuntimeScope {
    std::uint32_t display = 0;
    std::uint64_t space = 0;

    static StripRuntimeScope of(const NativePlacementContext& context) { return {context.displayID, context.spaceID}; }

    friend bool operator==(const StripRuntimeScope&, const StripRuntimeScope&) = default;
};

}  // namespace zorlan

template <>
struct std::hash<zorlan::StripRuntimeScope> {
    std::size_t operator()(const zorlan::StripRuntimeScope& scope) const noexcept;
};

namespace zorlan {

// Which strip may take a window and which may move it: each window is owned by at most one strip, also while strip
// runtimes come and go, because windows are known by their lifetime rather than by a runtime's token. Shared by all
// strips of the workspace runtime; main thread only.
class StripWorkspaceClaims {
public:
    using Registration = std::unordered_map<WindowToken, StripNativeLifetime>;

    // May the strip at `context` take the window in; claims it when yes. The owner is always answered yes (and its
    // token registered); anyone else only while the window is eligible there as a newcomer.
    bool admits(const NativeWindowSnapshot& snapshot, const NativePlacementContext& context);
    // May the strip at `context` move the window now: it owns it and the window is still eligible as a member. Runs
    // before every window write, so it is one lookup and the eligibility test on the snapshot at hand.
    bool permits(const NativeWindowSnapshot& snapshot, const NativePlacementContext& context) const;
    // The window under `token` left the strip at `context`; its claim goes only if that strip still owns it.
    void forget(const WindowToken& token, const NativePlacementContext& context);
    // The strip at `scope` is gone: all of its claims go.
    void release(const StripRuntimeScope& scope);

    const std::unordered_map<StripNativeLifetime, StripRuntimeScope>& owners() const { return owners_; }
    const std::unordered_map<StripRuntimeScope, Registration>& registrations() const { return registrations_; }

private:
    std::unordered_map<StripNativeLifetime, StripRuntimeScope> owners_;
    // A registration may outlive the ownership after another strip took the window; decisions read `owners_`.
    std::unordered_map<StripRuntimeScope, Registration> registrations_;
};

}  // namespace zorlan
