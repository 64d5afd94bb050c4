#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanStripRuntime/StripWorkspaceClaims.hpp"

namespace zorlan {

// Watches the set of displays for the workspace runtime. A change is reported at its first sight, so the strips
// built for the old geometry can be saved and torn down at once; they may be built again only after the new
// display set has stayed the same for 0.75 s. Switching desktops is no change. Times are seconds of system uptime.
struct StripTopologyRecovery {
    static constexpr double settlePeriod = 0.75;
    static constexpr std::size_t maximumDisplays = 32;

    // One display of a signature: only what decides the strips' geometry, never the desktop it shows.
    struct Display {
        std::uint32_t id = 0;
        StripRect frame;
        StripRect usable;

        friend bool operator==(const Display&, const Display&) = default;
    };

    enum class Action {
        steady,    // the accepted display set: work normally
        suspend,   // a change, seen just now
        settling,  // still suspended: the new set has not yet held for 0.75 s, or cannot be read
        recover,   // the candidate held for 0.75 s and is accepted now
    };

    std::vector<Display> accepted;                  // the geometry the current strips were built for
    std::optional<std::vector<Display>> candidate;  // while suspended: the set waiting to prove stable
    double since = 0;                               // while suspended: when `candidate` (or its absence) was last set
    bool isSuspended = false;

    Action observe(std::span<const NativeDisplay> displays, double now);

    // The displays sorted by id, reduced to id, frame and usable area; none when the list cannot be trusted: no
    // displays or more than 32, an id twice, an id 0, or a rectangle with a non-finite edge or an empty size.
    static std::optional<std::vector<Display>> signature(std::span<const NativeDisplay> displays);
};

// The desktops whose strip has had its windows collected since its runtime was made, so that the runtime collects
// a new strip once by itself and never again until that strip is retired. The owner inserts, removes and empties.
struct StripWorkspaceCollectionGate {
    std::unordered_set<StripRuntimeScope> attempted;
};

}  // namespace zorlan
