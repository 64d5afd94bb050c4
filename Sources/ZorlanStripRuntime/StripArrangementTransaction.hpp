#pragma once

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ZorlanFoundation/Task.hpp"
#include "ZorlanModeContracts/ModeLease.hpp"
#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanModeContracts/WindowWriteOutcomes.hpp"

namespace zorlan {

class NativeWindowBackend;
class NativeWindowExecutor;

// The frame one window should end up with, in top-left screen points.
struct StripArrangementTarget {
    NativeWindowIdentity identity;
    StripRect frame;

    friend bool operator==(const StripArrangementTarget&, const StripArrangementTarget&) = default;
};

struct StripArrangementResult {
    enum class Status {
        completed,  // every target confirmed at its final frame, and still current at the end
        rejected,   // nothing was written; the windows are as they were
        partial,    // something was written but the run did not complete
    };

    Status status = Status::rejected;
    int attemptedWrites = 0;  // window writes asked for, over all steps
    // Each window whose final frame was confirmed, at the frame it was read back at.
    std::unordered_map<WindowToken, StripRect> confirmed;

    friend bool operator==(const StripArrangementResult&, const StripArrangementResult&) = default;
};

// Writes a whole set of window frames as one checked, confirmed and deadline-bound operation: every window is
// inspected first and the batch refused unless each can be written; then the windows are written one after another,
// each write read back until it is confirmed. It stops at the first window that cannot be written or confirmed,
// after 8 seconds, when its task is cancelled, or when `isCurrent` says the strip it was planned for has changed,
// and reports how far it got. It never undoes a write: windows already written keep their new frames.
//
// Main thread only; the closures run there too.
namespace StripArrangementTransaction {

using Inspect = std::function<std::optional<NativeWindowSnapshot>(const NativeWindowIdentity&)>;
using Write = std::function<WindowMutationResult(const NativeWindowIdentity&, const StripRect&)>;
using IsCurrent = std::function<bool()>;

inline constexpr std::size_t maximumTargets = 512;
inline constexpr double deadline = 8;  // seconds on the continuous clock
inline constexpr double confirmInterval = 0.02;
inline constexpr int confirmations = 6;  // read-backs per step at most
inline constexpr double tolerance = 0.5;

// Over the strip's executor and the backend it reads through: both must outlive the run. Size changes the
// application constrains are accepted as long as the window took the position.
Task<StripArrangementResult> run(std::vector<StripArrangementTarget> targets, NativePlacementContext context,
                                 ModeLease lease, NativeWindowBackend& backend, NativeWindowExecutor& executor,
                                 IsCurrent isCurrent);

// The same over any window services. `moveOnly`, when given, makes the position-only staging moves; otherwise
// `place` makes them.
Task<StripArrangementResult> run(std::vector<StripArrangementTarget> targets, NativePlacementContext context,
                                 Inspect inspect, Write place, Write confirm, std::optional<Write> moveOnly,
                                 bool acceptConstrainedSize, IsCurrent isCurrent);

}  // namespace StripArrangementTransaction

}  // namespace zorlan
